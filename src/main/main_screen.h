#pragma once
// MainScreen: the app's root screen and the whole content of its window. It owns the shell
// (content area, tab bar, toast banner, action sheet), chooses the first screen, turns
// `current_screen` of AppState into a screen on every change (the router), answers the system
// back request and the app's pause and resume, starts the network at launch, and holds the
// lists of account and map data the screens show.
//
// Every screen is rebuilt whole from state at each render; only the toast (and the live ride
// figures) change in place. Renders happen synchronously inside AppState's `changed`.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>

#include "core/value.h"
#include "main/shell_overlays.h"
#include "main/widget_kit.h"

class QBoxLayout;
class QHBoxLayout;
class QVBoxLayout;

namespace kelvaro {

class ApiClient;
class AppState;
class Clock;
class NativeLocation;
class OfflineStore;
class RideRecorder;
class ScrollGestures;
struct BuildInfo;

struct MainScreenOptions {
    Clock* clock = nullptr;                    // monotonic time for the resume lock
    const BuildInfo* build_info = nullptr;     // default BuildInfo::current()
    std::optional<QString> preview_screen;     // default: KELVARO_PREVIEW_SCREEN
    QNetworkAccessManager* network = nullptr;  // remote images; default: the kit's own
};

class MainScreen : public QWidget, public WidgetKit {
    Q_OBJECT
public:
    using Options = MainScreenOptions;
    using Action = std::pair<QString, Operation>;

    // Builds the shell, subscribes to the five shared objects, chooses and renders the first
    // screen and starts the network bootstrap without waiting for it.
    MainScreen(AppState& app, OfflineStore& store, NativeLocation& location, ApiClient& api,
               RideRecorder& recorder, FrameLoop& frames, Options options = {},
               QWidget* parent = nullptr);
    ~MainScreen() override;

    // Lists and selections the screens show.
    List nearby_trails, riding_areas, journal_posts;
    List remote_vehicles, groups, events, friends, notifications, conditions;
    List group_posts, group_messages, group_members;
    Map account_privacy;
    Map selected_post, selected_area, selected_group, selected_invite, selected_vehicle,
        selected_event;
    QPointF map_center{-92.2896, 34.7465};  // (longitude, latitude)
    QString trail_vehicle_filter, trail_kind_filter;

    // Operations the screens call.
    void _render();
    void _show_toast(const QString& message);
    void _show_action_sheet(const QString& title, const QString& body, QList<Action> actions);
    void _close_dialog();
    QWidget* _header(const QString& eyebrow, const QString& title, bool back = false);
    // Reloads every account list; resumes when all answers are in, then renders.
    QCoro::Task<> _load_account_data();
    void _select_tab(const QString& tab);
    void _sign_out();

    // Shows `screen` as if the rider had gone there, with its tab highlighted when it is one
    // (for screenshots and previews).
    void open_screen(const QString& screen);

    // The system back request (Android back key, Escape on a desktop).
    void system_back();
    void on_background();
    void on_foreground();

    bool auth_unlocked() const { return auth_unlocked_; }
    ToastBanner* toast_banner() const { return toast_; }
    ActionSheet* action_sheet() const { return sheet_; }
    QWidget* content_area() const { return content_; }
    QWidget* tab_bar() const { return tab_bar_; }
    ScrollGestures& scroll_gestures() const { return *gestures_; }

    static inline const QStringList kTabs{QStringLiteral("HOME"), QStringLiteral("MAP"),
                                          QStringLiteral("COMMUNITY"), QStringLiteral("GARAGE"),
                                          QStringLiteral("PROFILE")};
    static constexpr int kLockAfterMs = 30000;
    static constexpr double kToastSeconds = 2.4;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    using Builder = void (MainScreen::*)();

    void build_shell();
    void subscribe();
    QString first_screen();
    void build_tab_bar();
    Builder builder_for(const QString& screen) const;
    // Adds a screen page to the content box.
    void show_page(QWidget* page, int stretch = 1);
    QWidget* scrolling(QWidget* page);

    QCoro::Task<> bootstrap_();
    QCoro::Task<> sync_completed_(int count);
    void on_client_config_();
    void apply_riding_areas_(const List& areas);
    void apply_journal_(const List& posts);
    void lock_();

    // Screens.
    void welcome_();
    void unlock_();
    void auth_();
    void register_();
    void home_();

    // Sign-in, registration and unlock.
    void continue_offline_();
    void request_biometric_();
    QCoro::Task<> on_biometric_result_(bool success, QString message);
    void password_unlock_();
    QCoro::Task<> login_(QString username, QString password);
    QCoro::Task<> create_account_(QString username, QString email, QString password,
                                  QString display_name);

    // Ride.
    void start_ride_();

    AppState& app_;
    OfflineStore& store_;
    NativeLocation& location_;
    ApiClient& api_;
    RideRecorder& recorder_;
    Clock& clock_;
    const BuildInfo& build_;
    std::optional<QString> preview_screen_;

    QWidget* content_ = nullptr;  // the margin box
    QVBoxLayout* screen_box_ = nullptr;
    QWidget* tab_bar_ = nullptr;
    ToastBanner* toast_ = nullptr;
    QPointer<ActionSheet> sheet_;
    ScrollGestures* gestures_ = nullptr;

    bool auth_unlocked_ = false;
    qint64 pause_started_ms_ = 0;
    quint64 render_generation_ = 0;
};

// Starts a task without waiting for it; it runs on by itself.
template <typename T>
void start_detached(QCoro::Task<T>&& task) {
    [[maybe_unused]] auto dropped = std::move(task);
}

}  // namespace kelvaro
