// The resource operations: thin wrappers over `request` that build a path and read the answer.
#include <algorithm>

#include "api_client/api_client.h"
#include "api_client/wire_format.h"
#include "app_state/app_state.h"
#include "core/json.h"

namespace kelvaro {

using wire::decimal;
using wire::encode;

namespace {

// Turns each resource operation into an HTTP exchange: it encodes ids and filters into a path,
// hands method and body to `request`, and reads lists out of the answer with the `wire` readers.
// The trail, riding area and journal loaders also emit a signal with what they read, while the
// other operations only return their result. Creations pass through `with_key` on the way out and
// `expecting` on the way back, so a 2xx that holds no created object counts as failed. Coroutines
// that use the client again after a wait hold a `QPointer` to it and check that first, since it
// may be destroyed meanwhile.
const QString kGet = QStringLiteral("GET");
const QString kPost = QStringLiteral("POST");
const QString kPatch = QStringLiteral("PATCH");
const QString kDelete = QStringLiteral("DELETE");

// Only the id is encoded; prefix and suffix are joined as they stand and must bring their own
// slashes. Prefix `/groups/`, id `7` and suffix `/join/` give `/groups/7/join/`.
QString segment_path(QStringView prefix, const QString& id, QStringView suffix = u"/") {
    return prefix.toString() + encode(id) + suffix.toString();
}

}  // namespace

// Gives callers the same status as a refusal by the service, but nothing is sent: no refresh is
// tried, even if a refresh token is held, and the online state stays as it was.
ApiResponse ApiClient::signed_out_shortcut() const {
    ApiResponse response;
    response.ok = false;
    response.status = 401;
    response.data = Map{};
    return response;
}

// `reading` decides which answers count as a list. The returned list is empty both for a failure
// and for a list with no entries; only the second emits `trails_loaded`, so the signal is what
// tells them apart.
QCoro::Task<List> ApiClient::fetch_trails(QString path,
                                          std::optional<List> (*reading)(const Value&)) {
    QPointer<ApiClient> self(this);
    const ApiResponse response = co_await request(path);
    // `self` is tested first because the emit below would otherwise run on a destroyed client.
    if (!self || !response.ok) co_return List{};
    // An answer that holds no list at all is a failure: the list on screen stays.
    const std::optional<List> trails = reading(response.data);
    if (!trails) co_return List{};
    emit trails_loaded(*trails);
    co_return *trails;
}

QCoro::Task<List> ApiClient::load_trails(QString query) {
    QString path = QStringLiteral("/trails/");
    // A query of blanks alone adds no filter and asks for the plain `/trails/` path.
    if (!query.trimmed().isEmpty()) path += QStringLiteral("?search=") + encode(query);
    co_return co_await fetch_trails(path, wire::general_list);
}

QCoro::Task<List> ApiClient::load_nearby_osm(double latitude, double longitude, double radius_km) {
    const QString path = QStringLiteral("/trails/osm-nearby/?lat=") + decimal(latitude) +
                         QStringLiteral("&lng=") + decimal(longitude) +
                         QStringLiteral("&radius_km=") + decimal(radius_km);
    co_return co_await fetch_trails(path, wire::strict_list);
}

// Asks for official trails first and falls back to `load_nearby_osm` when that request fails,
// cannot be read or finds nothing. The fallback radius is capped: 80 km becomes 25 there, while 10
// stays 10.
QCoro::Task<List> ApiClient::load_nearby_trails(double latitude, double longitude, double radius_km,
                                                QString area_slug) {
    QPointer<ApiClient> self(this);
    QString path = QStringLiteral("/trails/official-nearby/?lat=") + decimal(latitude) +
                   QStringLiteral("&lng=") + decimal(longitude) + QStringLiteral("&radius_km=") +
                   decimal(radius_km);
    if (!area_slug.isEmpty()) path += QStringLiteral("&area=") + encode(area_slug);
    // Goes to `request` directly because `fetch_trails` would emit an empty official list before
    // the fallback had its turn.
    const ApiResponse response = co_await request(path);
    // The fallback is a member call too, so a destroyed client must stop here and not just skip
    // the signal.
    if (!self) co_return List{};
    if (response.ok) {
        const List official = wire::strict_list(response.data).value_or(List{});
        if (!official.empty()) {
            emit trails_loaded(official);
            co_return official;
        }
    }
    // Official mapping is sparse; the OpenStreetMap lookup covers the rest, without the area.
    co_return co_await load_nearby_osm(latitude, longitude, std::min(radius_km, 25.0));
}

// A blank query is still sent, as an empty `q`; only the vehicle type is left out when empty.
QCoro::Task<List> ApiClient::search_official_trails(QString query, QString vehicle_type) {
    QString path = QStringLiteral("/trails/official-search/?q=") + encode(query.trimmed());
    if (!vehicle_type.isEmpty()) path += QStringLiteral("&vehicle_type=") + encode(vehicle_type);
    co_return co_await fetch_trails(path, wire::strict_list);
}

QCoro::Task<List> ApiClient::load_riding_areas(std::optional<double> latitude,
                                               std::optional<double> longitude, QString query,
                                               QString vehicle_type, QString kind) {
    QPointer<ApiClient> self(this);
    // `lat` and `lng` are in the path even without a position, so each later filter can start with
    // an ampersand. With no position and kind `park` the path is
    // `/riding-areas/?lat=&lng=&kind=park`.
    QString path = QStringLiteral("/riding-areas/?lat=") +
                   (latitude ? decimal(*latitude) : QString()) + QStringLiteral("&lng=") +
                   (longitude ? decimal(*longitude) : QString());
    if (!query.trimmed().isEmpty()) path += QStringLiteral("&search=") + encode(query.trimmed());
    if (!vehicle_type.isEmpty()) path += QStringLiteral("&vehicle_type=") + encode(vehicle_type);
    if (!kind.isEmpty()) path += QStringLiteral("&kind=") + encode(kind);
    const ApiResponse response = co_await request(path);
    if (!self) co_return List{};
    // The optional keeps a failure apart from an empty list: the first leaves the signal unsent,
    // the second is emitted and reports that there are no areas.
    const std::optional<List> areas =
        response.ok ? wire::general_list(response.data) : std::optional<List>();
    // No answer is no news: the areas the map already holds stay.
    if (!areas) co_return List{};
    emit riding_areas_loaded(*areas);
    co_return *areas;
}

QCoro::Task<List> ApiClient::load_journal() {
    QPointer<ApiClient> self(this);
    const ApiResponse response = co_await request(QStringLiteral("/journal/"));
    if (!self) co_return List{};
    // A failed or unreadable answer becomes an empty list and is emitted as well, so
    // `journal_loaded` alone does not tell a failure from an empty journal.
    const List posts = response.ok ? wire::general_list(response.data).value_or(List{}) : List{};
    emit journal_loaded(posts);
    co_return posts;
}

// Reads both tokens before its first wait, so they must still be set when it is called. It leaves
// them in place and drops the service's answer; clearing the session is up to the caller.
QCoro::Task<> ApiClient::end_session() {
    if (app_.access_token.isEmpty() && app_.refresh_token.isEmpty()) co_return;
    // The refresh token names the session even when the access token has expired; a refusal is
    // not retried through a refresh, since the session is ending anyway.
    Map session;
    // With only an access token the body stays an empty map, and the bearer header set in
    // `request_once` names the session.
    if (!app_.refresh_token.isEmpty()) session.insert("refresh", app_.refresh_token);
    QByteArray body = to_json(session);
    co_await request_once(QStringLiteral("/auth/logout/"), kPost, std::move(body), false);
}

// For callers that need no failure state: what `load_list` reports as nullopt becomes an empty
// list here.
QCoro::Task<List> ApiClient::load_collection(QString path) {
    const std::optional<List> list = co_await load_list(std::move(path));
    co_return list.value_or(List{});
}

// Returns nullopt when the request fails or the answer holds no readable list; an empty list is a
// real answer.
QCoro::Task<std::optional<List>> ApiClient::load_list(QString path) {
    QPointer<ApiClient> self(this);
    const ApiResponse response = co_await request(std::move(path));
    if (!self || !response.ok) co_return std::nullopt;
    co_return wire::general_list(response.data);
}

// `with_key` makes a new `client_id` on each call unless the map brings one, so a caller that
// wants a second try to carry the same key must set it. That key also makes `request` mark the
// exchange as repeatable.
QCoro::Task<ApiResponse> ApiClient::create_vehicle(Map vehicle) {
    if (app_.access_token.isEmpty()) co_return signed_out_shortcut();
    co_return expecting(
        co_await request(QStringLiteral("/vehicles/"), kPost, with_key(std::move(vehicle))),
        Expect::created);
}

// Nothing adds a `client_id` here, so the exchange is marked repeatable only if `changes` holds
// one.
QCoro::Task<ApiResponse> ApiClient::update_vehicle(QString vehicle_id, Map changes) {
    co_return co_await request(segment_path(u"/vehicles/", vehicle_id), kPatch, std::move(changes));
}

QCoro::Task<ApiResponse> ApiClient::delete_vehicle(QString vehicle_id) {
    co_return co_await request(segment_path(u"/vehicles/", vehicle_id), kDelete, Map{});
}

QCoro::Task<ApiResponse> ApiClient::update_profile(Map changes) {
    QPointer<ApiClient> self(this);
    ApiResponse response = co_await request(QStringLiteral("/me/"), kPatch, std::move(changes));
    if (self && response.ok && response.data.is_map()) {
        // The stored user is replaced by the service's answer, not patched with `changes`. The
        // copy is deep because the same response also goes back to the caller.
        app_.user = response.data.to_map().deep_copy();
        app_.save_session();
    }
    co_return response;
}

QCoro::Task<ApiResponse> ApiClient::update_privacy(Map changes) {
    co_return co_await request(QStringLiteral("/me/privacy/"), kPatch, std::move(changes));
}

// Has no signed-out check, unlike `create_vehicle`: without a token the request still goes out and
// the service decides.
QCoro::Task<ApiResponse> ApiClient::create_event(Map event) {
    co_return expecting(
        co_await request(QStringLiteral("/events/"), kPost, with_key(std::move(event))),
        Expect::created);
}

QCoro::Task<ApiResponse> ApiClient::update_event(QString event_id, Map event) {
    co_return co_await request(segment_path(u"/events/", event_id), kPatch, std::move(event));
}

QCoro::Task<ApiResponse> ApiClient::delete_event(QString event_id) {
    co_return co_await request(segment_path(u"/events/", event_id), kDelete, Map{});
}

QCoro::Task<ApiResponse> ApiClient::rsvp_event(QString event_id, QString status) {
    const Map sent{{"status", status}};
    co_return co_await request(segment_path(u"/events/", event_id, u"/rsvp/"), kPost, sent);
}

// Posts and messages are top-level collections filtered by group, while members sit under the
// group's own path. The result keeps nullopt for failure; the three `load_group_...` wrappers
// flatten it to an empty list.
QCoro::Task<std::optional<List>> ApiClient::load_group_list(QString group_id, GroupList which) {
    QString path;
    // A new `GroupList` value needs its own case, or the path stays empty and the bare base URL is
    // requested.
    switch (which) {
        case GroupList::posts:
            path = QStringLiteral("/group-posts/?group=") + encode(group_id);
            break;
        case GroupList::messages:
            path = QStringLiteral("/group-messages/?group=") + encode(group_id);
            break;
        case GroupList::members:
            path = segment_path(u"/groups/", group_id, u"/members/");
            break;
    }
    co_return co_await load_list(std::move(path));
}

QCoro::Task<List> ApiClient::load_group_posts(QString group_id) {
    const auto posts = co_await load_group_list(std::move(group_id), GroupList::posts);
    co_return posts.value_or(List{});
}

QCoro::Task<List> ApiClient::load_group_messages(QString group_id) {
    const auto messages = co_await load_group_list(std::move(group_id), GroupList::messages);
    co_return messages.value_or(List{});
}

// An empty `client_id` is replaced by a new one in `with_key`; passing the same one again repeats
// the key of the earlier attempt.
QCoro::Task<ApiResponse> ApiClient::create_group_post(QString group_id, QString body,
                                                      QString client_id) {
    const Map sent{{"group", group_id}, {"body", body}, {"client_id", client_id}};
    co_return expecting(co_await request(QStringLiteral("/group-posts/"), kPost, with_key(sent)),
                        Expect::created);
}

QCoro::Task<ApiResponse> ApiClient::create_group_message(QString group_id, QString body,
                                                         QString client_id) {
    const Map sent{{"group", group_id}, {"body", body}, {"client_id", client_id}};
    co_return expecting(co_await request(QStringLiteral("/group-messages/"), kPost, with_key(sent)),
                        Expect::created);
}

// Takes no `client_id`, so every call gets a new key and two calls count as two separate
// creations.
QCoro::Task<ApiResponse> ApiClient::create_group(QString name, QString description,
                                                 bool is_public) {
    const Map sent{{"name", name}, {"description", description}, {"is_public", is_public}};
    co_return expecting(co_await request(QStringLiteral("/groups/"), kPost, with_key(sent)),
                        Expect::created);
}

QCoro::Task<ApiResponse> ApiClient::join_group(QString group_id) {
    co_return co_await request(segment_path(u"/groups/", group_id, u"/join/"), kPost, Map{});
}

QCoro::Task<ApiResponse> ApiClient::leave_group(QString group_id) {
    co_return co_await request(segment_path(u"/groups/", group_id, u"/leave/"), kPost, Map{});
}

QCoro::Task<ApiResponse> ApiClient::delete_group(QString group_id) {
    co_return co_await request(segment_path(u"/groups/", group_id), kDelete, Map{});
}

QCoro::Task<List> ApiClient::load_group_members(QString group_id) {
    const auto members = co_await load_group_list(std::move(group_id), GroupList::members);
    co_return members.value_or(List{});
}

QCoro::Task<ApiResponse> ApiClient::manage_group_member(QString group_id, QString membership_id,
                                                        Map changes) {
    // Two ids go into this path, so it is joined by hand with each encoded on its own: group `7`
    // and membership `31` give `/groups/7/members/31/manage/`.
    const QString path = QStringLiteral("/groups/") + encode(group_id) +
                         QStringLiteral("/members/") + encode(membership_id) +
                         QStringLiteral("/manage/");
    co_return co_await request(path, kPost, std::move(changes));
}

QCoro::Task<ApiResponse> ApiClient::create_group_invite(QString group_id) {
    const Map sent{{"expires_days", 14}, {"max_uses", 100}};
    co_return co_await request(segment_path(u"/groups/", group_id, u"/invite/"), kPost, sent);
}

QCoro::Task<ApiResponse> ApiClient::get_group_invite(QString token) {
    // The final false turns off the refresh, so a 401 comes back as it is and cannot lead to the
    // logout in `run_refresh`. A bearer token is still sent if there is one.
    co_return co_await request(segment_path(u"/group-invites/", token), kGet, Map{}, false);
}

QCoro::Task<ApiResponse> ApiClient::join_group_invite(QString token) {
    co_return co_await request(segment_path(u"/group-invites/", token, u"/join/"), kPost, Map{});
}

// A request names the other person by username; accepting and removing take the id of the
// connection instead.
QCoro::Task<ApiResponse> ApiClient::request_friend(QString username) {
    const Map sent{{"username", username}};
    co_return co_await request(QStringLiteral("/friends/"), kPost, sent);
}

QCoro::Task<ApiResponse> ApiClient::accept_friend(QString connection_id) {
    co_return co_await request(segment_path(u"/friends/", connection_id, u"/accept/"), kPost,
                               Map{});
}

QCoro::Task<ApiResponse> ApiClient::remove_friend(QString connection_id) {
    co_return co_await request(segment_path(u"/friends/", connection_id), kDelete, Map{});
}

// Saving and unsaving share this endpoint, told apart by the `saved` flag in the body.
// `Expect::map` accepts any JSON object without asking for an id, but a 2xx with an empty body
// still counts as failed.
QCoro::Task<ApiResponse> ApiClient::save_trail(QString trail_id, bool saved, QString client_id) {
    if (app_.access_token.isEmpty()) co_return signed_out_shortcut();
    const Map sent{{"saved", saved}, {"client_id", client_id}};
    co_return expecting(
        co_await request(segment_path(u"/trails/", trail_id, u"/save/"), kPost, with_key(sent)),
        Expect::map);
}

}  // namespace kelvaro
