// Construction, subscriptions, first screen, network bootstrap and the account data load.
#include "main/main_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <utility>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "app_state/colors.h"
#include "main/scroll_gestures.h"
#include "main/shell_overlays.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/clock.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

namespace {

// Puts the main window together and takes it from start to loaded data: widgets, then signal
// connections, then a first screen drawn before the network work begins. bootstrap_ fetches the
// general data and, if the rider is signed in and unlocked, the account data; results land in
// members and reach the display through _render. AppState's token and current screen, together
// with auth_unlocked_, decide what is shown and loaded. Work that resumes later and touches the
// window or its overlays holds a QPointer, because they may be gone by then.
WidgetKit::Options kit_options(ApiClient& api, const MainScreen::Options& options) {
    WidgetKit::Options kit;
    kit.network = options.network;
    // The address is read on each call, so a later change of base_url takes effect. The reference
    // means `api` has to outlive the kit and its copies.
    kit.service_base_url = [&api] { return api.base_url; };
    return kit;
}

}  // namespace

MainScreen::MainScreen(AppState& app, OfflineStore& store, NativeLocation& location, ApiClient& api,
                       RideRecorder& recorder, FrameLoop& frames, Options options, QWidget* parent)
    : QWidget(parent),
      WidgetKit(frames, kit_options(api, options)),
      app_(app),
      store_(store),
      location_(location),
      api_(api),
      recorder_(recorder),
      clock_(options.clock ? *options.clock : system_clock()),
      build_(options.build_info ? *options.build_info : BuildInfo::current()),
      preview_screen_(options.preview_screen) {
    // The environment is read only when the option is absent; an option holding an empty string
    // therefore turns the preview off.
    if (!preview_screen_) preview_screen_ = qEnvironmentVariable("KELVARO_PREVIEW_SCREEN");
    // The order matters from here: the slots connected by subscribe() use the widgets, and
    // first_screen() may set auth_unlocked_, which bootstrap_ reads.
    build_shell();
    subscribe();
    app_.current_screen = first_screen();
    _render();
    start_detached(bootstrap_());
    if (app_.current_screen == u"unlock" && location_.biometric_available()) {
        QPointer<MainScreen> self(this);
        // The prompt waits for the end of the frame, and the guard covers a window destroyed
        // before then.
        frames_.at_end_of_frame([self] {
            if (self) self->request_biometric_();
        });
    }
}

MainScreen::~MainScreen() = default;

