#pragma once
// Reading and writing "session.cfg", an INI file in QSettings' encoding. Private to app_state.

#include <QString>
#include <optional>

namespace kelvaro::session_file {

// What a session file holds. Values of the wrong type count as missing.
struct Contents {
    std::optional<QString> profile_json;    // "user"/"profile"
    std::optional<QString> location_scope;  // "privacy"/"location_scope"
    std::optional<QString> units;           // "settings"/"units"
    bool has_auth = false;                  // a legacy "auth" section with at least one key
    QString access_token;                   // "auth"/"access_token", "" when missing
    QString refresh_token;                  // "auth"/"refresh_token", "" when missing
};

// nullopt when the file is missing, unreadable or not a valid INI file.
std::optional<Contents> read(const QString& path);

// Replaces the file whole and atomically with the "user", "privacy" and "settings" sections
// only.
bool write(const QString& path, const QString& profile_json, const QString& location_scope,
           const QString& units);

}  // namespace kelvaro::session_file
