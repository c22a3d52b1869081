/*
 * Keeps the service's accounts and sessions in the users and tokens tables and answers the POST
 * calls that register, sign in, refresh and sign out. Registration and sign-in run in two stages:
 * the slow password digest runs off the service's thread, then a Finish step goes back to the
 * database and repeats the check that may have gone stale meanwhile. Sign-ins pass a guard first,
 * which must hear of both the start and the end of an attempt. Sessions are pairs of random tokens
 * tied together by a family, looked up by digest; authenticate() turns an access token back into
 * the profile that other areas work with.
 */
#include "accounts/accounts.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRegularExpression>

#include "core/json.h"
#include "store/schema.h"

namespace kelvaro::dev {

// The steps build on one another: 2 and 3 alter tables that step 1 creates. A column added as NOT
// NULL needs a default, because rows may already exist. Tokens from before step 3 therefore have
// an empty family, a case that refresh_tokens() and sign_out() handle separately.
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
             {2, {"ALTER TABLE users ADD COLUMN avatar TEXT NOT NULL DEFAULT ''"}},
             // The sign-in a token belongs to, and refresh tokens kept once used, so that a
             // second use is seen.
             {3,
              {"ALTER TABLE tokens ADD COLUMN family TEXT NOT NULL DEFAULT ''",
               "ALTER TABLE tokens ADD COLUMN used INTEGER NOT NULL DEFAULT 0",
               "CREATE INDEX tokens_by_family ON tokens(family)"}}}};
}

