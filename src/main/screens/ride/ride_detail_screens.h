#pragma once
// RideDetailScreens: one recorded ride after the ride: its figures in the phone's local time,
// the whole route on a map with its marks, the elevation profile, renaming, deleting (from the
// phone and from the account) and GPX export. The ride rows of the history and of home open it.

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <functional>

#include "core/value.h"
#include "main/shell/screen_group.h"
#include "main/shell/screen_ports.h"

class QPushButton;

namespace kelvaro {

class RouteOverlay;
class RideView;

class RideDetailScreens : public ScreenGroup, public RideRows {
    Q_DECLARE_TR_FUNCTIONS(RideDetailScreens)

public:
    explicit RideDetailScreens(const ScreenContext& context);

    void ride_detail_();
    // The detail of `record` (a ride of the store), built but not shown: the detail screen, or
    // the right column of a wide history.
    QWidget* _detail_page(const Map& record);

    QPushButton* _ride_row(const Map& ride) override;
    void _open_ride(const QString& ride_id);
    // The ride under the selected id in the store's "rides"; empty when there is none.
    Map _selected_ride() const;

    // Renames the selected ride on the phone and, once it reached the account, there too.
    // False (nothing changed) for a blank name.
    bool _rename_selected(const QString& name);
    // The same without telling the rider or showing the ride again: the name given at finish.
    bool _name_selected(const QString& name);
    // The confirmation sheet, then the deletion itself.
    void _delete_dialog();
    void _delete_selected();
    void _export_selected();
    // The sheet choosing the ride's machine, and the change itself ("" for none).
    void _machine_dialog();
    void _set_machine(const QString& vehicle_id);

    // On a phone the file goes to the share sheet; elsewhere, where `choose_export_path` says,
    // given the file name it suggests ("" cancels). Default: the desktop's save dialog.
    std::function<QString(const QString& suggested)> choose_export_path;

    // The detail's map and its marks; valid while the screen is shown.
    QPointer<MapCanvas> route_map;
    QPointer<RouteOverlay> route_marks;

private:
    QWidget* stats_(const RideView& ride) const;
    QWidget* rename_row_(const RideView& ride);
    QWidget* machine_row_(const RideView& ride);
    // Queues `kind` for the ride when the service may know it, and starts a replay.
    void queue_ride_edit_(const QString& kind, Map payload);
    QString server_id_(const QString& ride_id) const;
    QString export_path_(const QString& suggested);
    void share_export_(const QString& path);
};

// A ride's UTC "started_at" on `clock`'s wall clock in the locale's short form ("Today 9:30 AM",
// "5/5/26 9:30 AM"); "" when the text is no date-time.
QString ride_start_text(const QString& started_at, const Clock& clock);

}  // namespace kelvaro
