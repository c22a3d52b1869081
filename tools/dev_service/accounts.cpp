// Accounts: registration, sign-in with rotating refresh tokens, the profile and privacy.
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRegularExpression>

#include "core/json.h"
#include "dev_service.h"
#include "platform/clock.h"
#include "profile_photos.h"
#include "schema.h"
#include "service_wire.h"

namespace kelvaro::dev {

// Step 1 creates the tables and step 2 alters them, so a database that already has step 1 gains
// the avatar column and keeps its users. The password columns default to an empty algorithm and
// zero iterations, which password_matches() refuses: a user row without a password set cannot sign
// in.
SchemaArea accounts_schema() {
    return {"accounts",
            {{1,
              {"CREATE TABLE users ("
               " id TEXT PRIMARY KEY,"
               " username TEXT NOT NULL UNIQUE,"
               " email TEXT NOT NULL DEFAULT '',"
               " display_name TEXT NOT NULL DEFAULT '',"
               " coarse_location TEXT NOT NULL DEFAULT '',"
               " bio TEXT NOT NULL DEFAULT '',"
               " phone TEXT NOT NULL DEFAULT '',"
               " emergency_contact TEXT NOT NULL DEFAULT '',"
               " riding_styles TEXT NOT NULL DEFAULT '[]',"  // a JSON list of texts
               " plan TEXT NOT NULL DEFAULT 'FREE',"
               " date_joined TEXT NOT NULL,"
               " equipment_visibility TEXT NOT NULL DEFAULT 'FRIENDS',"
               " password_algorithm TEXT NOT NULL DEFAULT '',"
               " password_iterations INTEGER NOT NULL DEFAULT 0,"
               " password_salt TEXT NOT NULL DEFAULT '',"
               " password_hash TEXT NOT NULL DEFAULT '')",
               // Tokens only as SHA-256 digests: the file holds no usable token.
               "CREATE TABLE tokens ("
               " digest TEXT PRIMARY KEY,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " kind TEXT NOT NULL CHECK (kind IN ('access', 'refresh')),"
               " expires_ms INTEGER NOT NULL)",
               "CREATE INDEX tokens_by_expiry ON tokens(expires_ms)"}},
             // The profile photo's address; the picture itself is in profile_photos.
             {2, {"ALTER TABLE users ADD COLUMN avatar TEXT NOT NULL DEFAULT ''"}}}};
}

namespace {

const QStringList kVisibility = {"NOBODY", "FRIENDS", "GROUPS", "FRIENDS_GROUPS", "PUBLIC"};
// The profile fields a rider edits, as columns and keys alike.
const QStringList kProfileTexts = {"display_name", "bio", "coarse_location", "phone",
                                   "emergency_contact"};

// The digest has no salt, so the same token gives the same 64 hex digits each time and a presented
// token can be found by a plain lookup on the primary key.
QString digest(const QString& token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Differences are gathered over the whole length instead of stopping at the first one, so the time
// taken does not show how many leading bytes matched. Unequal lengths return at once.
bool same_bytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

// This list decides what leaves the service as a profile: the password columns and
// equipment_visibility are absent, so they are not copied out. public_profile() splits it on a
// comma and one space, so that separator must be kept, also where two literals join.
const QString kUserColumns = QStringLiteral(
    "id, username, email, display_name, coarse_location, bio, phone, emergency_contact, "
    "riding_styles, plan, date_joined, avatar");

Map public_profile(const Row& row) {
    Map out;
    for (const QString& column : kUserColumns.split(QStringLiteral(", "))) {
        if (column == u"riding_styles") {
            // Riding styles are stored as JSON text. Text that does not parse, or parses to
            // something other than a list, becomes an empty list, so clients get a list in either
            // case.
            const auto styles = parse_json(row.text(column).toUtf8());
            out.insert(column, styles && styles->is_list() ? *styles : Value(List{}));
        } else {
            out.insert(column, row.text(column));
        }
    }
    return out;
}

}  // namespace

HttpResponse DevService::route_auth(Call& call) {
    // The method is checked before the path, so a GET on an unknown auth path is answered as a
    // wrong method and not as not found.
    if (call.request.method != u"POST") return method_not_allowed(call.request.method);
    const QStringList& s = call.segments;
    if (s.size() == 2 && s[1] == u"register") return register_account(call);
    if (s.size() == 2 && s[1] == u"token") return issue_tokens(call);
    if (s.size() == 3 && s[1] == u"token" && s[2] == u"refresh") return refresh_tokens(call);
    return not_found();
}

// The username and password checks run only while no field has failed, so the database is not
// asked about a malformed name. The email check stands apart: a username of "a b" with the email
// "x" is reported for both fields. Nothing is written until the checks have passed.
HttpResponse DevService::register_account(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString username = fields.text("username", true, 150);
        const QString email = fields.text("email", false, 254);
        const QString password = fields.text("password", true, 256);
        const QString display_name = fields.text("display_name", false, 80);
        static const QRegularExpression kUsername(QStringLiteral("^[A-Za-z0-9_.@+-]+$"));
        if (fields.ok() && !kUsername.match(username).hasMatch()) {
            fields.fail("username", "Use letters, digits and @/./+/-/_ only.");
        }
        // Asking first turns a taken name into an error on its field, where the UNIQUE constraint
        // would otherwise make the insert fail.
        if (fields.ok() && db_.one("SELECT id FROM users WHERE username = ?", {username})) {
            fields.fail("username", "A user with that username already exists.");
        }
        if (!email.isEmpty() && !email.contains(u'@')) {
            fields.fail("email", "Enter a valid email address.");
        }
        if (fields.ok() && password.size() < 8) {
            fields.fail("password",
                        "This password is too short. It must contain at least 8 characters.");
        }
        if (!fields.ok()) return fields.error_response();
        // A display name that is missing or just blanks is replaced by the username.
        const Map user = create_account(username, email, password,
                                        display_name.trimmed().isEmpty() ? username : display_name);
        return json_response(201, user);
    });
}

