#pragma once
// Small, careful pieces of JNI shared by the bridge and the plugin adapter: the calling thread's
// environment, lossless string conversion, the pending exception read and cleared, and owned
// references.

#include <jni.h>

#include <QString>
#include <optional>

namespace kelvaro::jni {

// The calling thread's environment, attaching the thread to the VM when it is not yet.
JNIEnv* env_of(JavaVM* vm);

// Java strings are UTF-16 like QString; going through JNI's modified UTF-8 would mangle NUL and
// every character outside the Basic Multilingual Plane, so both directions copy UTF-16 units.
QString to_qstring(JNIEnv* env, jstring text);
// A new local reference; null, with an exception pending, when the VM is out of memory.
jstring to_jstring(JNIEnv* env, const QString& text);

// The pending exception's toString(), cleared; nullopt when none is pending.
std::optional<QString> take_exception(JNIEnv* env);

// Every local reference made while it lives is released when it goes: native code that loops
// on the app's thread never returns to Java, so nothing else would free them.
class LocalFrame {
public:
    explicit LocalFrame(JNIEnv* env, jint capacity = 16);
    ~LocalFrame();
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;
    bool ok() const { return ok_; }

private:
    JNIEnv* env_;
    bool ok_;
};

// One global reference, released on destruction from whichever thread destroys it.
class GlobalRef {
public:
    GlobalRef(JavaVM* vm, jobject object);
    ~GlobalRef();
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;
    jobject get() const { return object_; }

private:
    JavaVM* vm_;
    jobject object_;
};

}  // namespace kelvaro::jni