namespace {

// Gives 64 lowercase hex characters. There is no salt, so the same token always gives the same
// digest and can be found by its primary key.
QString digest(const QString& token) {
    return QString::fromLatin1(
        QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Collects the differences of all bytes instead of stopping at the first, so for equal lengths the
// time does not show how much of a digest matched. One pair such as 0x61 and 0x62 leaves bits 0x03
// in diff, and no later byte can clear them.
bool same_bytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

// Derives 32 bytes and returns them as 64 hex characters, the form kept in password_hash. The salt
// goes in as the bytes of its text, so the stored salt must be read back unchanged for a digest to
// match.
QByteArray pbkdf2(const QString& password, const QByteArray& salt, int iterations) {
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, 32)
        .toHex();
}

// Why a new password will not do, or an empty text.
QString password_problem(const QString& username, const QString& password) {
    // This must stay the first check: password.front() further down needs a password that is not
    // empty.
    if (password.size() < 8)
        return QStringLiteral("This password is too short. It must contain at least 8 characters.");
    static const QRegularExpression kDigits(QStringLiteral("^[0-9]+$"));
    if (kDigits.match(password).hasMatch())
        return QStringLiteral("This password is entirely numeric.");
    // Both names are compared in lower case. With the name "rider", "rider2024" is refused because
    // 5 * 2 >= 9, while "rider-goes-far" passes because 10 < 14. The second test catches a
    // password that is itself a piece of a longer username.
    const QString lower = password.toLower();
    const QString name = username.toLower();
    // The username itself, or mostly: "rider2024" for rider.
    if ((lower.contains(name) && name.size() * 2 >= lower.size()) || name.contains(lower))
        return QStringLiteral("The password is too similar to the username.");
    // Entries are compared with the lowercased password, so they must be in lower case, and one
    // shorter than 8 characters would never be reached.
    static const QStringList kCommon = {
        "password", "password1", "passw0rd", "qwertyui",   "qwerty123", "iloveyou", "abcdefgh",
        "abcd1234", "letmein1",  "welcome1", "sunshine",   "football",  "baseball", "trustno1",
        "superman", "princess",  "kelvaro1", "kelvaro123", "trailride", "offroad1"};
    const bool one_character = password.count(password.front()) == password.size();
    if (one_character || kCommon.contains(lower))
        return QStringLiteral("This password is too common.");
    return {};
}

const QString kUsernameTaken = QStringLiteral("A user with that username already exists.");

// public_profile() splits this text to get its column names, so the separator must stay a comma
// and one space. A column named here appears in the profiles sent to the app; the password columns
// are left out for that reason.
const QString kUserColumns = QStringLiteral(
    "id, username, email, display_name, coarse_location, bio, phone, emergency_contact, "
    "riding_styles, plan, date_joined, avatar");

}  // namespace

// Copies the columns named in kUserColumns and no others, so callers can pass a whole "SELECT *"
// row without the password columns getting out. The row must hold all the named columns.
Map public_profile(const Row& row) {
    Map out;
    for (const QString& column : kUserColumns.split(QStringLiteral(", "))) {
        if (column == u"riding_styles") {
            const auto styles = parse_json(row.text(column).toUtf8());
            // The column holds JSON as text. If it does not parse, or is not a list, the profile
            // shows an empty list, so clients find a list here in either case.
            out.insert(column, styles && styles->is_list() ? *styles : Value(List{}));
        } else {
            out.insert(column, row.text(column));
        }
    }
    return out;
}

// The method is tested before the path, so a GET to an unknown path here is answered as a wrong
// method and not as not found.
AreaAnswer Accounts::route(Call& call) {
    if (call.request.method != u"POST") return method_not_allowed(call.request.method);
    const QStringList& s = call.segments;
    if (s.size() == 2 && s[1] == u"register") return register_account(call);
    if (s.size() == 2 && s[1] == u"token") return issue_tokens(call);
    if (s.size() == 3 && s[1] == u"token" && s[2] == u"refresh") return refresh_tokens(call);
    if (s.size() == 2 && s[1] == u"logout") return sign_out(call);
    return not_found();
}

// Checks the fields, then digests the password off the thread and creates the account in the
// Finish step. Cheap checks come first, so a refused registration costs no digest.
AreaAnswer Accounts::register_account(Call& call) {
    HttpResponse error;
    const std::optional<Map> body = read_map_body(call.request, &error);
    if (!body) return error;
    FieldReader fields(*body);
    const QString username = fields.text("username", true, 150);
    const QString email = fields.text("email", false, 254);
    const QString password = fields.text("password", true, 256);
    const QString display_name = fields.text("display_name", false, 80);
    static const QRegularExpression kUsername(QStringLiteral("^[A-Za-z0-9_.@+-]+$"));
    // The pattern is tried only while the fields are good, so a username that already failed is
    // not judged a second time.
    if (fields.ok() && !kUsername.match(username).hasMatch()) {
        fields.fail("username", "Use letters, digits and @/./+/-/_ only.");
    }
    const auto taken = [this](const QString& name) {
        return db_.one("SELECT id FROM users WHERE username = ?", {name}).has_value();
    };
    if (fields.ok() && taken(username)) {
        fields.fail("username", kUsernameTaken);
    }
    if (!email.isEmpty() && !email.contains(u'@')) {
        fields.fail("email", "Enter a valid email address.");
    }
    if (fields.ok()) {
        // Judged last, since the comparison needs a username that has itself passed.
        const QString problem = password_problem(username, password);
        if (!problem.isEmpty()) fields.fail("password", problem);
    }
    if (!fields.ok()) return fields.error_response();
    // A display name of blanks alone counts as missing, and the username is shown instead.
    const QString shown = display_name.trimmed().isEmpty() ? username : display_name;
    const QByteArray salt = context_.random_token(16).toLatin1();
    // Everything is captured by value, because the work outlives this function and its locals. The
    // iteration count is copied here, so the digesting step reads nothing from the shared context.
    return OffThread([this, taken, username, email, password, shown, salt,
                      rounds = context_.options.password_iterations]() -> Finish {
        const QByteArray key = pbkdf2(password, salt, rounds);
        return [this, taken, username, email, shown, salt, key] {
            // Another registration may have taken the name while this one was digested.
            if (taken(username)) return json_response(400, Map{{"username", List{kUsernameTaken}}});
            return json_response(201, add_account(username, email, shown, salt, key));
        };
    });
}

// Asks the guard, looks up the account, digests the given password off the thread and compares it
// in the Finish step. An unknown name goes the same way as a wrong password and gets the same
// answer.
AreaAnswer Accounts::issue_tokens(Call& call) {
    HttpResponse error;
    const std::optional<Map> body = read_map_body(call.request, &error);
    if (!body) return error;
    FieldReader fields(*body);
    const QString username = fields.text("username", true, 150);
    const QString password = fields.text("password", true, 256);
    if (!fields.ok()) return fields.error_response();
    const QString peer = call.request.peer;
    if (const SignInGuard::Wait wait = guard_.wait(username, peer); wait.seconds > 0) {
        // Rounds up to whole minutes, so nobody is told to return too early: 60 seconds gives 1,
        // 61 gives 2. Retry-After carries the exact seconds.
        const int minutes = int((wait.seconds + 59) / 60);
        const QString failed =
            minutes == 1
                ? QStringLiteral("Too many failed sign-ins. Try again in a minute.")
                : QStringLiteral("Too many failed sign-ins. Try again in %1 minutes.").arg(minutes);
        HttpResponse refused = detail_response(
            429, wait.busy ? QStringLiteral("Too many sign-ins at once. Try again in a moment.")
                           : failed);
        refused.headers.append({"Retry-After", QByteArray::number(wait.seconds)});
        return refused;
    }
    // Pairs with guard_.finished() in the Finish step. A new early return between the two would
    // leave the attempt open.
    guard_.started(username, peer);
    const auto user = db_.one("SELECT * FROM users WHERE username = ?", {username});
    const QString user_id = user ? user->text("id") : QString();
    const QByteArray stored = user ? user->text("password_hash").toLatin1() : QByteArray();
    return OffThread([this, digest = digest_for(user, password), username, peer, user_id,
                      stored]() -> Finish {
        const QByteArray key = digest();
        // An empty key means that the account is unknown or has no usable password. It must be
        // tested by itself, because same_bytes() finds two empty arrays equal.
        return [this, right = !key.isEmpty() && !user_id.isEmpty() && same_bytes(key, stored),
                username, peer, user_id] {
            // Reported before either refusal below, so the attempt is closed whatever the answer.
            guard_.finished(username, peer, right);
            if (!right)
                return detail_response(401, "No active account found with the given credentials");
            // The account may have gone while the password was digested.
            if (!db_.one("SELECT id FROM users WHERE id = ?", {user_id}))
                return detail_response(401, "No active account found with the given credentials");
            return json_response(200, issue_pair(user_id));
        };
    });
}

// Exchanges a refresh token for a new pair in the same family. The lookup also finds spent tokens,
// which is how a second use is told apart from an unknown token; both get the same 401.
HttpResponse Accounts::refresh_tokens(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString refresh = fields.text("refresh", true, 256);
        if (!fields.ok()) return fields.error_response();
        const auto token = db_.one(
            "SELECT user_id, family, used FROM tokens WHERE digest = ? AND kind = 'refresh' "
            "AND expires_ms > ?",
            {digest(refresh), context_.now_ms()});
        if (!token) return detail_response(401, "Token is invalid or expired");
        const QString family = token->text("family");
        if (token->integer("used") != 0) {
            // Used before: one of the two holders is not the rider, so neither keeps the
            // session.
            if (!family.isEmpty()) db_.change("DELETE FROM tokens WHERE family = ?", {family});
            return detail_response(401, "Token is invalid or expired");
        }
        // Rotation: a refresh token works once; it is kept, spent, to catch a second use.
        db_.change("UPDATE tokens SET used = 1 WHERE digest = ?", {digest(refresh)});
        // An old token without a family gets a new one here, because issue_pair() makes one when
        // given an empty text.
        return json_response(200, issue_pair(token->text("user_id"), family));
    });
}

