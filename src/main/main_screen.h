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
class QLabel;
class QVBoxLayout;

namespace kelvaro {

class ApiClient;
class AppState;
class MapCanvas;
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

    // The ride screen's live parts; valid while it is shown, replaced at each of its renders.
    QPointer<MapCanvas> ride_map;
    QPointer<QLabel> ride_status, ride_stat_distance, ride_stat_time, ride_stat_speed;

    // Trail-mark kinds, in the order the sheet offers them; stored and sent as they stand.
    static inline const QStringList kMarkKinds{
        QStringLiteral("HAZARD"),        QStringLiteral("DEEP WATER"),   QStringLiteral("MUD"),
        QStringLiteral("TREE DOWN"),     QStringLiteral("TRAIL CLOSED"), QStringLiteral("WASHOUT"),
        QStringLiteral("BROKEN BRIDGE"), QStringLiteral("FUEL"),         QStringLiteral("CAMP"),
        QStringLiteral("SCENIC SPOT"),   QStringLiteral("PARKING"),      QStringLiteral("OTHER")};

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

    // Catalogue rows: a panel holding one flat button that opens the record.
    QFrame* _trail_row(const Map& trail);
    QFrame* _area_row(const Map& area);
    QFrame* _post_card(const Map& post);
    void _open_trail(const Map& trail);
    void _open_area(const Map& area);
    void _open_post(const Map& post);

    // Ride actions, also reached from the garage and the trail detail.
    void _start_ride();
    void _finish_ride();
    // The trail-mark sheet: marks the ride during one, else reports a trail issue.
    void _mark_dialog(bool during_ride);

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

    // Data arrivals (map_data.cpp).
    void apply_remote_trails_(const List& rows);
    void apply_riding_areas_(const List& areas);
    void apply_journal_(const List& posts);
    QCoro::Task<> on_initial_location_(Map fix);
    void lock_();

    // Screens.
    void welcome_();
    void unlock_();
    void auth_();
    void register_();
    void home_();
    void active_ride_();
    void ride_summary_();
    void ride_history_();

    // Sign-in, registration and unlock.
    void continue_offline_();
    void request_biometric_();
    QCoro::Task<> on_biometric_result_(bool success, QString message);
    void password_unlock_();
    QCoro::Task<> login_(QString username, QString password);
    QCoro::Task<> create_account_(QString username, QString email, QString password,
                                  QString display_name);

    // Ride (screens_ride.cpp, ride_sheets.cpp).
    MapCanvas* make_map() const;
    void on_ride_updated_(const Map& ride);
    void toggle_pause_();
    void handle_mark_(const QString& kind, bool during_ride);
    void group_share_dialog_();
    void set_group_sharing_(bool enabled);
    void sos_dialog_();
    void copy_sos_coordinates_();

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
    bool location_loaded_ = false;
    QString ride_status_shown_;  // the status whose colour the label carries
    qint64 pause_started_ms_ = 0;
    quint64 render_generation_ = 0;
};

// Starts a task without waiting for it; it runs on by itself.
template <typename T>
void start_detached(QCoro::Task<T>&& task) {
    [[maybe_unused]] auto dropped = std::move(task);
}

}  // namespace kelvaro
