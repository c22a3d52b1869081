// The Android manifest against what the code uses: every permission the C++ and Java sides ask
// for or need is declared, the declared components exist, and the link intent filters take
// exactly the launch-link forms the app acts on.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include "android_location/android_bridge.h"
#include "android_location/qt_print.h"

using namespace kelvaro;

namespace {

const QString kAddon = QStringLiteral(KELVARO_SOURCE_DIR "/addons/kelvaro_location");

struct DataSpec {
    QString scheme, host, path, path_prefix;
};

struct IntentFilter {
    QSet<QString> actions, categories;
    QList<DataSpec> data;
};

struct Component {
    QString kind;  // "activity" or "service"
    QString name, launch_mode, service_type;
    QList<IntentFilter> filters;
};

struct Manifest {
    QSet<QString> permissions;
    QList<Component> components;
};

QString android_attribute(const QXmlStreamReader& xml, const char* name) {
    return xml.attributes()
        .value(QStringLiteral("http://schemas.android.com/apk/res/android"), QLatin1String(name))
        .toString();
}

Manifest read_manifest() {
    Manifest manifest;
    QFile file(kAddon + "/AndroidManifest.xml");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (!xml.readNext() || !xml.isStartElement()) continue;
        const auto tag = xml.name();
        if (tag == u"uses-permission") {
            manifest.permissions.insert(android_attribute(xml, "name"));
        } else if (tag == u"activity" || tag == u"service") {
            manifest.components.append(Component{tag.toString(),
                                                 android_attribute(xml, "name"),
                                                 android_attribute(xml, "launchMode"),
                                                 android_attribute(xml, "foregroundServiceType"),
                                                 {}});
        } else if (tag == u"intent-filter" && !manifest.components.isEmpty()) {
            manifest.components.last().filters.append(IntentFilter{});
        } else if (!manifest.components.isEmpty() &&
                   !manifest.components.last().filters.isEmpty()) {
            IntentFilter& filter = manifest.components.last().filters.last();
            if (tag == u"action") filter.actions.insert(android_attribute(xml, "name"));
            if (tag == u"category") filter.categories.insert(android_attribute(xml, "name"));
            if (tag == u"data") {
                filter.data.append(
                    DataSpec{android_attribute(xml, "scheme"), android_attribute(xml, "host"),
                             android_attribute(xml, "path"), android_attribute(xml, "pathPrefix")});
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return manifest;
}

QString java_sources() {
    QString all;
    QDirIterator it(kAddon + "/src", {"*.java"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// Android's rule: within one filter, the schemes, hosts and paths of all its <data> elements
// combine; a URI matches when its scheme, its host (if the filter names any) and its path (if
// the filter names any) are each among them.
bool accepts(const IntentFilter& filter, const QUrl& url) {
    QSet<QString> schemes, hosts;
    QList<DataSpec> paths;
    for (const DataSpec& d : filter.data) {
        if (!d.scheme.isEmpty()) schemes.insert(d.scheme);
        if (!d.host.isEmpty()) hosts.insert(d.host);
        if (!d.path.isEmpty() || !d.path_prefix.isEmpty()) paths.append(d);
    }
    if (!schemes.contains(url.scheme())) return false;
    if (!hosts.isEmpty() && !hosts.contains(url.host())) return false;
    if (paths.isEmpty()) return true;
    for (const DataSpec& p : paths) {
        if (!p.path.isEmpty() && url.path() == p.path) return true;
        if (!p.path_prefix.isEmpty() && url.path().startsWith(p.path_prefix)) return true;
    }
    return false;
}

// The activities a browser or another app can open with this link.
QStringList openers(const Manifest& manifest, const QString& link) {
    QStringList names;
    const QUrl url(link);
    for (const Component& c : manifest.components) {
        for (const IntentFilter& f : c.filters) {
            if (f.actions.contains("android.intent.action.VIEW") &&
                f.categories.contains("android.intent.category.BROWSABLE") &&
                f.categories.contains("android.intent.category.DEFAULT") && accepts(f, url)) {
                names << c.name;
                break;
            }
        }
    }
    return names;
}

}  // namespace

TEST(AndroidManifest, DeclaresEveryPermissionTheCodeAsksForOrNeeds) {
    const Manifest manifest = read_manifest();
    const QString java = java_sources();
    QSet<QString> needed{kLocationPermission, kNotificationPermission};
    // Asked for by name in the Java plugin.
    static const QRegularExpression named(R"(Manifest\.permission\.([A-Z_]+))");
    for (auto it = named.globalMatch(java); it.hasNext();)
        needed.insert("android.permission." + it.next().captured(1));
    // Needed by what the code does.
    const struct {
        const char* use;
        const char* permission;
    } uses[] = {
        {"HttpURLConnection", "android.permission.INTERNET"},
        {"BiometricPrompt", "android.permission.USE_BIOMETRIC"},
        {"startForegroundService", "android.permission.FOREGROUND_SERVICE"},
        {"FOREGROUND_SERVICE_TYPE_LOCATION", "android.permission.FOREGROUND_SERVICE_LOCATION"},
        {"requestLocationUpdates", "android.permission.ACCESS_FINE_LOCATION"},
    };
    for (const auto& u : uses) {
        ASSERT_TRUE(java.contains(u.use)) << u.use;
        needed.insert(u.permission);
    }
    needed.insert("android.permission.INTERNET");  // the C++ service client and map tiles
    for (const QString& permission : needed)
        EXPECT_TRUE(manifest.permissions.contains(permission)) << permission.toStdString();
    // A ride recorded with the screen off: background location for the foreground service.
    EXPECT_TRUE(manifest.permissions.contains("android.permission.ACCESS_BACKGROUND_LOCATION"));
}

TEST(AndroidManifest, DeclaredComponentsAreThePlugins) {
    const Manifest manifest = read_manifest();
    const QString java = java_sources();
    QStringList services;
    for (const Component& c : manifest.components) {
        SCOPED_TRACE(c.name.toStdString());
        const QString simple = c.name.section('.', -1);
        ASSERT_TRUE(c.name.startsWith("app.kelvaro.location."));
        EXPECT_TRUE(QFile::exists(kAddon + "/src/app/kelvaro/location/" + simple + ".java"));
        if (c.kind == u"service") {
            services << simple;
            EXPECT_EQ(c.service_type, "location");
        }
    }
    // Every service the plugin starts is declared.
    static const QRegularExpression service(R"(class (\w+) extends Service\b)");
    for (auto it = service.globalMatch(java); it.hasNext();)
        EXPECT_TRUE(services.contains(it.next().captured(1)));
}

TEST(AndroidManifest, LinkFiltersTakeExactlyTheLaunchLinkForms) {
    const Manifest manifest = read_manifest();
    const QString activity = "app.kelvaro.location.KelvaroActivity";
    const QString token = "0b6f4a3e-9c1d-4e8b-a2f7-5d3c1e9b7a64";
    const QString web = QUrl(KELVARO_HOMEPAGE_URL).host();
    const struct {
        QString link;
        bool opens;
    } cases[] = {
        {"kelvaro://group/" + token, true},
        {"kelvaro://group/" + token + "?ref=qr", true},
        {"kelvaro://event/42", true},
        {"kelvaro://event/42?from=share", true},
        {"kelvaro://group-view/7", true},
        {"kelvaro://notifications", true},
        {"kelvaro://notifications/unread", true},
        {"https://" + web + "/join/" + token + "/", true},
        {"https://" + web + "/join/" + token + "/?utm=sms#top", true},
        {"kelvaro://settings", false},
        {"https://" + web + "/trails/12/", false},
        {"http://" + web + "/join/" + token + "/", false},
        {"https://elsewhere.example/join/" + token + "/", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(openers(manifest, c.link), c.opens ? QStringList{activity} : QStringList{});
    }
    // One activity takes every link: a link arriving while the app runs must reach it through
    // onNewIntent, which the plugin hands out as the next launch link.
    for (const Component& c : manifest.components) {
        if (c.name == activity) {
            EXPECT_EQ(c.launch_mode, "singleTask");
        }
    }
    EXPECT_TRUE(java_sources().contains("plugin.onNewIntent(intent)"));
}

TEST(AndroidManifest, TheFileProviderServesTheExportsFolderAlone) {
    // Attributes of every element of a file by tag, "tag/attribute" -> value (last one wins).
    const auto elements = [](const QString& path) {
        QHash<QString, QString> found;
        QStringList tags;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (!xml.readNext() || !xml.isStartElement()) continue;
            tags << xml.name().toString();
            for (const QXmlStreamAttribute& a : xml.attributes())
                found.insert(xml.name().toString() + u'/' + a.name().toString(),
                             a.value().toString());
        }
        EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
        found.insert("tags", tags.join(u','));
        return found;
    };
    const auto manifest = elements(kAddon + "/AndroidManifest.xml");
    EXPECT_EQ(manifest.value("provider/name"), "androidx.core.content.FileProvider");
    EXPECT_EQ(manifest.value("provider/exported"), "false");
    EXPECT_EQ(manifest.value("provider/grantUriPermissions"), "true");
    const QString java = java_sources();
    // The plugin asks for the authority and writes into the folder the provider serves.
    EXPECT_EQ(manifest.value("provider/authorities"), "${applicationId}.exports");
    EXPECT_TRUE(java.contains(R"(EXPORT_AUTHORITY_SUFFIX = ".exports")"));
    EXPECT_TRUE(java.contains(R"(EXPORTS = "exports")"));
    ASSERT_EQ(manifest.value("meta-data/resource"), "@xml/kelvaro_exports");
    const auto paths = elements(kAddon + "/res/xml/kelvaro_exports.xml");
    EXPECT_EQ(paths.value("tags"), "paths,cache-path");
    EXPECT_EQ(paths.value("cache-path/path"), "exports/");
}