void MainScreen::build_shell() {
    setObjectName(QStringLiteral("main_screen"));
    setAccessibleName(QStringLiteral("Kelvaro"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, COLORS.bg);
    setPalette(background);
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(style_sheet());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    content_ = new QWidget(this);
    content_->setObjectName(QStringLiteral("content_area"));
    screen_box_ = new QVBoxLayout(content_);
    screen_box_->setSpacing(0);
    // The stretch of 1 gives the content all the spare height; the tab bar keeps to what it needs.
    column->addWidget(content_, 1);
    tab_bar_ = new QWidget(this);
    tab_bar_->setObjectName(QStringLiteral("tab_bar"));
    auto* tabs = new QHBoxLayout(tab_bar_);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    column->addWidget(tab_bar_);

    toast_ = new ToastBanner(this);
    // The gestures work on content_, so it must exist by now.
    gestures_ = new ScrollGestures(*this, *content_, frames_, this);
}

// Using `this` as the receiver ends these connections with the window. Handlers that are
// coroutines are started detached, because a signal cannot wait for them.
void MainScreen::subscribe() {
    connect(&app_, &AppState::changed, this, &MainScreen::_render);
    connect(&app_, &AppState::toast, this, &MainScreen::_show_toast);
    connect(&recorder_, &RideRecorder::ride_started, this,
            [this](const Map&) { app_.navigate(QStringLiteral("ride")); });
    connect(&recorder_, &RideRecorder::ride_updated, this, &MainScreen::on_ride_updated_);
    connect(&recorder_, &RideRecorder::recorder_error, this, &MainScreen::_show_toast);
    // The new state is not used here; either change simply redraws the current screen.
    connect(&api_, &ApiClient::connectivity_changed, this, [this](bool) { _render(); });
    connect(&api_, &ApiClient::sync_completed, this,
            [this](int count) { start_detached(sync_completed_(count)); });
    connect(&api_, &ApiClient::trails_loaded, this, &MainScreen::apply_remote_trails_);
    connect(&api_, &ApiClient::journal_loaded, this, &MainScreen::apply_journal_);
    connect(&api_, &ApiClient::riding_areas_loaded, this, &MainScreen::apply_riding_areas_);
    connect(&api_, &ApiClient::client_config_loaded, this,
            [this](const Map&) { on_client_config_(); });
    connect(&location_, &NativeLocation::biometric_result, this,
            [this](bool success, const QString& message) {
                start_detached(on_biometric_result_(success, message));
            });
    connect(&location_, &NativeLocation::location_updated, this,
            [this](const Map& fix) { start_detached(on_initial_location_(fix)); });
    connect(&location_, &NativeLocation::photo_error, this, &MainScreen::_show_toast);
    connect(&frames_, &FrameLoop::back_requested, this, &MainScreen::system_back);
    connect(&frames_, &FrameLoop::went_to_background, this, &MainScreen::on_background);
    connect(&frames_, &FrameLoop::came_to_foreground, this, &MainScreen::on_foreground);
}

QString MainScreen::first_screen() {
    // A preview is honoured only in a debug build. It skips the lock and selects the tab by the
    // upper-cased name: "map" opens the screen "map" with the tab "MAP".
    if (build_.debug && preview_screen_ && !preview_screen_->isEmpty()) {
        auth_unlocked_ = true;
        app_.selected_tab = preview_screen_->toUpper();
        return *preview_screen_;
    }
    // A stored token does not let the rider straight in; it leads to the unlock screen.
    return app_.access_token.isEmpty() ? QStringLiteral("welcome") : QStringLiteral("unlock");
}

QCoro::Task<> MainScreen::bootstrap_() {
    QPointer<MainScreen> self(this);
    co_await api_.load_client_config();
    if (!self) co_return;
    // The journal loads alongside, while the trails are awaited before the riding areas are asked
    // for.
    start_detached(api_.load_journal());
    co_await api_.load_trails();
    if (!self) co_return;
    // The centre is passed as y, then x, here and in the nearby search below.
    start_detached(api_.load_riding_areas(map_center.y(), map_center.x()));
    if (location_.is_available()) {
        location_.start_updates(8000, 20.0);
    } else {
        // Without a location source no fix will arrive through location_updated, so the nearby
        // search uses the map centre.
        start_detached(api_.load_nearby_trails(map_center.y(), map_center.x(), 60.0));
    }
    // On a normal start with a stored token the screen is still locked, so this part runs only if
    // the unlock came while the loads above were pending.
    if (!app_.access_token.isEmpty() && auth_unlocked_) {
        co_await api_.load_profile();
        if (!self) co_return;
        co_await _load_account_data();
        if (!self) co_return;
        // Sent after the account data is in; when sync_completed arrives, sync_completed_ loads
        // that data again.
        start_detached(api_.sync_pending());
    }
}

QCoro::Task<> MainScreen::_load_account_data() {
    QPointer<MainScreen> self(this);
    // In this order, each after the one before.
    static const std::pair<const char*, List MainScreen::*> kCollections[] = {
        {"/vehicles/", &MainScreen::remote_vehicles},
        {"/groups/", &MainScreen::groups},
        {"/events/", &MainScreen::events},
        {"/friends/", &MainScreen::friends},
        {"/notifications/", &MainScreen::notifications},
        {"/conditions/", &MainScreen::conditions},
    };
    // Each list is stored as soon as it arrives, so during the load some members are new while
    // others still hold the previous data.
    for (const auto& [path, list] : kCollections) {
        const List loaded = co_await api_.load_collection(QString::fromLatin1(path));
        if (!self) co_return;
        this->*list = loaded;
    }
    const ApiResponse privacy = co_await api_.request(QStringLiteral("/me/privacy/"));
    if (!self) co_return;
    // A failed or malformed answer empties the settings instead of keeping the earlier ones.
    account_privacy = privacy.ok && privacy.data.is_map() ? privacy.data.to_map() : Map{};

    qint64 unread = 0;
    for (const Value& item : notifications) {
        const Map* notice = item.map_ptr();
        const Value read_at = notice ? notice->value(u"read_at") : Value();
        // A notice counts as unread while its read_at is null: of three notices with one read time
        // set, two are counted.
        if (read_at.is_null()) ++unread;
    }
    // AppState holds the number of unread notices; the member of the same name here holds the list
    // itself.
    app_.notifications = unread;
    location_.configure_notification_sync(api_.base_url, app_.refresh_token);
    // One redraw covers the whole load, as storing the lists does not draw anything.
    _render();
}

QCoro::Task<> MainScreen::sync_completed_(int count) {
    // The second argument is the plural ending: 1 gives "Synced 1 offline item", 3 gives "Synced 3
    // offline items".
    _show_toast(QStringLiteral("Synced %1 offline item%2")
                    .arg(count)
                    .arg(count == 1 ? QString() : QStringLiteral("s")));
    if (!app_.access_token.isEmpty()) co_await _load_account_data();
}

void MainScreen::on_client_config_() {
    static const QStringList kMapScreens{
        QStringLiteral("home"), QStringLiteral("map"), QStringLiteral("trail_detail"),
        QStringLiteral("riding_area_detail"), QStringLiteral("ride")};
    // Other screens are not rebuilt when the configuration arrives.
    if (kMapScreens.contains(app_.current_screen)) _render();
}

void MainScreen::_show_toast(const QString& message) {
    toast_->show_message(message);
    // Earlier timers are left running on purpose: whichever ends first hides the banner.
    QPointer<ToastBanner> banner(toast_);
    frames_.start_timer(kToastSeconds, [banner] {
        if (banner) banner->hide();
    });
}

void MainScreen::_show_action_sheet(const QString& title, const QString& body,
                                    QList<Action> actions) {
    // At most one sheet is open, so a new one replaces the old.
    _close_dialog();
    sheet_ = new ActionSheet(*this, title, body, actions, this);
    sheet_->show();
    sheet_->raise();
    // Raised after the sheet, so that a message stays visible on top of it.
    toast_->raise();
}

void MainScreen::_close_dialog() {
    if (!sheet_) return;
    QPointer<ActionSheet> closing = sheet_;
    // Cleared before hiding, so a nested call returns at once and a new sheet can be stored while
    // the old one awaits deletion.
    sheet_ = nullptr;
    closing->hide();
    // The call may come from one of the sheet's own buttons, so deletion waits until that handler
    // has returned. If the window has already deleted the sheet, the guard is null and the delete
    // does nothing.
    frames_.at_end_of_frame([closing] { delete closing.data(); });
}

}  // namespace kelvaro
