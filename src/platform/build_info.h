#pragma once
// What the build says about itself: debug flag, feature tags, build settings and the OS.
// `BuildInfo::current()` reads the CMake configuration; tests construct their own.

#include <QHash>
#include <QSet>
#include <QString>

namespace kelvaro {

struct BuildInfo {
    bool debug = false;
    QSet<QString> features;            // e.g. "kelvaro_dev_patch"
    QHash<QString, QString> settings;  // e.g. "kelvaro/api_base_url"
    QString os_name;                   // "Android", "Linux", "Windows", "macOS"

    bool has_feature(const QString& tag) const { return features.contains(tag); }
    QString setting(const QString& name, const QString& fallback = {}) const {
        return settings.value(name, fallback);
    }
    bool is_android() const { return os_name == QLatin1String("Android"); }

    static const BuildInfo& current();
};

inline const QString kSettingApiBaseUrl = QStringLiteral("kelvaro/api_base_url");
inline const QString kSettingHomepageUrl = QStringLiteral("kelvaro/homepage_url");
inline const QString kSettingApplicationId = QStringLiteral("kelvaro/application_id");
inline const QString kFeatureDevPatch = QStringLiteral("kelvaro_dev_patch");

}  // namespace kelvaro
