#include "dev_service.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPasswordDigestor>
#include <QRegularExpression>
#include <QUrl>
#include <array>
#include <span>

#include "core/json.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/random_source.h"
#include "service_wire.h"

namespace kelvaro::dev {

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");

QByteArray digest(const QString& token) {
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

bool same_bytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= uchar(a[i]) ^ uchar(b[i]);
    return diff == 0;
}

// Control characters as \xNN, so request text cannot start a log line of its own.
QString printable(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            out += QStringLiteral("\\x") + QString::number(c.unicode(), 16).rightJustified(2, u'0');
        } else {
            out += c;
        }
    }
    return out;
}

const QStringList kVisibility = {"NOBODY", "FRIENDS", "GROUPS", "FRIENDS_GROUPS", "PUBLIC"};

}  // namespace

std::optional<Account> parse_account(const QString& text) {
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || colon == text.size() - 1) return std::nullopt;
    return Account{text.left(colon), text.mid(colon + 1)};
}

DevService::DevService(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &system_clock()),
      random_(options_.random ? options_.random : &system_random()),
      catalogue_(seed_catalogue()) {}

DevService::~DevService() = default;

bool DevService::start() {
    load_state();
    for (const Account& account : options_.accounts) {
        Map user = find_by("users", "username", account.username);
        if (user.empty()) {
            create_account(account.username, QString(), account.password, account.username);
        } else {
            set_password(user, account.password);
        }
    }
    save_state();
    server_ = std::make_unique<HttpServer>([this](const HttpRequest& r) { return handle(r); },
                                           options_.limits);
    if (!server_->listen(options_.port)) {
        error_ = QStringLiteral("Cannot listen on 127.0.0.1:%1: %2")
                     .arg(options_.port)
                     .arg(server_->error_text());
        server_.reset();
        return false;
    }
    return true;
}

quint16 DevService::port() const {
    return server_ ? server_->port() : 0;
}

QString DevService::base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + kApiPrefix;
}

HttpResponse DevService::handle(const HttpRequest& request) {
    if (!request.path.startsWith(kApiPrefix + u'/')) return not_found();
    QStringList segments;
    for (const QString& raw : request.path.mid(kApiPrefix.size()).split(u'/', Qt::SkipEmptyParts)) {
        segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));
    }
    Call call{request, segments, std::nullopt};
    HttpResponse response = route(call);
    // Joined, never formatted: request text holding "%1" or a line break must log as sent.
    log_info(printable(request.method) + u' ' + printable(request.path) + QStringLiteral(" -> ") +
             QString::number(response.status));
    return response;
}

HttpResponse DevService::route(Call& call) {
    const QString head = call.segments.value(0);
    if (head == u"auth") return route_auth(call);
    if (head == u"config" && call.segments.size() == 1) {
        if (call.request.method != u"GET") return method_not_allowed(call.request.method);
        return client_config();
    }
    if (head == u"tiles") return tile(call);
    // The catalogue is public; only saving a trail needs an account.
    const bool catalogue = head == u"trails" || head == u"riding-areas" || head == u"journal";
    const bool saving = catalogue && call.segments.size() == 3 && call.segments[2] == u"save";
    static const QStringList kAccountHeads = {"me",       "rides",         "waypoints",
                                              "vehicles", "groups",        "events",
                                              "friends",  "notifications", "conditions"};
    if (!catalogue && !kAccountHeads.contains(head)) return not_found();
    if (!catalogue || saving) {
        call.user = authenticate(call.request);
        if (!call.user) return unauthorized();
    }
    if (catalogue) return route_catalogue(call);
    if (head == u"me") return route_me(call);
    if (head == u"rides" || head == u"waypoints") return route_rides(call);
    if (head == u"vehicles") return route_vehicles(call);
    return route_account_lists(call);
}

