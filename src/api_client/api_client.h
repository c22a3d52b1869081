#pragma once
// ApiClient: the app's one door to the Kelvaro REST service.
//
// Contract:
// - Every service operation is a coroutine (`QCoro::Task`); several may be in flight. Dropping
//   the task starts the operation without waiting for it. Failures come back as results
//   (`ApiResponse::ok` false, false, an empty list), never as exceptions.
// - An exchange that gets no answer within `Options::request_timeout_ms` is aborted and counts
//   as no answer: status 0, the app marked offline.
// - A 401 on a call that allows it triggers one token refresh and one retry. Calls that meet a
//   401 while a refresh is running wait for that refresh instead of starting their own: the
//   service rotates refresh tokens, so a second refresh would present a spent token and sign
//   the rider out. A refresh that the service refuses (400, 401) signs the rider out; one that
//   gets no answer, a 408, a 429 or a 5xx keeps the session, and the caller gets the first 401.
// - A 2xx whose body is not JSON (a portal's page, a compressed or runaway body) is a failure
//   with `error` not_the_service(); so is, for the creations and the replay, a 2xx that is not of
//   the shape the call expects (a map with the new item's id).
// - Every creation carries a "client_id" made once per operation (per press, for the screens'
//   direct creations) and kept across retries; the service answers a repeat under it with the
//   first result, so such a request may be delivered again when a connection breaks.
// - The client may be destroyed while operations are in flight; they then finish with a
//   failure result and touch nothing.
// - `sync_pending` replays the store's "pending" queue and removes only the operations it
//   completed, each as soon as it completed. It sends only the operations of the account
//   signed in (those made signed out go with it) and stops at a sign-out. A permanent refusal
//   (400, 404, 409, 410, 422) takes the operation off the queue with one toast naming it; any
//   other failure leaves it queued. Rides replay side by side (a few at a time), each ride's
//   operations and requests in order; the operations of every other kind go one at a time in queue
//   order.

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

#include "core/value.h"

class QNetworkAccessManager;
class QThreadPool;

namespace kelvaro {

namespace detail {
template <typename T>
class OffThread;
}  // namespace detail

class AppState;
class OfflineStore;
class NativeLocation;
class Clock;
struct BuildInfo;

// Why an exchange got no answer (status 0), as the client's HTTP stack saw it; the screens turn
// it into words.
enum class TransportFailure {
    none,                   // an answer came (or the client went away first)
    unreachable,            // could not start, or no network to carry it
    refused,                // the service's host refused the connection
    host_not_found,         // the service's name did not resolve
    timed_out,              // no answer within the client's time-out
    untrusted_certificate,  // TLS: the certificate is not one the phone trusts
    tls_failed,             // TLS failed otherwise (wrong host name, expired, no common cipher)
    proxy_refused,          // the proxy refused the connection
    proxy_failed,           // the proxy was there but did not carry the exchange
    closed_early,           // the connection closed, or the answer broke off, before it was whole
};

struct ApiResponse {
    bool ok = false;
    int status = 0;  // 0: no answer, or the request could not start
    Value data;      // parsed body; an empty body is an empty map, a non-JSON body is null
    // "Unable to reach Kelvaro." when the request could not start; not_the_service() when a 2xx
    // was not what the service answers (then `ok` is false).
    QString error;
    bool has_body = false;  // the answer carried body bytes
    TransportFailure failure = TransportFailure::none;
    int timeout_ms = 0;  // the time-out the exchange had, for the words of `timed_out`
};

// Where a replay of the queue stands, told at its start, as each operation starts and ends, and
// at its end.
struct ReplayProgress {
    struct Failure {
        QString kind;
        Map payload;
        ApiResponse answer;  // the answer (or its absence) that failed it
    };
    bool running = false;
    int total = 0;     // operations this pass walks
    int finished = 0;  // of them, those it has tried (completed, refused or failed)
    int completed = 0;
    // The operation started last; "" when none is under way.
    QString kind;
    Map payload;
    QList<Failure> failures;  // in the order they came, refusals included
};

struct ApiClientOptions {
    // Not owned; must outlive the client. Default: a ServiceNetwork of the client's own, whose
    // requests never wait for the peer's delayed ACK (see service_network.h).
    QNetworkAccessManager* network = nullptr;
    const BuildInfo* build_info = nullptr;  // default BuildInfo::current()
    int request_timeout_ms = 15000;
    // A response body beyond this is not read (its data is null); a runaway answer must
    // not take the phone's memory.
    qint64 max_body_bytes = 32ll * 1024 * 1024;
    Clock* clock = nullptr;  // default system_clock()
};

inline const QString kUnableToReach = QStringLiteral("Unable to reach Kelvaro.");
// What a rider is told of a 2xx that is not the service's answer, in their language.
QString not_the_service();

class ApiClient : public QObject {
    Q_OBJECT
public:
    using Options = ApiClientOptions;

