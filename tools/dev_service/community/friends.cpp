/*
 * Stores friendships as one row per pair of riders and answers the requests that list, create,
 * accept and delete them. Rows are read through a shared query that joins the other rider's
 * account, then turned into a map from the caller's side. Asking and accepting both write the row
 * first and then notify the other rider, and the same two helpers serve the seeding of a
 * development account. A row begins as PENDING and may become ACCEPTED; refusing, withdrawing and
 * unfriending are one and the same delete.
 */
#include "community/friends.h"

#include "store/schema.h"

namespace kelvaro::dev {

// The pair index puts the smaller id first, so a request from a to b and one from b to a both give
// the key (a, b) and the second insert fails. It is keyed on expressions, so finding rows by
// addressee_id alone needs an index of its own.
SchemaArea friends_schema() {
    return {"friends",
            {{1,
              {"CREATE TABLE friendships ("
               " id TEXT PRIMARY KEY,"
               " requester_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " addressee_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " status TEXT NOT NULL CHECK (status IN ('PENDING', 'ACCEPTED')),"
               " created_at TEXT NOT NULL,"
               " accepted_at TEXT,"
               " CHECK (requester_id <> addressee_id))",
               // One connection per pair, whichever of the two asked.
               "CREATE UNIQUE INDEX friendships_by_pair ON friendships("
               " MIN(requester_id, addressee_id), MAX(requester_id, addressee_id))",
               "CREATE INDEX friendships_by_addressee ON friendships(addressee_id)"}}}};
}

namespace {

// The CASE picks whichever side is not the caller, so its placeholder must be bound to the
// caller's id ahead of the parameters of the appended WHERE clause. With requester a and addressee
// b, binding a joins b's account and binding b joins a's.
const QString kConnectionOf = QStringLiteral(
    "SELECT friendships.*, users.id AS other_id, users.username AS other_username, "
    "users.display_name AS other_display_name FROM friendships JOIN users ON users.id = "
    "CASE WHEN friendships.requester_id = ? THEN friendships.addressee_id "
    "ELSE friendships.requester_id END ");

// A display name of spaces alone counts as missing and gives way to the username; otherwise it is
// returned untrimmed.
QString shown_name(const QString& display_name, const QString& username) {
    return display_name.trimmed().isEmpty() ? username : display_name;
}

QString name_of(Database& db, const QString& user_id) {
    const auto user = db.one("SELECT username, display_name FROM users WHERE id = ?", {user_id});
    return user ? shown_name(user->text("display_name"), user->text("username")) : QString();
}

// A connection as the rider `me` sees it.
Map connection(const Row& row, const QString& me) {
    // The same row reads OUTGOING for its requester and INCOMING for the addressee. The
    // accepted_at column is NULL until the request is accepted.
    return Map{
        {"id", row.text("id")},
        {"other_user", row.text("other_id")},
        {"other_username", row.text("other_username")},
        {"other_name", shown_name(row.text("other_display_name"), row.text("other_username"))},
        {"status", row.text("status")},
        {"direction", row.text("requester_id") == me ? "OUTGOING" : "INCOMING"},
        {"created_at", row.text("created_at")},
        {"accepted_at", row.value("accepted_at")}};
}

}  // namespace

std::optional<Row> Friends::connection_row(const QString& me, const QString& id) {
    // The caller must be one of the two riders, so a stranger's lookup ends like that of an
    // unknown id. The first binding of the caller belongs to the CASE in the shared query.
    return db_.one(kConnectionOf +
                       "WHERE friendships.id = ? AND (friendships.requester_id = ? OR "
                       "friendships.addressee_id = ?)",
                   {me, id, me, me});
}

QString Friends::request_friend(const QString& from_id, const QString& to_id) {
    const QString id = context_.new_id();
    db_.change(
        "INSERT INTO friendships (id, requester_id, addressee_id, status, created_at) "
        "VALUES (?, ?, ?, 'PENDING', ?)",
        {id, from_id, to_id, context_.now()});
    const QString name = name_of(db_, from_id);
    notifications_.add(to_id, "FRIEND_REQUEST", "Friend request",
                       name +
                           " wants to connect. Friends never see your location unless you "
                           "share it on a ride.",
                       id);
    return id;
}

// Callers must have seen the request as PENDING: the UPDATE leaves an accepted row and its
// accepted_at alone, but the notification below is added whether or not a row changed.
void Friends::accept_friend(const QString& id, const QString& requester_id,
                            const QString& accepter_id) {
    db_.change(
        "UPDATE friendships SET status = 'ACCEPTED', accepted_at = ? "
        "WHERE id = ? AND status = 'PENDING'",
        {context_.now(), id});
    const QString name = name_of(db_, accepter_id);
    notifications_.add(requester_id, "FRIEND_ACCEPTED", "Friend request accepted",
                       name + " accepted your friend request.");
}

AreaAnswer Friends::route(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    const QString me = call.user->text(u"id");
    if (s.size() == 1) {
        if (method == u"GET") {
            List out;
            // ACCEPTED sorts before PENDING, so friends come ahead of open requests, by display
            // name within each.
            for (const Row& row :
                 db_.all(kConnectionOf + "WHERE friendships.requester_id = ? OR "
                                         "friendships.addressee_id = ? "
                                         "ORDER BY friendships.status, users.display_name",
                         {me, me, me})) {
                out.append(connection(row, me));
            }
            return list_response(out);
        }
        if (method == u"POST") return add_friend(call);
        return method_not_allowed(method);
    }
    const auto row = connection_row(me, s[1]);
    // Someone else's connection is not found, and nothing of it changes.
    if (!row) return not_found();
    if (s.size() == 2) {
        if (method != u"DELETE") return method_not_allowed(method);
        // Either side may do this in either status, so it refuses an incoming request, withdraws
        // an outgoing one or ends a friendship. With the row gone, the pair can start over with a
        // new request.
        db_.change("DELETE FROM friendships WHERE id = ?", {s[1]});
        HttpResponse gone;
        gone.status = 204;
        gone.content_type.clear();
        return gone;
    }
    if (s.size() == 3 && s[2] == u"accept") {
        if (method != u"POST") return method_not_allowed(method);
        if (row->text("addressee_id") != me) {
            return detail_response(403, "Only the rider asked can accept a friend request.");
        }
        // Accepting twice answers 200 both times but stamps and notifies once. The row is read
        // again for the answer because the copy above still says PENDING.
        if (row->text("status") == u"PENDING") accept_friend(s[1], row->text("requester_id"), me);
        return json_response(200, connection(*connection_row(me, s[1]), me));
    }
    return not_found();
}

HttpResponse Friends::add_friend(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString me = call.user->text(u"id");
        const QString username = fields.text("username", true, 150).trimmed();
        if (!fields.ok()) return fields.error_response();
        const auto other = db_.one("SELECT id FROM users WHERE username = ?", {username});
        if (!other) {
            fields.fail("username", "No rider has that username.");
        } else if (other->text("id") == me) {
            fields.fail("username", "That is your own account.");
        }
        // This second check has to come before other is dereferenced, as an unknown username
        // leaves it empty.
        if (!fields.ok()) return fields.error_response();
        const QString other_id = other->text("id");
        // The pair has one row at most, but either rider may be its requester, so both directions
        // are searched.
        const auto existing = db_.one(
            "SELECT * FROM friendships WHERE (requester_id = ? AND addressee_id = ?) OR "
            "(requester_id = ? AND addressee_id = ?)",
            {me, other_id, other_id, me});
        if (existing) {
            // Asking someone who already asked you is saying yes.
            if (existing->text("status") == u"PENDING" && existing->text("addressee_id") == me) {
                accept_friend(existing->text("id"), other_id, me);
                return json_response(200,
                                     connection(*connection_row(me, existing->text("id")), me));
            }
            fields.fail("username", existing->text("status") == u"ACCEPTED"
                                        ? "You are already friends."
                                        : "Your request is waiting for an answer.");
            return fields.error_response();
        }
        const QString id = request_friend(me, other_id);
        return json_response(201, connection(*connection_row(me, id), me));
    });
}