// Takes the bearer token, the refresh token in the body, or both, and ends the sessions they
// belong to. The kind is not tested, so either kind of token works in either place.
HttpResponse Accounts::sign_out(Call& call) {
    HttpResponse error;
    const auto body = read_map_body(call.request, &error);
    if (!body) return error;
    const QByteArray header = call.request.header("Authorization");
    QStringList digests;
    if (header.startsWith("Bearer "))
        digests << digest(QString::fromLatin1(header.mid(7).trimmed()));
    if (const QString refresh = body->text(u"refresh"); !refresh.isEmpty())
        digests << digest(refresh);
    int revoked = 0;
    for (const QString& token : digests) {
        const auto row = db_.one("SELECT family FROM tokens WHERE digest = ? AND expires_ms > ?",
                                 {token, context_.now_ms()});
        // When both tokens are of one family, the first pass deletes them together and the second
        // finds no row. That is no error, since revoked already counts the first.
        if (!row) continue;
        const QString family = row->text("family");
        revoked += family.isEmpty() ? db_.change("DELETE FROM tokens WHERE digest = ?", {token})
                                    : db_.change("DELETE FROM tokens WHERE family = ?", {family});
    }
    if (revoked <= 0) return unauthorized();
    HttpResponse done;
    done.status = 204;
    return done;
}

// Accepts access tokens alone: a refresh token sent as a bearer finds no row because of the kind
// test. The join gives the account as it is now, so profile changes show on the next call.
std::optional<Map> Accounts::authenticate(const HttpRequest& request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ")) return std::nullopt;
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    if (token.isEmpty()) return std::nullopt;
    const auto user = db_.one(
        "SELECT users.* FROM tokens JOIN users ON users.id = tokens.user_id "
        "WHERE tokens.digest = ? AND tokens.kind = 'access' "
        "AND tokens.expires_ms > ?",
        {digest(token), context_.now_ms()});
    if (!user) return std::nullopt;
    return public_profile(*user);
}

