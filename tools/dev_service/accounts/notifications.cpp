/*
 * Stores notifications for accounts and serves them to their owners. Other areas write through
 * add(); route() lists an account's rows or marks one as read. Both ways of reading pass through
 * one row-to-map function, so a notification looks the same in the list and in the answer to a
 * read call.
 */
#include "accounts/notifications.h"

#include "store/schema.h"

namespace kelvaro::dev {

// A NULL read_at means unread. The subject column may be NULL, so rows from before step 2 need no
// value, and deleting a user deletes that user's notifications.
SchemaArea notifications_schema() {
    return {"notifications",
            {{1,
              {"CREATE TABLE notifications ("
               " id TEXT PRIMARY KEY,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " kind TEXT NOT NULL,"
               " title TEXT NOT NULL,"
               " body TEXT NOT NULL,"
               " created_at TEXT NOT NULL,"
               " read_at TEXT)",
               "CREATE INDEX notifications_by_user ON notifications(user_id)"}},
             // What a notification is about (a friend request's connection), so the app can
             // answer it where it is read.
             {2, {"ALTER TABLE notifications ADD COLUMN subject TEXT"}}}};
}

namespace {

// The kind column is sent under two keys, "category" and "kind", which must stay equal. The last
// two use value() because their columns can be NULL, which text would not tell from empty.
Map notification(const Row& row) {
    return Map{{"id", row.text("id")},
               {"user", row.text("user_id")},
               {"category", row.text("kind")},
               {"kind", row.text("kind")},
               {"title", row.text("title")},
               {"body", row.text("body")},
               {"created_at", row.text("created_at")},
               {"read_at", row.value("read_at")},
               {"subject", row.value("subject")}};
}

}  // namespace

// The user must already exist, because user_id refers to users. An empty subject is stored as
// NULL, the same as in rows that never had one.
void Notifications::add(const QString& user_id, const QString& category, const QString& title,
                        const QString& body, const QString& subject) {
    context_.db.change(
        "INSERT INTO notifications (id, user_id, kind, title, body, created_at, subject) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)",
        {context_.new_id(), user_id, category, title, body, context_.now(),
         subject.isEmpty() ? QVariant() : QVariant(subject)});
}

AreaAnswer Notifications::route(Call& call) {
    Database& db = context_.db;
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    // Needs a signed-in account: call.user is read without a test, before the path is looked at.
    const QString user_id = call.user->text(u"id");
    if (s.size() == 1) {
        if (method != u"GET") return method_not_allowed(method);
        List out;
        // Newest first, as an inbox reads.
        for (const Row& row : db.all("SELECT * FROM notifications WHERE user_id = ? "
                                     "ORDER BY rowid DESC",
                                     {user_id})) {
            out.append(notification(row));
        }
        return list_response(out);
    }
    if (s.size() == 3 && s[2] == u"read") {
        if (method != u"POST") return method_not_allowed(method);
        // Another account's notification is not found, and nothing of it changes.
        db.change(
            "UPDATE notifications SET read_at = ? "
            "WHERE id = ? AND user_id = ? AND read_at IS NULL",
            {context_.now(), s[1], user_id});
        // Read after the update, so the answer carries the stored time. Marking again changes
        // nothing, because of the read_at IS NULL condition, and still answers 200 with the first
        // time.
        const auto row =
            db.one("SELECT * FROM notifications WHERE id = ? AND user_id = ?", {s[1], user_id});
        if (!row) return not_found();
        return json_response(200, notification(*row));
    }
    return not_found();
}

}  // namespace kelvaro::dev
