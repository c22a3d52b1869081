#pragma once
// The real app on real files: the five shared objects in a temporary data directory, a simulated
// plugin, the ApiClient pointed at a loopback service, and MainScreen on the offscreen platform.
// Input goes in through the window, as the platform delivers it.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QWindow>
#include <functional>
#include <memory>

#include "android_location/native_location.h"
#include "android_location/services/photo_picker.h"
#include "android_location/services/system_services.h"
#include "android_location/testing/simulated_device.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "http/loopback_service.h"
#include "main/app/screen_routes.h"
#include "main/kit/measures.h"
#include "main/screens/auth/auth_screens.h"
#include "main/screens/ride/ride_screens.h"
#include "main/shell/main_screen.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/clock.h"
#include "platform/frame_loop.h"
#include "platform/random_source.h"
#include "ride_recorder/ride_recorder.h"
#include "support/distinct_bytes.h"
#include "support/memory_credentials.h"

namespace kelvaro::testing {

// The screens' figures and dates as a rider in the USA reads them (imperial units, the
// English number form), set before any test of the binary runs.
// The English translation too, as the app installs it: it holds the plural forms.
class EnglishUsLocale : public ::testing::Environment {
public:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        ASSERT_TRUE(english_.load(QStringLiteral(KELVARO_QM_DIR "/kelvaro_en.qm")));
        QCoreApplication::installTranslator(&english_);
    }
    void TearDown() override { QCoreApplication::removeTranslator(&english_); }

private:
    QTranslator english_;
};
inline ::testing::Environment* const kEnglishUsLocale =
    ::testing::AddGlobalTestEnvironment(new EnglishUsLocale);

// Lets queued work (resumed coroutines, socket events) run until `done` holds.
inline bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    return QTest::qWaitFor(done, timeout_ms);
}

// A fix of good accuracy at a place, as the plugin delivers it.
inline SimulatedFix fix_at(double latitude, double longitude, const QString& id) {
    SimulatedFix fix;
    fix.latitude = latitude;
    fix.longitude = longitude;
    fix.accuracy_m = 4.0;
    fix.id = id;
    return fix;
}

// The system's clipboard as the app's own, and the URIs the app would hand to the system's
// handler (an SMS composer, a dialler) recorded instead of opened.
struct RecordingSystemServices final : SystemServices {
    QStringList opened;
    void set_clipboard_text(const QString& text) override {
        qt_system_services().set_clipboard_text(text);
    }
    void open_uri(const QString& uri) override { opened << uri; }
};

struct ShellSetup {
    bool saved_account = false;
    bool biometrics = false;
    QSize size{412, 915};
    // true: the simulated plugin is the phone's location source; false: a desktop without one,
    // where rides follow the demo track.
    bool device = true;
    // Connects the frame loop to the recorder, the location bridge and the client, as the
    // composition root does.
    bool drive_frames = false;
    // A desktop's photo chooser (with `device` false); not owned.
    PhotoChooser* photo_chooser = nullptr;
};

// Members are public so that table rows can arrange the app through the fixture.
// Lets whatever is already on its way (a request the app should not have sent) arrive.
inline void settle(int ms = 150) {
    (void)QTest::qWaitFor([] { return false; }, ms);
}

