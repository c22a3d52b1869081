/*
 * Takes each HTTP request from path to answer. begin() splits the path and opens a transaction;
 * route() finds the area by the first segment, signs the call in where the area asks for it, looks
 * for a repeat and hands the call on. An area answers at once or with work for another thread, and
 * that work gives back a Finish, which finish() runs in a second transaction. handle() does both
 * parts on the caller's thread, while answer() sends the work to the pool. start() has to come
 * first: it opens the database, stores the start-up accounts and then listens.
 */
#include "dev_service.h"

#include <QFutureWatcher>
#include <QPromise>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "accounts/accounts.h"
#include "accounts/notifications.h"
#include "accounts/profile.h"
#include "accounts/profile_photos.h"
#include "catalogue/map_source.h"
#include "catalogue/trails.h"
#include "community/events.h"
#include "community/friends.h"
#include "community/groups.h"
#include "community/invites.h"
#include "community/memberships.h"
#include "garage/vehicles.h"
#include "platform/log.h"
#include "rides/reports.h"
#include "rides/rides.h"
#include "server/service_wire.h"
#include "service_context.h"
#include "store/data_file.h"
#include "store/repeats.h"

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

// Joined, never formatted: request text holding "%1" or a line break must log as sent.
void log_answer(const QString& method, const QString& path, int status) {
    log_info(printable(method) + u' ' + printable(path) + QStringLiteral(" -> ") +
             QString::number(status));
}

const QString kNotStored = QStringLiteral("The service could not store that.");

}  // namespace

// Every area, wired to the ones it asks: accounts sign calls in and notifications are told
// of what happens anywhere.
struct ServiceAreas {
    explicit ServiceAreas(ServiceContext& c)
        : notifications(c),
          accounts(c, notifications),
          photos(c),
          profile(c, photos),
          map(c),
          trails(c),
          rides(c),
          reports(c),
          vehicles(c),
          friends(c, notifications),
          memberships(c),
          invites(c, accounts, memberships),
          groups(c, memberships, invites),
          boards(c, memberships),
          events(c, memberships, notifications) {}

    // The area answering a path's first segment, or nullptr.
    ServiceArea* for_head(const QString& head) {
        // The first area in this order that lists the head wins. A new area must be added here as
        // well as to the members, or its paths answer 404. memberships is not in the list because
        // it is not a ServiceArea.
        for (ServiceArea* area : std::initializer_list<ServiceArea*>{
                 &accounts, &profile, &photos, &map, &trails, &rides, &reports, &vehicles,
                 &notifications, &friends, &invites, &groups, &boards, &events}) {
            if (area->heads().contains(head)) return area;
        }
        return nullptr;
    }

    // Members are built in this order, whatever the initialiser list says, so an area must stand
    // below those its constructor is given: notifications before accounts, photos before profile,
    // memberships before invites, and both of these before groups.
    Notifications notifications;
    Accounts accounts;
    ProfilePhotos photos;
    Profile profile;
    MapSource map;
    Trails trails;
    Rides rides;
    Reports reports;
    Vehicles vehicles;
    Friends friends;
    Memberships memberships;
    Invites invites;
    Groups groups;
    GroupBoards boards;
    Events events;
};

std::optional<Account> parse_account(const QString& text) {
    // Splits at the first colon, so a password may hold more of them: "ana:a:b" gives "ana" and
    // "a:b". No colon (-1), ":x" (0) and "ana:" (3, the last position) all give nullopt.
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0 || colon == text.size() - 1) return std::nullopt;
    return Account{text.left(colon), text.mid(colon + 1)};
}

