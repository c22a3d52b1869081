/*
 * Stands in for the location plugin and the Android bridge without a device. The plugin side logs
 * the calls made to it and answers from fields that can be set beforehand. The bridge side follows
 * a chain of handles from activity to location manager to last known location, whose values are
 * then read one getter at a time. Calls on that chain can be scripted to raise an exception, which
 * blocks the later ones until it is taken.
 */
#include "android_location/testing/simulated_device.h"

#include <utility>

namespace kelvaro {

namespace {

// The empty types serve to tell handles apart: the bridge checks them with dynamic_cast, so a
// handle of the wrong kind is turned down like a null one.
class SimulatedObject : public AndroidBridge::Object {};
class SimulatedActivity final : public SimulatedObject {};
class SimulatedLocationManager final : public SimulatedObject {};
// Holds its own copy of the location, so changing `last_known` later does not alter a handle
// already given out.
class SimulatedLocationObject final : public SimulatedObject {
public:
    explicit SimulatedLocationObject(SimulatedAndroidLocation l) : location(l) {}
    SimulatedAndroidLocation location;
};

}  // namespace

// ---- SimulatedKelvaroLocation ----

void SimulatedKelvaroLocation::deliver(const SimulatedFix& fix) {
    // The fix goes out whether or not updates are running, and the call is not added to `calls`.
    deliver_fix(*this, fix);
}

void SimulatedKelvaroLocation::buffer(const SimulatedFix& fix) {
    buffered_.append(fix);
}

bool SimulatedKelvaroLocation::startLocationUpdates(qint64 interval_ms, double min_distance_m) {
    calls << QStringLiteral("startLocationUpdates");
    last_interval_ms = interval_ms;
    last_min_distance_m = min_distance_m;
    // A failed start also clears the flag, even if an earlier start had succeeded.
    updates_running = start_succeeds;
    return start_succeeds;
}

void SimulatedKelvaroLocation::stopLocationUpdates() {
    calls << QStringLiteral("stopLocationUpdates");
    updates_running = false;
}

QString SimulatedKelvaroLocation::drainBufferedLocations() {
    calls << QStringLiteral("drainBufferedLocations");
    // Raw text takes precedence and is handed out once. Fixes in `buffered_` are not touched by
    // that drain and wait for the next one.
    if (raw_buffer_) {
        const QString text = *raw_buffer_;
        raw_buffer_.reset();
        return text;
    }
    // The exchange empties the list as it is read, so no fix is drained twice.
    return buffered_fixes_text(std::exchange(buffered_, {}));
}

bool SimulatedKelvaroLocation::biometricAvailable() {
    calls << QStringLiteral("biometricAvailable");
    return biometric;
}

void SimulatedKelvaroLocation::authenticate(const QString&, const QString&) {
    // Only the call is logged. No outcome is reported from here, so a caller waiting for one needs
    // it sent separately.
    calls << QStringLiteral("authenticate");
}

void SimulatedKelvaroLocation::shareText(const QString& subject, const QString& text) {
    calls << QStringLiteral("shareText");
    // The parts are joined for easy comparison: subject "Ride" and text "12 km" are stored as
    // "Ride|12 km".
    shared << subject + QLatin1Char('|') + text;
}

QString SimulatedKelvaroLocation::exportDirectory() {
    calls << QStringLiteral("exportDirectory");
    return export_directory;
}

bool SimulatedKelvaroLocation::shareFile(const QString& path, const QString& mime_type,
                                         const QString& title) {
    calls << QStringLiteral("shareFile");
    // The attempt is recorded even when share_succeeds is false and the caller is told that it
    // failed.
    shared_files << path + QLatin1Char('|') + mime_type + QLatin1Char('|') + title;
    return share_succeeds;
}

QString SimulatedKelvaroLocation::consumeLaunchUrl() {
    calls << QStringLiteral("consumeLaunchUrl");
    // The URL is consumed by reading it: a second call returns an empty string unless launch_url
    // has been set again.
    return std::exchange(launch_url, QString());
}

void SimulatedKelvaroLocation::pickProfilePhoto() {
    calls << QStringLiteral("pickProfilePhoto");
}

void SimulatedKelvaroLocation::pickGpxDocument() {
    calls << QStringLiteral("pickGpxDocument");
}

void SimulatedKelvaroLocation::configureNotificationSync(const QString& base_url,
                                                         const QString& refresh_token) {
    calls << QStringLiteral("configureNotificationSync");
    sync_base_url = base_url;
    // Kept for getNotificationRefreshToken, which returns it until the sync is cleared or
    // configured anew.
    refresh_token_ = refresh_token;
}

QString SimulatedKelvaroLocation::getNotificationRefreshToken() {
    calls << QStringLiteral("getNotificationRefreshToken");
    return refresh_token_;
}

void SimulatedKelvaroLocation::clearNotificationSync() {
    calls << QStringLiteral("clearNotificationSync");
    sync_base_url.clear();
    refresh_token_.clear();
}

void SimulatedKelvaroLocation::showNotification(const QString& tag, const QString& title,
                                                const QString& text) {
    calls << QStringLiteral("showNotification");
    notifications << tag + u'|' + title + u'|' + text;
}

// ---- SimulatedAndroidBridge ----

bool SimulatedAndroidBridge::enter(const char* method) {
    // As in JNI, no further call goes through while an exception is pending. If `raises` names
    // getLatitude, that call fails and sets pending_, and a getLongitude after it fails too. The
    // entry stays in `raises`, so the same method raises again once the exception has been taken.
    if (pending_) return false;
    const auto raised = raises.constFind(QLatin1String(method));
    if (raised == raises.cend()) return true;
    pending_ = raised.value();
    return false;
}

// A null handle and one of another type both give null, since dynamic_cast of a null pointer is
// null.
const SimulatedAndroidLocation* SimulatedAndroidBridge::location_of(const Handle& handle) {
    const auto* object = dynamic_cast<const SimulatedLocationObject*>(handle.get());
    return object ? &object->location : nullptr;
}

AndroidBridge::Handle SimulatedAndroidBridge::current_activity() {
    // This does not go through enter(), so an activity can be had even while an exception is
    // pending.
    if (!has_activity) return nullptr;
    return std::make_shared<SimulatedActivity>();
}

AndroidBridge::Handle SimulatedAndroidBridge::get_system_service(const Handle& context,
                                                                 const QString& name) {
    // enter() comes first, so a scripted exception is raised even when the context is not an
    // activity.
    if (!enter("getSystemService") || !dynamic_cast<SimulatedActivity*>(context.get()))
        return nullptr;
    if (name != QLatin1String("location") || !has_location_manager) return nullptr;
    return std::make_shared<SimulatedLocationManager>();
}

AndroidBridge::Handle SimulatedAndroidBridge::get_last_known_location(const Handle& manager,
                                                                      const QString& provider) {
    // Counted before any check, so calls that fail or find no location are included.
    ++last_known_calls;
    if (!enter("getLastKnownLocation") || !dynamic_cast<SimulatedLocationManager*>(manager.get()))
        return nullptr;
    // Only the "gps" provider has a location to give; any other name gets null, even with
    // `last_known` set.
    if (provider != QLatin1String("gps") || !last_known) return nullptr;
    return std::make_shared<SimulatedLocationObject>(*last_known);
}

template <typename T, typename Read>
T SimulatedAndroidBridge::read(const Handle& handle, const char* method, Read read_field) {
    // The handle is checked before enter(), so a wrong handle gives a default value and raises
    // nothing. A failed read looks like a real 0 or false: a getLatitude that raises returns 0.0,
    // and only take_pending_exception() tells the difference.
    const SimulatedAndroidLocation* l = location_of(handle);
    if (!l || !enter(method)) return T{};
    return read_field(*l);
}

using Loc = SimulatedAndroidLocation;

// The name given to read() here and in the getters below is the key looked up in `raises`, so it
// must match the scripted name exactly.
qint64 SimulatedAndroidBridge::get_elapsed_realtime_nanos(const Handle& h) {
    return read<qint64>(h, "getElapsedRealtimeNanos",
                        [](const Loc& l) { return l.elapsed_realtime_nanos; });
}
double SimulatedAndroidBridge::get_latitude(const Handle& h) {
    return read<double>(h, "getLatitude", [](const Loc& l) { return l.latitude; });
}
double SimulatedAndroidBridge::get_longitude(const Handle& h) {
    return read<double>(h, "getLongitude", [](const Loc& l) { return l.longitude; });
}
bool SimulatedAndroidBridge::has_altitude(const Handle& h) {
    return read<bool>(h, "hasAltitude", [](const Loc& l) { return l.altitude_m.has_value(); });
}
// A missing altitude reads as 0.0, the same as sea level, so has_altitude() must be asked first.
// Speed and accuracy work in the same way.
double SimulatedAndroidBridge::get_altitude(const Handle& h) {
    return read<double>(h, "getAltitude", [](const Loc& l) { return l.altitude_m.value_or(0.0); });
}
bool SimulatedAndroidBridge::has_speed(const Handle& h) {
    return read<bool>(h, "hasSpeed", [](const Loc& l) { return l.speed_mps.has_value(); });
}
double SimulatedAndroidBridge::get_speed(const Handle& h) {
    return read<double>(h, "getSpeed", [](const Loc& l) { return l.speed_mps.value_or(0.0); });
}
bool SimulatedAndroidBridge::has_accuracy(const Handle& h) {
    return read<bool>(h, "hasAccuracy", [](const Loc& l) { return l.accuracy_m.has_value(); });
}
double SimulatedAndroidBridge::get_accuracy(const Handle& h) {
    return read<double>(h, "getAccuracy", [](const Loc& l) { return l.accuracy_m.value_or(0.0); });
}
qint64 SimulatedAndroidBridge::get_time(const Handle& h) {
    return read<qint64>(h, "getTime", [](const Loc& l) { return l.time_ms; });
}

// Taking the exception also clears it, which lets later calls through again. With none pending the
// result is empty.
std::optional<QString> SimulatedAndroidBridge::take_pending_exception() {
    return std::exchange(pending_, std::nullopt);
}

bool SimulatedAndroidBridge::permission_granted(const QString& permission) {
    // A permission with no entry counts as not granted.
    return granted_.value(permission, false);
}

void SimulatedAndroidBridge::request_permission(const QString& permission) {
    requested << permission;
    // Without a scripted answer the request is only recorded and the permission keeps its present
    // state. Deny writes false, so it also takes back an earlier grant.
    switch (answers_.value(permission, Answer::Later)) {
        case Answer::Grant:
            granted_[permission] = true;
            break;
        case Answer::Deny:
            granted_[permission] = false;
            break;
        case Answer::Later:
            break;
    }
}

}  // namespace kelvaro
