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
#include "main/kit/local_time.h"
#include "main/kit/measures.h"
#include "main/screens/ride/recording_health.h"
#include "main/screens/ride/ride_detail_screens.h"
#include "main/screens/ride/ride_screens.h"
#include "main/screens/ride/sos_position.h"
#include "main/shell/screen_data.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "records/point_view.h"
#include "records/ride_view.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

namespace {

QString waiting_for_fix() {
    return QCoreApplication::translate("RideScreens", "Waiting for a GPS fix");
}

// Older than this, the fix may no longer be where the rider is, and the sheet says so.
constexpr double kOldFixS = 60.0;

QString sos_title() {
    return QCoreApplication::translate("RideScreens", "EMERGENCY / SOS");
}

// Latitude first, as rescuers read it out: decimal degrees, degrees-minutes-seconds, UTM.
QString coordinates_text(const PointView& fix) {
    const double latitude = fix.latitude();
    const double longitude = fix.longitude();
    QString text =
        decimal_degrees_text(latitude, longitude) + u'\n' + dms_text(latitude, longitude);
    const QString utm = utm_text(latitude, longitude);
    if (!utm.isEmpty()) text += QStringLiteral("\nUTM ") + utm;
    return text;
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

std::optional<double> RideScreens::sos_fix_age_s_(const Map& fix) const {
    const std::optional<QDateTime> at = read_service_time(PointView(fix).recorded_at());
    if (!at) return std::nullopt;
    // A receiver's clock a little ahead of the phone's is no fix from the future.
    return std::max(0.0, double(clock_.unix_time_ms() - at->toMSecsSinceEpoch()) / 1000.0);
}

QString RideScreens::sos_fix_quality_(const Map& fix) const {
    const std::optional<double> age = sos_fix_age_s_(fix);
    QString text = age ? tr("GPS fix %1 old").arg(gap_length(*age)) : tr("GPS fix of unknown age");
    const std::optional<double> accuracy = PointView(fix).accuracy_m();
    if (accuracy && *accuracy > 0.0)
        text += QStringLiteral(" \u00b7 \u00b1") + Measures::current().climb(*accuracy);
    return text;
}

QString RideScreens::sos_body_() const {
    const Map fix = sos_fix_();
    QString text = tr("Kelvaro does not replace %1 or satellite emergency equipment.")
                       .arg(emergency_number(QLocale().territory())) +
                   QStringLiteral("\n\n") +
                   QCoreApplication::translate("RideScreens", "Current coordinates: ");
    if (fix.empty()) {
        text += waiting_for_fix();
    } else {
        text += coordinates_text(PointView(fix)) + u'\n' + sos_fix_quality_(fix);
        const std::optional<double> age = sos_fix_age_s_(fix);
        if (!age || *age > kOldFixS) text += u'\n' + tr("You may have moved since.");
    }
    if (contact_number(app_.user.text(u"emergency_contact")).isEmpty()) {
        text += QStringLiteral("\n\n") +
                tr("Add an emergency contact with a phone number to your profile to text or "
                   "call them from here.");
    }
    return text;
}

QString RideScreens::sos_message_() const {
    const Map fix = sos_fix_();
    if (fix.empty()) return tr("SOS: I need help. My phone has no GPS position yet.");
    const PointView point(fix);
    return tr("SOS: I need help. My position (%1):").arg(sos_fix_quality_(fix)) + u'\n' +
           coordinates_text(point) + u'\n' + map_link(point.latitude(), point.longitude());
}

void RideScreens::_sos_dialog() {
    const QString contact = app_.user.text(u"emergency_contact");
    const QString number = contact_number(contact);
    QString name = contact_name(contact).toUpper();
    if (name.isEmpty()) name = tr("EMERGENCY CONTACT");
    const QString local = emergency_number(QLocale().territory());

    QList<Action> actions{{QCoreApplication::translate("RideScreens", "COPY COORDINATES"),
                           [this] { copy_sos_coordinates_(); }},
                          {tr("SHARE POSITION"), [this] {
                               const QString message = sos_message_();
                               shell_._close_dialog();
                               location_.share_text(tr("SOS"), message);
                           }}};
    if (!number.isEmpty()) {
        actions.append({tr("TEXT %1").arg(name), [this, number] {
                            const QString message = sos_message_();
                            shell_._close_dialog();
                            location_.compose_message(number, message);
                        }});
        actions.append({tr("CALL %1").arg(name), [this, number] {
                            shell_._close_dialog();
                            location_.dial(number);
                        }});
    }
    actions.append({tr("CALL %1").arg(local), [this, local] {
                        shell_._close_dialog();
                        location_.dial(local);
                    }});
    actions.append(
        {QCoreApplication::translate("RideScreens", "CLOSE"), [this] { shell_._close_dialog(); }});
    shell_._show_action_sheet(sos_title(), sos_body_(), actions);
    // The position and its age follow while the sheet is open; its closing ends the updates.
    sos_updates_.start();
}

void RideScreens::update_sos_sheet_() {
    if (!shell_._update_sheet_body(sos_title(), sos_body_())) sos_updates_.stop();
}

void RideScreens::copy_sos_coordinates_() {
    // Read again: a fix that came in while the sheet was open is the better one.
    const Map fix = sos_fix_();
    shell_._close_dialog();
    if (fix.empty()) {
        shell_._show_toast(waiting_for_fix());
        return;
    }
    QGuiApplication::clipboard()->setText(coordinates_text(PointView(fix)));
    shell_._show_toast(QCoreApplication::translate("RideScreens", "Coordinates copied"));
}

}  // namespace kelvaro
