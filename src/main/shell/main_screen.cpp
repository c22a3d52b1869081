// Construction, subscriptions, first screen, network bootstrap and the account data load.
#include "main/shell/main_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <utility>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/measures.h"
#include "main/kit/scroll_gestures.h"
#include "main/shell/launch_links.h"
#include "main/shell/map_data.h"
#include "main/shell/screen_ports.h"
#include "main/shell/screen_router.h"
#include "main/shell/shell_overlays.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

namespace {

WidgetKit::Options kit_options(ApiClient& api, const MainScreen::Options& options) {
    WidgetKit::Options kit;
    kit.network = options.network;
    // A function rather than a copy of the address, so a later change of base_url is followed. It
    // refers to the client, which must outlive the kit.
    kit.service_base_url = [&api] { return api.base_url; };
    kit.clock = options.clock;
    return kit;
}

}  // namespace

MainScreen::MainScreen(AppState& app, OfflineStore& store, NativeLocation& location, ApiClient& api,
                       RideRecorder& recorder, FrameLoop& frames, QList<ScreenRoute> routes,
                       Options options, QWidget* parent)
    : QWidget(parent),
      WidgetKit(frames, kit_options(api, options)),
      context_{app,   store,    location,
               api,   recorder, options.clock ? *options.clock : system_clock(),
               *this, *this,    data_},
      build_(options.build_info ? *options.build_info : BuildInfo::current()),
      preview_screen_(options.preview_screen) {
    // A preview screen given in the options wins over the environment variable. Either has an
    // effect only in a debug build, see first_screen.
    if (!preview_screen_) preview_screen_ = qEnvironmentVariable("KELVARO_PREVIEW_SCREEN");
    Measures::set_choice(unit_choice_from(app.units));
    // The order matters: the handlers connected in subscribe use the toast and the sync line,
    // which build_shell creates. The first screen is set before the first render, and bootstrap_
    // then runs on its own without holding up the constructor.
    build_shell();
    router_ = std::make_unique<ScreenRouter>(std::move(routes), context_);
    feed_ = std::make_unique<MapDataFeed>(context_);
    links_ = std::make_unique<LaunchLinks>(context_);
    subscribe();
    app.current_screen = first_screen();
    _render();
    start_detached(bootstrap_());
    if (app.current_screen == u"unlock") request_biometric_at_end_of_frame();
    check_launch_url_at_end_of_frame();
}

// Put off to the end of the frame. The pointer guards against the screen being destroyed before
// then.
void MainScreen::check_launch_url_at_end_of_frame() {
    QPointer<MainScreen> self(this);
    frames_.at_end_of_frame([self] {
        if (self) start_detached(self->links_->_check_launch_url());
    });
}

// Unlike the launch check, this reads no new link; it works through the invitation and the link
// already held.
void MainScreen::_open_pending_launch() {
    QPointer<MainScreen> self(this);
    frames_.at_end_of_frame([self] {
        if (self) start_detached(self->links_->open_pending());
    });
}

// Defined here, where the types owned through unique_ptr are complete, as their deletion requires.
MainScreen::~MainScreen() = default;

ScreenGroup& MainScreen::group_of(std::type_index type) const {
    return router_->group(type);
}

QList<QObject*> MainScreen::group_objects() const {
    return router_->groups();
}

void MainScreen::request_biometric_at_end_of_frame() {
    // Without biometrics nothing is asked, and the unlock screen stays as it is.
    if (!context_.location.biometric_available()) return;
    QPointer<MainScreen> self(this);
    frames_.at_end_of_frame([self] {
        if (self) self->offered<AccountActions>().request_biometric_();
    });
}

void MainScreen::build_shell() {
    setObjectName(QStringLiteral("main_screen"));
    setAccessibleName(QStringLiteral("Kelvaro"));
    // A plain child widget paints its palette's window colour only with this set.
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
    // The stretch of 1 gives the content the height that the tab bar below it leaves over.
    column->addWidget(content_, 1);
    tab_bar_ = new QWidget(this);
    tab_bar_->setObjectName(QStringLiteral("tab_bar"));
    auto* tabs = new QHBoxLayout(tab_bar_);
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(0);
    column->addWidget(tab_bar_);

    toast_ = new ToastBanner(this);
    // Over the content, not in its layout: a line that comes and goes must not move what the
    // rider is about to tap.
    sync_line_ = new SyncLine(this);
    gestures_ = new ScrollGestures(*this, *content_, frames_, this);
}

