// The sheets of the ride screen: trail marks (also trail issues outside a ride), group sharing
// and SOS with the device's coordinates.
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/ride/ride_screens.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

namespace {

QString waiting_for_fix() {
    return QCoreApplication::translate("RideScreens", "Waiting for a GPS fix");
}

// Latitude first, as rescuers read it out.
QString coordinates_text(const Map& fix) {
    return QString::asprintf("%.6f, %.6f", fix.real(u"latitude"), fix.real(u"longitude"));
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

void RideScreens::group_share_dialog_() {
    shell_._show_action_sheet(
        QCoreApplication::translate("RideScreens", "GROUP RIDE"),
        QCoreApplication::translate("RideScreens", "Location sharing is opt-in and never public."),
        {{QCoreApplication::translate("RideScreens", "SHARE WITH CURRENT RIDE GROUP"),
          [this] { set_group_sharing_(true); }},
         {QCoreApplication::translate("RideScreens", "STOP SHARING"),
          [this] { set_group_sharing_(false); }}});
}

void RideScreens::set_group_sharing_(bool enabled) {
    app_.location_sharing = enabled;
    shell_._close_dialog();
    shell_._show_toast(
        enabled ? QCoreApplication::translate("RideScreens",
                                              "Sharing enabled for the current ride group")
                : QCoreApplication::translate("RideScreens", "Location sharing stopped"));
}

void RideScreens::sos_dialog_() {
    const Map fix = location_.get_last_location();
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
    const Map fix = location_.get_last_location();
    shell_._close_dialog();
    if (fix.empty()) {
        shell_._show_toast(waiting_for_fix());
        return;
    }
    QGuiApplication::clipboard()->setText(coordinates_text(fix));
    shell_._show_toast(QCoreApplication::translate("RideScreens", "Coordinates copied"));
}

}  // namespace kelvaro
