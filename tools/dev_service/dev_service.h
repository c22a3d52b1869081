#pragma once
// DevService: a development stand-in for the Kelvaro REST service, so the desktop app works end
// to end on a machine without the real service. It listens on 127.0.0.1 only and serves, under
// "/api/v1": sign-in with rotating refresh tokens, the profile and privacy, the map settings, an
// invented public catalogue, the offline replay's endpoints and the account load's lists; with
// local tiles also generated map tiles.
//
// Contract:
// - Accounts come only from registration or from `Options::accounts`; there is no built-in one.
//   Passwords are kept as salted PBKDF2 digests and tokens as SHA-256 digests, also on disk.
// - Every body is read by type: bad JSON or a wrong type is a 400 with an error body in the
//   form the app reads ("detail", or a list of messages per field), never a crash.
// - Ride points, marks and vehicles that arrive again with a known "client_id" are repeats: they
//   are answered as accepted and stored once.
// - State lives in a SQLite database (`Options::data_file`, or memory for the run), and each
//   request is one transaction: it is kept whole or not at all, and a request that fails inside
//   the database answers 500 with nothing kept. A JSON state file of earlier versions found at
//   that path is imported once; a file that cannot be read is moved aside, never overwritten.

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

#include "catalogue.h"
#include "community.h"
#include "core/value.h"
#include "database.h"
#include "http_server.h"
#include "tile_renderer.h"

namespace kelvaro {
class Clock;
class RandomSource;
}  // namespace kelvaro

namespace kelvaro::dev {

struct ProfilePhoto;

struct Account {
    QString username;
    QString password;
};

struct DevServiceOptions {
    quint16 port = 8765;  // 0: a free port
    bool local_tiles = false;
    QString data_file;  // the SQLite database; empty: state lives in memory only
    QList<Account> accounts;
    qint64 access_seconds = 15 * 60;
    qint64 refresh_seconds = 30 * 24 * 3600;
    int password_iterations = 20000;
    HttpLimits limits;
    // Each start-up account gets two neighbouring riders the first time: one friend and one
    // pending friend request, so a development account has connections to look at.
    bool seed_neighbours = false;
    Clock* clock = nullptr;          // default system_clock()
    RandomSource* random = nullptr;  // default system_random()
};

class DevService : public QObject {
    Q_OBJECT
public:
    using Options = DevServiceOptions;

    explicit DevService(Options options, QObject* parent = nullptr);
    ~DevService() override;

    // Loads the data file, adds the start-up accounts and listens. False with `error_text`.
    bool start();
    QString error_text() const { return error_; }
    quint16 port() const;
    // "http://127.0.0.1:<port>/api/v1"
    QString base_url() const;

    // One request in, one answer out; the HTTP server calls it for every request.
    HttpResponse handle(const HttpRequest& request);

private:
    struct Call;

    HttpResponse route(Call& call);
    HttpResponse route_auth(Call& call);
    HttpResponse route_me(Call& call);
    HttpResponse route_catalogue(Call& call);
    HttpResponse route_rides(Call& call);
    HttpResponse route_vehicles(Call& call);
    HttpResponse route_notifications(Call& call);
    HttpResponse route_reports(Call& call);
    HttpResponse route_media(const Call& call);
    HttpResponse route_friends(Call& call);
    HttpResponse route_groups(Call& call);
    HttpResponse route_group_content(Call& call, bool chat);
    HttpResponse route_group_invites(Call& call);
    HttpResponse route_events(Call& call);

    // The community (groups.cpp, invites.cpp, events.cpp).
    Membership membership(const QString& group_id, const QString& user_id);
    // The group when this rider may see it: public, or a member (not turned away).
    std::optional<Row> visible_group(const QString& group_id, const QString& user_id);
    Map group_for(const Row& group, const QString& user_id);
    HttpResponse create_group(Call& call);
    HttpResponse join_group(const Row& group, const QString& user_id);
    HttpResponse manage_member(Call& call, const QString& group_id, const QString& member_id);
    HttpResponse create_invite(Call& call, const Row& group);
    std::variant<Row, HttpResponse> usable_invite(const QString& token);
    HttpResponse join_by_invite(Call& call, const QString& token);
    HttpResponse join_page(const QString& token) const;
    // "http://127.0.0.1:<port>", where join links point.
    QString service_root() const;
    Map event_for(const Row& event, const QString& user_id);
    HttpResponse save_event(Call& call, const std::optional<Row>& existing);
    void notify_event_guests(const QString& event_id, const QString& group_id,
                             const QString& organizer);
    HttpResponse add_friend(Call& call);
    std::optional<Row> connection_row(const QString& me, const QString& id);
    // A pending request from one account to another; the other hears of it.
    QString request_friend(const QString& from_id, const QString& to_id);
    void accept_friend(const QString& id, const QString& requester_id, const QString& accepter_id);
    void seed_neighbours(const QString& user_id);

    HttpResponse register_account(Call& call);
    HttpResponse issue_tokens(Call& call);
    HttpResponse refresh_tokens(Call& call);
    HttpResponse update_profile(Call& call);
    HttpResponse update_privacy(Call& call);
    void store_profile_photo(const QString& user_id, const ProfilePhoto& photo);
    HttpResponse client_config() const;
    HttpResponse riding_areas(const Call& call) const;
    HttpResponse nearby_trails(const Call& call, bool official) const;
    HttpResponse search_trails(const Call& call, bool official_only) const;
    HttpResponse create_ride(Call& call);
    HttpResponse rename_ride(Call& call, const QString& ride_id);
    HttpResponse add_points(Call& call, const QString& ride_id);
    HttpResponse add_waypoint(Call& call);
    HttpResponse finish_ride(Call& call, const QString& ride_id);
    HttpResponse create_vehicle(Call& call);
    HttpResponse update_vehicle(Call& call, const QString& vehicle_id);
    HttpResponse create_condition(Call& call);
    HttpResponse save_trail(Call& call, const QString& trail_id);
    HttpResponse saved_trails(Call& call);
    HttpResponse tile(const Call& call) const;

    // The signed-in account's public profile, or nullopt (the call then answers 401).
    std::optional<Map> authenticate(const HttpRequest& request);
    Map create_account(const QString& username, const QString& email, const QString& password,
                       const QString& display_name);
    void set_password(const QString& user_id, const QString& password);
    bool password_matches(const Row& user, const QString& password) const;
    Map issue_pair(const QString& user_id);
    // A notification for the account, unread; any area calls it for an event the account
    // should hear of ("FRIEND_REQUEST", "GROUP_INVITATION", ...).
    void add_notification(const QString& user_id, const QString& category, const QString& title,
                          const QString& body);
    QString random_token(int bytes);
    QString new_id();

    bool open_database();
    bool import_legacy_file(const QByteArray& bytes);
    void move_aside(const QString& why);

    Options options_;
    Clock* clock_;
    RandomSource* random_;
    const Catalogue& catalogue_;
    Database db_;
    mutable TileRenderer tiles_;
    std::unique_ptr<HttpServer> server_;
    QString error_;
};

// The "NAME:PASSWORD" form of --user and KELVARO_DEV_USER; nullopt when either part is empty.
std::optional<Account> parse_account(const QString& text);

}  // namespace kelvaro::dev