HttpResponse DevService::route_auth(Call& call) {
    if (call.request.method != u"POST") return method_not_allowed(call.request.method);
    const QStringList& s = call.segments;
    if (s.size() == 2 && s[1] == u"register") return register_account(call);
    if (s.size() == 2 && s[1] == u"token") return issue_tokens(call);
    if (s.size() == 3 && s[1] == u"token" && s[2] == u"refresh") return refresh_tokens(call);
    return not_found();
}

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
        if (fields.ok() && !find_by("users", "username", username).empty()) {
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
        const Map user = create_account(username, email, password,
                                        display_name.trimmed().isEmpty() ? username : display_name);
        save_state();
        return json_response(201, public_profile(user));
    });
}

HttpResponse DevService::issue_tokens(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString username = fields.text("username", true, 150);
        const QString password = fields.text("password", true, 256);
        if (!fields.ok()) return fields.error_response();
        const Map user = find_by("users", "username", username);
        if (user.empty() || !password_matches(user, password)) {
            return detail_response(401, "No active account found with the given credentials");
        }
        const Map pair = issue_pair(user.text(u"id"));
        save_state();
        return json_response(200, pair);
    });
}

HttpResponse DevService::refresh_tokens(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString refresh = fields.text("refresh", true, 256);
        if (!fields.ok()) return fields.error_response();
        Map tokens = state_.map(u"tokens");
        const QString key = QString::fromLatin1(digest(refresh));
        const Map token = tokens.map(key);
        if (token.text(u"kind") != u"refresh" ||
            token.integer(u"expires_ms") <= clock_->unix_time_ms()) {
            return detail_response(401, "Token is invalid or expired");
        }
        // Rotation: a refresh token works once, so a stolen copy dies with its first use.
        tokens.remove(key);
        const Map pair = issue_pair(token.text(u"user"));
        save_state();
        return json_response(200, pair);
    });
}

std::optional<Map> DevService::authenticate(const HttpRequest& request) {
    const QByteArray header = request.header("Authorization");
    if (!header.startsWith("Bearer ")) return std::nullopt;
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    if (token.isEmpty()) return std::nullopt;
    const Map entry = state_.map(u"tokens").map(QString::fromLatin1(digest(token)));
    if (entry.text(u"kind") != u"access" ||
        entry.integer(u"expires_ms") <= clock_->unix_time_ms()) {
        return std::nullopt;
    }
    Map user = find_by("users", "id", entry.text(u"user"));
    if (user.empty()) return std::nullopt;
    return user;
}

Map DevService::issue_pair(const QString& user_id) {
    prune_tokens();
    Map tokens = state_.map(u"tokens");
    if (!state_.contains(u"tokens")) state_.insert("tokens", tokens);
    const qint64 now = clock_->unix_time_ms();
    const QString access = random_token(32);
    const QString refresh = random_token(32);
    tokens.insert(QString::fromLatin1(digest(access)),
                  Map{{"user", user_id},
                      {"kind", "access"},
                      {"expires_ms", now + options_.access_seconds * 1000}});
    tokens.insert(QString::fromLatin1(digest(refresh)),
                  Map{{"user", user_id},
                      {"kind", "refresh"},
                      {"expires_ms", now + options_.refresh_seconds * 1000}});
    return Map{{"access", access}, {"refresh", refresh}};
}

void DevService::prune_tokens() {
    Map tokens = state_.map(u"tokens");
    const qint64 now = clock_->unix_time_ms();
    for (const QString& key : tokens.keys()) {
        if (tokens.map(key).integer(u"expires_ms") <= now) tokens.remove(key);
    }
}

QString DevService::random_token(int bytes) {
    std::array<std::byte, 64> buffer{};
    const auto span = std::span(buffer).first(std::min<std::size_t>(bytes, buffer.size()));
    random_->fill(span);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(span.data()), qsizetype(span.size()))
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString DevService::new_id() {
    std::array<std::byte, 16> b{};
    random_->fill(b);
    b[6] = (b[6] & std::byte{0x0f}) | std::byte{0x40};
    b[8] = (b[8] & std::byte{0x3f}) | std::byte{0x80};
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())).toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' +
                               hex.mid(16, 4) + '-' + hex.mid(20));
}

