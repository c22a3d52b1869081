/*
 * Reads the Android activity, system services, Location objects and permissions by looking up Java
 * methods by name and signature. Most calls pass through one template, which opens a local frame,
 * resolves the method, lets a small lambda make the typed JNI call and stores a raised exception
 * in the pending slot. Until take_pending_exception empties that slot, the template refuses
 * further calls. The two permission methods take their own path: they log a raise and leave the
 * slot alone.
 */
#include "android_jni/jni_android_bridge.h"

#include "android_jni/jni_support.h"
#include "platform/log.h"

namespace kelvaro {

namespace {

// The distinct type is what lets object_of recognise a handle made by this bridge.
class JniObject final : public AndroidBridge::Object {
public:
    JniObject(JavaVM* vm, jobject local) : ref(vm, local) {}
    jni::GlobalRef ref;
};

// android.content.pm.PackageManager.PERMISSION_GRANTED
constexpr jint kPermissionGranted = 0;
// Any code will do: the answer is read by checking again, not from the callback.
constexpr jint kPermissionRequestCode = 4101;

}  // namespace

// With no activity or no JNIEnv, activity_ stays empty: permission checks then answer false and
// requests do nothing.
JniAndroidBridge::JniAndroidBridge(JavaVM* vm, jobject activity) : vm_(vm) {
    if (!activity) return;
    if (JNIEnv* env = jni::env_of(vm_)) activity_ = wrap(env, activity);
}

// The cast turns a null handle, or another kind of Object, into null. The reference is borrowed
// and lasts only while some handle keeps the object alive.
jobject JniAndroidBridge::object_of(const Handle& handle) {
    auto* object = dynamic_cast<JniObject*>(handle.get());
    return object ? object->ref.get() : nullptr;
}

// IsSameObject also catches a weak reference whose object was collected. The last check turns a
// global reference that could not be made into a null handle.
AndroidBridge::Handle JniAndroidBridge::wrap(JNIEnv* env, jobject local) {
    if (!local || env->IsSameObject(local, nullptr)) return nullptr;
    auto object = std::make_shared<JniObject>(vm_, local);
    return object->ref.get() ? Handle(object) : nullptr;
}

template <typename T, typename Invoke>
T JniAndroidBridge::call(const Handle& target, const char* name, const char* signature,
                         Invoke invoke) {
    jobject object = object_of(target);
    JNIEnv* env = jni::env_of(vm_);
    // A held exception stops the call before any JNI work, so the first one is kept: if
    // getLatitude raises, a following getLongitude returns 0.0 and does not replace it.
    if (pending_ || !object || !env) return T{};
    jni::LocalFrame frame(env);
    if (!frame.ok()) return T{};
    jclass type = env->GetObjectClass(object);
    jmethodID method = env->GetMethodID(type, name, signature);
    // A failed lookup leaves a Java error pending in the VM, which must be taken before further
    // JNI calls.
    if (!method) {
        pending_ = jni::take_exception(env);
        return T{};
    }
    // T must not be a raw local reference, because the frame frees those on return; a Handle
    // survives through its global reference.
    T result = invoke(env, object, method);
    if (std::optional<QString> thrown = jni::take_exception(env)) {
        pending_ = thrown;
        return T{};
    }
    return result;
}

// Null means that Java returned null or that the call failed; after a raise, the reason waits in
// take_pending_exception.
AndroidBridge::Handle JniAndroidBridge::get_system_service(const Handle& context,
                                                           const QString& name) {
    return call<Handle>(context, "getSystemService", "(Ljava/lang/String;)Ljava/lang/Object;",
                        [&](JNIEnv* env, jobject object, jmethodID method) -> Handle {
                            jstring text = jni::to_jstring(env, name);
                            if (!text) return nullptr;
                            jobject result = env->CallObjectMethod(object, method, text);
                            // The raise is read by the caller; nothing else may run first.
                            return env->ExceptionCheck() ? nullptr : wrap(env, result);
                        });
}

// Null with nothing pending is the ordinary answer for a provider that has no last location.
AndroidBridge::Handle JniAndroidBridge::get_last_known_location(const Handle& manager,
                                                                const QString& provider) {
    return call<Handle>(manager, "getLastKnownLocation",
                        "(Ljava/lang/String;)Landroid/location/Location;",
                        [&](JNIEnv* env, jobject object, jmethodID method) -> Handle {
                            jstring text = jni::to_jstring(env, provider);
                            if (!text) return nullptr;
                            jobject result = env->CallObjectMethod(object, method, text);
                            // The raise is read by the caller; nothing else may run first.
                            return env->ExceptionCheck() ? nullptr : wrap(env, result);
                        });
}

namespace {

// JNI has one call function per return type, and it must match the end of the signature: J here,
// D, F and Z for the others.
auto long_getter() {
    return [](JNIEnv* env, jobject o, jmethodID m) { return qint64(env->CallLongMethod(o, m)); };
}
auto double_getter() {
    return [](JNIEnv* env, jobject o, jmethodID m) { return double(env->CallDoubleMethod(o, m)); };
}
// Location keeps speed and accuracy as floats.
auto float_getter() {
    // Widening to double keeps the float's exact value, so 0.1f comes out as about 0.10000000149,
    // not 0.1.
    return [](JNIEnv* env, jobject o, jmethodID m) { return double(env->CallFloatMethod(o, m)); };
}
auto bool_getter() {
    return [](JNIEnv* env, jobject o, jmethodID m) {
        return env->CallBooleanMethod(o, m) == JNI_TRUE;
    };
}

}  // namespace

qint64 JniAndroidBridge::get_elapsed_realtime_nanos(const Handle& location) {
    return call<qint64>(location, "getElapsedRealtimeNanos", "()J", long_getter());
}
double JniAndroidBridge::get_latitude(const Handle& location) {
    return call<double>(location, "getLatitude", "()D", double_getter());
}
double JniAndroidBridge::get_longitude(const Handle& location) {
    return call<double>(location, "getLongitude", "()D", double_getter());
}
// A 0.0 from get_altitude does not show whether the fix has an altitude, so ask this first; speed
// and accuracy work the same way.
bool JniAndroidBridge::has_altitude(const Handle& location) {
    return call<bool>(location, "hasAltitude", "()Z", bool_getter());
}
double JniAndroidBridge::get_altitude(const Handle& location) {
    return call<double>(location, "getAltitude", "()D", double_getter());
}
bool JniAndroidBridge::has_speed(const Handle& location) {
    return call<bool>(location, "hasSpeed", "()Z", bool_getter());
}
double JniAndroidBridge::get_speed(const Handle& location) {
    return call<double>(location, "getSpeed", "()F", float_getter());
}
bool JniAndroidBridge::has_accuracy(const Handle& location) {
    return call<bool>(location, "hasAccuracy", "()Z", bool_getter());
}
double JniAndroidBridge::get_accuracy(const Handle& location) {
    return call<double>(location, "getAccuracy", "()F", float_getter());
}
qint64 JniAndroidBridge::get_time(const Handle& location) {
    return call<qint64>(location, "getTime", "()J", long_getter());
}

// Reading empties the slot, so an exception is reported once and calls reach Java again. One check
// after a run of getters is enough.
std::optional<QString> JniAndroidBridge::take_pending_exception() {
    return std::exchange(pending_, std::nullopt);
}

void JniAndroidBridge::log_and_clear(JNIEnv* env, const char* operation) {
    if (std::optional<QString> thrown = jni::take_exception(env))
        log_warning(QStringLiteral("Android %1 failed: %2").arg(QLatin1String(operation), *thrown));
}

// Does not look at pending_, so it still asks Java while a location exception is held.
bool JniAndroidBridge::permission_granted(const QString& permission) {
    jobject activity = object_of(activity_);
    JNIEnv* env = jni::env_of(vm_);
    if (!activity || !env) return false;
    jni::LocalFrame frame(env);
    if (!frame.ok()) return false;
    jmethodID check = env->GetMethodID(env->GetObjectClass(activity), "checkSelfPermission",
                                       "(Ljava/lang/String;)I");
    // Each step runs only if the one before succeeded, since JNI forbids most calls while an
    // exception is pending. A skipped call leaves -1, which differs from kPermissionGranted, so
    // failure reads as denied.
    jstring name = check ? jni::to_jstring(env, permission) : nullptr;
    const jint answer = name ? env->CallIntMethod(activity, check, name) : -1;
    if (env->ExceptionCheck()) {
        log_and_clear(env, "checkSelfPermission");
        return false;
    }
    return answer == kPermissionGranted;
}

// Only starts the request; the user's answer comes later and is read with permission_granted.
void JniAndroidBridge::request_permission(const QString& permission) {
    jobject activity = object_of(activity_);
    JNIEnv* env = jni::env_of(vm_);
    if (!activity || !env) return;
    jni::LocalFrame frame(env);
    if (!frame.ok()) return;
    jmethodID request = env->GetMethodID(env->GetObjectClass(activity), "requestPermissions",
                                         "([Ljava/lang/String;I)V");
    jclass string_type = request ? env->FindClass("java/lang/String") : nullptr;
    jstring name = string_type ? jni::to_jstring(env, permission) : nullptr;
    // The last argument fills the single slot with the name, so no separate store is needed.
    jobjectArray names = name ? env->NewObjectArray(1, string_type, name) : nullptr;
    if (names) env->CallVoidMethod(activity, request, names, kPermissionRequestCode);
    // Whichever step failed, the later ones were skipped and its exception is cleared here; left
    // pending, it would upset the next JNI call.
    log_and_clear(env, "requestPermissions");
}

}  // namespace kelvaro
