#pragma once
// The platform's bridge to Android objects, reduced to what the location side needs: the
// current activity, its system services, the location manager's last known fix and the
// getters of a Location, the pending Java exception and the runtime permissions.
//
// A call that raises leaves the exception pending and returns its type's default; calls made
// while one is pending return defaults without reaching Java, until `take_pending_exception`
// reads and clears it. Handles release their Java reference when the last copy goes.

#include <QString>
#include <memory>
#include <optional>

namespace kelvaro {

class AndroidBridge {
public:
    // One Java object reference, opaque to callers; each bridge subclasses it.
    class Object {
    public:
        virtual ~Object() = default;
    };
    using Handle = std::shared_ptr<Object>;

    virtual ~AndroidBridge() = default;

    // Null when the app has no activity (yet).
    virtual Handle current_activity() = 0;
    // Context.getSystemService(name); null when there is none.
    virtual Handle get_system_service(const Handle& context, const QString& name) = 0;
    // LocationManager.getLastKnownLocation(provider); null when it has none.
    virtual Handle get_last_known_location(const Handle& manager, const QString& provider) = 0;

    // android.location.Location getters.
    virtual qint64 get_elapsed_realtime_nanos(const Handle& location) = 0;
    virtual double get_latitude(const Handle& location) = 0;
    virtual double get_longitude(const Handle& location) = 0;
    virtual bool has_altitude(const Handle& location) = 0;
    virtual double get_altitude(const Handle& location) = 0;
    virtual bool has_speed(const Handle& location) = 0;
    virtual double get_speed(const Handle& location) = 0;
    virtual bool has_accuracy(const Handle& location) = 0;
    virtual double get_accuracy(const Handle& location) = 0;
    virtual qint64 get_time(const Handle& location) = 0;

    // The pending Java exception's text, clearing it; nullopt when none is pending.
    virtual std::optional<QString> take_pending_exception() = 0;

    // Runtime permissions by their Android names. A request opens the system dialog and
    // returns at once; its answer shows up in later checks.
    virtual bool permission_granted(const QString& permission) = 0;
    virtual void request_permission(const QString& permission) = 0;
};

inline const QString kLocationPermission =
    QStringLiteral("android.permission.ACCESS_FINE_LOCATION");
inline const QString kNotificationPermission =
    QStringLiteral("android.permission.POST_NOTIFICATIONS");

}  // namespace kelvaro
