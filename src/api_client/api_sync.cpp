// Replay of the store's "pending" queue. The walk works on a copy, so the recorder and the
// screens may append while it waits on the service; only what completed is removed.
#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <memory>
#include <string_view>
#include <vector>

#include "api_client/api_client.h"
#include "api_client/off_thread.h"
#include "api_client/service_network.h"
#include "api_client/wire_format.h"
#include "app_state/app_state.h"
#include "core/json.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"

namespace kelvaro {

using wire::real_of;
using wire::text_of;
using wire::whole_of;

namespace {

constexpr qsizetype kPointsPerBatch = 250;
// Rides replayed at once: a connection each.
constexpr std::size_t kConcurrentLanes = ServiceNetwork::kDefaultConnectionsPerHost;

Map location_of(const Map& item, double fallback = 0.0) {
    return Map{{"longitude", real_of(item, u"longitude", fallback)},
               {"latitude", real_of(item, u"latitude", fallback)}};
}

// The stored fields of one point that its wire form carries, found in one walk over its
// entries rather than one lookup per field.
struct PointFields {
    const Value* client_id = nullptr;
    const Value* longitude = nullptr;
    const Value* latitude = nullptr;
    const Value* recorded_at = nullptr;
    const Value* altitude_m = nullptr;
    const Value* speed_mps = nullptr;
    const Value* accuracy_m = nullptr;
};

struct PointKey {
    std::u16string_view name;
    const Value* PointFields::*slot;
};

constexpr PointKey kPointKeys[] = {
    {u"client_id", &PointFields::client_id},   {u"longitude", &PointFields::longitude},
    {u"latitude", &PointFields::latitude},     {u"recorded_at", &PointFields::recorded_at},
    {u"altitude_m", &PointFields::altitude_m}, {u"speed_mps", &PointFields::speed_mps},
    {u"accuracy_m", &PointFields::accuracy_m},
};

bool is_key(const QString& key, std::u16string_view name) {
    return std::size_t(key.size()) == name.size() &&
           std::equal(name.begin(), name.end(), reinterpret_cast<const char16_t*>(key.constData()));
}

PointFields fields_of(const Map& point) {
    PointFields fields;
    for (const auto& [key, value] : point) {
        for (const PointKey& wanted : kPointKeys) {
            if (is_key(key, wanted.name)) {
                fields.*wanted.slot = &value;
                break;
            }
        }
    }
    return fields;
}

// As text_of: absent or null is the empty text.
void append_text_field(const Value* value, std::string& out) {
    if (value != nullptr && value->is_text()) {
        append_json_text(*value->text_ptr(), out);
    } else {
        append_json_text(value == nullptr || value->is_null() ? QString() : value->as_text(), out);
    }
}

// As real_of with 0 for a missing or unreadable coordinate.
void append_coordinate(const Map& point, const Value* value, QStringView key, std::string& out) {
    append_json_real(
        value != nullptr && value->is_number() ? value->to_real() : real_of(point, key, 0.0), out);
}

void append_value_or_null(const Value* value, std::string& out) {
    if (value == nullptr) {
        out += "null";
    } else if (value->is_real()) {
        append_json_real(value->to_real(), out);
    } else {
        append_json(*value, out);
    }
}

// The JSON text of the next (up to) 250 points from `next` on, in their wire form, moving
// `next` past them; entries that are not maps are skipped. A ride's points are most of what the
// replay sends, so they are written straight from the stored points, without building records
// of their wire form first.
QByteArray next_point_batch(const List& points, qsizetype& next, qsizetype* count) {
    using namespace std::string_view_literals;
    std::string out;
    out.reserve(std::size_t(kPointsPerBatch) * 200);
    out += '[';
    *count = 0;
    for (; next < points.size() && *count < kPointsPerBatch; ++next) {
        const Map* point = points.at(next).map_ptr();
        if (point == nullptr) continue;
        if (*count > 0) out += ',';
        ++*count;
        const PointFields fields = fields_of(*point);
        out += R"({"client_id":)"sv;
        append_text_field(fields.client_id, out);
        out += R"(,"location":{"longitude":)"sv;
        append_coordinate(*point, fields.longitude, u"longitude", out);
        out += R"(,"latitude":)"sv;
        append_coordinate(*point, fields.latitude, u"latitude", out);
        out += R"(},"recorded_at":)"sv;
        append_text_field(fields.recorded_at, out);
        out += R"(,"altitude_m":)"sv;
        append_value_or_null(fields.altitude_m, out);
        out += R"(,"speed_mps":)"sv;
        append_value_or_null(fields.speed_mps, out);
        out += R"(,"accuracy_m":)"sv;
        append_value_or_null(fields.accuracy_m, out);
        out += '}';
    }
    out += ']';
    return QByteArray(out.data(), qsizetype(out.size()));
}

struct PointBatch {
    QByteArray text;
    qsizetype count = 0;  // points in it; none when the points ran out
    qsizetype end = 0;    // where the next batch starts
};

// Whether another thread may write the points' batches: every point built (reading it builds
// nothing) and holding no container (writing a container may look at the text it came from).
// Queued entries are never edited once added, so nothing changes them meanwhile.
bool writable_off_thread(const List& points) {
    for (const Value& item : points) {
        const Map* point = item.map_ptr();
        if (point == nullptr) continue;
        for (const auto& [key, value] : *point)
            if (value.is_list() || value.is_map()) return false;
    }
    return true;
}

// The batch from `from` on, written on `pool`, or at once without one.
detail::OffThread<PointBatch> point_batch(QThreadPool* pool, const List& points, qsizetype from) {
    auto write = [points, from] {
        PointBatch batch;
        batch.end = from;
        batch.text = next_point_batch(points, batch.end, &batch.count);
        return batch;
    };
    if (pool == nullptr) return detail::OffThread<PointBatch>::ready(write());
    return detail::OffThread<PointBatch>::start(*pool, std::move(write));
}

Map rename_body(const Map& payload) {
    return Map{{QStringLiteral("name"), text_of(payload, u"name")}};
}

}  // namespace

Map ApiClient::writable_store_map(const QString& key) {
    if (Value* existing = store_.data.find(key); existing && existing->is_map()) {
        return existing->to_map();
    }
    Map fresh;
    store_.data.insert(key, fresh);
    return fresh;
}

// One pass over the signed-in account's share of the queue. Operations are grouped into lanes:
// one per ride (its "create_ride" and "finish_ride" operations, in queue order) and one for
// every other kind, in queue order. Up to kConcurrentLanes lanes run at once; within a lane
// everything stays in order.
struct ApiClient::ReplayPass {
    QString account;
    List walk;                 // the entries as the pass began, for the lanes
    std::vector<QString> ids;  // their "client_id"s, by position in `walk`
    std::vector<std::vector<qsizetype>> lanes;
    std::size_t next_lane = 0;
    bool drop_non_maps = false;
    bool stopped = false;  // offline, signed out, or not the service: start nothing more
    bool told_not_service = false;
    int count = 0;
};

namespace {

QString lane_of(const Value& entry) {
    const Map* operation = entry.map_ptr();
    if (operation == nullptr) return QString();
    const QString kind = text_of(*operation, u"kind");
    // A ride's edits follow its creation: a rename or delete needs the server id it brings.
    if (kind != u"create_ride" && kind != u"finish_ride" && kind != u"rename_ride" &&
        kind != u"delete_ride")
        return QString();
    return QStringLiteral("ride:") + text_of(operation->map(u"payload"), u"id");
}

std::vector<std::vector<qsizetype>> lanes_of(const List& walk) {
    std::vector<std::vector<qsizetype>> lanes;
    QHash<QString, std::size_t> lane_index;
    for (qsizetype i = 0; i < walk.size(); ++i) {
        const QString lane = lane_of(walk.at(i));
        auto found = lane_index.find(lane);
        if (found == lane_index.end()) {
            found = lane_index.insert(lane, lanes.size());
            lanes.emplace_back();
        }
        lanes[found.value()].push_back(i);
    }
    return lanes;
}

// A refusal the same request will meet again however often it is sent.
bool refused_for_good(int status) {
    return status == 400 || status == 404 || status == 409 || status == 410 || status == 422;
}

// What the service said of a refusal: its "detail", else the first message of the body.
QString refusal_detail(const ApiResponse& response) {
    const Map* body = response.data.map_ptr();
    if (body != nullptr) {
        const QString detail = text_of(*body, u"detail").trimmed();
        if (!detail.isEmpty()) return detail;
    }
    return ApiClient::error_message(
        response.data,
        QCoreApplication::translate("kelvaro::ApiClient", "refused (%1)").arg(response.status));
}

QString vehicle_title(const Map& vehicle) {
    QStringList parts;
    const qint64 year = whole_of(vehicle, u"year", 0);
    if (year > 0) parts << QString::number(year);
    for (const QStringView key : {u"make", u"model"}) {
        const QString part = text_of(vehicle, key).trimmed();
        if (!part.isEmpty()) parts << part;
    }
    if (parts.isEmpty()) parts << text_of(vehicle, u"nickname").trimmed();
    return parts.join(u' ');
}

}  // namespace

ApiClient::ReplayOutcome ApiClient::outcome_of(const ApiResponse& response, const QString& what) {
    if (response.ok) return {ReplayOutcome::done, {}, {}};
    if (refused_for_good(response.status)) {
        return {ReplayOutcome::refused, what + QStringLiteral(": ") + refusal_detail(response),
                response};
    }
    return {ReplayOutcome::retry, response.error, response};
}

void ApiClient::note_progress(const QString& kind, const Map& payload,
                              const ReplayOutcome* outcome) {
    if (outcome == nullptr) {
        progress_.kind = kind;
        progress_.payload = payload;
    } else {
        ++progress_.finished;
        if (outcome->kind == ReplayOutcome::done) {
            ++progress_.completed;
        } else {
            progress_.failures.append({kind, payload, outcome->answer});
        }
    }
    emit replay_progress_changed(progress_);
}

bool ApiClient::still_signed_in_as(const QString& account) const {
    return app_.is_signed_in() && !account.isEmpty() && app_.account_id == account;
}

QCoro::Task<int> ApiClient::sync_pending() {
    QPointer<ApiClient> self(this);
    if (busy_ || store_.pending_count() == 0 || !app_.is_signed_in()) co_return 0;
    busy_ = true;
    // The queue goes to the account these tokens belong to, which only the profile names.
    if (app_.account_id.isEmpty()) {
        (void)co_await load_profile();
        if (!self) co_return 0;
    }
    auto pass = std::make_shared<ReplayPass>();
    pass->account = app_.account_id;
    if (!still_signed_in_as(pass->account)) {
        busy_ = false;
        co_return 0;
    }
    store_.claim_operations(pass->account);

    // Queued entries are shared, not copied: the walk only orders them, and each is looked up
    // again by its id before it is sent, so an edit made meanwhile is what goes out and a
    // withdrawn one is not sent at all. Another account's operations are left alone.
    for (const Value& entry : store_.data.list(u"pending")) {
        const Map* operation = entry.map_ptr();
        if (operation && text_of(*operation, u"user") != pass->account) continue;
        pass->walk.append(entry);
        pass->ids.push_back(operation ? text_of(*operation, u"client_id") : QString());
    }
    pass->lanes = lanes_of(pass->walk);
    progress_ = ReplayProgress{};
    progress_.running = true;
    progress_.total = int(pass->walk.size());
    emit replay_progress_changed(progress_);

    std::vector<QCoro::Task<>> workers;
    const std::size_t width = std::min<std::size_t>(kConcurrentLanes, pass->lanes.size());
    for (std::size_t i = 0; i < width; ++i) workers.push_back(replay_lanes(pass));
    for (const auto& worker : workers) co_await worker;
    if (!self) co_return pass->count;

    // Completed operations left the queue one by one, each saved as it went; entries that are
    // not operations at all (a damaged file) have no id to name and go in one whole write.
    if (pass->drop_non_maps) {
        if (Value* now = store_.data.find(u"pending"); now && now->list_ptr()) {
            List& current = *now->list_ptr();
            for (qsizetype i = current.size() - 1; i >= 0; --i)
                if (!current.at(i).is_map()) current.remove_at(i);
        }
        store_.save_store();
    }
    // The walk holds the last handles of the operations sent: thousands of points to free.
    detail::release_on(*workers_, std::move(pass->walk));
    busy_ = false;
    progress_.running = false;
    progress_.kind.clear();
    progress_.payload = Map{};
    emit replay_progress_changed(progress_);
    if (pass->count > 0) {
        app_.last_sync_at = clock_->local_time_text();
        emit sync_completed(pass->count);
    }
    co_return pass->count;
}

QCoro::Task<> ApiClient::replay_lanes(std::shared_ptr<ReplayPass> pass) {
    QPointer<ApiClient> self(this);
    while (!pass->stopped && pass->next_lane < pass->lanes.size()) {
        const std::vector<qsizetype> lane = pass->lanes[pass->next_lane++];
        for (const qsizetype i : lane) {
            if (pass->stopped) break;
            if (!still_signed_in_as(pass->account)) {
                pass->stopped = true;  // signed out, or another rider signed in meanwhile
                break;
            }
            const QString& id = pass->ids[std::size_t(i)];
            Value entry = id.isEmpty() ? pass->walk.at(i) : store_.queued_operation(id);
            if (entry.is_null()) continue;  // withdrawn meanwhile
            const Map* operation = entry.map_ptr();
            const QString kind = operation ? text_of(*operation, u"kind") : QString();
            const Map payload = operation ? operation->map(u"payload") : Map{};
            note_progress(kind, payload, nullptr);
            const ReplayOutcome outcome = co_await replay_operation(entry, pass->account);
            if (!self) co_return;
            note_progress(kind, payload, &outcome);
            if (outcome.kind == ReplayOutcome::done) ++pass->count;
            if (outcome.kind != ReplayOutcome::retry) {
                // Off the queue at once, so that a kill later in the pass does not send it
                // again.
                if (id.isEmpty()) {
                    pass->drop_non_maps = true;
                } else {
                    store_.remove_operation(id);
                }
                if (!outcome.message.isEmpty()) app_.notify(outcome.message);
            } else if (outcome.message == not_the_service()) {
                if (!pass->told_not_service) app_.notify(not_the_service());
                pass->told_not_service = true;
                pass->stopped = true;
            } else if (!app_.is_online) {
                pass->stopped = true;
            }
        }
    }
}

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::replay_operation(Value entry, QString account) {
    const Map* operation = entry.map_ptr();
    if (operation == nullptr)
        co_return ReplayOutcome{ReplayOutcome::done, {}, {}};  // not one at all
    const QString kind = text_of(*operation, u"kind");
    const Map payload = operation->map(u"payload");
    const QString key = text_of(*operation, u"client_id");
    if (kind == u"create_vehicle") co_return co_await sync_create_vehicle(payload, key);
    if (kind == u"create_ride") co_return co_await sync_create_ride(payload);
    if (kind == u"finish_ride") co_return co_await sync_finish_ride(payload, account);
    if (kind == u"trail_report") co_return co_await sync_report(payload, key);
    if (kind == u"rename_ride" || kind == u"delete_ride")
        co_return co_await sync_ride_edit(payload, kind);
    if (kind == u"save_trail") co_return co_await sync_saved_trail(payload, key);
    if (kind == u"vehicle_figures") co_return co_await sync_vehicle_figures(payload);
    if (kind == u"group_post" || kind == u"group_message")
        co_return co_await sync_group_writing(payload, kind, key);
    co_return ReplayOutcome{ReplayOutcome::done, {}, {}};  // a kind this version does not know
}

namespace {

// The request form of a phone vehicle.
Map vehicle_request(const Map& phone) {
    QString type = text_of(phone, u"vehicle_type");
    if (!phone.contains(u"vehicle_type") || phone.value(u"vehicle_type").is_null()) {
        type = text_of(phone, u"type", QStringLiteral("UTV"));
    }
    const auto real_either = [&](QStringView first, QStringView second) {
        return phone.contains(first) ? real_of(phone, first, 0.0) : real_of(phone, second, 0.0);
    };
    return Map{
        {"year", whole_of(phone, u"year", 0)},
        {"make", text_of(phone, u"make")},
        {"model", text_of(phone, u"model")},
        {"nickname", text_of(phone, u"nickname")},
        {"vehicle_type", type.replace(u' ', u'_')},
        {"mileage", real_either(u"mileage", u"miles")},
        {"engine_hours", real_either(u"engine_hours", u"hours")},
        {"modifications", text_of(phone, u"modifications")},
        {"notes", text_of(phone, u"notes")},
    };
}

// Whether the account's copy, as the service answered it, agrees with `wanted` on every field
// the answer shows.
bool account_holds(const Map& account_copy, const Map& wanted) {
    for (const auto& [key, value] : wanted) {
        const Value* shown = account_copy.find(key);
        if (shown == nullptr) continue;
        const Value& held = *shown;
        const bool same = value.is_number() ? held.is_number() && held.to_real() == value.to_real()
                                            : held.as_text() == value.as_text();
        if (!same) return false;
    }
    return true;
}

}  // namespace

std::optional<Map> ApiClient::phone_vehicle(const QString& local_id) const {
    for (const Value& entry : store_.data.list(u"vehicles")) {
        const Map* vehicle = entry.map_ptr();
        if (vehicle && vehicle->value(u"id").as_text() == local_id) return *vehicle;
    }
    return std::nullopt;
}

detail::OffThread<bool> ApiClient::store_on_disk() {
    // The store's writer syncs the file; the wait for it is a worker's, not the app thread's.
    return detail::OffThread<bool>::start(*workers_, [store = &store_] {
        store->flush();
        return true;
    });
}

bool ApiClient::operation_withdrawn(const QString& operation_id) const {
    const Value entry = store_.queued_operation(operation_id);
    const Map* operation = entry.map_ptr();
    return operation == nullptr || wire::bool_of(*operation, u"withdrawn", false);
}

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::sync_create_vehicle(Map payload,
                                                                     QString operation_id) {
    QPointer<ApiClient> self(this);
    QString local_id = text_of(payload, u"client_id");
    if (local_id.isEmpty()) local_id = text_of(payload, u"id");
    Map body{{"client_id", local_id}};
    for (const auto& [key, value] : vehicle_request(payload)) body.insert(key, value);
    // Extra fields the service may keep or ignore; the phone keeps them either way.
    for (const QString& key : vehicle_extra_keys()) {
        if (payload.contains(key)) body.insert(key, payload.value(key));
    }
    const std::optional<Map> before = phone_vehicle(local_id);
    // Deleted on the phone after an earlier attempt may have reached the account: the creation
    // goes again under its key, which names the account's copy, and that copy is deleted.
    const bool withdrawn_before = operation_withdrawn(operation_id);
    // On the disk before the request goes: a delete after a kill must still know to follow it.
    store_.note_operation_sent(operation_id);
    co_await store_on_disk();
    if (!self) co_return ReplayOutcome{};
    const ApiResponse response = expecting(co_await create_vehicle(body), Expect::created);
    if (!self) co_return ReplayOutcome{};
    if (!response.ok) {
        co_return outcome_of(response,
                             tr("Vehicle %1 could not be added").arg(vehicle_title(payload)));
    }
    // The rider may have edited or deleted the machine while its creation (or an edit after it)
    // was on the way, and a repeated creation is answered with the first one's copy: the
    // account follows what the phone holds now, and the phone keeps its copy, the operation its
    // place, until it does.
    const Map account_copy = response.data.to_map();
    const QString account_id = wire::id_of(account_copy, u"id");
    std::optional<Map> sent = before;
    bool deleted_there = false;
    for (int round = 0;; ++round) {
        const std::optional<Map> now = phone_vehicle(local_id);
        if (withdrawn_before || (before && !now) || operation_withdrawn(operation_id)) {
            const ApiResponse deleted = co_await delete_vehicle(account_id);
            if (!self || (!deleted.ok && deleted.status != 404)) co_return ReplayOutcome{};
            deleted_there = true;
            break;
        }
        if (!now) break;  // never kept on the phone: nothing to follow
        const bool current = sent && now->same(*sent) &&
                             (round > 0 || account_holds(account_copy, vehicle_request(*now)));
        if (current) break;
        if (round == 3) co_return ReplayOutcome{};  // still changing: the next pass goes on
        const ApiResponse edited = co_await update_vehicle(account_id, vehicle_request(*now));
        if (!self || !edited.ok) co_return ReplayOutcome{};
        sent = now;
    }
    if (deleted_there) {
        store_.remove_vehicle(local_id);
    } else {
        store_.adopt_account_vehicle(local_id, account_id);
    }
    co_return ReplayOutcome{ReplayOutcome::done, {}, {}};
}

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::sync_create_ride(Map payload) {
    QPointer<ApiClient> self(this);
    const QString local_id = text_of(payload, u"id");
    Map server_ids = writable_store_map(QStringLiteral("ride_server_ids"));
    if (server_ids.contains(local_id)) co_return ReplayOutcome{ReplayOutcome::done, {}, {}};

    // The stored ride is the live one while recording: its points are the current ones.
    const Value* stored = store_.data.map(u"rides").find(local_id);
    const Map ride = stored && stored->is_map() ? stored->to_map() : payload;
    const List points = ride.list(u"points");
    if (points.empty()) co_return ReplayOutcome{};

    const QString name = text_of(ride, u"name", QStringLiteral("Trail Ride"));
    // The ride's own id is its key: both of its operations may create it, and a repeat under
    // the same key is answered with the ride made first.
    const Map body{
        {"client_id", local_id},
        {"name", name},
        {"status", "RECORDING"},
        {"started_at", text_of(ride, u"started_at", clock_->utc_timestamp())},
        {"start_location", location_of(points.at(0).to_map())},
        {"distance_m", 0},
        {"duration_s", 0},
        {"max_speed_mps", 0.0},
        {"elevation_gain_m", 0.0},
    };
    const ApiResponse response = expecting(
        co_await request(QStringLiteral("/rides/"), QStringLiteral("POST"), body), Expect::created);
    if (!self) co_return ReplayOutcome{};
    if (!response.ok) co_return outcome_of(response, tr("Ride %1 could not be sent").arg(name));
    const QString server_id = wire::id_of(response.data.to_map(), u"id");
    // On the disk before the first batch goes: a kill now must not lose the ride's address.
    store_.set_ride_server_id(local_id, server_id);
    co_await store_on_disk();
    co_return ReplayOutcome{ReplayOutcome::done, {}, {}};
}

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::sync_finish_ride(Map payload, QString account) {
    QPointer<ApiClient> self(this);
    const QString local_id = text_of(payload, u"id");
    if (!writable_store_map(QStringLiteral("ride_server_ids")).contains(local_id)) {
        const ReplayOutcome created = co_await sync_create_ride(payload);
        if (!self || created.kind != ReplayOutcome::done) co_return created;
    }
    const QString server_id =
        text_of(writable_store_map(QStringLiteral("ride_server_ids")), local_id);
    const QString ride_path = QStringLiteral("/rides/") + wire::encode(server_id);
    const QString what =
        tr("Ride %1 could not be sent").arg(text_of(payload, u"name", "Trail Ride"));

    // Each batch is written on a worker while the one before it is on the wire.
    const List points = payload.list(u"points");
    QThreadPool* writer = writable_off_thread(points) ? workers_.get() : nullptr;
    auto upcoming = point_batch(writer, points, 0);
    for (;;) {
        PointBatch batch = co_await upcoming;
        if (!self) co_return ReplayOutcome{};
        if (batch.count == 0) break;
        if (!still_signed_in_as(account)) co_return ReplayOutcome{};
        upcoming = point_batch(writer, points, batch.end);
        // Every point carries its key: a batch delivered twice is stored once.
        const ApiResponse response =
            expecting(co_await request_text(ride_path + QStringLiteral("/points/"),
                                            QStringLiteral("POST"), batch.text, true, true),
                      Expect::map);
        if (!self) co_return ReplayOutcome{};
        if (!response.ok) co_return outcome_of(response, what);
    }

    for (const Value& item : payload.list(u"waypoints")) {
        const Map* mark = item.map_ptr();
        if (mark == nullptr) continue;
        if (!still_signed_in_as(account)) co_return ReplayOutcome{};
        const Map body{
            {"ride", server_id},
            {"client_id", text_of(*mark, u"id")},
            {"location", location_of(*mark)},
            {"kind", text_of(*mark, u"kind")},
            {"description", text_of(*mark, u"description")},
            {"severity", whole_of(*mark, u"severity", 1)},
        };
        const ApiResponse response =
            expecting(co_await request(QStringLiteral("/waypoints/"), QStringLiteral("POST"), body),
                      Expect::created);
        if (!self) co_return ReplayOutcome{};
        if (!response.ok) co_return outcome_of(response, what);
    }

    if (!still_signed_in_as(account)) co_return ReplayOutcome{};
    const ApiResponse finished = expecting(
        co_await request(ride_path + QStringLiteral("/finish/"), QStringLiteral("POST"), Map{}),
        Expect::map);
    if (!self) co_return ReplayOutcome{};
    co_return outcome_of(finished, what);
}

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::sync_ride_edit(Map payload, QString kind) {
    QPointer<ApiClient> self(this);
    const bool rename = kind == u"rename_ride";
    Map body = rename ? rename_body(payload) : Map{};
    const QString local_id = text_of(payload, u"id");
    // The server id as the ride reached the account, or as learnt since the edit was queued.
    QString server_id = text_of(writable_store_map(QStringLiteral("ride_server_ids")), local_id);
    if (server_id.isEmpty()) server_id = text_of(payload, u"server_id");
    // Never reached the account: nothing to change.
    if (server_id.isEmpty()) co_return ReplayOutcome{ReplayOutcome::done, {}, {}};
    const ApiResponse response = co_await request(
        QStringLiteral("/rides/") + wire::encode(server_id) + u'/',
        rename ? QStringLiteral("PATCH") : QStringLiteral("DELETE"), std::move(body));
    if (!self) co_return ReplayOutcome{};
    // Gone from the account already (deleted elsewhere).
    if (response.ok || response.status == 404) co_return ReplayOutcome{ReplayOutcome::done, {}, {}};
    const QString name = text_of(payload, u"name", QStringLiteral("Trail Ride"));
    co_return outcome_of(response, rename ? tr("Ride %1 could not be renamed").arg(name)
                                          : tr("Ride %1 could not be deleted").arg(name));
}

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::sync_report(Map payload, QString key) {
    QPointer<ApiClient> self(this);
    const Map body{
        {"client_id", key},
        {"location", location_of(payload, 0.0)},
        {"kind", text_of(payload, u"kind", QStringLiteral("OTHER"))},
        {"description", text_of(payload, u"description")},
        {"severity", whole_of(payload, u"severity", 1)},
    };
    const ApiResponse response =
        expecting(co_await request(QStringLiteral("/conditions/"), QStringLiteral("POST"), body),
                  Expect::created);
    if (!self) co_return ReplayOutcome{};
    co_return outcome_of(response, tr("Trail report could not be sent"));
}

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::sync_saved_trail(Map payload, QString key) {
    QPointer<ApiClient> self(this);
    const QString trail_id = text_of(payload, u"trail_id");
    // No trail to address: nothing the service could take.
    if (trail_id.isEmpty()) co_return ReplayOutcome{ReplayOutcome::refused, {}, {}};
    const bool saved = wire::bool_of(payload, u"saved", false);
    const ApiResponse response = co_await save_trail(trail_id, saved, key);
    if (!self) co_return ReplayOutcome{};
    co_return outcome_of(response, saved ? tr("Trail could not be saved")
                                         : tr("Trail could not be removed from your saved "
                                              "trails"));
}

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::sync_vehicle_figures(Map payload) {
    QPointer<ApiClient> self(this);
    const QString vehicle_id = text_of(payload, u"id");
    const double mileage = payload.real(u"mileage", -1.0);
    const double hours = payload.real(u"engine_hours", -1.0);
    // Nothing the service could take: no vehicle, or figures it refuses.
    if (vehicle_id.isEmpty() || !(mileage >= 0.0) || !(hours >= 0.0))
        co_return ReplayOutcome{ReplayOutcome::refused, {}, {}};
    Map figures;
    figures.insert(QStringLiteral("mileage"), mileage);
    figures.insert(QStringLiteral("engine_hours"), hours);
    for (const QString& key : vehicle_extra_keys()) {
        if (payload.contains(key)) figures.insert(key, payload.value(key));
    }
    const ApiResponse response = co_await update_vehicle(vehicle_id, figures);
    if (!self) co_return ReplayOutcome{};
    co_return outcome_of(response, tr("Vehicle figures could not be sent"));
}

}  // namespace kelvaro