    ApiClient(AppState& app, OfflineStore& store, NativeLocation& location, Options options = {},
              QObject* parent = nullptr);
    ~ApiClient() override;

    QString base_url;
    QString map_provider = QStringLiteral("openstreetmap");
    QString map_tile_url = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    QString map_attribution = QStringLiteral("© OpenStreetMap contributors");
    qint64 map_tile_cache_seconds = 604800;
    qint64 map_min_zoom = 3;
    qint64 map_max_zoom = 18;
    bool map_offline_downloads_enabled = false;
    // The template that offline regions may download in bulk; empty: none may be.
    QString map_offline_tile_url;

    // Request core and session.
    [[nodiscard]] QCoro::Task<ApiResponse> request(QString path,
                                                   QString method = QStringLiteral("GET"),
                                                   Value body = Map{}, bool allow_refresh = true);
    [[nodiscard]] QCoro::Task<bool> login(QString username, QString password);
    // As `login`, with the answer that decided it: `ok` when signed in; otherwise what the
    // service or the network said.
    [[nodiscard]] QCoro::Task<ApiResponse> sign_in(QString username, QString password);
    // The service's "register"; returns "ok" (boolean) and "message" (text), and for a request
    // that got no answer "failure" (a TransportFailure as a whole number) and "timeout_ms".
    [[nodiscard]] QCoro::Task<Map> register_account(QString username, QString email,
                                                    QString password, QString display_name);
    [[nodiscard]] QCoro::Task<bool> refresh_session();
    [[nodiscard]] QCoro::Task<bool> load_profile();
    // Also keeps the map settings in the store ("map_config"), so that a launch without
    // coverage reads the tiles and regions of the service's map, not the built-in one's.
    [[nodiscard]] QCoro::Task<bool> load_client_config();
    // The first message of an error body, in received order, or `fallback`.
    static QString error_message(const Value& data, const QString& fallback);

