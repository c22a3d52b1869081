#pragma once
// The phone's own side on Android: the bridge to Android objects and the Java plugin
// KelvaroLocation, both over JNI, for NativeLocation. Built only for Android.

#include <memory>

#include "android_jni/jni_android_bridge.h"
#include "android_jni/jni_kelvaro_location.h"

namespace kelvaro {

struct AndroidDevice {
    std::unique_ptr<JniAndroidBridge> bridge;
    std::unique_ptr<JniKelvaroLocation> plugin;  // null when the plugin could not be reached
};

// The activity Qt runs in and its plugin (made now if the activity has not made it yet).
AndroidDevice connect_android_device();

}  // namespace kelvaro