// The port goes in as a function because it is not known until start() has listened; before that
// it reads 0. options_, context_ and areas_ depend on each other in that order.
DevService::DevService(Options options, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      context_(std::make_unique<ServiceContext>(options_, [this] { return port(); })),
      areas_(std::make_unique<ServiceAreas>(*context_)) {}

DevService::~DevService() {
    // The server goes first: no request may reach a closed database.
    server_.reset();
}

bool DevService::start() {
    if (!open_service_database(context_->db, options_.data_file, context_->clock, &error_))
        return false;
    if (!add_start_up_accounts()) return false;
    server_ = std::make_unique<HttpServer>([this](const HttpRequest& r) { return answer(r); },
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

bool DevService::add_start_up_accounts() {
    Database& db = context_->db;
    db.begin();
    for (const Account& account : options_.accounts) {
        // An account already in the data file gets the password from the options again at each
        // start. The whole loop is one transaction, so a failed commit ends start() before
        // anything listens.
        if (const auto user =
                db.one("SELECT id FROM users WHERE username = ?", {account.username})) {
            areas_->accounts.set_password(user->text("id"), account.password);
        } else {
            areas_->accounts.create_account(account.username, QString(), account.password,
                                            account.username);
        }
        if (options_.seed_neighbours) {
            if (const auto user =
                    db.one("SELECT id FROM users WHERE username = ?", {account.username})) {
                areas_->friends.seed_neighbours(user->text("id"));
            }
        }
    }
    if (!db.commit()) {
        error_ = QStringLiteral("Cannot store the start-up accounts: ") + db.error_text();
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
    AreaAnswer answer = begin(request);
    // `work` points into `answer`, so it is invalid once the assignment has replaced the content;
    // the call on the right has finished by then.
    if (const OffThread* work = std::get_if<OffThread>(&answer)) answer = finish((*work)());
    const HttpResponse response = std::get<HttpResponse>(std::move(answer));
    log_answer(request.method, request.path, response.status);
    return response;
}

HttpReply DevService::answer(const HttpRequest& request) {
    AreaAnswer answer = begin(request);
    const OffThread* work = std::get_if<OffThread>(&answer);
    if (!work) {
        log_answer(request.method, request.path, std::get<HttpResponse>(answer).status);
        return std::get<HttpResponse>(std::move(answer));
    }
    auto promise = std::make_shared<QPromise<HttpResponse>>();
    promise->start();
    auto* watcher = new QFutureWatcher<Finish>(this);
    // Connected before setFuture, so that a result ready at once is not missed. With `this` as
    // context the slot runs on the service's thread, which is where finish() uses the database.
    // Method and path are copied because the request is only borrowed for this call.
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, promise, method = request.method, path = request.path] {
                watcher->deleteLater();
                const HttpResponse response = finish(watcher->result());
                log_answer(method, path, response.status);
                promise->addResult(response);
                promise->finish();
            });
    // The pool gets its own copy of the work, since `answer` goes out of scope while the work may
    // still be running.
    watcher->setFuture(QtConcurrent::run(&workers_, *work));
    return promise->future();
}

AreaAnswer DevService::begin(const HttpRequest& request) {
    if (request.path.startsWith(kApiPrefix + u'/')) {
        QStringList segments;
        for (const QString& raw :
             request.path.mid(kApiPrefix.size()).split(u'/', Qt::SkipEmptyParts)) {
            // Decoded after the split, so an encoded slash stays inside its segment:
            // "/rides/a%2Fb" gives "rides" and "a/b". Empty parts are dropped, so a trailing slash
            // makes no difference.
            segments.append(QUrl::fromPercentEncoding(raw.toUtf8()));
        }
        Call call{request, segments, std::nullopt};
        // One transaction per request: its changes are kept together or not at all.
        Database& db = context_->db;
        db.begin();
        // The commit follows whatever status comes back, so an area should check its input before
        // it writes. For off-thread work this transaction ends before the work starts, and other
        // requests may be handled before finish() opens the next one.
        AreaAnswer answer = route(call);
        if (!db.commit()) return detail_response(500, kNotStored);
        return answer;
    }
    if (request.path.startsWith(u"/join/") && request.method == u"GET") {
        const QStringList parts = request.path.split(u'/', Qt::SkipEmptyParts);
        if (parts.size() == 2)
            return Invites::join_page(QUrl::fromPercentEncoding(parts[1].toUtf8()));
    }
    return not_found();
}

HttpResponse DevService::finish(const Finish& rest) {
    Database& db = context_->db;
    db.begin();
    HttpResponse response = rest();
    if (!db.commit()) response = detail_response(500, kNotStored);
    return response;
}

AreaAnswer DevService::route(Call& call) {
    ServiceArea* area = areas_->for_head(call.segments.value(0));
    if (!area) return not_found();
    if (area->needs_account(call)) {
        call.user = areas_->accounts.authenticate(call.request);
        if (!call.user) return unauthorized();
    }
    // Taken after sign-in, because a repeat is only recognised for a signed-in creation. A known
    // key returns the first answer without reaching the area.
    const std::optional<Repeats::Key> key = Repeats::key_of(call);
    Repeats repeats(context_->db);
    if (key) {
        if (std::optional<HttpResponse> first = repeats.first_answer(*key)) return *first;
    }
    AreaAnswer answer = area->route(call);
    if (!key) return answer;
    if (const HttpResponse* response = std::get_if<HttpResponse>(&answer)) {
        repeats.remember(*key, *response);
        return answer;
    }
    // Kept when the rest of the answer is done.
    return [this, work = std::get<OffThread>(answer), key = *key]() -> Finish {
        return [this, rest = work(), key] {
            HttpResponse response = rest();
            Repeats(context_->db).remember(key, response);
            return response;
        };
    };
}

}  // namespace kelvaro::dev