// Each connection has this screen as its context, so it ends with the screen even though the
// senders live on. Several signals carry values that are ignored here, because the handlers read
// the current state themselves.
void MainScreen::subscribe() {
    connect(&context_.app, &AppState::changed, this, &MainScreen::_render);
    connect(&context_.app, &AppState::toast, this, &MainScreen::_show_toast);
    connect(&context_.recorder, &RideRecorder::recorder_error, this, &MainScreen::_show_toast);
    connect(&context_.api, &ApiClient::connectivity_changed, this, [this](bool) { _render(); });
    connect(&context_.api, &ApiClient::replay_progress_changed, this,
            &MainScreen::on_replay_progress_);
    connect(&context_.api, &ApiClient::sync_completed, this,
            [this](int count) { start_detached(sync_completed_(count)); });
    connect(&context_.api, &ApiClient::client_config_loaded, this,
            [this](const Map&) { on_client_config_(); });
    connect(&context_.location, &NativeLocation::photo_error, this, &MainScreen::_show_toast);
    connect(&frames_, &FrameLoop::back_requested, this, &MainScreen::system_back);
    connect(&frames_, &FrameLoop::went_to_background, this, &MainScreen::on_background);
    connect(&frames_, &FrameLoop::came_to_foreground, this, &MainScreen::on_foreground);
}

QString MainScreen::first_screen() {
    // The preview skips the lock as well, so with a stored token bootstrap_ goes on to load the
    // account's data. The tab is the screen's name in capitals: "map" selects "MAP".
    if (build_.debug && preview_screen_ && !preview_screen_->isEmpty()) {
        auth_unlocked_ = true;
        context_.app.selected_tab = preview_screen_->toUpper();
        return *preview_screen_;
    }
    return context_.app.access_token.isEmpty() ? QStringLiteral("welcome")
                                               : QStringLiteral("unlock");
}

// Loads what needs no account first. The awaited steps follow one another, the client
// configuration before the trails; the detached ones run alongside. After each wait the screen may
// be gone, so `self` is checked before a member is touched.
QCoro::Task<> MainScreen::bootstrap_() {
    QPointer<MainScreen> self(this);
    co_await context_.api.load_client_config();
    if (!self) co_return;
    start_detached(context_.api.load_journal());
    co_await context_.api.load_trails();
    if (!self) co_return;
    start_detached(context_.api.load_riding_areas(data_.map_center.y(), data_.map_center.x()));
    // With location available, position updates are started; without it, the trails near the map's
    // centre are requested straight away.
    if (context_.location.is_available()) {
        context_.location.start_updates(8000, 20.0);
    } else {
        start_detached(
            context_.api.load_nearby_trails(data_.map_center.y(), data_.map_center.x(), 60.0));
    }
    // Tested after the waits above, so an unlock made in the meantime counts. The profile and the
    // lists are loaded before the waiting offline items are sent.
    if (!context_.app.access_token.isEmpty() && auth_unlocked_) {
        co_await context_.api.load_profile();
        if (!self) co_return;
        co_await _load_account_data();
        if (!self) co_return;
        start_detached(context_.api.sync_pending());
    }
}

QCoro::Task<> MainScreen::_load_account_data() {
    QPointer<MainScreen> self(this);
    // In this order, each after the one before.
    static const std::pair<const char*, List ScreenData::*> kCollections[] = {
        {"/vehicles/", &ScreenData::remote_vehicles},
        {"/groups/", &ScreenData::groups},
        {"/events/", &ScreenData::events},
        {"/friends/", &ScreenData::friends},
        {"/notifications/", &ScreenData::notifications},
        {"/conditions/", &ScreenData::conditions},
    };
    // Each entry pairs a path with the ScreenData list it fills, so another collection needs just
    // one more line in the table.
    for (const auto& [path, list] : kCollections) {
        const std::optional<List> loaded =
            co_await context_.api.load_list(QString::fromLatin1(path));
        if (!self) co_return;
        // Without an answer the screens keep what they last had rather than show it gone.
        if (loaded) data_.*list = *loaded;
    }
    const ApiResponse privacy = co_await context_.api.request(QStringLiteral("/me/privacy/"));
    if (!self) co_return;
    // Unlike the lists, the privacy settings are emptied when the request fails, so old settings
    // are not shown as current ones.
    data_.account_privacy = privacy.ok && privacy.data.is_map() ? privacy.data.to_map() : Map{};

    // Counted from the list now held, which is the earlier one if the notifications could not be
    // loaded.
    context_.app.notifications = unread_count(data_.notifications);
    context_.location.configure_notification_sync(context_.api.base_url,
                                                  context_.app.refresh_token);
    _render();
}

