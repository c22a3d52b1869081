#pragma once
// NativeLocation: the app's door to the phone. Location comes from the native plugin when it is
// present, else from polling the Android location manager; repeated fixes are dropped and each
// new one is normalised into a `LocationFix` map, kept as the last fix and published. The
// plugin's other services (biometric prompt, sharing text and files, launch link, photo and
// document picking, notification sync) go through here too, with fixed fallbacks when there is no
// plugin. Off Android, a Qt Positioning source (GeoClue2, an NMEA receiver) can stand in for the
// location side alone.
//
// `LocationFix` keys: "point_id" (text, "" when the source gave none), "latitude" and
// "longitude" (reals), "altitude_m", "speed_mps", "accuracy_m" (real or null), "recorded_at" (the
// fix's own time as "YYYY-MM-DD HH:MM:SS", with ".zzz" when it has milliseconds, else now as
// "YYYY-MM-DDTHH:MM:SS"). A fix whose latitude or longitude is missing or off the globe (beyond
// ±90 or ±180, or not finite) is dropped with one warning, and counted.
//
// A default-constructed NativeLocation (not on Android, no plugin, no bridge, no positioning
// source) is inert.

#include <QObject>
#include <QSet>
#include <QString>

#include "android_location/android_bridge.h"
#include "core/value.h"
#include "platform/build_info.h"

class QGeoPositionInfo;
class QGeoPositionInfoSource;

namespace kelvaro {

class Clock;
class KelvaroLocation;
class PhotoChooser;
struct PickedPhoto;
class SystemServices;

// Outside the class so that `Options options = {}` can default it (a g++ limitation).
struct NativeLocationOptions {
    // Location exists only on Android, or where a simulated device stands in for it.
    bool runs_on_android = BuildInfo::current().is_android();
    // What the platform's plugin registry holds under "KelvaroLocation"; not owned and must
    // outlive this object.
    KelvaroLocation* plugin = nullptr;
    // The bridge to Android objects; without one, permissions count as granted and the
    // location manager is absent. Not owned.
    AndroidBridge* bridge = nullptr;
    // Off Android only: a Qt Positioning source for location; not owned.
    QGeoPositionInfoSource* positioning = nullptr;
    // What is known to be wrong with that source from the start (an unreadable log).
    QString positioning_problem;
    SystemServices* services = nullptr;  // default: the Qt clipboard and URI handler
    // Off Android only: where a profile photo is chosen without the plugin; not owned.
    PhotoChooser* photo_chooser = nullptr;
    Clock* clock = nullptr;  // default: system_clock()
};

class NativeLocation : public QObject {
    Q_OBJECT
public:
    using Options = NativeLocationOptions;

    explicit NativeLocation(Options options = {}, QObject* parent = nullptr);
    ~NativeLocation() override;

    // Location.
    bool is_available() const;
    bool has_location() const { return !last_.empty(); }
    // A copy: changing it leaves the last fix alone. Empty before the first fix.
    Map get_last_location() const { return last_.deep_copy(); }
    // Why the location source gives nothing, when that is known (an unreadable log, a failed
    // source); empty once a fix has come since.
    QString source_problem() const { return source_problem_; }
    // Fixes dropped for their position since this object was made.
    qsizetype off_globe_dropped() const { return off_globe_dropped_; }
    void start_updates(qint64 interval_ms = 3000, double min_distance_m = 5.0);
    void stop_updates();
    void on_frame(double seconds);
    void on_foreground();

    // Device services.
    bool biometric_available();
    void authenticate(
        const QString& title = QStringLiteral("Unlock Kelvaro"),
        const QString& subtitle = QStringLiteral("Use your fingerprint, face, or phone PIN"));
    void share_text(const QString& subject, const QString& text);
    // The phone's message composer, addressed to `number` (digits and a leading +, anything else
    // is left out) with `text`; the rider sends it. The same on a desktop, through its handler.
    void compose_message(const QString& number, const QString& text);
    // The phone's dialler with `number` filled in; the rider places the call.
    void dial(const QString& number);
    QString consume_launch_url();
    // A link the desktop was handed (`kelvaro LINK`, or by a second copy); it is handed out
    // once, before the plugin's.
    void offer_launch_url(const QString& link) { offered_launch_url_ = link; }
    void pick_profile_photo();
    // Files handed to other apps through the phone's share sheet. Only the plugin can; off the
    // phone callers save the file where the rider chooses instead.
    // The folder a file to share is written to; "" when files cannot be shared here.
    QString share_directory();
    // False when no share sheet could be opened for the file.
    bool share_file(const QString& path, const QString& mime_type, const QString& title);
    // Opens the phone's document picker for a GPX file; the outcome comes as
    // `document_selected` or `document_error`. False, with nothing to wait for, when there is
    // no picker here.
    bool pick_gpx_document();
    // `refresh_token` is the account's secret: it goes to the plugin and nowhere else.
    void configure_notification_sync(const QString& base_url, const QString& refresh_token);
    QString get_notification_refresh_token();
    void clear_notification_sync();
    // A notification on the phone from the app itself (`tag` names it: a later one under the
    // same tag replaces it). False when there is no plugin to show one.
    bool show_notification(const QString& tag, const QString& title, const QString& text);

signals:
    void location_updated(const Map& fix);
    void permission_changed(bool granted);
    void location_error(const QString& message);
    void biometric_result(bool success, const QString& message);
    void photo_selected(const QString& base64, const QString& mime_type, const QString& file_name);
    void photo_error(const QString& message);
    // `path` is the app's own copy of the document, readable until the next pick.
    void document_selected(const QString& path, const QString& display_name);
    void document_error(const QString& message);

private:
    QString offered_launch_url_;
    void connect_plugin();
    void connect_positioning();
    void start_positioning();
    void stop_positioning();
    void take_in_position(const QGeoPositionInfo& position);
    void begin_updates();
    void drain_buffered();
    void poll_manager();
    void take_in_plugin_fix(const QString& point_id, double latitude, double longitude,
                            double altitude_m, double speed_mps, double accuracy_m, qint64 time_ms);
    // Takes in a fix given in the buffered form (the keys of `drainBufferedLocations`).
    void take_in(const Map& source);
    // The picker's file as it was picked (any picture format, up to the plugin's cap): scaled
    // and encoded afresh as on a desktop, so both hand the service the same kind of picture.
    void take_in_plugin_photo(const QString& base64, const QString& mime_type,
                              const QString& file_name);
    void publish_photo(const PickedPhoto& photo, const QString& source);
    bool check_java_exception(const QString& operation);
    bool permission_granted(const QString& permission) const;
    void request_notification_permission_once();
    QString recorded_at(qint64 time_ms) const;

    Options options_;
    bool available_ = false;
    KelvaroLocation* plugin_ = nullptr;
    QGeoPositionInfoSource* positioning_ = nullptr;  // off Android only
    AndroidBridge::Handle manager_;                  // used only without the plugin
    Map last_;
    qsizetype off_globe_dropped_ = 0;
    QString source_problem_;
    bool requested_ = false;
    bool notification_requested_ = false;
    bool waiting_for_permission_ = false;
    double poll_seconds_ = 3.0;
    double poll_elapsed_ = 0.0;
    bool polling_ = false;
    double minimum_distance_m_ = 5.0;
    QSet<QString> seen_point_ids_;
};

// The seen-id set is emptied whole once it holds more than this many ids.
inline constexpr qsizetype kMaxSeenPointIds = 25000;

}  // namespace kelvaro