namespace kelvaro {

QCoro::Task<ApiClient::ReplayOutcome> ApiClient::sync_group_writing(Map payload, QString kind,
                                                                    QString key) {
    QPointer<ApiClient> self(this);
    const QString group = text_of(payload, u"group");
    const QString body = text_of(payload, u"body");
    // Nowhere to post it, or nothing to post.
    if (group.isEmpty() || body.trimmed().isEmpty())
        co_return ReplayOutcome{ReplayOutcome::refused, {}, {}};
    // The key of the first try, which may have reached the group before its answer was lost.
    QString client_id = text_of(payload, u"client_id");
    if (client_id.isEmpty()) client_id = key;
    const bool message = kind == u"group_message";
    // Not a conditional around co_await: g++ 12 destroys its temporaries twice.
    ApiResponse response;
    if (message) {
        response = co_await create_group_message(group, body, client_id);
    } else {
        response = co_await create_group_post(group, body, client_id);
    }
    if (!self) co_return ReplayOutcome{};
    const QString name = text_of(payload, u"group_name", tr("the group"));
    const QString what = message ? tr("Message to %1 could not be sent").arg(name)
                                 : tr("Update for %1 could not be posted").arg(name);
    // No right to write there (left or removed meanwhile): asking again changes nothing, and a
    // writing must not wait as "sending" for ever.
    if (response.status == 403) {
        ApiResponse refused = response;
        refused.status = 400;
        ReplayOutcome outcome = outcome_of(refused, what);
        outcome.answer = response;
        co_return outcome;
    }
    co_return outcome_of(response, what);
}

}  // namespace kelvaro
