// The composition root: builds the five shared objects and the root screen in start-up order,
// wires them to the frame loop and the platform's lifecycle, and runs the loop. With
// --screenshot it renders one screen offscreen to a PNG instead and exits.
#include <QApplication>
#include <QEvent>
#include <QGeoPositionInfoSource>
#include <QGuiApplication>
#include <QLocale>
#include <QNetworkInformation>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <cstdio>
#include <memory>

#include "android_location/sources/gpx_replay.h"
#include "android_location/sources/linux_positioning.h"
#ifdef Q_OS_ANDROID
#include "main/app/android_device.h"
#endif
#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "dev_patch_loader/dev_patch_loader.h"
#include "main/app/launch_options.h"
#include "main/app/link_handoff.h"
#include "main/app/photo_file_dialog.h"
#include "main/app/screen_routes.h"
#include "main/screens/community/community_screens.h"
#include "main/screens/ride/ride_detail_screens.h"
#include "main/screens/ride/ride_screens.h"
#include "main/shell/main_screen.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "platform/files.h"
#include "platform/frame_loop.h"
#include "platform/log.h"
#include "ride_recorder/ride_recorder.h"

using namespace kelvaro;

namespace {

QStringList arguments_of(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// How long a second copy waits for a copy still starting to take its link.
constexpr int kStartingCopyWaitMs = 10000;
// Seconds the app runs before a screenshot, so the network bootstrap has answered or failed.
constexpr int kScreenshotSettleMs = 1500;
// Time for the new screen's map tiles to arrive before the shot (the frame loop stands still).
constexpr int kTilesSettleMs = 1000;

// Rides the demo track from home for the given simulated seconds, frame by frame, then shows the
// screen asked for: the ride itself by default, "ride_paused" after a pause, "ride_finish" with
// the finish sheet open, "ride_sos" with the SOS sheet open (the profile's emergency contact, or
// a sample one when it has none, so the contact's actions show), its summary or the history after
// a finish, its detail (with two marks) after a finish, or any other. A
// simulated GPX device is given its whole track first: the scripted ride must not outrun it.
void run_demo_ride(MainScreen& screen, FrameLoop& frames, RideRecorder& recorder,
                   OfflineStore& store, AppState& app, GpxReplayLocation* simulated,
                   const LaunchOptions& launch) {
    if (simulated) simulated->wait_for_track();
    screen.open_screen(QStringLiteral("home"));
    RideScreens& ride = screen.group<RideScreens>();
    ride._start_ride();
    const bool detail = launch.screen == u"ride_detail";
    // The detail shows the ride's marks: two, a third and two thirds of the way.
    for (int third = 1; detail && third <= 2; ++third) {
        frames.advance_by(launch.demo_ride_seconds / 3.0, 0.1);
        recorder.mark(third == 1 ? QStringLiteral("DEEP WATER") : QStringLiteral("SCENIC SPOT"));
    }
    frames.advance_by(detail ? launch.demo_ride_seconds / 3.0 : launch.demo_ride_seconds, 0.1);
    // The scripted frames run in no time: the store's word that the ride is on the disk comes
    // through the event loop, as it would between two frames of a real ride.
    store.flush();
    QCoreApplication::processEvents();
    frames.advance(0.0);
    if (launch.screen == u"ride_summary") {
        ride._finish_ride();
    } else if (launch.screen == u"ride_history") {
        ride._finish_ride();
        screen.open_screen(launch.screen);
    } else if (launch.screen == u"ride_paused") {
        recorder.toggle_pause();
        screen.open_screen(QStringLiteral("ride"));
    } else if (launch.screen == u"ride_finish") {
        for (QPushButton* button : screen.findChildren<QPushButton*>()) {
            if (button->isVisible() &&
                button->text() == QCoreApplication::translate("RideScreens", "FINISH")) {
                button->click();
                break;
            }
        }
    } else if (launch.screen == u"ride_sos") {
        if (app.user.text(u"emergency_contact").trimmed().isEmpty())
            app.user.insert(QStringLiteral("emergency_contact"),
                            QStringLiteral("Jane Doe +1 501 555 0100"));
        ride._sos_dialog();
    } else if (detail) {
        ride._finish_ride();
        screen.group<RideDetailScreens>()._open_ride(recorder.ride.text(u"id"));
    } else if (!launch.screen.isEmpty() && launch.screen != u"ride") {
        screen.open_screen(launch.screen);
    }
}

// Signs in as KELVARO_DEV_USER ("NAME:PASSWORD") and loads the account, as the sign-in screen
// does, so a screenshot shows an account's screens; then opens the launch link, if any.
QCoro::Task<> sign_in_for_screenshot(ApiClient& api, MainScreen& screen, QString link) {
    const QString account = qEnvironmentVariable("KELVARO_DEV_USER");
    const qsizetype colon = account.indexOf(u':');
    if (colon <= 0) {
        log_warning(QStringLiteral("--sign-in needs KELVARO_DEV_USER=NAME:PASSWORD"));
        co_return;
    }
    if (!co_await api.login(account.left(colon), account.mid(colon + 1))) {
        log_warning(QStringLiteral("--sign-in: the service refused the account"));
        co_return;
    }
    screen.set_auth_unlocked(true);
    co_await screen._load_account_data();
    if (!link.isEmpty()) screen.open_launch_link(link);
}

// With KELVARO_REPORT_FIRST_FRAME set: one line on stderr once the first frame is drawn, so
// that a launch can be timed from outside, from exec to what the rider sees.
class FirstFrameReport : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            QTimer::singleShot(0, this, [] {
                std::fprintf(stderr, "kelvaro: first frame drawn\n");
                std::fflush(stderr);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool reported_ = false;
};

}  // namespace

namespace {

// English for its plural forms, then the phone's language when a translation of it is built
// in; the last installed is asked first.
void install_translation(QApplication& application) {
    const auto install = [&application](const QLocale& language) {
        auto* translator = new QTranslator(&application);
        if (translator->load(language, QStringLiteral("kelvaro"), QStringLiteral("_"),
                             QStringLiteral(":/i18n"))) {
            QApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    };
    install(QLocale(QLocale::English));
    if (QLocale::system().language() != QLocale::English) install(QLocale::system());
}

}  // namespace

int main(int argc, char** argv) {
    const LaunchOptions launch = parse_launch_options(arguments_of(argc, argv));
    if (!launch.error.isEmpty()) {
        std::fprintf(stderr, "kelvaro: %s\n", qPrintable(launch.error));
        return 2;
    }
    // A screenshot needs no display.
    if (launch.wants_screenshot() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelvaro"));
    QApplication::setOrganizationName(QStringLiteral("Kelvaro"));
    install_translation(application);

    // One copy per data directory: a link for a running copy goes to it, and this one ends.
    const QString links_socket = LinkHandoff::socket_path_in(data_directory());
    if (!launch.link.isEmpty() && !launch.wants_screenshot() &&
        LinkHandoff::hand_to_running(links_socket, launch.link)) {
        return 0;
    }
    // Two copies writing one store lose rides: the copy holding the directory keeps it.
    const FileLock data_lock(data_path(QStringLiteral("kelvaro.lock")));
    if (data_lock.held_elsewhere()) {
        if (!launch.wants_screenshot() &&
            LinkHandoff::hand_to_running(links_socket, launch.link, kStartingCopyWaitMs)) {
            return 0;
        }
        std::fprintf(stderr, "kelvaro: another copy of Kelvaro is running with %s; this one ends\n",
                     qPrintable(data_directory()));
        return 1;
    }
    if (!data_lock.held()) log_warning(QStringLiteral("The data directory cannot be locked"));

    DevPatchLoader overlay;
    AppState app;
    OfflineStore store;
    FrameLoop frames;
    std::unique_ptr<GpxReplayLocation> simulated = make_simulated_location_from_environment(frames);
    NativeLocation::Options location_options;
    std::unique_ptr<QGeoPositionInfoSource> positioning;
    // A desktop without the plugin picks profile photos from its files.
    FileDialogPhotoChooser photo_chooser;
    location_options.photo_chooser = &photo_chooser;
#ifdef Q_OS_ANDROID
    const AndroidDevice device = connect_android_device();
    location_options.bridge = device.bridge.get();
    location_options.plugin = device.plugin.get();
#endif
    if (simulated) {
        location_options.plugin = simulated.get();
        location_options.runs_on_android = true;
    } else if (!location_options.runs_on_android) {
        positioning = make_position_source_from_environment(&location_options.positioning_problem);
        location_options.positioning = positioning.get();
    }
    NativeLocation location(location_options);
    ApiClient api(app, store, location);
    RideRecorder recorder(store, location);

    QObject::connect(&frames, &FrameLoop::frame, &recorder, &RideRecorder::on_frame);
    QObject::connect(&frames, &FrameLoop::frame, &location, &NativeLocation::on_frame);
    QObject::connect(&frames, &FrameLoop::frame, &api, &ApiClient::on_frame);
    // The platform's word on the network moves the badge at once, not at the next failed
    // request; without a backend (no network manager) the requests alone tell.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        const auto follow = [&api](QNetworkInformation::Reachability reachability) {
            if (reachability == QNetworkInformation::Reachability::Unknown) return;
            api.set_network_reachable(reachability !=
                                      QNetworkInformation::Reachability::Disconnected);
        };
        QNetworkInformation* network = QNetworkInformation::instance();
        QObject::connect(network, &QNetworkInformation::reachabilityChanged, &api, follow);
        follow(network->reachability());
    }
    QObject::connect(&frames, &FrameLoop::came_to_foreground, &location,
                     &NativeLocation::on_foreground);
    // Whatever is queued for the disk is written before the process may be killed.
    QObject::connect(&frames, &FrameLoop::went_to_background, &store, &OfflineStore::flush);
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &store, &OfflineStore::flush);
    bool in_background = false;
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &frames,
                     [&frames, &in_background](Qt::ApplicationState state) {
                         // A desktop window losing focus is "inactive", not gone: only a
                         // hidden or suspended app counts as in the background.
                         if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
                             if (!in_background) frames.notify_background();
                             in_background = true;
                         } else if (state == Qt::ApplicationActive && in_background) {
                             in_background = false;
                             frames.notify_foreground();
                         }
                     });

    // A signed-in screenshot takes its link once the account is in.
    const bool link_after_sign_in = launch.wants_screenshot() && launch.sign_in;
    if (!launch.link.isEmpty() && !link_after_sign_in) location.offer_launch_url(launch.link);
    std::unique_ptr<LinkHandoff> handoff;
    MainScreen screen(app, store, location, api, recorder, frames, screen_routes());
    photo_chooser.set_parent(&screen);
    if (!launch.wants_screenshot()) {
        handoff = std::make_unique<LinkHandoff>(links_socket);
        QObject::connect(handoff.get(), &LinkHandoff::link_received, &screen,
                         &MainScreen::open_launch_link);
        QObject::connect(handoff.get(), &LinkHandoff::asked_to_show, &screen, [&screen] {
            if (screen.isMinimized()) screen.showNormal();
            screen.raise();
            screen.activateWindow();
        });
    }
    FirstFrameReport first_frame;
    if (qEnvironmentVariableIsSet("KELVARO_REPORT_FIRST_FRAME"))
        screen.installEventFilter(&first_frame);
    screen.setWindowTitle(QStringLiteral("Kelvaro"));
    // A window taller than the screen would start with its tab bar cut off; a screenshot is
    // made at the size it asks for, whatever screen there is.
    const QScreen* display = screen.screen();
    screen.resize(launch.size_given || launch.wants_screenshot() || !display
                      ? launch.size
                      : window_size_for(launch.size, display->availableGeometry().size()));
    screen.show();
    frames.start(60);

    if (launch.sign_in) {
        start_detached(
            sign_in_for_screenshot(api, screen, link_after_sign_in ? launch.link : QString()));
    }
    if (launch.wants_screenshot()) {
        QTimer::singleShot(kScreenshotSettleMs, &screen, [&] {
            if (launch.demo_ride_seconds > 0.0) {
                run_demo_ride(screen, frames, recorder, store, app, simulated.get(), launch);
            } else if (launch.screen == u"group_invite") {
                // An invitation of the group the launch link opened.
                start_detached(screen.group<CommunityScreens>()._create_group_invite());
            } else if (launch.screen.startsWith(u"trail_detail:")) {
                // One of the trails the map loaded, by its id.
                const QString id = launch.screen.section(u':', 1);
                for (const Value& trail : screen.data().nearby_trails) {
                    if (trail.to_map().text(u"id") == id) app.selected_trail = trail.to_map();
                }
                screen.open_screen(QStringLiteral("trail_detail"));
            } else if (launch.screen == u"map:open_to_machine") {
                screen.data().open_to_machine_filter = true;
                screen.open_screen(QStringLiteral("map"));
            } else if (!launch.screen.isEmpty()) {
                screen.open_screen(launch.screen);
            }
            frames.advance(0.0);  // releases what the last render replaced
            // Maps on the new screen fetch their tiles; give the downloads a moment to land.
            frames.stop();
            QTimer::singleShot(kTilesSettleMs, &screen, [&] {
                // Layouts settle on the next pass of the event loop; the shot must not wait.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                const bool saved = screen.grab().save(launch.screenshot_path, "PNG");
                if (!saved) {
                    std::fprintf(stderr, "kelvaro: could not write %s\n",
                                 qPrintable(launch.screenshot_path));
                } else {
                    log_info(QStringLiteral("screenshot written to ") + launch.screenshot_path);
                }
                QCoreApplication::exit(saved ? 0 : 1);
            });
        });
    }
    return application.exec();
}
