#pragma once
// The one Java VM of a JNI test program (a process can create only one), started in-process
// with -Xcheck:jni and with the Java plugin, the Android stand-ins and the test phone on its
// class path; and a thin handle for calling Java from the tests.

#include <jni.h>

#include <QString>
#include <memory>

#include "android_jni/jni_support.h"

namespace kelvaro::testing {

JavaVM* java_vm();
JNIEnv* java_env();
// What the VM printed since the last call: -Xcheck:jni reports its findings there.
QString take_jvm_output();

// One Java object, called by method name and signature. A Java exception fails the test.
class JavaObject {
public:
    JavaObject() = default;
    explicit JavaObject(jobject local);
    // `new class_name(args)`
    static JavaObject make(const char* class_name, const char* signature = "()V", ...);
    // `class_name.name(args)`, a static method returning an object.
    static JavaObject call_static(const char* class_name, const char* name, const char* signature,
                                  ...);

    jobject get() const { return ref_ ? ref_->get() : nullptr; }
    explicit operator bool() const { return get() != nullptr; }

    void call(const char* name, const char* signature, ...) const;
    bool call_bool(const char* name, const char* signature, ...) const;
    qint64 call_long(const char* name, const char* signature, ...) const;
    QString call_text(const char* name, const char* signature, ...) const;
    JavaObject call_object(const char* name, const char* signature, ...) const;
    JavaObject field(const char* name, const char* signature) const;

private:
    std::shared_ptr<jni::GlobalRef> ref_;
};

// A Java string for an argument; the local reference lives until the test's frame ends.
jstring java_text(const QString& text);

}  // namespace kelvaro::testing
