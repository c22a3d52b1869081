/*
 * Runs one real JVM inside the test process and lets C++ tests create Java objects, call their
 * methods and read their fields over JNI. The JVM starts on the first call that needs it, and the
 * helpers fetch their environment from it. Each helper opens a local frame for its temporary
 * references, while a JavaObject keeps its target through a global reference and so outlives that
 * frame. A Java exception or a missing method becomes a test failure under the name asked for, and
 * the helper returns an empty value. What the JVM prints gathers in a buffer behind a mutex until
 * a test takes it.
 */
#include "android_jni/java_vm.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace kelvaro::testing {

namespace {

// Guards `output`: the JVM may print from threads of its own while a test takes the text.
std::mutex output_mutex;
QByteArray output;

jint JNICALL capture_output(FILE*, const char* format, va_list arguments) {
    char line[4096];
    const int n = std::vsnprintf(line, sizeof line, format, arguments);
    std::lock_guard lock(output_mutex);
    // vsnprintf returns the length it wanted, not what fitted: a message of 5000 characters gives
    // n = 5000, but 4095 are in the buffer. A negative n, an encoding error, appends nothing.
    output.append(line, qBound(0, n, int(sizeof line) - 1));
    return n;
}

JavaVM* create_vm() {
    // Qt sets SIGPIPE to ignored the first time one of its sockets writes, once per process.
    // Let that happen before the JVM installs its own handlers: -Xcheck:jni reports any handler
    // of its changed later.
    {
        QTcpServer server;
        // The system picks a free port. Nothing has to accept: the kernel completes the connection
        // from the listen backlog.
        server.listen(QHostAddress::LocalHost);
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (client.waitForConnected(2000)) {
            client.write("x", 1);
            client.waitForBytesWritten(2000);
        }
    }
    QByteArray class_path = QByteArrayLiteral("-Djava.class.path=") + KELVARO_JNI_CLASS_PATH;
    // The entries point into `class_path`, which must stay alive and unchanged until the JVM is
    // created. "vfprintf" is a JNI hook rather than a flag: its function pointer sends the JVM's
    // own messages, -Xcheck:jni warnings among them, to `capture_output`.
    JavaVMOption options[] = {
        {class_path.data(), nullptr},
        {const_cast<char*>("-Xcheck:jni"), nullptr},
        // The test runs the JVM's signals beside the sanitizers' own: no SIGQUIT dumps, no
        // shutdown hooks fighting gtest's exit.
        {const_cast<char*>("-Xrs"), nullptr},
        {const_cast<char*>("-XX:+UseSerialGC"), nullptr},
        {const_cast<char*>("-Xmx256m"), nullptr},
        {const_cast<char*>("vfprintf"), reinterpret_cast<void*>(&capture_output)},
    };
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_10;
    args.nOptions = jint(std::size(options));
    args.options = options;
    // An option the JVM doesn't know fails the start instead of being skipped silently.
    args.ignoreUnrecognized = JNI_FALSE;
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    return vm;
}

void fail_on_exception(JNIEnv* env, const char* what) {
    if (std::optional<QString> thrown = jni::take_exception(env))
        ADD_FAILURE() << what << " threw " << thrown->toStdString();
}

// Looks the method up on the object's runtime class and hands it to `call`. The frame closes on
// return, so T must not be a raw local reference made inside `call`.
template <typename T, typename Call>
T invoke(const JavaObject& target, const char* name, const char* signature, Call call) {
    JNIEnv* env = java_env();
    jni::LocalFrame frame(env);
    jobject object = target.get();
    if (!object) {
        ADD_FAILURE() << "calling " << name << " on null";
        return T{};
    }
    jmethodID method = env->GetMethodID(env->GetObjectClass(object), name, signature);
    if (!method) {
        fail_on_exception(env, name);
        return T{};
    }
    // `call` may return with an exception pending; it is reported just below, so `call` must make
    // no ordinary JNI call after one.
    T result = call(env, object, method);
    fail_on_exception(env, name);
    return result;
}

}  // namespace

JavaVM* java_vm() {
    // Initialised once, even with several threads asking; a failed start is remembered as null and
    // not tried again.
    static JavaVM* vm = create_vm();
    return vm;
}

JNIEnv* java_env() {
    return jni::env_of(java_vm());
}

QString take_jvm_output() {
    std::lock_guard lock(output_mutex);
    // The exchange empties the buffer under the lock, so each piece of output is returned once.
    return QString::fromLocal8Bit(std::exchange(output, {}));
}

JavaObject::JavaObject(jobject local) {
    if (local) ref_ = std::make_shared<jni::GlobalRef>(java_vm(), local);
}