    // Endpoint catalogue.
    [[nodiscard]] QCoro::Task<List> load_trails(QString query = {});
    [[nodiscard]] QCoro::Task<List> load_nearby_osm(double latitude, double longitude,
                                                    double radius_km = 15.0);
    [[nodiscard]] QCoro::Task<List> load_nearby_trails(double latitude, double longitude,
                                                       double radius_km = 25.0,
                                                       QString area_slug = {});
    [[nodiscard]] QCoro::Task<List> search_official_trails(QString query,
                                                           QString vehicle_type = {});
    // Without a position the query carries "lat=&lng=", as the service expects.
    [[nodiscard]] QCoro::Task<List> load_riding_areas(std::optional<double> latitude = {},
                                                      std::optional<double> longitude = {},
                                                      QString query = {}, QString vehicle_type = {},
                                                      QString kind = {});
    [[nodiscard]] QCoro::Task<List> load_journal();
    [[nodiscard]] QCoro::Task<List> load_collection(QString path);
    // As load_collection, but a failure is no list at all rather than an empty one, so that a
    // screen keeps what it had.
    [[nodiscard]] QCoro::Task<std::optional<List>> load_list(QString path);
    [[nodiscard]] QCoro::Task<ApiResponse> create_vehicle(Map vehicle);
    [[nodiscard]] QCoro::Task<ApiResponse> update_vehicle(QString vehicle_id, Map changes);
    [[nodiscard]] QCoro::Task<ApiResponse> delete_vehicle(QString vehicle_id);
    [[nodiscard]] QCoro::Task<ApiResponse> update_profile(Map changes);
    [[nodiscard]] QCoro::Task<ApiResponse> update_privacy(Map changes);
    [[nodiscard]] QCoro::Task<ApiResponse> create_event(Map event);
    [[nodiscard]] QCoro::Task<ApiResponse> update_event(QString event_id, Map event);
    [[nodiscard]] QCoro::Task<ApiResponse> delete_event(QString event_id);
    [[nodiscard]] QCoro::Task<ApiResponse> rsvp_event(QString event_id, QString status);
    // A group's feed, chat or members; none when no list came (as load_list).
    enum class GroupList { posts, messages, members };
    [[nodiscard]] QCoro::Task<std::optional<List>> load_group_list(QString group_id,
                                                                   GroupList which);
    [[nodiscard]] QCoro::Task<List> load_group_posts(QString group_id);
    [[nodiscard]] QCoro::Task<List> load_group_messages(QString group_id);
    // `client_id`: the creation's key, kept when it is queued to go again; empty, a new one.
    [[nodiscard]] QCoro::Task<ApiResponse> create_group_post(QString group_id, QString body,
                                                             QString client_id = {});
    [[nodiscard]] QCoro::Task<ApiResponse> create_group_message(QString group_id, QString body,
                                                                QString client_id = {});
    [[nodiscard]] QCoro::Task<ApiResponse> create_group(QString name, QString description,
                                                        bool is_public);
    // Ends the session on the service too, best effort: called before the tokens are forgotten
    // on the phone, which happens whatever the service answers, or if it never does.
    [[nodiscard]] QCoro::Task<> end_session();
    [[nodiscard]] QCoro::Task<ApiResponse> join_group(QString group_id);
    // A member leaves; the owner may only delete (or first hand the group over with
    // manage_group_member's role "OWNER").
    [[nodiscard]] QCoro::Task<ApiResponse> leave_group(QString group_id);
    [[nodiscard]] QCoro::Task<ApiResponse> delete_group(QString group_id);
    [[nodiscard]] QCoro::Task<List> load_group_members(QString group_id);
    [[nodiscard]] QCoro::Task<ApiResponse> manage_group_member(QString group_id,
                                                               QString membership_id, Map changes);
    [[nodiscard]] QCoro::Task<ApiResponse> create_group_invite(QString group_id);
    [[nodiscard]] QCoro::Task<ApiResponse> get_group_invite(QString token);
    [[nodiscard]] QCoro::Task<ApiResponse> join_group_invite(QString token);
    // `client_id`: the operation's key; empty, a new one.
    [[nodiscard]] QCoro::Task<ApiResponse> save_trail(QString trail_id, bool saved,
                                                      QString client_id = {});
    // Friend connections: a request to the rider with that username, the answer "yes" of the
    // rider asked, and ending one (declining, withdrawing a request, or removing a friend).
    [[nodiscard]] QCoro::Task<ApiResponse> request_friend(QString username);
    [[nodiscard]] QCoro::Task<ApiResponse> accept_friend(QString connection_id);
    [[nodiscard]] QCoro::Task<ApiResponse> remove_friend(QString connection_id);

    // Offline sync: the number of operations completed in this run.
    [[nodiscard]] QCoro::Task<int> sync_pending();
    bool busy() const { return busy_; }
    double sync_elapsed() const { return sync_elapsed_; }

    // Advances the 20-second replay timer.
    void on_frame(double seconds);
    // The platform's word on the network: without one the app is offline at once, without
    // waiting for a request to fail; when one comes back, the service is asked (the
    // configuration, then the queue), and its answer says whether the app is online.
    void set_network_reachable(bool reachable);
    const ReplayProgress& replay_progress() const { return progress_; }

signals:
    void connectivity_changed(bool online);
    void sync_completed(int count);
    void replay_progress_changed(const kelvaro::ReplayProgress& progress);
    void trails_loaded(const kelvaro::List& trails);
    void journal_loaded(const kelvaro::List& posts);
    void riding_areas_loaded(const kelvaro::List& areas);
    void client_config_loaded(const kelvaro::Map& config);

private:
    // The map_* fields from a configuration's "map"; absent keys keep their value, but for
    // the two offline switches.
    void apply_map_settings(const Map& map);
    class RefreshWait;