HttpResponse DevService::issue_tokens(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString username = fields.text("username", true, 150);
        const QString password = fields.text("password", true, 256);
        if (!fields.ok()) return fields.error_response();
        const auto user = db_.one("SELECT * FROM users WHERE username = ?", {username});
        // An unknown username and a wrong password get the same status and text, so the reply does
        // not say which one was wrong.
        if (!user || !password_matches(*user, password)) {
            return detail_response(401, "No active account found with the given credentials");
        }
        return json_response(200, issue_pair(user->text("id")));
    });
}

HttpResponse DevService::refresh_tokens(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString refresh = fields.text("refresh", true, 256);
        if (!fields.ok()) return fields.error_response();
        // The kind is part of the lookup, so an access token sent here is refused like an unknown
        // one. The caller's access token is not touched by the exchange and stays valid until its
        // own expiry.
        const auto token = db_.one(
            "SELECT user_id FROM tokens WHERE digest = ? AND kind = 'refresh' "
            "AND expires_ms > ?",
            {digest(refresh), clock_->unix_time_ms()});
        if (!token) return detail_response(401, "Token is invalid or expired");
        // Rotation: a refresh token works once, so a stolen copy dies with its first use.
        db_.change("DELETE FROM tokens WHERE digest = ?", {digest(refresh)});
        return json_response(200, issue_pair(token->text("user_id")));
    });
}

