#pragma once
// MainScreen: the app's root screen and the whole content of its window. It is the shell: the
// content area, the tab bar, the toast banner and the action sheet; the router, which turns
// `current_screen` of AppState into a screen of a screen group on every change; the system back
// request and the pause and resume lock; the network bootstrap and the account data load. It
// owns the lists and selections screens share (`ScreenData`) and hands them to the groups.
//
// Every screen is rebuilt whole from state at each render (synchronously inside AppState's
// `changed`). Data arriving for the shown screen goes through `_refresh`, which lets the
// screen's group rebuild only the lists that changed; the toast and the live ride figures change
// in place too.

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "main/kit/widget_kit.h"
#include "main/shell/screen_context.h"
#include "main/shell/screen_data.h"
#include "main/shell/shell_overlays.h"
#include "main/shell/sync_line.h"

class QLabel;
class QVBoxLayout;

namespace kelvaro {

class LaunchLinks;
class MapDataFeed;
class ScrollGestures;
class ScreenRouter;
struct ScreenRoute;
struct BuildInfo;

struct MainScreenOptions {
    Clock* clock = nullptr;                    // monotonic time for the resume lock
    const BuildInfo* build_info = nullptr;     // default BuildInfo::current()
    std::optional<QString> preview_screen;     // default: KELVARO_PREVIEW_SCREEN
    QNetworkAccessManager* network = nullptr;  // remote images; default: the kit's own
};

class MainScreen : public QWidget, public WidgetKit, public ScreenShell {
    Q_OBJECT
public:
    using Options = MainScreenOptions;

    // Builds the shell and every screen group, subscribes to the shared objects, chooses and
    // renders the first screen and starts the network bootstrap without waiting for it.
    // `routes` is the app's router table (`screen_routes()`).
    MainScreen(AppState& app, OfflineStore& store, NativeLocation& location, ApiClient& api,
               RideRecorder& recorder, FrameLoop& frames, QList<ScreenRoute> routes,
               Options options = {}, QWidget* parent = nullptr);
    ~MainScreen() override;

    // The shell's services to the screens.
    void _render() override;
    void _refresh() override;
    void _show_toast(const QString& message) override;
    bool _update_sheet_body(const QString& title, const QString& body) override;
    void _show_action_sheet(const QString& title, const QString& body,
                            QList<Action> actions) override;
    void _close_dialog() override;
    QWidget* _header(const QString& eyebrow, const QString& title, bool back = false) override;
    void show_page(QWidget* page, int stretch = 1) override;
    QCoro::Task<> _load_account_data() override;
    bool screen_opened() const override { return screen_opened_; }
    // 800 px and more: a tablet or a desktop window.
    static constexpr int kTwoColumnWidth = 800;
    bool wide() const override { return width() >= kTwoColumnWidth; }
    bool auth_unlocked() const override { return auth_unlocked_; }
    void set_auth_unlocked(bool unlocked) override { auth_unlocked_ = unlocked; }
    void _open_pending_launch() override;
    void _select_tab(const QString& tab);

    // Shows `screen` as if the rider had gone there, with its tab highlighted when it is one
    // (for screenshots and previews).
    void open_screen(const QString& screen);

    // The system back request (Android back key, Escape on a desktop).
    void system_back();
    void on_background();
    void on_foreground();
    // A launch link handed over while running (a second copy started with one): acted on as
    // on a return to the foreground.
    void open_launch_link(const QString& link);

    ScreenData& data() { return data_; }
    ToastBanner* toast_banner() const { return toast_; }
    ActionSheet* action_sheet() const { return sheet_; }
    QWidget* content_area() const { return content_; }
    QWidget* tab_bar() const { return tab_bar_; }
    ScrollGestures& scroll_gestures() const { return *gestures_; }
    SyncLine* sync_line() const { return sync_line_; }

    static inline const QStringList kTabs{QStringLiteral("HOME"), QStringLiteral("MAP"),
                                          QStringLiteral("COMMUNITY"), QStringLiteral("GARAGE"),
                                          QStringLiteral("PROFILE")};
    static constexpr int kLockAfterMs = 30000;
    static constexpr double kToastSeconds = 2.4;
    static constexpr double kFailureLineSeconds = 8.0;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    ScreenGroup& group_of(std::type_index type) const override;
    QList<QObject*> group_objects() const override;

private:
    void build_shell();
    void subscribe();
    QString first_screen();
    void build_tab_bar();
    void request_biometric_at_end_of_frame();
    QCoro::Task<> bootstrap_();
    QCoro::Task<> sync_completed_(int count);
    void on_client_config_();
    void on_replay_progress_(const ReplayProgress& progress);
    // Just above the tab bar, over the content.
    void place_sync_line_();
    // "%n TO SEND" while operations wait in the queue, hidden when none do.
    void show_pending_count_();
    void lock_();
    // Back on home asks before the app closes; so does any back out of the app during a ride.
    void confirm_leaving_();
    void check_launch_url_at_end_of_frame();

    ScreenData data_;
    ScreenContext context_;
    const BuildInfo& build_;
    std::optional<QString> preview_screen_;
    std::unique_ptr<ScreenRouter> router_;
    std::unique_ptr<MapDataFeed> feed_;
    std::unique_ptr<LaunchLinks> links_;

    QWidget* content_ = nullptr;  // the margin box
    QVBoxLayout* screen_box_ = nullptr;
    QWidget* tab_bar_ = nullptr;
    ToastBanner* toast_ = nullptr;
    SyncLine* sync_line_ = nullptr;
    QPointer<QLabel> pending_pill_;  // the header's count of items waiting to go out
    QPointer<ActionSheet> sheet_;
    ScrollGestures* gestures_ = nullptr;

    bool auth_unlocked_ = false;
    qint64 pause_started_ms_ = 0;
    quint64 render_generation_ = 0;
    QString shown_screen_;  // the identifier the last complete render built
    bool screen_opened_ = false;
    bool rendered_wide_ = false;  // what the shown screen was built for
};

}  // namespace kelvaro
