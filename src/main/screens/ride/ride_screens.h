#pragma once
// RideScreens: the active ride with its live statistics and sheets (trail mark, group sharing,
// SOS), the ride summary and the ride history, and the ride actions other screens reach.

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <optional>

#include "core/value.h"
#include "main/shell/screen_group.h"
#include "main/shell/screen_ports.h"

namespace kelvaro {

class RideView;
class RouteOverlay;

class RideScreens : public ScreenGroup, public RideActions {
    Q_DECLARE_TR_FUNCTIONS(RideScreens)

public:
    explicit RideScreens(const ScreenContext& context);

    void active_ride_();
    void ride_summary_();
    void ride_history_();

    // Ride actions; the start and the mark are also reached from home, the garage and the
    // trail detail.
    void _start_ride() override;
    void _start_ride_on(const QString& vehicle_id) override;
    void _finish_ride();
    void _mark_dialog(bool during_ride) override;
    // SOS: the position in decimal degrees, degrees-minutes-seconds and UTM with the fix's age
    // and accuracy, kept live while open; copy, share, text or call the emergency contact, call
    // the local emergency number.
    void _sos_dialog();

    // Trail-mark kinds, in the order the sheet offers them; stored and sent as they stand.
    static inline const QStringList kMarkKinds{
        QStringLiteral("HAZARD"),        QStringLiteral("DEEP WATER"),   QStringLiteral("MUD"),
        QStringLiteral("TREE DOWN"),     QStringLiteral("TRAIL CLOSED"), QStringLiteral("WASHOUT"),
        QStringLiteral("BROKEN BRIDGE"), QStringLiteral("FUEL"),         QStringLiteral("CAMP"),
        QStringLiteral("SCENIC SPOT"),   QStringLiteral("PARKING"),      QStringLiteral("OTHER")};

    // The ride screen's live parts; valid while it is shown, replaced at each of its renders.
    QPointer<MapCanvas> ride_map;
    // The summary's route and its marks; valid while the summary is shown.
    QPointer<MapCanvas> summary_map;
    QPointer<RouteOverlay> summary_marks;
    QPointer<QLabel> ride_status, ride_stat_distance, ride_stat_time, ride_stat_speed;
    QPointer<QPushButton> ride_pause;
    QPointer<QLabel> ride_paused_banner;  // shown while paused
    // The recording health line, in device mode only; orange when the ride may not be kept.
    QPointer<QLabel> ride_health;

private:
    void on_ride_updated_(const Map& ride);
    QWidget* summary_map_(const RideView& ride);
    void toggle_pause_();
    void show_health_();
    // The banner, the dimmed figures and the button's RESUME while paused; undone on resume.
    void show_paused_(bool paused);

    // The sheets (ride_sheets.cpp).
    void handle_mark_(const QString& kind, bool during_ride);
    // FINISH asks first, with the ride's figures: a gloved mis-tap must not end the ride.
    void finish_dialog_();
    void discard_dialog_();
    void discard_ride_();
    void group_share_dialog_();
    // The position SOS gives: the ride's last point while recording, else the device's fix.
    Map sos_fix_() const;
    std::optional<double> sos_fix_age_s_(const Map& fix) const;
    QString sos_fix_quality_(const Map& fix) const;  // "GPS fix 3 s old · ±13 ft"
    QString sos_body_() const;
    QString sos_message_() const;  // what the share sheet and the text message carry
    void update_sos_sheet_();
    void copy_sos_coordinates_();
    QTimer sos_updates_;

    QString ride_status_shown_;  // the status whose colour the label carries
    bool ride_health_worrying_ = false;
};

}  // namespace kelvaro