JavaObject JavaObject::make(const char* class_name, const char* signature, ...) {
    JNIEnv* env = java_env();
    jni::LocalFrame frame(env);
    jclass type = env->FindClass(class_name);
    // A failed FindClass leaves its exception pending, and no lookup may follow it; the null
    // constructor leads to the report below.
    jmethodID constructor = type ? env->GetMethodID(type, "<init>", signature) : nullptr;
    if (!constructor) {
        fail_on_exception(env, class_name);
        return {};
    }
    // Started only after the early return, so each va_start meets its va_end. The compiler can't
    // check the arguments against `signature`: a "J" parameter needs a jlong, not a plain int.
    va_list arguments;
    va_start(arguments, signature);
    jobject made = env->NewObjectV(type, constructor, arguments);
    va_end(arguments);
    if (env->ExceptionCheck()) {
        fail_on_exception(env, class_name);
        return {};
    }
    // The global reference is taken before the frame closes and frees `made`.
    return JavaObject(made);
}

JavaObject JavaObject::call_static(const char* class_name, const char* name, const char* signature,
                                   ...) {
    JNIEnv* env = java_env();
    jni::LocalFrame frame(env);
    jclass type = env->FindClass(class_name);
    jmethodID method = type ? env->GetStaticMethodID(type, name, signature) : nullptr;
    if (!method) {
        fail_on_exception(env, name);
        return {};
    }
    va_list arguments;
    va_start(arguments, signature);
    // Fits only methods that return an object; `signature` must not end in a primitive type or V.
    jobject result = env->CallStaticObjectMethodV(type, method, arguments);
    va_end(arguments);
    if (env->ExceptionCheck()) {
        fail_on_exception(env, name);
        return {};
    }
    return JavaObject(result);
}

void JavaObject::call(const char* name, const char* signature, ...) const {
    va_list arguments;
    va_start(arguments, signature);
    // The bool is a dummy, as `invoke` needs a value to return. The lambda reads `arguments` by
    // reference, and that list can be walked only once.
    invoke<bool>(*this, name, signature, [&](JNIEnv* env, jobject o, jmethodID m) {
        env->CallVoidMethodV(o, m, arguments);
        return true;
    });
    va_end(arguments);
}

bool JavaObject::call_bool(const char* name, const char* signature, ...) const {
    va_list arguments;
    va_start(arguments, signature);
    const bool result =
        invoke<bool>(*this, name, signature, [&](JNIEnv* env, jobject o, jmethodID m) {
            return env->CallBooleanMethodV(o, m, arguments) == JNI_TRUE;
        });
    va_end(arguments);
    return result;
}

qint64 JavaObject::call_long(const char* name, const char* signature, ...) const {
    va_list arguments;
    va_start(arguments, signature);
    const qint64 result =
        invoke<qint64>(*this, name, signature, [&](JNIEnv* env, jobject o, jmethodID m) {
            return qint64(env->CallLongMethodV(o, m, arguments));
        });
    va_end(arguments);
    return result;
}

QString JavaObject::call_text(const char* name, const char* signature, ...) const {
    va_list arguments;
    va_start(arguments, signature);
    const QString result =
        invoke<QString>(*this, name, signature, [&](JNIEnv* env, jobject o, jmethodID m) {
            jni::LocalFrame frame(env);
            // The string is converted while its local reference still lives. After an exception
            // the conversion is skipped and the exception left pending for `invoke` to report.
            auto text = static_cast<jstring>(env->CallObjectMethodV(o, m, arguments));
            return env->ExceptionCheck() ? QString() : jni::to_qstring(env, text);
        });
    va_end(arguments);
    return result;
}

JavaObject JavaObject::call_object(const char* name, const char* signature, ...) const {
    va_list arguments;
    va_start(arguments, signature);
    const JavaObject result =
        invoke<JavaObject>(*this, name, signature, [&](JNIEnv* env, jobject o, jmethodID m) {
            jni::LocalFrame frame(env);
            jobject result = env->CallObjectMethodV(o, m, arguments);
            return env->ExceptionCheck() ? JavaObject() : JavaObject(result);
        });
    va_end(arguments);
    return result;
}

JavaObject JavaObject::field(const char* name, const char* signature) const {
    JNIEnv* env = java_env();
    jni::LocalFrame frame(env);
    jfieldID id = env->GetFieldID(env->GetObjectClass(get()), name, signature);
    if (!id) {
        fail_on_exception(env, name);
        return {};
    }
    jobject value = env->GetObjectField(get(), id);
    return env->ExceptionCheck() ? JavaObject() : JavaObject(value);
}

// Opens no local frame: the string is a local reference that belongs to the caller's frame and
// dies with it.
jstring java_text(const QString& text) {
    return jni::to_jstring(java_env(), text);
}

}  // namespace kelvaro::testing