// The lists are loaded again after a sync so that they include what was just sent. When signed
// out, only the toast appears.
QCoro::Task<> MainScreen::sync_completed_(int count) {
    _show_toast(tr("Synced %n offline item(s)", nullptr, count));
    if (!context_.app.access_token.isEmpty()) co_await _load_account_data();
}

void MainScreen::on_replay_progress_(const ReplayProgress& progress) {
    show_pending_count_();
    const bool lasting = sync_line_->show_progress(progress);
    place_sync_line_();
    // Only a result that should stay readable gets the timer below.
    if (!lasting) return;
    // What was not sent stays told for a while, then the line goes until the next pass.
    QPointer<MainScreen> self(this);
    frames_.start_timer(kFailureLineSeconds, [self] {
        // A new pass may have begun since the timer was set; its progress line must not be hidden
        // by the timer of the pass before.
        if (self && !self->context_.api.replay_progress().running) self->sync_line_->hide();
    });
}

void MainScreen::place_sync_line_() {
    if (!sync_line_->isVisible()) return;
    const int height = sync_line_->sizeHint().height();
    const int bottom = tab_bar_->isVisible() ? tab_bar_->y() : this->height();
    sync_line_->setGeometry(0, bottom - height, width(), height);
    sync_line_->raise();
    toast_->raise();
}

void MainScreen::show_pending_count_() {
    // The pill may not exist on the current screen, and then there is nothing to update.
    if (!pending_pill_) return;
    const int waiting = int(context_.store.pending_count());
    pending_pill_->setVisible(waiting > 0);
    const QString text = tr("%n TO SEND", nullptr, waiting);
    pending_pill_->setText(text);
    pending_pill_->setAccessibleName(text);
}

void MainScreen::on_client_config_() {
    static const QStringList kMapScreens{
        QStringLiteral("home"), QStringLiteral("map"), QStringLiteral("trail_detail"),
        QStringLiteral("riding_area_detail"), QStringLiteral("ride")};
    // The other screens are left alone and not drawn again for a new configuration.
    if (kMapScreens.contains(context_.app.current_screen)) _render();
}

void MainScreen::_show_toast(const QString& message) {
    toast_->show_message(message);
    // Earlier timers are left running on purpose: whichever ends first hides the banner.
    QPointer<ToastBanner> banner(toast_);
    // Holds the banner and not the screen, so a timer that ends after both are gone does nothing.
    frames_.start_timer(kToastSeconds, [banner] {
        if (banner) banner->hide();
    });
}

void MainScreen::_show_action_sheet(const QString& title, const QString& body,
                                    QList<Action> actions) {
    // Closing the earlier sheet first keeps a single sheet open at a time. The toast is raised
    // afterwards so that messages stay readable above the sheet.
    _close_dialog();
    sheet_ = new ActionSheet(*this, title, body, actions, this);
    sheet_->show();
    sheet_->raise();
    toast_->raise();
}

// The sheet is recognised by its accessible name, which must equal the title. False tells the
// caller that no such sheet is open, so text meant for one sheet never lands in another.
bool MainScreen::_update_sheet_body(const QString& title, const QString& body) {
    if (!sheet_ || sheet_->accessibleName() != title) return false;
    sheet_->set_body(body);
    return true;
}

void MainScreen::_close_dialog() {
    if (!sheet_) return;
    QPointer<ActionSheet> closing = sheet_;
    // Cleared at once, so a new sheet can be opened while the old one awaits deletion.
    sheet_ = nullptr;
    closing->hide();
    // Deleted at the end of the frame, because the call may come from a button of the sheet
    // itself. If the sheet is gone by then, the pointer is null and the delete does nothing.
    frames_.at_end_of_frame([closing] { delete closing.data(); });
}

}  // namespace kelvaro