// Turns a bearer token into the user's public profile, or nothing when the header, the token or
// its user does not hold up. As the result passes through public_profile(), it lacks
// equipment_visibility, and route_me() has to read that from the table.
std::optional<Map> DevService::authenticate(const HttpRequest& request) {
    const QByteArray header = request.header("Authorization");
    // The scheme is matched exactly, capital and space included; its 7 characters are then cut
    // off.
    if (!header.startsWith("Bearer ")) return std::nullopt;
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    if (token.isEmpty()) return std::nullopt;
    const auto user = db_.one(
        "SELECT users.* FROM tokens JOIN users ON users.id = tokens.user_id "
        "WHERE tokens.digest = ? AND tokens.kind = 'access' "
        "AND tokens.expires_ms > ?",
        {digest(token), clock_->unix_time_ms()});
    if (!user) return std::nullopt;
    return public_profile(*user);
}

// Makes a new access and refresh token for a user. The plain tokens exist only in the returned
// map, since the table gets their digests; a client that loses them must sign in again.
Map DevService::issue_pair(const QString& user_id) {
    const qint64 now = clock_->unix_time_ms();
    // Each sign-in or refresh also clears out expired tokens of all users. A token whose expiry
    // equals the present millisecond is deleted here, which agrees with the lookups, where
    // expires_ms must be greater than now.
    db_.change("DELETE FROM tokens WHERE expires_ms <= ?", {now});
    const QString access = random_token(32);
    const QString refresh = random_token(32);
    const QString insert = QStringLiteral(
        "INSERT INTO tokens (digest, user_id, kind, expires_ms) VALUES (?, ?, ?, ?)");
    // Lifetimes are set in seconds and stored as an absolute time in milliseconds: 900 seconds
    // puts the expiry 900000 after now.
    db_.change(insert, {digest(access), user_id, "access", now + options_.access_seconds * 1000});
    db_.change(insert,
               {digest(refresh), user_id, "refresh", now + options_.refresh_seconds * 1000});
    return Map{{"access", access}, {"refresh", refresh}};
}

Map DevService::create_account(const QString& username, const QString& email,
                               const QString& password, const QString& display_name) {
    const QString id = new_id();
    // The row must exist before set_password(), which is an UPDATE and would change nothing
    // without it.
    db_.change(
        "INSERT INTO users (id, username, email, display_name, date_joined) "
        "VALUES (?, ?, ?, ?, ?)",
        {id, username, email, display_name, clock_->utc_timestamp()});
    set_password(id, password);
    add_notification(id, "WELCOME", "Welcome to Kelvaro",
                     "Your rides, marks and garage now sync to this account.");
    // Reading the row back brings in the values the table filled by default, such as the plan and
    // the empty list of riding styles.
    const auto row = db_.one("SELECT * FROM users WHERE id = ?", {id});
    return row ? public_profile(*row) : Map{};
}

void DevService::set_password(const QString& user_id, const QString& password) {
    // The salt is the token's text itself, not bytes decoded from it. password_matches() feeds the
    // stored text back in the same way, so both sides must keep this form or existing passwords
    // stop matching.
    const QByteArray salt = random_token(16).toLatin1();
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, options_.password_iterations, 32);
    // The iteration count is stored with the hash, so a later change of the option affects newly
    // set passwords and leaves older ones checkable with their own count.
    db_.change(
        "UPDATE users SET password_algorithm = 'pbkdf2_sha256', password_iterations = ?, "
        "password_salt = ?, password_hash = ? WHERE id = ?",
        {options_.password_iterations, QString::fromLatin1(salt), QString::fromLatin1(key.toHex()),
         user_id});
}

// Derives a key from the given password with the row's own salt and count, then compares it as
// hex. The algorithm, the 32-byte length and the lower-case hex must stay in step with
// set_password().
bool DevService::password_matches(const Row& user, const QString& password) const {
    const qint64 iterations = user.integer("password_iterations");
    // A count of zero means no password was set. The upper bound limits the work one row can
    // demand and keeps the conversion to int below in range.
    if (user.text("password_algorithm") != u"pbkdf2_sha256" || iterations < 1 ||
        iterations > 1000000) {
        return false;
    }
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), user.text("password_salt").toLatin1(),
        int(iterations), 32);
    return same_bytes(key.toHex(), user.text("password_hash").toLatin1());
}

