// The sheets of the ride screen: trail marks (also trail issues outside a ride), group sharing
// and SOS with the ride's own position.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <cmath>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/ride/ride_detail_screens.h"
#include "main/screens/ride/ride_screens.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "records/ride_view.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

namespace {

QString waiting_for_fix() {
    return QCoreApplication::translate("RideScreens", "Waiting for a GPS fix");
}

// One angle in degrees, minutes and seconds to a tenth, with its hemisphere letter.
QString dms_text(double degrees, char positive, char negative) {
    const char hemisphere = degrees < 0.0 ? negative : positive;
    // Counted in tenths of a second, so that 59.96" carries into the minute.
    const qint64 tenths = std::llround(std::abs(degrees) * 36000.0);
    return QString::asprintf("%lld\u00b0%02lld'%04.1f\"%c", tenths / 36000, tenths / 600 % 60,
                             double(tenths % 600) / 10.0, hemisphere);
}

// Latitude first, as rescuers read it out: decimal degrees, then degrees-minutes-seconds.
QString coordinates_text(const Map& fix) {
    const double latitude = fix.real(u"latitude");
    const double longitude = fix.real(u"longitude");
    return QString::asprintf("%.6f, %.6f", latitude, longitude) + u'\n' +
           dms_text(latitude, 'N', 'S') + u' ' + dms_text(longitude, 'E', 'W');
}

}  // namespace

void RideScreens::_mark_dialog(bool during_ride) {
    QList<Action> actions;
    for (const QString& kind : kMarkKinds) {
        actions.append({kind, [this, kind, during_ride] { handle_mark_(kind, during_ride); }});
    }
    shell_._show_action_sheet(
        QCoreApplication::translate("RideScreens", "MARK THE TRAIL"),
        QCoreApplication::translate("RideScreens",
                                    "GPS coordinates and time are captured from this device."),
        actions);
}

void RideScreens::handle_mark_(const QString& kind, bool during_ride) {
    if (during_ride) {
        // Without a fix the recorder has said why; without a ride there is nothing to say.
        if (!recorder_.mark(kind)) {
            shell_._close_dialog();
            return;
        }
    } else {
        const Map fix = location_.get_last_location();
        if (fix.empty()) {
            shell_._close_dialog();
            shell_._show_toast(QCoreApplication::translate(
                "RideScreens", "A GPS fix is required to report a trail issue"));
            return;
        }
        store_.add_report(Map{{"kind", kind},
                              {"latitude", fix.real(u"latitude")},
                              {"longitude", fix.real(u"longitude")},
                              {"recorded_at", clock_.utc_timestamp()}});
    }
    shell_._close_dialog();
    shell_._show_toast(QString(kind).replace(u'_', u' ') +
                       QCoreApplication::translate("RideScreens", " recorded"));
    if (!app_.access_token.isEmpty()) start_detached(api_.sync_pending());
}

void RideScreens::finish_dialog_() {
    // A finished ride shown again has nothing left to confirm.
    if (!recorder_.active) {
        _finish_ride();
        return;
    }
    const RideView ride(recorder_.ride);
    const QString figures =
        tr("%1 \u2022 %2 moving \u2022 %3")
            .arg(_distance(ride.distance_m()), _duration(qint64(ride.duration_s())),
                 tr("%n mark(s)", nullptr, int(ride.mark_count())));
    shell_._show_action_sheet(
        tr("FINISH THIS RIDE?"),
        figures + QStringLiteral("\n\n") + tr("The ride is saved on this phone."),
        {{tr("FINISH AND SAVE"),
          [this] {
              shell_._close_dialog();
              _finish_ride();
          }},
         {tr("KEEP RIDING"), [this] { shell_._close_dialog(); }},
         {tr("DISCARD RIDE"), [this] { discard_dialog_(); }}});
}

void RideScreens::discard_dialog_() {
    shell_._show_action_sheet(
        tr("DISCARD THIS RIDE?"),
        tr("The track is removed from this phone and never sent. Trail marks already placed "
           "stay reported. This cannot be undone."),
        {{tr("DISCARD RIDE"), [this] { discard_ride_(); }},
         {tr("KEEP RIDING"), [this] { shell_._close_dialog(); }}});
}

void RideScreens::discard_ride_() {
    shell_._close_dialog();
    const QString id = RideView(recorder_.finish()).id();
    // Deleted as a stored ride is: what never reached the account is withdrawn, what did is
    // deleted there too.
    data_.selected_ride_id = id;
    shell_.group<RideDetailScreens>()._delete_selected();
    shell_._show_toast(tr("Ride discarded"));
    app_.set_tab(QStringLiteral("HOME"));
}

void RideScreens::group_share_dialog_() {
    // The service has no way yet to pass live positions to a group: offering the switch would
    // tell a rider that someone is watching over them when no one is.
    shell_._show_action_sheet(
        tr("GROUP RIDE"),
        tr("Live position sharing with a ride group is not available: the service cannot pass "
           "live positions to a group yet, so nothing is sent and no one in your group sees "
           "where you are. Use SOS to send your coordinates yourself."),
        {{tr("CLOSE"), [this] { shell_._close_dialog(); }}});
}

Map RideScreens::sos_fix_() const {
    // During a ride, its own last point: the recorder follows its source, the demo track too.
    if (recorder_.active) {
        const List points = recorder_.ride.list(u"points");
        if (!points.empty()) return points.at(points.size() - 1).to_map();
    }
    return location_.get_last_location();
}

void RideScreens::_sos_dialog() {
    const Map fix = sos_fix_();
    const QString coordinates = fix.empty() ? waiting_for_fix() : coordinates_text(fix);
    shell_._show_action_sheet(
        QCoreApplication::translate("RideScreens", "EMERGENCY / SOS"),
        QCoreApplication::translate(
            "RideScreens",
            "Kelvaro does not replace 911 or satellite emergency equipment.\n\n"
            "Current coordinates: ") +
            coordinates,
        {{QCoreApplication::translate("RideScreens", "COPY COORDINATES"),
          [this] { copy_sos_coordinates_(); }},
         {QCoreApplication::translate("RideScreens", "CLOSE"),
          [this] { shell_._close_dialog(); }}});
}

void RideScreens::copy_sos_coordinates_() {
    // Read again: a fix that came in while the sheet was open is the better one.
    const Map fix = sos_fix_();
    shell_._close_dialog();
    if (fix.empty()) {
        shell_._show_toast(waiting_for_fix());
        return;
    }
    QGuiApplication::clipboard()->setText(coordinates_text(fix));
    shell_._show_toast(QCoreApplication::translate("RideScreens", "Coordinates copied"));
}

}  // namespace kelvaro
