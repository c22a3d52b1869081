/*
 * Holds one JSON document in memory, with an account and its groups by id, and rewrites the whole
 * file when a group is kept or dropped. The file is read at most once, on the first call that
 * needs it, and later calls work on the copy in memory. A group is returned or removed only when
 * the caller's account equals the one in the document.
 */
#include "main/shell/saved_content.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "core/json.h"
#include "platform/files.h"

namespace kelvaro {

QString SavedContent::path_beside(const QString& store_path) {
    return QFileInfo(store_path).dir().filePath(QStringLiteral("kelvaro_screen_cache.json"));
}

void SavedContent::load() {
    if (loaded_) return;
    // Set before the read, so a missing or damaged file is not tried again on each call; doc_ then
    // stays empty.
    loaded_ = true;
    const std::optional<QByteArray> bytes = read_whole_file(path_);
    if (!bytes) return;
    // A damaged cache is only a cache: it starts again empty.
    const std::optional<Value> parsed = parse_json(*bytes);
    if (parsed && parsed->is_map()) doc_ = parsed->to_map();
}

std::optional<SavedContent::Group> SavedContent::group(const QString& account,
                                                       const QString& group_id) {
    load();
    if (account.isEmpty() || doc_.text(u"account") != account) return std::nullopt;
    const Value entry = doc_.map(u"groups").value(group_id);
    const Map* saved = entry.map_ptr();
    if (saved == nullptr) return std::nullopt;
    Group content;
    content.posts = saved->list(u"posts");
    content.messages = saved->list(u"messages");
    content.members = saved->list(u"members");
    content.saved_at = QDateTime::fromString(saved->text(u"saved_at"), Qt::ISODate);
    // Without a readable time no age could be shown, so such an entry counts as not saved.
    if (!content.saved_at.isValid()) return std::nullopt;
    return content;
}

void SavedContent::keep_group(const QString& account, const QString& group_id,
                              const Group& content) {
    load();
    if (account.isEmpty() || group_id.isEmpty()) return;
    // Groups of another account are dropped whole here, so the document never mixes two accounts.
    if (doc_.text(u"account") != account) doc_ = Map{{"account", account}, {"groups", Map{}}};
    Map groups = doc_.map(u"groups").deep_copy();
    groups.insert(group_id, Map{{"posts", content.posts},
                                {"messages", content.messages},
                                {"members", content.members},
                                {"saved_at", content.saved_at.toUTC().toString(Qt::ISODate)}});
    doc_.insert(QStringLiteral("groups"), groups);
    // Best effort: a cache that cannot be written is only missed offline.
    (void)write_file_atomically(path_, to_json(doc_));
}

void SavedContent::forget_group(const QString& account, const QString& group_id) {
    load();
    if (account.isEmpty() || doc_.text(u"account") != account) return;
    Map groups = doc_.map(u"groups").deep_copy();
    // A group that is not held costs no write.
    if (!groups.contains(group_id)) return;
    groups.remove(group_id);
    doc_.insert(QStringLiteral("groups"), groups);
    (void)write_file_atomically(path_, to_json(doc_));
}

void SavedContent::forget_all() {
    doc_ = Map{};
    // Keeps a later load() from reading the old file back if the removal fails.
    loaded_ = true;
    QFile::remove(path_);
}

QString SavedContent::saved_line(const QDateTime& saved_at, const QDateTime& now, bool online) {
    // A saved time ahead of `now`, as after the clock was set back, counts as 0 seconds and reads
    // "just now".
    const qint64 seconds = std::max<qint64>(0, saved_at.secsTo(now));
    QString age;
    if (seconds < 60) {
        age = tr("just now");
    } else if (seconds < 3600) {
        const int minutes = int(seconds / 60);
        age = tr("%n min ago", nullptr, minutes);
    } else if (seconds < 86400) {
        const int hours = int(seconds / 3600);
        age = tr("%n h ago", nullptr, hours);
    } else {
        // Each unit is rounded down: 172799 seconds is still 1 day, 172800 is 2.
        const int days = int(seconds / 86400);
        age = tr("%n d ago", nullptr, days);
    }
    return online ? tr("Saved %1 \u2014 not refreshed").arg(age)
                  : tr("Saved %1 \u2014 offline").arg(age);
}

}  // namespace kelvaro