Map DevService::create_account(const QString& username, const QString& email,
                               const QString& password, const QString& display_name) {
    const QString id = new_id();
    Map user{{"id", id},
             {"username", username},
             {"email", email},
             {"display_name", display_name},
             {"coarse_location", QString()},
             {"bio", QString()},
             {"phone", QString()},
             {"emergency_contact", QString()},
             {"riding_styles", List{}},
             {"plan", "FREE"},
             {"date_joined", clock_->utc_timestamp()}};
    set_password(user, password);
    append_to("users", user);
    append_to("notifications",
              Map{{"id", new_id()},
                  {"user", id},
                  {"kind", "WELCOME"},
                  {"title", "Welcome to Kelvaro"},
                  {"body", "Your rides, marks and garage now sync to this account."},
                  {"created_at", clock_->utc_timestamp()},
                  {"read_at", nullptr}});
    return user;
}

void DevService::set_password(Map& user, const QString& password) {
    const QByteArray salt = random_token(16).toLatin1();
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256, password.toUtf8(), salt, options_.password_iterations, 32);
    user.insert("password", Map{{"algorithm", "pbkdf2_sha256"},
                                {"iterations", options_.password_iterations},
                                {"salt", QString::fromLatin1(salt)},
                                {"hash", QString::fromLatin1(key.toHex())}});
}

bool DevService::password_matches(const Map& user, const QString& password) const {
    const Map stored = user.map(u"password");
    const qint64 iterations = stored.integer(u"iterations");
    if (stored.text(u"algorithm") != u"pbkdf2_sha256" || iterations < 1 || iterations > 1000000) {
        return false;
    }
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                           stored.text(u"salt").toLatin1(), int(iterations), 32);
    return same_bytes(key.toHex(), stored.text(u"hash").toLatin1());
}

Map DevService::public_profile(const Map& user) const {
    Map out;
    for (const auto& [key, value] : user) {
        if (key != u"password") out.insert(key, value.deep_copy());
    }
    return out;
}

HttpResponse DevService::route_me(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    if (s.size() == 1) {
        if (method == u"GET") return json_response(200, public_profile(*call.user));
        if (method == u"PATCH") return update_profile(call);
        return method_not_allowed(method);
    }
    if (s.size() == 2 && s[1] == u"privacy") {
        if (method == u"GET") {
            const Map privacy = state_.map(u"privacy").map(call.user->text(u"id"));
            return json_response(200, Map{{"equipment_visibility",
                                           privacy.text(u"equipment_visibility", "FRIENDS")}});
        }
        if (method == u"PATCH") return update_privacy(call);
        return method_not_allowed(method);
    }
    return not_found();
}

HttpResponse DevService::update_profile(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        Map changes;
        for (const char* key :
             {"display_name", "bio", "coarse_location", "phone", "emergency_contact"}) {
            if (fields.has(key)) changes.insert(key, fields.text(key, false, 500).trimmed());
        }
        if (auto styles = fields.texts("riding_styles")) {
            List list;
            for (const QString& style : *styles) list.append(style);
            changes.insert("riding_styles", list);
        }
        if (fields.has("avatar_base64")) {
            const QString avatar = fields.text("avatar_base64", false, 6 * 1024 * 1024);
            static const QRegularExpression kDataUrl(
                QStringLiteral("^data:image/(png|jpeg|webp);base64,[A-Za-z0-9+/=]+$"));
            if (fields.ok() && !kDataUrl.match(avatar).hasMatch()) {
                fields.fail("avatar_base64", "Expected a PNG, JPEG or WebP image as a data URL.");
            }
            // The photo is not kept: the stand-in has no media storage, so the initials stay.
        }
        if (!fields.ok()) return fields.error_response();
        Map user = *call.user;
        for (const auto& [key, value] : changes) user.insert(key, value);
        save_state();
        return json_response(200, public_profile(user));
    });
}

