#include "main/app/android_device.h"

#include <QtCore/qcoreapplication_platform.h>

#include <QCoreApplication>
#include <QJniEnvironment>
#include <QJniObject>

#include "platform/log.h"

namespace kelvaro {

AndroidDevice connect_android_device() {
    AndroidDevice device;
    JavaVM* vm = QJniEnvironment::javaVM();
    const jobject activity = QNativeInterface::QAndroidApplication::context();
    device.bridge = std::make_unique<JniAndroidBridge>(vm, activity);
    if (!activity) return device;
    const QJniObject plugin = QJniObject::callStaticObjectMethod(
        "app/kelvaro/location/KelvaroLocation", "attach",
        "(Landroid/app/Activity;)Lapp/kelvaro/location/KelvaroLocation;", activity);
    QJniEnvironment env;
    if (env.checkAndClearExceptions() || !plugin.isValid()) {
        log_warning(
            QStringLiteral("The KelvaroLocation plugin is missing; location falls back "
                           "to the location manager."));
        return device;
    }
    auto adapter = std::make_unique<JniKelvaroLocation>(vm, plugin.object());
    if (adapter->connected()) device.plugin = std::move(adapter);
    return device;
}

}  // namespace kelvaro