// Serves the signed-in user's profile and privacy setting. It dereferences call.user without a
// check, so the caller must have filled it in first.
HttpResponse DevService::route_me(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    if (s.size() == 1) {
        if (method == u"GET") return json_response(200, *call.user);
        if (method == u"PATCH") return update_profile(call);
        return method_not_allowed(method);
    }
    if (s.size() == 2 && s[1] == u"privacy") {
        if (method == u"GET") {
            const auto row = db_.one("SELECT equipment_visibility FROM users WHERE id = ?",
                                     {call.user->text(u"id")});
            // With no row to read, the answer is FRIENDS, the same as the column's default.
            return json_response(
                200, Map{{"equipment_visibility",
                          row ? row->text("equipment_visibility") : QStringLiteral("FRIENDS")}});
        }
        if (method == u"PATCH") return update_privacy(call);
        return method_not_allowed(method);
    }
    return not_found();
}

// Changes are collected first and written once the fields and the photo have passed, so a refused
// photo leaves the texts as they were too. A request that names no known field writes nothing and
// gets the present profile back.
HttpResponse DevService::update_profile(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        std::vector<std::pair<QString, QVariant>> changes;
        for (const QString& key : kProfileTexts) {
            // A key that is absent leaves its column alone, which is what makes this a partial
            // update. Surrounding blanks are trimmed before storing.
            if (fields.has(key)) changes.emplace_back(key, fields.text(key, false, 500).trimmed());
        }
        if (auto styles = fields.texts("riding_styles")) {
            List list;
            for (const QString& style : *styles) list.append(style);
            // Stored as JSON text, the form public_profile() parses when it builds a reply.
            changes.emplace_back("riding_styles", QString::fromUtf8(to_json(list)));
        }
        std::optional<ProfilePhoto> photo;
        if (fields.has("avatar_base64")) {
            // The body's own limit bounds it; the picture's limit is checked once decoded.
            const QString avatar = fields.text("avatar_base64", false, 16 * 1024 * 1024);
            // Leaving here on a field error spares the decoding of a picture whose request is
            // refused anyway.
            if (!fields.ok()) return fields.error_response();
            auto checked = read_profile_photo(avatar);
            // The check yields either a finished error response, passed on as it is, or the photo,
            // which is held back until the other fields are accepted.
            if (auto* refused = std::get_if<HttpResponse>(&checked)) return *refused;
            photo = std::get<ProfilePhoto>(std::move(checked));
        }
        if (!fields.ok()) return fields.error_response();
        const QString id = call.user->text(u"id");
        // Column names come from the fixed lists above, never from the request.
        for (const auto& [column, value] : changes) {
            db_.change("UPDATE users SET " + column + " = ? WHERE id = ?", {value, id});
        }
        if (photo) store_profile_photo(id, *photo);
        // The profile in call.user predates the updates, so the reply is built from a fresh read.
        const auto row = db_.one("SELECT * FROM users WHERE id = ?", {id});
        return json_response(200, row ? public_profile(*row) : Map{});
    });
}

HttpResponse DevService::update_privacy(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString visibility = fields.text("equipment_visibility", true, 40);
        // The match is exact and case-sensitive: "FRIENDS" is accepted and "friends" is refused
        // with the value quoted back.
        if (fields.ok() && !kVisibility.contains(visibility)) {
            fields.fail("equipment_visibility",
                        QStringLiteral("\"%1\" is not a valid choice.").arg(visibility));
        }
        if (!fields.ok()) return fields.error_response();
        db_.change("UPDATE users SET equipment_visibility = ? WHERE id = ?",
                   {visibility, call.user->text(u"id")});
        return json_response(200, Map{{"equipment_visibility", visibility}});
    });
}

}  // namespace kelvaro::dev