HttpResponse DevService::update_privacy(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString visibility = fields.text("equipment_visibility", true, 40);
        if (fields.ok() && !kVisibility.contains(visibility)) {
            fields.fail("equipment_visibility",
                        QStringLiteral("\"%1\" is not a valid choice.").arg(visibility));
        }
        if (!fields.ok()) return fields.error_response();
        Map privacy = state_.map(u"privacy");
        if (!state_.contains(u"privacy")) state_.insert("privacy", privacy);
        privacy.insert(call.user->text(u"id"), Map{{"equipment_visibility", visibility}});
        save_state();
        return json_response(200, Map{{"equipment_visibility", visibility}});
    });
}

HttpResponse DevService::client_config() const {
    Map map{{"provider", "openstreetmap"},
            {"tile_url", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"},
            {"attribution", "© OpenStreetMap contributors"},
            {"tile_cache_seconds", 604800},
            {"min_zoom", 3},
            {"max_zoom", 18},
            {"offline_downloads_enabled", false}};
    if (options_.local_tiles) {
        map.insert("provider", "kelvaro-dev");
        map.insert("tile_url", base_url() + "/tiles/{z}/{x}/{y}.png");
        map.insert("attribution", "Generated development tiles");
        map.insert("tile_cache_seconds", 3600);
    }
    return json_response(200, Map{{"map", map}});
}

Map DevService::find_by(const QString& collection, const QString& key, const QString& value) const {
    for (const Value& item : state_.list(collection)) {
        const Map* map = item.map_ptr();
        if (map && map->text(key) == value) return *map;
    }
    return {};
}

List DevService::owned(const QString& collection, const QString& user_id) const {
    List out;
    for (const Value& item : state_.list(collection)) {
        const Map* map = item.map_ptr();
        if (map && map->text(u"user") == user_id) out.append(*map);
    }
    return out;
}

void DevService::append_to(const QString& collection, const Map& item) {
    List list = state_.list(collection);
    if (!state_.contains(collection)) state_.insert(collection, list);
    list.append(item);
}

void DevService::remove_from(const QString& collection, const Map& item) {
    List list = state_.list(collection);
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Map* map = list.at(i).map_ptr();
        if (map && map->same(item)) {
            list.remove_at(i);
            return;
        }
    }
}

void DevService::load_state() {
    state_ = Map{};
    point_ids_.clear();
    if (options_.data_file.isEmpty() || !file_exists(options_.data_file)) return;
    const auto bytes = read_whole_file(options_.data_file);
    auto value = bytes ? parse_json(*bytes) : std::nullopt;
    if (!value || !value->is_map()) {
        // Never overwrite what could not be read: someone may want those accounts back.
        const QString aside = options_.data_file + QStringLiteral(".unreadable-") +
                              QString::number(clock_->unix_time_ms());
        QFile::rename(options_.data_file, aside);
        log_warning(QStringLiteral("Data file unreadable; moved aside to %1").arg(aside));
        return;
    }
    state_ = value->to_map();
    // Each collection is read by type: a damaged entry is dropped, never trusted.
    for (const char* key : {"users", "rides", "vehicles", "conditions", "notifications"}) {
        List clean;
        for (const Value& item : state_.list(QString::fromLatin1(key))) {
            if (item.is_map() && !item.to_map().text(u"id").isEmpty()) clean.append(item);
        }
        state_.insert(key, clean);
    }
    for (const char* key : {"tokens", "privacy", "saved_trails"}) {
        state_.insert(key, state_.map(QString::fromLatin1(key)));
    }
    for (const Value& ride : state_.list(u"rides")) {
        QSet<QString>& ids = point_ids_[ride.to_map().text(u"id")];
        for (const Value& point : ride.to_map().list(u"points")) {
            ids.insert(point.to_map().text(u"client_id"));
        }
    }
}

void DevService::save_state() {
    if (options_.data_file.isEmpty()) return;
    prune_tokens();
    if (!write_file_atomically(options_.data_file, to_json(state_))) {
        log_warning(QStringLiteral("Could not write %1").arg(options_.data_file));
    }
}

}  // namespace kelvaro::dev
