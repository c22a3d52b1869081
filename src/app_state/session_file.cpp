#include "app_state/session_file.h"

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>

#include "platform/files.h"

namespace kelvaro::session_file {

namespace {

const QString kProfileKey = QStringLiteral("user/profile");
const QString kScopeKey = QStringLiteral("privacy/location_scope");
const QString kUnitsKey = QStringLiteral("settings/units");
const QString kAuthGroup = QStringLiteral("auth");

// A value QSettings decoded as something other than text (a list from an unquoted comma, a
// @Variant blob) is not ours.
std::optional<QString> text_value(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

}  // namespace

std::optional<Contents> read(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile() || !info.isReadable()) return std::nullopt;
    const QSettings settings(path, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return std::nullopt;

    Contents contents;
    contents.profile_json = text_value(settings, kProfileKey);
    contents.location_scope = text_value(settings, kScopeKey);
    contents.units = text_value(settings, kUnitsKey);
    const QString auth_prefix = kAuthGroup + QLatin1Char('/');
    for (const QString& key : settings.allKeys()) {
        if (key.startsWith(auth_prefix)) contents.has_auth = true;
    }
    contents.access_token =
        text_value(settings, auth_prefix + QStringLiteral("access_token")).value_or(QString());
    contents.refresh_token =
        text_value(settings, auth_prefix + QStringLiteral("refresh_token")).value_or(QString());
    return contents;
}

bool write(const QString& path, const QString& profile_json, const QString& location_scope,
           const QString& units) {
    const QString directory = QFileInfo(path).absolutePath();
    if (!make_directories(directory)) return false;

    // QSettings merges into whatever file it is given, so it encodes into a fresh private file
    // beside the target; those bytes then replace the target in one rename.
    QTemporaryFile scratch(directory + QStringLiteral("/.session.cfg.XXXXXX"));
    if (!scratch.open()) return false;
    scratch.close();
    {
        QSettings settings(scratch.fileName(), QSettings::IniFormat);
        // The scratch file needs no rename or disk sync of its own: the final replace does both.
        settings.setAtomicSyncRequired(false);
        settings.setValue(kProfileKey, profile_json);
        settings.setValue(kScopeKey, location_scope);
        settings.setValue(kUnitsKey, units);
        settings.sync();
        if (settings.status() != QSettings::NoError) return false;
    }
    const std::optional<QByteArray> bytes = read_whole_file(scratch.fileName());
    if (!bytes) return false;
    return write_file_atomically(path, *bytes);
}

}  // namespace kelvaro::session_file
