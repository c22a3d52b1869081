#include "android_location/native_location.h"

#include <QDateTime>
#include <cmath>

#include "android_location/kelvaro_location.h"
#include "android_location/services/system_services.h"
#include "core/json.h"
#include "platform/clock.h"
#include "platform/log.h"

namespace kelvaro {

namespace {

// The buffered form's whole-number time; a real is cut toward zero, anything else counts as
// no time at all.
qint64 time_ms_of(const Value& value) {
    if (value.is_int()) return value.to_int();
    if (value.is_real()) {
        const double ms = value.to_real();
        if (std::isfinite(ms) && std::fabs(ms) < 9.0e18) return qint64(ms);
    }
    return 0;
}

// A quantity the source may lack: a finite number, else null.
Value optional_real(const Value& value) {
    if (!value.is_number()) return nullptr;
    const double v = value.to_real();
    return std::isfinite(v) ? Value(v) : Value(nullptr);
}

Value finite_or_null(double v) {
    return std::isfinite(v) ? Value(v) : Value(nullptr);
}

// A coordinate must be a number on the globe: a glitching receiver or a broken plugin must not
// put a point at latitude 95, nor one that lacks it at 0°, 0°.
bool coordinate_usable(const Value& value, double limit) {
    if (!value.is_number()) return false;
    const double v = value.to_real();
    return std::isfinite(v) && std::fabs(v) <= limit;
}

bool on_the_globe(const Map& source) {
    return coordinate_usable(source.value(u"latitude"), 90.0) &&
           coordinate_usable(source.value(u"longitude"), 180.0);
}

}  // namespace

NativeLocation::NativeLocation(Options options, QObject* parent)
    : QObject(parent), options_(options) {
    if (!options_.services) options_.services = &qt_system_services();
    if (!options_.clock) options_.clock = &system_clock();
    available_ = options_.runs_on_android;
    if (!available_) {
        if (options_.positioning) connect_positioning();
        return;
    }

    if (options_.plugin) {
        plugin_ = options_.plugin;
        connect_plugin();
        // Nobody listens yet: what the plugin held from before the launch only sets the last fix.
        drain_buffered();
        return;
    }
    if (AndroidBridge* bridge = options_.bridge) {
        if (AndroidBridge::Handle activity = bridge->current_activity())
            manager_ = bridge->get_system_service(activity, QStringLiteral("location"));
        // A manager handed back alongside an exception is not one to poll.
        if (check_java_exception(QStringLiteral("getSystemService"))) manager_.reset();
    }
}

NativeLocation::~NativeLocation() = default;

bool NativeLocation::is_available() const {
    return available_ && (plugin_ || manager_ || positioning_);
}

void NativeLocation::connect_plugin() {
    connect(plugin_, &KelvaroLocation::location_updated, this, &NativeLocation::take_in_plugin_fix);
    connect(plugin_, &KelvaroLocation::location_error, this, [this](const QString& message) {
        log_warning(QStringLiteral("Android location failed: ") + message);
        emit location_error(message);
    });
    connect(plugin_, &KelvaroLocation::biometric_result, this, &NativeLocation::biometric_result);
    connect(plugin_, &KelvaroLocation::photo_selected, this, &NativeLocation::take_in_plugin_photo);
    connect(plugin_, &KelvaroLocation::photo_error, this, &NativeLocation::photo_error);
    connect(plugin_, &KelvaroLocation::document_selected, this, &NativeLocation::document_selected);
    connect(plugin_, &KelvaroLocation::document_error, this, &NativeLocation::document_error);
}

void NativeLocation::start_updates(qint64 interval_ms, double min_distance_m) {
    if (!is_available()) return;
    poll_seconds_ = std::max(1.0, double(interval_ms) / 1000.0);
    minimum_distance_m_ = min_distance_m;
    if (!permission_granted(kLocationPermission)) {
        waiting_for_permission_ = true;
        if (!requested_) {
            requested_ = true;
            options_.bridge->request_permission(kLocationPermission);
        }
        emit permission_changed(false);
        return;
    }
    begin_updates();
}

void NativeLocation::begin_updates() {
    emit permission_changed(true);
    if (plugin_) {
        request_notification_permission_once();
        const qint64 interval_ms = std::llround(poll_seconds_ * 1000.0);
        if (!plugin_->startLocationUpdates(interval_ms, minimum_distance_m_)) {
            const QString message = QStringLiteral("Unable to start Android location service.");
            log_warning(message);
            emit location_error(message);
        }
        drain_buffered();
        return;
    }
    if (positioning_) {
        start_positioning();
        return;
    }
    polling_ = true;
    poll_manager();
}

void NativeLocation::stop_updates() {
    waiting_for_permission_ = false;
    polling_ = false;
    if (plugin_) plugin_->stopLocationUpdates();
    if (positioning_) stop_positioning();
}

void NativeLocation::on_frame(double seconds) {
    if (waiting_for_permission_ && permission_granted(kLocationPermission)) {
        waiting_for_permission_ = false;
        begin_updates();
    }
    if (polling_) {
        poll_elapsed_ += seconds;
        if (poll_elapsed_ >= poll_seconds_) {
            poll_elapsed_ = 0.0;
            poll_manager();
        }
    }
}

void NativeLocation::on_foreground() {
    drain_buffered();
    if (waiting_for_permission_ && permission_granted(kLocationPermission)) {
        waiting_for_permission_ = false;
        begin_updates();
    }
}

void NativeLocation::drain_buffered() {
    if (!plugin_) return;
    const QString text = plugin_->drainBufferedLocations();
    if (text.isEmpty() || text == QLatin1String("[]")) return;
    const std::optional<Value> parsed = parse_json(text.toUtf8());
    if (!parsed || !parsed->is_list()) return;
    // Taking a fix in runs subscribers, which may drain again; hold our own handle on the list.
    const List fixes = parsed->to_list();
    for (const Value& item : fixes)
        if (const Map* fix = item.map_ptr()) take_in(*fix);
}

void NativeLocation::poll_manager() {
    AndroidBridge* bridge = options_.bridge;
    if (!bridge || !manager_) return;
    const AndroidBridge::Handle location =
        bridge->get_last_known_location(manager_, QStringLiteral("gps"));
    if (check_java_exception(QStringLiteral("getLastKnownLocation")) || !location) return;

    Map source;
    source.insert(QStringLiteral("id"),
                  QString::number(bridge->get_elapsed_realtime_nanos(location)));
    source.insert(QStringLiteral("latitude"), bridge->get_latitude(location));
    source.insert(QStringLiteral("longitude"), bridge->get_longitude(location));
    source.insert(QStringLiteral("altitude_m"), bridge->has_altitude(location)
                                                    ? finite_or_null(bridge->get_altitude(location))
                                                    : Value(nullptr));
    source.insert(QStringLiteral("speed_mps"), bridge->has_speed(location)
                                                   ? finite_or_null(bridge->get_speed(location))
                                                   : Value(nullptr));
    source.insert(QStringLiteral("accuracy_m"), bridge->has_accuracy(location)
                                                    ? finite_or_null(bridge->get_accuracy(location))
                                                    : Value(nullptr));
    source.insert(QStringLiteral("recorded_at_ms"), bridge->get_time(location));
    // A getter that raised returned a default; a fix made of defaults would put the rider at
    // 0°, 0°, so it is dropped and reported instead.
    if (check_java_exception(QStringLiteral("read Location"))) return;
    take_in(source);
}

void NativeLocation::take_in_plugin_fix(const QString& point_id, double latitude, double longitude,
                                        double altitude_m, double speed_mps, double accuracy_m,
                                        qint64 time_ms) {
    Map source;
    source.insert(QStringLiteral("id"), point_id);
    // Coordinates as given: a position that is not finite is dropped, not read as 0.0.
    source.insert(QStringLiteral("latitude"), latitude);
    source.insert(QStringLiteral("longitude"), longitude);
    source.insert(QStringLiteral("altitude_m"), finite_or_null(altitude_m));
    source.insert(QStringLiteral("speed_mps"), finite_or_null(speed_mps));
    source.insert(QStringLiteral("accuracy_m"), finite_or_null(accuracy_m));
    source.insert(QStringLiteral("recorded_at_ms"), time_ms);
    take_in(source);
}

void NativeLocation::take_in(const Map& source) {
    const QString id = source.value(u"id").as_text();
    if (!id.isEmpty()) {
        if (seen_point_ids_.contains(id)) return;
        seen_point_ids_.insert(id);
        // Emptied whole rather than evicted one by one: a bound, not a history.
        if (seen_point_ids_.size() > kMaxSeenPointIds) seen_point_ids_.clear();
    }
    if (!on_the_globe(source)) {
        ++off_globe_dropped_;
        const Value lat = source.value(u"latitude");
        const Value lon = source.value(u"longitude");
        if (!lat.is_number() || !lon.is_number()) {
            log_warning(QStringLiteral("Dropped a location fix without coordinates."));
        } else {
            log_warning(QStringLiteral("Dropped a location fix outside the globe: latitude %1, "
                                       "longitude %2")
                            .arg(lat.to_real())
                            .arg(lon.to_real()));
        }
        return;
    }
    Map fix;
    fix.insert(QStringLiteral("point_id"), id);
    fix.insert(QStringLiteral("latitude"), source.real(u"latitude", 0.0));
    fix.insert(QStringLiteral("longitude"), source.real(u"longitude", 0.0));
    fix.insert(QStringLiteral("altitude_m"), optional_real(source.value(u"altitude_m")));
    fix.insert(QStringLiteral("speed_mps"), optional_real(source.value(u"speed_mps")));
    fix.insert(QStringLiteral("accuracy_m"), optional_real(source.value(u"accuracy_m")));
    fix.insert(QStringLiteral("recorded_at"),
               recorded_at(time_ms_of(source.value(u"recorded_at_ms"))));
    last_ = fix;
    source_problem_.clear();
    // Our own handle: a subscriber that causes another fix to be taken in must not see this
    // map freed under it.
    emit location_updated(fix);
}

QString NativeLocation::recorded_at(qint64 time_ms) const {
    if (time_ms > 0) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(time_ms, Qt::UTC);
        // Milliseconds only where the receiver gave them.
        if (at.isValid() && at.date().year() <= 9999)
            return at.toString(time_ms % 1000 ? QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")
                                              : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    }
    return options_.clock->utc_timestamp();
}

bool NativeLocation::check_java_exception(const QString& operation) {
    if (!options_.bridge) return false;
    const std::optional<QString> exception = options_.bridge->take_pending_exception();
    if (!exception) return false;
    const QString message =
        QStringLiteral("Android location %1 failed: %2").arg(operation, *exception);
    log_warning(message);
    emit location_error(message);
    return true;
}

bool NativeLocation::permission_granted(const QString& permission) const {
    // Without a bridge there is no runtime-permission model to satisfy.
    return !options_.bridge || options_.bridge->permission_granted(permission);
}

void NativeLocation::request_notification_permission_once() {
    if (notification_requested_ || permission_granted(kNotificationPermission)) return;
    notification_requested_ = true;
    options_.bridge->request_permission(kNotificationPermission);
}

}  // namespace kelvaro
