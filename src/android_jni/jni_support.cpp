#include "android_jni/jni_support.h"

namespace kelvaro::jni {

JNIEnv* env_of(JavaVM* vm) {
    if (!vm) return nullptr;
    void* env = nullptr;
    const jint state = vm->GetEnv(&env, JNI_VERSION_1_6);
    if (state == JNI_OK) return static_cast<JNIEnv*>(env);
    if (state != JNI_EDETACHED) return nullptr;
    JNIEnv* attached = nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&attached), nullptr) != JNI_OK)
        return nullptr;
    return attached;
}

QString to_qstring(JNIEnv* env, jstring text) {
    if (!env || !text) return QString();
    const jsize length = env->GetStringLength(text);
    QString out(length, Qt::Uninitialized);
    static_assert(sizeof(jchar) == sizeof(QChar));
    env->GetStringRegion(text, 0, length, reinterpret_cast<jchar*>(out.data()));
    return out;
}

jstring to_jstring(JNIEnv* env, const QString& text) {
    if (!env) return nullptr;
    return env->NewString(reinterpret_cast<const jchar*>(text.utf16()), jsize(text.size()));
}

std::optional<QString> take_exception(JNIEnv* env) {
    if (!env || !env->ExceptionCheck()) return std::nullopt;
    jthrowable thrown = env->ExceptionOccurred();
    env->ExceptionClear();
    QString text = QStringLiteral("java.lang.Throwable");
    jclass type = env->GetObjectClass(thrown);
    jmethodID to_string = env->GetMethodID(type, "toString", "()Ljava/lang/String;");
    if (to_string) {
        auto message = static_cast<jstring>(env->CallObjectMethod(thrown, to_string));
        if (env->ExceptionCheck()) {
            // toString itself threw: the type alone has to do.
            env->ExceptionClear();
        } else if (message) {
            text = to_qstring(env, message);
            env->DeleteLocalRef(message);
        }
    } else {
        env->ExceptionClear();
    }
    env->DeleteLocalRef(type);
    env->DeleteLocalRef(thrown);
    return text;
}

LocalFrame::LocalFrame(JNIEnv* env, jint capacity)
    : env_(env), ok_(env && env->PushLocalFrame(capacity) == JNI_OK) {
    // A refused frame leaves an OutOfMemoryError pending; the caller sees !ok() and stops.
    if (env_ && !ok_) env_->ExceptionClear();
}

LocalFrame::~LocalFrame() {
    if (ok_) env_->PopLocalFrame(nullptr);
}

GlobalRef::GlobalRef(JavaVM* vm, jobject object) : vm_(vm), object_(nullptr) {
    JNIEnv* env = env_of(vm);
    if (env && object) object_ = env->NewGlobalRef(object);
}

GlobalRef::~GlobalRef() {
    if (!object_) return;
    if (JNIEnv* env = env_of(vm_)) env->DeleteGlobalRef(object_);
}

}  // namespace kelvaro::jni