// The plain tokens exist only in the returned map; the table gets their digests, so a lost token
// cannot be read back and needs a new sign-in.
Map Accounts::issue_pair(const QString& user_id, QString family) {
    if (family.isEmpty()) family = context_.random_token(16);
    const qint64 now = context_.now_ms();
    // Clears the expired tokens of all accounts, spent ones included. The bound matches the
    // lookups, which ask for expires_ms > now: a token is dead at the very millisecond it expires.
    db_.change("DELETE FROM tokens WHERE expires_ms <= ?", {now});
    const QString access = context_.random_token(32);
    const QString refresh = context_.random_token(32);
    const QString insert = QStringLiteral(
        "INSERT INTO tokens (digest, user_id, kind, expires_ms, family) VALUES (?, ?, ?, ?, ?)");
    // The options are in seconds and the column in milliseconds, so a lifetime of 900 becomes now
    // + 900000.
    db_.change(insert, {digest(access), user_id, "access",
                        now + context_.options.access_seconds * 1000, family});
    db_.change(insert, {digest(refresh), user_id, "refresh",
                        now + context_.options.refresh_seconds * 1000, family});
    return Map{{"access", access}, {"refresh", refresh}};
}

// Digests on the calling thread, so the caller waits for it. The username must be valid and
// unused, as the checks of register_account() are not made here.
Map Accounts::create_account(const QString& username, const QString& email, const QString& password,
                             const QString& display_name) {
    const QByteArray salt = context_.random_token(16).toLatin1();
    return add_account(username, email, display_name, salt,
                       pbkdf2(password, salt, context_.options.password_iterations));
}

// The order matters: store_password() updates a row that must exist, and the notification refers
// to the user's id. The row is read back at the end so that the profile includes the column
// defaults, such as the plan.
Map Accounts::add_account(const QString& username, const QString& email,
                          const QString& display_name, const QByteArray& salt,
                          const QByteArray& key) {
    const QString id = context_.new_id();
    db_.change(
        "INSERT INTO users (id, username, email, display_name, date_joined) "
        "VALUES (?, ?, ?, ?, ?)",
        {id, username, email, display_name, context_.now()});
    store_password(id, salt, key);
    notifications_.add(id, "WELCOME", "Welcome to Kelvaro",
                       "Your rides, marks and garage now sync to this account.");
    const auto row = db_.one("SELECT * FROM users WHERE id = ?", {id});
    return row ? public_profile(*row) : Map{};
}

// Draws a new salt each time, so setting the same password again still gives a different digest.
void Accounts::set_password(const QString& user_id, const QString& password) {
    const QByteArray salt = context_.random_token(16).toLatin1();
    store_password(user_id, salt, pbkdf2(password, salt, context_.options.password_iterations));
}

// Records the configured iteration count beside the digest, so the key must have been derived with
// that same count, as the callers here do.
void Accounts::store_password(const QString& user_id, const QByteArray& salt,
                              const QByteArray& key) {
    db_.change(
        "UPDATE users SET password_algorithm = 'pbkdf2_sha256', password_iterations = ?, "
        "password_salt = ?, password_hash = ? WHERE id = ?",
        {context_.options.password_iterations, QString::fromLatin1(salt), QString::fromLatin1(key),
         user_id});
}

// Reads all it needs from the row now and returns a function that owns its copies, so it can run
// on another thread without touching the database.
std::function<QByteArray()> Accounts::digest_for(const std::optional<Row>& user,
                                                 const QString& password) const {
    const int configured = context_.options.password_iterations;
    if (!user) {
        // The same work as for a real account, so the answer's time tells nothing.
        return [password, configured] {
            pbkdf2(password, "no-such-account", configured);
            return QByteArray();
        };
    }
    // The account's own count is used, not the configured one, so older passwords still match
    // after the setting changes.
    const qint64 iterations = user->integer("password_iterations");
    // Accounts whose password was never set have an empty algorithm and a count of 0, and end
    // here. The upper bound keeps a stored count from tying up a thread, and makes the cast to int
    // below lossless.
    if (user->text("password_algorithm") != u"pbkdf2_sha256" || iterations < 1 ||
        iterations > 1000000) {
        return [] { return QByteArray(); };
    }
    return [password, salt = user->text("password_salt").toLatin1(), rounds = int(iterations)] {
        return pbkdf2(password, salt, rounds);
    };
}

}  // namespace kelvaro::dev