    // `request` with the body already in its JSON text; ignored for GET. `repeatable`: the body
    // carries the keys that make a second delivery harmless.
    [[nodiscard]] QCoro::Task<ApiResponse> request_text(QString path, QString method,
                                                        QByteArray body, bool allow_refresh = true,
                                                        bool repeatable = false);
    [[nodiscard]] QCoro::Task<ApiResponse> request_once(QString path, QString method,
                                                        QByteArray body, bool repeatable);
    // What a call expects of a 2xx: a map with the id of what it created, or any JSON map.
    enum class Expect { created, map };
    static ApiResponse expecting(ApiResponse response, Expect expect);
    // `body` with a "client_id" of its own, when it has none.
    Map with_key(Map body);
    [[nodiscard]] QCoro::Task<bool> run_refresh();
    void set_online(bool online);
    ApiResponse signed_out_shortcut() const;
    // GETs a trail list read with `reading`, publishing trails_loaded when a list was read.
    QCoro::Task<List> fetch_trails(QString path, std::optional<List> (*reading)(const Value&));

    struct ReplayPass;
    // What became of one queued operation.
    struct ReplayOutcome {
        enum Kind { done, retry, refused };
        Kind kind = retry;
        // refused: the toast naming what was refused ("" for none); retry: the answer's error
        QString message;
        ApiResponse answer;  // of the request that failed it
    };
    static ReplayOutcome outcome_of(const ApiResponse& response, const QString& what);
    bool still_signed_in_as(const QString& account) const;
    QCoro::Task<> replay_lanes(std::shared_ptr<ReplayPass> pass);
    [[nodiscard]] QCoro::Task<ReplayOutcome> replay_operation(Value entry, QString account);
    [[nodiscard]] QCoro::Task<ReplayOutcome> sync_create_vehicle(Map payload, QString operation_id);
    // Waits, off the app thread, until what the store holds now is on the disk.
    detail::OffThread<bool> store_on_disk();
    // Gone from the queue, or marked "withdrawn" (deleted on the phone after it was sent).
    bool operation_withdrawn(const QString& operation_id) const;
    std::optional<Map> phone_vehicle(const QString& local_id) const;
    [[nodiscard]] QCoro::Task<ReplayOutcome> sync_create_ride(Map payload);
    [[nodiscard]] QCoro::Task<ReplayOutcome> sync_finish_ride(Map payload, QString account);
    [[nodiscard]] QCoro::Task<ReplayOutcome> sync_report(Map payload, QString key);
    [[nodiscard]] QCoro::Task<ReplayOutcome> sync_saved_trail(Map payload, QString key);
    [[nodiscard]] QCoro::Task<ReplayOutcome> sync_vehicle_figures(Map payload);
    // A feed post or chat message written while offline, under the key of its first try.
    [[nodiscard]] QCoro::Task<ReplayOutcome> sync_group_writing(Map payload, QString kind,
                                                                QString key);
    void note_progress(const QString& kind, const Map& payload, const ReplayOutcome* outcome);
    void probe_service();
    // "rename_ride" (PATCH) and "delete_ride" (DELETE) on the ride's service path, once the
    // ride has one.
    [[nodiscard]] QCoro::Task<ReplayOutcome> sync_ride_edit(Map payload, QString kind);
    Map writable_store_map(const QString& key);

    AppState& app_;
    OfflineStore& store_;
    NativeLocation& location_;
    Clock* clock_;
    int request_timeout_ms_;
    qint64 max_body_bytes_;
    std::unique_ptr<QNetworkAccessManager> owned_network_;
    QPointer<QNetworkAccessManager> network_;
    // Writes the replay's point batches and frees the records a pass is done with, off the app
    // thread.
    std::unique_ptr<QThreadPool> workers_;

    bool busy_ = false;
    ReplayProgress progress_;
    bool reachable_ = true;
    double sync_elapsed_ = 0.0;
    quint64 sign_ins_ = 0;  // by `login`, so that a profile asked for before one is not taken
    bool refreshing_ = false;
    bool last_refresh_result_ = false;
    std::vector<std::coroutine_handle<>> refresh_waiters_;
};

}  // namespace kelvaro