// Jess Tran, who accepted the account's request, and Marco Diaz, asking to be a friend. They
// have no password and cannot sign in.
void Friends::seed_neighbours(const QString& user_id) {
    struct Neighbour {
        const char* username;
        const char* name;
        const char* place;
        bool accepted;
    };
    static const Neighbour kNeighbours[] = {{"jess.tran", "Jess Tran", "Little Rock, AR", true},
                                            {"marco.diaz", "Marco Diaz", "Conway, AR", false}};
    // Riders are looked up by username before being inserted and pairs before being linked, so
    // seeding again, or for another account, reuses what is there.
    for (const Neighbour& n : kNeighbours) {
        auto row = db_.one("SELECT id FROM users WHERE username = ?", {n.username});
        if (!row) {
            db_.change(
                "INSERT INTO users (id, username, display_name, coarse_location, date_joined) "
                "VALUES (?, ?, ?, ?, ?)",
                {context_.new_id(), n.username, n.name, n.place, context_.now()});
            row = db_.one("SELECT id FROM users WHERE username = ?", {n.username});
        }
        // The account being seeded may itself be one of these riders, and the table refuses a
        // friendship with oneself.
        if (!row || row->text("id") == user_id) continue;
        const QString other = row->text("id");
        if (db_.one("SELECT id FROM friendships WHERE (requester_id = ? AND addressee_id = ?) OR "
                    "(requester_id = ? AND addressee_id = ?)",
                    {user_id, other, other, user_id})) {
            continue;
        }
        if (n.accepted) {
            // The account asks and the neighbour accepts, so both get a notification. The other
            // branch reverses the direction and leaves the account an incoming request to answer.
            accept_friend(request_friend(user_id, other), user_id, other);
        } else {
            request_friend(other, user_id);
        }
    }
}

}  // namespace kelvaro::dev
