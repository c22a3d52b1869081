/*
 * Recognises a repeated creation and replays the answer stored for it. key_of derives a key from
 * the request, first_answer looks that key up, and remember stores an answer under it once the
 * creation has succeeded. The lookup therefore has to come before the creation is carried out, and
 * remember after it.
 */
#include "store/repeats.h"

#include "core/json.h"

namespace kelvaro::dev {

// The primary key allows one answer per user, target and client_id, so the same client_id may be
// used again on another path or by another user.
SchemaArea repeats_schema() {
    return {"repeats",
            {{1,
              {"CREATE TABLE creation_answers ("
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " target TEXT NOT NULL,"
               " client_id TEXT NOT NULL,"
               " status INTEGER NOT NULL,"
               " content_type TEXT NOT NULL,"
               " body BLOB NOT NULL,"
               " PRIMARY KEY (user_id, target, client_id))"}}}};
}

namespace {

// Whether the body is a JSON object, told by its first byte past JSON's white space: only an
// object can carry a key, and a list (a ride's point batch) is not parsed here just to learn so.
bool starts_an_object(const QByteArray& body) {
    // A body of two spaces and "{" passes, "[{" does not. Whether the rest is valid JSON is left
    // to parse_json.
    for (const char c : body) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c == '{';
    }
    return false;
}

}  // namespace

std::optional<Repeats::Key> Repeats::key_of(const Call& call) {
    if (call.request.method != u"POST" || !call.user) return std::nullopt;
    if (!starts_an_object(call.request.body)) return std::nullopt;
    const std::optional<Value> body = parse_json(call.request.body);
    // map and client_id point into body, so body must outlive them; the key takes the text itself.
    const Map* map = body ? body->map_ptr() : nullptr;
    const Value* client_id = map ? map->find(u"client_id") : nullptr;
    if (client_id == nullptr || !client_id->is_text() || client_id->as_text().isEmpty())
        return std::nullopt;
    return Key{call.user->text(u"id"), call.request.method + u' ' + call.request.path,
               client_id->as_text()};
}

std::optional<HttpResponse> Repeats::first_answer(const Key& key) {
    const std::optional<Row> row = db_.one(
        "SELECT status, content_type, body FROM creation_answers"
        " WHERE user_id = ? AND target = ? AND client_id = ?",
        {key.user_id, key.target, key.client_id});
    if (!row) return std::nullopt;
    HttpResponse answer;
    answer.status = int(row->integer("status"));
    answer.content_type = row->text("content_type").toUtf8();
    answer.body = (*row)["body"].toByteArray();
    return answer;
}

void Repeats::remember(const Key& key, const HttpResponse& answer) {
    // A 404 or 500 leaves no row, so the next try runs afresh. For a key already stored, OR IGNORE
    // keeps the first answer.
    if (answer.status < 200 || answer.status > 299) return;
    db_.change(
        "INSERT OR IGNORE INTO creation_answers"
        " (user_id, target, client_id, status, content_type, body) VALUES (?, ?, ?, ?, ?, ?)",
        {key.user_id, key.target, key.client_id, answer.status,
         QString::fromUtf8(answer.content_type), answer.body});
}

}  // namespace kelvaro::dev