class ShellTest : public ::testing::Test {
public:
    using Setup = ShellSetup;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(service.listen());
        qunsetenv("KELVARO_API_URL");
    }

    void TearDown() override {
        screen.reset();
        recorder.reset();
        api.reset();
        location.reset();
        store.reset();
        app.reset();
        // A test that chose units must not leave them to tests without a screen.
        Measures::set_choice(UnitChoice::automatic);
        // Operations still in flight finish with failures through posted resumes; let them run
        // so that their coroutine frames end.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Tears the app down and forgets its files, for the next row of a table.
    void fresh() {
        TearDown();
        credentials.values.clear();
        QFile::remove(dir.filePath("session.cfg"));
        QFile::remove(dir.filePath("kelvaro_offline.json"));
        QFile::remove(dir.filePath("kelvaro_offline.json.journal"));
        plugin.calls.clear();
        services.opened.clear();
        service.clear_requests();
    }

    // Starts signed out past the welcome screen and waits until start-up has made its lookups
    // and decided against an account load, so nothing of it arrives under the test.
    void launch_offline(Setup setup = {}) {
        launch(setup);
        click(button("CONTINUE OFFLINE"));
        ASSERT_TRUE(wait_until(
            [&] { return !service.requests_to("GET", "/api/v1/riding-areas/").isEmpty(); }));
    }

    // Builds the app in start-up order, as the composition root does.
    void launch(Setup setup = {}) {
        if (setup.saved_account) {
            AppState earlier(AppState::Options{dir.filePath("session.cfg"), &credentials});
            earlier.access_token = QStringLiteral("access-1");
            earlier.refresh_token = QStringLiteral("refresh-1");
            earlier.user = Map{{"display_name", "Sam Rider"}};
            earlier.save_session();
        }
        plugin.biometric = setup.biometrics;
        app = std::make_unique<AppState>(
            AppState::Options{dir.filePath("session.cfg"), &credentials});
        store = std::make_unique<OfflineStore>(
            OfflineStore::Options{dir.filePath("kelvaro_offline.json"), &clock, &random});
        NativeLocation::Options location_options;
        location_options.runs_on_android = setup.device;
        location_options.plugin = setup.device ? &plugin : nullptr;
        location_options.clock = &clock;
        location_options.services = &services;
        location_options.photo_chooser = setup.photo_chooser;
        location = std::make_unique<NativeLocation>(location_options);
        build.debug = debug_build;
        build.settings.insert(kSettingApiBaseUrl, service.base_url() + "/api/v1");
        ApiClient::Options api_options;
        api_options.build_info = &build;
        api_options.request_timeout_ms = 3000;
        api_options.clock = &clock;
        api = std::make_unique<ApiClient>(*app, *store, *location, api_options);
        // Maps ask the loopback service for tiles (and get none) instead of the internet.
        api->map_tile_url = service.base_url() + "/tiles/{z}/{x}/{y}.png";
        recorder = std::make_unique<RideRecorder>(*store, *location, RideRecorder::Options{&clock});
        if (setup.drive_frames) {
            QObject::connect(&frames, &FrameLoop::frame, recorder.get(), &RideRecorder::on_frame);
            QObject::connect(&frames, &FrameLoop::frame, location.get(), &NativeLocation::on_frame);
            QObject::connect(&frames, &FrameLoop::frame, api.get(), &ApiClient::on_frame);
        }
        MainScreen::Options options;
        options.clock = &clock;
        options.build_info = &build;
        options.preview_screen = preview;
        screen = std::make_unique<MainScreen>(*app, *store, *location, *api, *recorder, frames,
                                              screen_routes(), options);
        screen->resize(setup.size);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    }

    void frame(double seconds = 1.0 / 60.0) { frames.advance(seconds); }

    // Visible widgets of a type whose text is `text`.
    template <typename W>
    QList<W*> visible(const QString& text = {}) const {
        QList<W*> found;
        for (W* widget : screen->findChildren<W*>()) {
            if (!widget->isVisibleTo(screen.get())) continue;
            if (!text.isNull() && widget_text(widget) != text) continue;
            found << widget;
        }
        return found;
    }
    static QString widget_text(const QWidget* widget) {
        // As shown: a doubled "&" is how a button shows one.
        if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            return QString(button->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
        }
        if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
        if (auto* field = qobject_cast<const QLineEdit*>(widget)) return field->placeholderText();
        return {};
    }
    QPushButton* button(const QString& text) const {
        const auto buttons = visible<QPushButton>(text);
        return buttons.size() == 1 ? buttons.front() : nullptr;
    }
    QLineEdit* field(const QString& placeholder) const {
        const auto fields = visible<QLineEdit>(placeholder);
        return fields.size() == 1 ? fields.front() : nullptr;
    }
    bool shows_label(const QString& text) const { return !visible<QLabel>(text).isEmpty(); }

    QPoint in_window(const QWidget* widget, QPoint at = {-1, -1}) const {
        if (at.x() < 0) at = widget->rect().center();
        return widget->mapTo(screen.get(), at);
    }
    QWindow* window() const { return screen->windowHandle(); }
    // As a rider would: scrolled into view first when a page is longer than the screen.
    void click(const QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                scroll->ensureWidgetVisible(const_cast<QWidget*>(widget), 0, 0);
                break;
            }
        }
        QTest::mouseClick(window(), Qt::LeftButton, {}, in_window(widget));
    }
    // Replaces what the field holds with `text` (nothing, when it is empty).
    void fill(const QString& placeholder, const QString& text) {
        QLineEdit* target = field(placeholder);
        ASSERT_NE(target, nullptr) << placeholder.toStdString();
        target->clear();
        if (!text.isEmpty()) type_into(placeholder, text);
    }

    void type_into(const QString& placeholder, const QString& text) {
        QLineEdit* target = field(placeholder);
        ASSERT_NE(target, nullptr) << placeholder.toStdString();
        click(target);
        ASSERT_TRUE(target->hasFocus()) << placeholder.toStdString();
        QTest::keyClicks(target, text);
    }
    QString toast() const {
        return screen->toast_banner()->isVisible() ? screen->toast_banner()->text() : QString();
    }
    QString current() const { return app->current_screen; }
    ScreenData& data() const { return screen->data(); }
    RideScreens& ride_screens() const { return screen->group<RideScreens>(); }
    AuthScreens& auth_screens() const { return screen->group<AuthScreens>(); }

    QTemporaryDir dir;
    LoopbackService service;
    MemoryCredentials credentials;
    ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(14, 30, 5), Qt::UTC)};
    ScriptedRandom random{distinct_byte};
    SimulatedKelvaroLocation plugin;
    RecordingSystemServices services;
    BuildInfo build;
    FrameLoop frames;
    QString preview;  // empty: no preview screen
    bool debug_build = true;
    std::unique_ptr<AppState> app;
    std::unique_ptr<OfflineStore> store;
    std::unique_ptr<NativeLocation> location;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<RideRecorder> recorder;
    std::unique_ptr<MainScreen> screen;
};

}  // namespace kelvaro::testing
