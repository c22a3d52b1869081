#include "dev_service.h"

#include <QFile>
#include <QUrl>
#include <array>
#include <cstdio>
#include <span>

#include "core/json.h"
#include "legacy_state.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/random_source.h"
#include "schema.h"
#include "service_wire.h"

namespace kelvaro::dev {

namespace {

const QString kApiPrefix = QStringLiteral("/api/v1");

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

bool is_sqlite_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QByteArray magic = file.read(16);
    // SQLite takes an empty file for an empty database.
    return magic.isEmpty() || magic == QByteArrayView("SQLite format 3\0", 16);
}

void remove_database_files(const QString& path) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) QFile::remove(path + suffix);
}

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
      catalogue_(shared_catalogue()) {}

DevService::~DevService() {
    // The server goes first: no request may reach a closed database.
    server_.reset();
}

bool DevService::start() {
    if (!open_database()) return false;
    db_.begin();
    for (const Account& account : options_.accounts) {
        if (const auto user =
                db_.one("SELECT id FROM users WHERE username = ?", {account.username})) {
            set_password(user->text("id"), account.password);
        } else {
            create_account(account.username, QString(), account.password, account.username);
        }
        if (options_.seed_neighbours) {
            if (const auto user =
                    db_.one("SELECT id FROM users WHERE username = ?", {account.username})) {
                seed_neighbours(user->text("id"));
            }
        }
    }
    if (!db_.commit()) {
        error_ = QStringLiteral("Cannot store the start-up accounts: ") + db_.error_text();
        return false;
    }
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

bool DevService::open_database() {
    const QString& path = options_.data_file;
    const std::vector<SchemaArea> schema = service_schema();
    if (!path.isEmpty() && file_exists(path) && !is_sqlite_file(path)) {
        const auto bytes = read_whole_file(path);
        if (!bytes) {
            error_ = QStringLiteral("Cannot read ") + path;
            return false;
        }
        if (!import_legacy_file(*bytes)) return false;
    }
    if (db_.open(path) && db_.migrate(schema)) return true;
    if (path.isEmpty() || !file_exists(path)) {
        error_ = QStringLiteral("Cannot open the database: ") + db_.error_text();
        return false;
    }
    // Never overwrite what could not be read: someone may want those accounts back.
    db_.close();
    move_aside(db_.error_text());
    if (db_.open(path) && db_.migrate(schema)) return true;
    error_ = QStringLiteral("Cannot open the database: ") + db_.error_text();
    return false;
}

void DevService::move_aside(const QString& why) {
    const QString& path = options_.data_file;
    const QString aside =
        path + QStringLiteral(".unreadable-") + QString::number(clock_->unix_time_ms());
    QFile::rename(path, aside);
    for (const char* suffix : {"-wal", "-shm"}) QFile::rename(path + suffix, aside + suffix);
    log_warning(QStringLiteral("Data file unreadable (") + why +
                QStringLiteral("); moved aside to ") + aside);
}

// The JSON state file of earlier versions becomes the database once: the import is built beside
// it and renamed over it only when complete, so an interrupted start simply imports again.
bool DevService::import_legacy_file(const QByteArray& bytes) {
    const QString& path = options_.data_file;
    const auto state = parse_json(bytes);
    if (!state || !state->is_map()) {
        move_aside(QStringLiteral("neither a database nor a JSON state file"));
        return true;
    }
    const QString staging = path + QStringLiteral(".importing");
    remove_database_files(staging);
    {
        Database target;
        if (!target.open(staging) || !target.migrate(service_schema())) {
            error_ = QStringLiteral("Cannot import the state file: ") + target.error_text();
            return false;
        }
        target.begin();
        const int skipped = import_legacy_state(target, state->to_map());
        if (!target.commit()) {
            error_ = QStringLiteral("Cannot import the state file: ") + target.error_text();
            return false;
        }
        if (skipped > 0) {
            log_warning(QString::number(skipped) +
                        QStringLiteral(" damaged entries of the state file were left out"));
        }
    }
    const QString kept = path + QStringLiteral(".before-sqlite");
    if (!file_exists(kept) && !write_file_atomically(kept, bytes)) {
        error_ = QStringLiteral("Cannot keep a copy of the state file at ") + kept;
        return false;
    }
    if (std::rename(QFile::encodeName(staging).constData(), QFile::encodeName(path).constData()) !=
        0) {
        error_ = QStringLiteral("Cannot put the imported database in place at ") + path;
        return false;
    }
    log_info(QStringLiteral("State file imported into the database; the old file is kept at ") +
             kept);
    return true;
}

quint16 DevService::port() const {
    return server_ ? server_->port() : 0;
}

QString DevService::base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port()) + kApiPrefix;
}

HttpResponse DevService::handle(const HttpRequest& request) {
    HttpResponse response = not_found();
    if (request.path.startsWith(kApiPrefix + u'/')) {
        QStringList segments;
        for (const QString& raw :
             request.path.mid(kApiPrefix.size()).split(u'/', Qt::SkipEmptyParts)) {
            segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));
        }
        Call call{request, segments, std::nullopt};
        // One transaction per request: its changes are kept together or not at all.
        db_.begin();
        response = route(call);
        if (!db_.commit()) {
            response = detail_response(500, QStringLiteral("The service could not store that."));
        }
    } else if (request.path.startsWith(u"/join/") && request.method == u"GET") {
        const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
        if (parts.size() == 2) response = join_page(QUrl::fromPercentEncoding(parts[1].toUtf8()));
    }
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
    if (head == u"media") return route_media(call);
    // Invitations and their QR images are public; joining through one signs in on its own.
    if (head == u"group-invites") return route_group_invites(call);
    // The catalogue is public; only saving a trail and the account's saved trails need one.
    const bool catalogue = head == u"trails" || head == u"riding-areas" || head == u"journal";
    const bool saving = catalogue && ((call.segments.size() == 3 && call.segments[2] == u"save") ||
                                      (head == u"trails" && call.segments.value(1) == u"saved"));
    static const QStringList kAccountHeads = {
        "me",     "rides",   "waypoints",     "vehicles",   "groups",        "group-posts",
        "events", "friends", "notifications", "conditions", "group-messages"};
    if (!catalogue && !kAccountHeads.contains(head)) return not_found();
    if (!catalogue || saving) {
        call.user = authenticate(call.request);
        if (!call.user) return unauthorized();
    }
    if (catalogue) return route_catalogue(call);
    if (head == u"me") return route_me(call);
    if (head == u"rides" || head == u"waypoints") return route_rides(call);
    if (head == u"vehicles") return route_vehicles(call);
    if (head == u"notifications") return route_notifications(call);
    if (head == u"friends") return route_friends(call);
    if (head == u"conditions") return route_reports(call);
    if (head == u"groups") return route_groups(call);
    if (head == u"group-posts") return route_group_content(call, false);
    if (head == u"group-messages") return route_group_content(call, true);
    if (head == u"events") return route_events(call);
    return not_found();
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

}  // namespace kelvaro::dev
