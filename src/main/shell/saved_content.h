#pragma once
// What the community screens last had from the service, for the signed-in account only, kept in
// a small file beside the store ("kelvaro_screen_cache.json"), so that a group opened offline
// shows its feed, chat and members with their age instead of an empty list that is not true.
// Sign-out removes the file.

#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <optional>

#include "core/value.h"

namespace kelvaro {

class SavedContent {
    Q_DECLARE_TR_FUNCTIONS(SavedContent)

public:
    explicit SavedContent(QString path) : path_(std::move(path)) {}

    struct Group {
        List posts, messages, members;
        QDateTime saved_at;  // UTC
    };
    std::optional<Group> group(const QString& account, const QString& group_id);
    // Kept at once; what another account left goes.
    void keep_group(const QString& account, const QString& group_id, const Group& content);
    // A group the rider left or deleted: its chat and members stay on no phone.
    void forget_group(const QString& account, const QString& group_id);
    void forget_all();

    // The file's place beside the store file `store_path`.
    static QString path_beside(const QString& store_path);
    // "Saved 2 h ago — offline" (or "— not refreshed" when the app is online but the load
    // failed).
    static QString saved_line(const QDateTime& saved_at, const QDateTime& now, bool online);

private:
    void load();

    QString path_;
    Map doc_;  // {"account": ..., "groups": {id: {...}}}
    bool loaded_ = false;
};

}  // namespace kelvaro
