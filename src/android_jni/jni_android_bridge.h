#pragma once
// AndroidBridge over the real JNI API: the activity the app runs in, its system services, the
// location manager and Location objects, runtime permissions. Every call that can raise is
// followed by the pending-exception check; the exception is read and cleared at once (JNI
// allows almost nothing while one is pending) and held for `take_pending_exception`, and calls
// made while one is held return defaults without reaching Java. Local references live in a frame
// per call; handles hold global references.
//
// On Android `main` builds it from Qt's VM and activity; on the desktop the tests build it in a
// JVM of their own.

#include <jni.h>

#include "android_location/android_bridge.h"

namespace kelvaro {

class JniAndroidBridge final : public AndroidBridge {
public:
    // `activity` may be null (no activity yet); the bridge keeps its own global reference.
    JniAndroidBridge(JavaVM* vm, jobject activity);

    Handle current_activity() override { return activity_; }
    Handle get_system_service(const Handle& context, const QString& name) override;
    Handle get_last_known_location(const Handle& manager, const QString& provider) override;
    qint64 get_elapsed_realtime_nanos(const Handle& location) override;
    double get_latitude(const Handle& location) override;
    double get_longitude(const Handle& location) override;
    bool has_altitude(const Handle& location) override;
    double get_altitude(const Handle& location) override;
    bool has_speed(const Handle& location) override;
    double get_speed(const Handle& location) override;
    bool has_accuracy(const Handle& location) override;
    double get_accuracy(const Handle& location) override;
    qint64 get_time(const Handle& location) override;
    std::optional<QString> take_pending_exception() override;
    bool permission_granted(const QString& permission) override;
    void request_permission(const QString& permission) override;

    // The global reference behind a handle this bridge made; null for anything else.
    static jobject object_of(const Handle& handle);

private:
    // Calls `name` with `signature` on the handle's object through `invoke(env, object, method)`;
    // T's default when a Java exception is held, the handle is not ours, or the call raises.
    template <typename T, typename Invoke>
    T call(const Handle& target, const char* name, const char* signature, Invoke invoke);
    Handle wrap(JNIEnv* env, jobject local);
    // A call whose exception is not the location side's to report: logged and dropped.
    void log_and_clear(JNIEnv* env, const char* operation);

    JavaVM* vm_;
    Handle activity_;
    std::optional<QString> pending_;
};

}  // namespace kelvaro
