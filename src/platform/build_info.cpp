/*
 * Copies the compile-time constants of build_config into one BuildInfo, built on the first call
 * and shared by reference from then on.
 */
#include "platform/build_info.h"

#include "platform/build_config.h"

namespace kelvaro {

const BuildInfo& BuildInfo::current() {
    static const BuildInfo info = [] {
        BuildInfo b;
        b.debug = build_config::kDebug;
        // Without the flag the tag stays absent, so has_feature() answers false.
        if (build_config::kDevPatch) b.features.insert(kFeatureDevPatch);
        b.settings.insert(kSettingApiBaseUrl, QString::fromUtf8(build_config::kApiBaseUrl));
        b.settings.insert(kSettingHomepageUrl, QString::fromUtf8(build_config::kHomepageUrl));
        b.settings.insert(kSettingApplicationId, QString::fromUtf8(build_config::kApplicationId));
#if defined(Q_OS_ANDROID)
        b.os_name = QStringLiteral("Android");
#elif defined(Q_OS_WIN)
        b.os_name = QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
        b.os_name = QStringLiteral("macOS");
#else
        // A platform not tested for above reports itself as Linux.
        b.os_name = QStringLiteral("Linux");
#endif
        return b;
    }();
    return info;
}

}  // namespace kelvaro
