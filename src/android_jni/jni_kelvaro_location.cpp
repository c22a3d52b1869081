/*
 * Carries calls from C++ to the Java plugin and brings its events back. Outgoing methods share one
 * template that opens a local frame, looks the method up, calls it, and logs and clears a raise.
 * Events enter through native functions, which copy the Java strings, find the adapter by its peer
 * number in a registry under a mutex, and queue a signal to the adapter's thread. The constructor
 * registers the natives and enters the registry before it gives Java the number; the destructor
 * first gives Java 0, then leaves the registry.
 */
#include "android_jni/jni_kelvaro_location.h"

#include <QHash>
#include <QMetaObject>
#include <QStringList>
#include <mutex>

#include "android_jni/jni_support.h"
#include "platform/log.h"

namespace kelvaro {

namespace {

// Java holds a number, not a pointer: an event for an adapter already gone finds nothing here
// instead of touching freed memory.
struct PeerRegistry {
    // Guards both fields below, since events can arrive on Java's threads while adapters are
    // created and destroyed on their own.
    std::mutex mutex;
    QHash<jlong, JniKelvaroLocation*> adapters;
    // Starts at 1 so that 0 can mean no peer. Numbers are not reused: after adapter 1 is gone the
    // next one gets 2, and a late event for 1 finds nothing.
    jlong next = 1;
};

// Built on first use, which the language makes thread-safe, and shared by all adapters in the
// process.
PeerRegistry& registry() {
    static PeerRegistry instance;
    return instance;
}

// Queues `deliver(adapter)` to the adapter's thread. Posting under the lock keeps the adapter
// alive until the event is queued; Qt drops the queued call if the adapter dies before it runs.
template <typename Deliver>
void post(jlong peer, Deliver deliver) {
    PeerRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    // An unknown number, including 0, gives null here, and the event is dropped.
    JniKelvaroLocation* adapter = r.adapters.value(peer);
    if (!adapter) return;
    // Queued even when Java fires on the adapter's own thread: a direct call would run subscribers
    // under this mutex, and one that destroyed the adapter would try to lock it again.
    QMetaObject::invokeMethod(
        adapter, [adapter, deliver = std::move(deliver)] { deliver(adapter); },
        Qt::QueuedConnection);
}

// The parameters must follow the signature in register_natives: peer, id, five doubles, then the
// time. The cast to void* there keeps the compiler from checking this.
void JNICALL native_location_updated(JNIEnv* env, jclass, jlong peer, jstring id, jdouble latitude,
                                     jdouble longitude, jdouble altitude_m, jdouble speed_mps,
                                     jdouble accuracy_m, jlong time_ms) {
    // A jstring is valid only until this function returns, while the signal is emitted later, so
    // the text is copied now. The other event functions do the same.
    const QString point_id = jni::to_qstring(env, id);
    post(peer, [=](JniKelvaroLocation* adapter) {
        emit adapter->location_updated(point_id, latitude, longitude, altitude_m, speed_mps,
                                       accuracy_m, time_ms);
    });
}

void JNICALL native_location_error(JNIEnv* env, jclass, jlong peer, jstring message) {
    const QString text = jni::to_qstring(env, message);
    post(peer, [=](JniKelvaroLocation* adapter) { emit adapter->location_error(text); });
}

void JNICALL native_biometric_result(JNIEnv* env, jclass, jlong peer, jboolean success,
                                     jstring message) {
    const QString text = jni::to_qstring(env, message);
    const bool ok = success == JNI_TRUE;
    post(peer, [=](JniKelvaroLocation* adapter) { emit adapter->biometric_result(ok, text); });
}

// The image data crosses as one string, which the queued event holds until the adapter's thread
// runs it.
void JNICALL native_photo_selected(JNIEnv* env, jclass, jlong peer, jstring base64,
                                   jstring mime_type, jstring file_name) {
    const QString data = jni::to_qstring(env, base64);
    const QString type = jni::to_qstring(env, mime_type);
    const QString name = jni::to_qstring(env, file_name);
    post(peer,
         [=](JniKelvaroLocation* adapter) { emit adapter->photo_selected(data, type, name); });
}

void JNICALL native_photo_error(JNIEnv* env, jclass, jlong peer, jstring message) {
    const QString text = jni::to_qstring(env, message);
    post(peer, [=](JniKelvaroLocation* adapter) { emit adapter->photo_error(text); });
}

// Only the path and the name cross; the file is not opened here.
void JNICALL native_document_selected(JNIEnv* env, jclass, jlong peer, jstring path,
                                      jstring display_name) {
    const QString file = jni::to_qstring(env, path);
    const QString name = jni::to_qstring(env, display_name);
    post(peer, [=](JniKelvaroLocation* adapter) { emit adapter->document_selected(file, name); });
}

void JNICALL native_document_error(JNIEnv* env, jclass, jlong peer, jstring message) {
    const QString text = jni::to_qstring(env, message);
    post(peer, [=](JniKelvaroLocation* adapter) { emit adapter->document_error(text); });
}

// Java strings for a call's arguments, in order; false when the VM had no memory for one.
template <std::size_t N>
bool text_arguments(JNIEnv* env, const QStringList& texts, jvalue (&values)[N]) {
    for (qsizetype i = 0; i < texts.size() && i < qsizetype(N); ++i) {
        values[i].l = jni::to_jstring(env, texts[i]);
        // Stops at the first string that fails, because no more may be made while the VM's
        // exception is pending. The caller must then skip its Java call.
        if (!values[i].l) return false;
    }
    return true;
}

// Binds the class, not one object. A second adapter on the same class registers the same functions
// again, and the leading peer number tells the two apart.
bool register_natives(JNIEnv* env, jclass type) {
    // Each row is a Java name, its signature and the C++ function. Name and signature must match a
    // native method declared in the class, or registration fails. For example,
    // (JZLjava/lang/String;)V takes a jlong, a jboolean and a jstring and returns nothing.
    const JNINativeMethod methods[] = {
        {const_cast<char*>("nativeLocationUpdated"),
         const_cast<char*>("(JLjava/lang/String;DDDDDJ)V"),
         reinterpret_cast<void*>(native_location_updated)},
        {const_cast<char*>("nativeLocationError"), const_cast<char*>("(JLjava/lang/String;)V"),
         reinterpret_cast<void*>(native_location_error)},
        {const_cast<char*>("nativeBiometricResult"), const_cast<char*>("(JZLjava/lang/String;)V"),
         reinterpret_cast<void*>(native_biometric_result)},
        {const_cast<char*>("nativePhotoSelected"),
         const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(native_photo_selected)},
        {const_cast<char*>("nativePhotoError"), const_cast<char*>("(JLjava/lang/String;)V"),
         reinterpret_cast<void*>(native_photo_error)},
        {const_cast<char*>("nativeDocumentSelected"),
         const_cast<char*>("(JLjava/lang/String;Ljava/lang/String;)V"),
         reinterpret_cast<void*>(native_document_selected)},
        {const_cast<char*>("nativeDocumentError"), const_cast<char*>("(JLjava/lang/String;)V"),
         reinterpret_cast<void*>(native_document_error)},
    };
    return env->RegisterNatives(type, methods, jint(std::size(methods))) == JNI_OK;
}

}  // namespace

JniKelvaroLocation::JniKelvaroLocation(JavaVM* vm, jobject plugin, QObject* parent)
    : KelvaroLocation(parent), vm_(vm) {
    JNIEnv* env = jni::env_of(vm_);
    // Without an env or a plugin, plugin_ stays null: calls return defaults, connected() is false
    // and the destructor has nothing to undo.
    if (!env || !plugin) return;
    plugin_ = std::make_unique<jni::GlobalRef>(vm_, plugin);
    jni::LocalFrame frame(env);
    // plugin_ is already set, so after a failure here outgoing calls can still reach Java; only
    // the events are missing, and peer_ stays 0.
    if (!frame.ok() || !register_natives(env, env->GetObjectClass(plugin))) {
        const std::optional<QString> thrown = jni::take_exception(env);
        log_warning(QStringLiteral("KelvaroLocation events could not be connected: %1")
                        .arg(thrown.value_or(QStringLiteral("no native methods"))));
        return;
    }
    connected_ = true;
    {
        PeerRegistry& r = registry();
        // Entered before attach_peer, so an event fired as soon as Java has the number finds its
        // adapter. The block ends the lock first, because an event fired on this thread during
        // that call would need the same mutex.
        std::lock_guard lock(r.mutex);
        peer_ = r.next++;
        r.adapters.insert(peer_, this);
    }
    attach_peer(peer_);
}

// Java is given 0 before the entry goes, and without the lock held. The removal then waits for a
// post in progress, which therefore still sees a live object.
JniKelvaroLocation::~JniKelvaroLocation() {
    if (!peer_) return;
    attach_peer(0);
    PeerRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.adapters.remove(peer_);
}

void JniKelvaroLocation::attach_peer(jlong peer) {
    // The bool is a placeholder, because the template needs a result type and attachNative returns
    // nothing.
    call<bool>("attachNative", "(J)V", [peer](JNIEnv* env, jobject object, jmethodID method) {
        env->CallVoidMethod(object, method, peer);
        return true;
    });
}

// Unlike JniAndroidBridge, this holds no exception back, so one failure does not block the next
// call. The default may also be a real answer: false from biometricAvailable means either
// unavailable or failed, and only the log tells which.
template <typename T, typename Invoke>
T JniKelvaroLocation::call(const char* name, const char* signature, Invoke invoke) {
    JNIEnv* env = jni::env_of(vm_);
    if (!env || !plugin_ || !plugin_->get()) return T{};
    jni::LocalFrame frame(env);
    if (!frame.ok()) return T{};
    jobject object = plugin_->get();
    jmethodID method = env->GetMethodID(env->GetObjectClass(object), name, signature);
    T result = method ? invoke(env, object, method) : T{};
    // Placed after both the lookup and the call, so a missing method and a Java throw are logged
    // in the same way.
    if (std::optional<QString> thrown = jni::take_exception(env)) {
        log_warning(
            QStringLiteral("KelvaroLocation.%1 failed: %2").arg(QLatin1String(name), *thrown));
        return T{};
    }
    return result;
}

void JniKelvaroLocation::call_void(const char* name, const char* signature,
                                   const QStringList& arguments) {
    // The strings are made inside the callback so that their local references belong to the frame
    // opened by call, and a failure to make one is logged under the method's name.
    call<bool>(name, signature, [&](JNIEnv* env, jobject object, jmethodID method) {
        jvalue values[2] = {};
        if (!text_arguments(env, arguments, values)) return false;
        env->CallVoidMethodA(object, method, values);
        return true;
    });
}

QString JniKelvaroLocation::call_text(const char* name) {
    return call<QString>(
        name, "()Ljava/lang/String;", [](JNIEnv* env, jobject object, jmethodID method) {
            auto text = static_cast<jstring>(env->CallObjectMethod(object, method));
            // After a raise the returned reference must not be used, and converting it would make
            // JNI calls with the exception still pending.
            return env->ExceptionCheck() ? QString() : jni::to_qstring(env, text);
        });
}

// False covers both a refusal by Java and a failed call.
bool JniKelvaroLocation::startLocationUpdates(qint64 interval_ms, double min_distance_m) {
    return call<bool>("startLocationUpdates", "(JD)Z",
                      [&](JNIEnv* env, jobject object, jmethodID method) {
                          // Variadic JNI calls do not convert their arguments, so the casts must
                          // give exactly the types that J and D in the signature stand for.
                          return env->CallBooleanMethod(object, method, jlong(interval_ms),
                                                        jdouble(min_distance_m)) == JNI_TRUE;
                      });
}

void JniKelvaroLocation::stopLocationUpdates() {
    call_void("stopLocationUpdates", "()V", {});
}

// The text is passed on unparsed. An empty result may come from a failed call, which shows only in
// the log.
QString JniKelvaroLocation::drainBufferedLocations() {
    return call_text("drainBufferedLocations");
}

bool JniKelvaroLocation::biometricAvailable() {
    return call<bool>("biometricAvailable", "()Z",
                      [](JNIEnv* env, jobject object, jmethodID method) {
                          return env->CallBooleanMethod(object, method) == JNI_TRUE;
                      });
}

// The outcome is not returned here; it arrives later as the biometric_result signal, so it needs a
// connected adapter.
void JniKelvaroLocation::authenticate(const QString& title, const QString& subtitle) {
    call_void("authenticate", "(Ljava/lang/String;Ljava/lang/String;)V", {title, subtitle});
}

void JniKelvaroLocation::shareText(const QString& subject, const QString& text) {
    call_void("shareText", "(Ljava/lang/String;Ljava/lang/String;)V", {subject, text});
}

QString JniKelvaroLocation::exportDirectory() {
    return call_text("exportDirectory");
}

// Uses the template directly because call_void would drop Java's boolean. All three arguments are
// strings, so the signature cannot catch a swapped order.
bool JniKelvaroLocation::shareFile(const QString& path, const QString& mime_type,
                                   const QString& title) {
    return call<bool>("shareFile", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Z",
                      [&](JNIEnv* env, jobject object, jmethodID method) {
                          jvalue values[3] = {};
                          if (!text_arguments(env, {path, mime_type, title}, values)) return false;
                          return env->CallBooleanMethodA(object, method, values) == JNI_TRUE;
                      });
}

QString JniKelvaroLocation::consumeLaunchUrl() {
    return call_text("consumeLaunchUrl");
}

// The choice comes back as photo_selected or photo_error, after this has returned to the event
// loop.
void JniKelvaroLocation::pickProfilePhoto() {
    call_void("pickProfilePhoto", "()V", {});
}

// The choice comes back as document_selected or document_error, in the same queued way.
void JniKelvaroLocation::pickGpxDocument() {
    call_void("pickGpxDocument", "()V", {});
}

void JniKelvaroLocation::configureNotificationSync(const QString& base_url,
                                                   const QString& refresh_token) {
    call_void("configureNotificationSync", "(Ljava/lang/String;Ljava/lang/String;)V",
              {base_url, refresh_token});
}

// A failed call also gives an empty string, so an empty answer does not prove that Java holds no
// token.
QString JniKelvaroLocation::getNotificationRefreshToken() {
    return call_text("getNotificationRefreshToken");
}

void JniKelvaroLocation::clearNotificationSync() {
    call_void("clearNotificationSync", "()V", {});
}

void JniKelvaroLocation::showNotification(const QString& tag, const QString& title,
                                          const QString& text) {
    call_void("showNotification", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
              {tag, title, text});
}

}  // namespace kelvaro
