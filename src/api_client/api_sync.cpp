// Replay of the store's "pending" queue. The walk works on a copy, so the recorder and the
// screens may append while it waits on the service; only what completed is removed.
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

// Whether the live queue still holds the operation: one withdrawn while the walk waited on the
// service (its ride deleted meanwhile) must not be sent.
bool still_queued(const Map& document, const void* identity) {
    const Value* pending = document.find(u"pending");
    const List* current = pending ? pending->list_ptr() : nullptr;
    if (current == nullptr) return false;
    return std::any_of(current->begin(), current->end(), [&](const Value& entry) {
        const Map* map = entry.map_ptr();
        return map && map->identity() == identity;
    });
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

// One pass over a copy of the queue. Operations are grouped into lanes: one per ride (its
// "create_ride" and "finish_ride" operations, in queue order) and one for every other kind, in
// queue order. Up to kConcurrentLanes lanes run at once; within a lane everything stays in order.
struct ApiClient::ReplayPass {
    List walk;
    std::vector<const void*> identities;  // of the live entries, by position in `walk`
    std::vector<std::vector<qsizetype>> lanes;
    std::size_t next_lane = 0;
    QSet<const void*> completed;
    bool drop_non_maps = false;
    bool stopped = false;  // the app went offline: start nothing more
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

}  // namespace

QCoro::Task<int> ApiClient::sync_pending() {
    QPointer<ApiClient> self(this);
    const Value* pending_value = store_.data.find(u"pending");
    const List* live = pending_value ? pending_value->list_ptr() : nullptr;
    if (busy_ || live == nullptr || live->empty() || app_.access_token.isEmpty()) co_return 0;
    busy_ = true;

    // The live entries are remembered by identity: the walk's copy cannot name them, and an
    // operation queued meanwhile must not be mistaken for one that completed.
    auto pass = std::make_shared<ReplayPass>();
    pass->identities.reserve(live->size());
    for (const Value& entry : *live) {
        const Map* map = entry.map_ptr();
        pass->identities.push_back(map ? map->identity() : nullptr);
    }
    // Queued entries are never edited once added, so sharing them is as good as copying them;
    // only the list itself changes while the pass runs. A ride's points are too many to copy.
    pass->walk.reserve(live->size());
    for (const Value& entry : *live) pass->walk.append(entry);
    pass->lanes = lanes_of(pass->walk);

    std::vector<QCoro::Task<>> workers;
    const std::size_t width = std::min<std::size_t>(kConcurrentLanes, pass->lanes.size());
    for (std::size_t i = 0; i < width; ++i) workers.push_back(replay_lanes(pass));
    for (const auto& worker : workers) co_await worker;
    if (!self) co_return pass->count;

    if (Value* now = store_.data.find(u"pending"); now && now->list_ptr()) {
        List& current = *now->list_ptr();
        for (qsizetype i = current.size() - 1; i >= 0; --i) {
            const Map* entry = current.at(i).map_ptr();
            if ((entry && pass->completed.contains(entry->identity())) ||
                (!entry && pass->drop_non_maps)) {
                current.remove_at(i);
            }
        }
    }
    save_timer_.stop();
    store_.save_store();
    // The walk holds the last handles of the operations sent: thousands of points to free.
    detail::release_on(*workers_, std::move(pass->walk));
    busy_ = false;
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
            const void* identity = pass->identities[std::size_t(i)];
            if (identity != nullptr && !still_queued(store_.data, identity)) continue;
            const bool done = co_await replay_operation(pass->walk.at(i));
            if (!self) co_return;
            if (done) {
                ++pass->count;
                if (pass->identities[std::size_t(i)] != nullptr) {
                    pass->completed.insert(pass->identities[std::size_t(i)]);
                } else {
                    pass->drop_non_maps = true;
                }
            } else if (!app_.is_online) {
                pass->stopped = true;
            }
        }
    }
}

QCoro::Task<bool> ApiClient::replay_operation(Value entry) {
    const Map* operation = entry.map_ptr();
    if (operation == nullptr) co_return true;  // not an operation at all: nothing to send or keep
    const QString kind = text_of(*operation, u"kind");
    const Map payload = operation->map(u"payload");
    if (kind == u"create_vehicle") co_return co_await sync_create_vehicle(payload);
    if (kind == u"create_ride") co_return co_await sync_create_ride(payload);
    if (kind == u"finish_ride") co_return co_await sync_finish_ride(payload);
    if (kind == u"trail_report") co_return co_await sync_report(payload);
    if (kind == u"rename_ride" || kind == u"delete_ride")
        co_return co_await sync_ride_edit(payload, kind);
    if (kind == u"save_trail") {
        const ApiResponse response = co_await save_trail(text_of(payload, u"trail_id"),
                                                         wire::bool_of(payload, u"saved", false));
        co_return response.ok;
    }
    co_return true;  // a kind this version does not know: dropped and counted
}

void ApiClient::save_store_soon() {
    if (!save_timer_.isActive()) save_timer_.start();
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

}  // namespace

std::optional<Map> ApiClient::phone_vehicle(const QString& local_id) const {
    for (const Value& entry : store_.data.list(u"vehicles")) {
        const Map* vehicle = entry.map_ptr();
        if (vehicle && vehicle->value(u"id").as_text() == local_id) return *vehicle;
    }
    return std::nullopt;
}

QCoro::Task<bool> ApiClient::sync_create_vehicle(Map payload) {
    QPointer<ApiClient> self(this);
    QString local_id = text_of(payload, u"client_id");
    if (local_id.isEmpty()) local_id = text_of(payload, u"id");
    Map body{{"client_id", local_id}};
    for (const auto& [key, value] : vehicle_request(payload)) body.insert(key, value);
    const std::optional<Map> before = phone_vehicle(local_id);
    const ApiResponse response = co_await create_vehicle(body);
    if (!self || !response.ok) co_return false;
    // The rider may have edited or deleted the machine while its creation was on the way: the
    // account follows what the phone holds now.
    const std::optional<Map> after = phone_vehicle(local_id);
    const QString account_id = wire::id_of(response.data.to_map(), u"id");
    if (before && !account_id.isEmpty()) {
        if (!after) {
            (void)co_await delete_vehicle(account_id);
        } else if (!after->same(*before)) {
            (void)co_await update_vehicle(account_id, vehicle_request(*after));
        }
        if (!self) co_return true;
    }
    store_.remove_vehicle(local_id);
    co_return true;
}

QCoro::Task<bool> ApiClient::sync_create_ride(Map payload) {
    QPointer<ApiClient> self(this);
    const QString local_id = text_of(payload, u"id");
    Map server_ids = writable_store_map(QStringLiteral("ride_server_ids"));
    if (server_ids.contains(local_id)) co_return true;

    // The stored ride is the live one while recording: its points are the current ones.
    const Value* stored = store_.data.map(u"rides").find(local_id);
    const Map ride = stored && stored->is_map() ? stored->to_map() : payload;
    const List points = ride.list(u"points");
    if (points.empty()) co_return false;

    const Map body{
        {"name", text_of(ride, u"name", QStringLiteral("Trail Ride"))},
        {"status", "RECORDING"},
        {"started_at", text_of(ride, u"started_at", clock_->utc_timestamp())},
        {"start_location", location_of(points.at(0).to_map())},
        {"distance_m", 0},
        {"duration_s", 0},
        {"max_speed_mps", 0.0},
        {"elevation_gain_m", 0.0},
    };
    const ApiResponse response =
        co_await request(QStringLiteral("/rides/"), QStringLiteral("POST"), body);
    if (!self || !response.ok) co_return false;
    const QString server_id = wire::id_of(response.data.to_map(), u"id");
    // Without an id the ride could not be addressed; creating it again later is the lesser harm.
    if (server_id.isEmpty()) co_return false;
    writable_store_map(QStringLiteral("ride_server_ids")).insert(local_id, server_id);
    save_store_soon();
    co_return true;
}

QCoro::Task<bool> ApiClient::sync_finish_ride(Map payload) {
    QPointer<ApiClient> self(this);
    const QString local_id = text_of(payload, u"id");
    if (!writable_store_map(QStringLiteral("ride_server_ids")).contains(local_id)) {
        const bool created = co_await sync_create_ride(payload);
        if (!self || !created) co_return false;
    }
    const QString server_id =
        text_of(writable_store_map(QStringLiteral("ride_server_ids")), local_id);
    const QString ride_path = QStringLiteral("/rides/") + wire::encode(server_id);

    // Each batch is written on a worker while the one before it is on the wire.
    const List points = payload.list(u"points");
    QThreadPool* writer = writable_off_thread(points) ? workers_.get() : nullptr;
    auto upcoming = point_batch(writer, points, 0);
    for (;;) {
        PointBatch batch = co_await upcoming;
        if (!self) co_return false;
        if (batch.count == 0) break;
        upcoming = point_batch(writer, points, batch.end);
        const ApiResponse response = co_await request_text(ride_path + QStringLiteral("/points/"),
                                                           QStringLiteral("POST"), batch.text);
        if (!self || !response.ok) co_return false;
    }

    for (const Value& item : payload.list(u"waypoints")) {
        const Map* mark = item.map_ptr();
        if (mark == nullptr) continue;
        const Map body{
            {"ride", server_id},
            {"client_id", text_of(*mark, u"id")},
            {"location", location_of(*mark)},
            {"kind", text_of(*mark, u"kind")},
            {"description", text_of(*mark, u"description")},
            {"severity", whole_of(*mark, u"severity", 1)},
        };
        const ApiResponse response =
            co_await request(QStringLiteral("/waypoints/"), QStringLiteral("POST"), body);
        if (!self || !response.ok) co_return false;
    }

    const ApiResponse finished =
        co_await request(ride_path + QStringLiteral("/finish/"), QStringLiteral("POST"), Map{});
    co_return self&& finished.ok;
}

QCoro::Task<bool> ApiClient::sync_ride_edit(Map payload, QString kind) {
    const bool rename = kind == u"rename_ride";
    Map body = rename ? rename_body(payload) : Map{};
    const QString local_id = text_of(payload, u"id");
    // The server id as the ride reached the account, or as learnt since the edit was queued.
    QString server_id = text_of(writable_store_map(QStringLiteral("ride_server_ids")), local_id);
    if (server_id.isEmpty()) server_id = text_of(payload, u"server_id");
    if (server_id.isEmpty()) co_return true;  // never reached the account: nothing to change
    const ApiResponse response = co_await request(
        QStringLiteral("/rides/") + wire::encode(server_id) + u'/',
        rename ? QStringLiteral("PATCH") : QStringLiteral("DELETE"), std::move(body));
    // Gone from the account already (deleted elsewhere, or another account signed in now).
    co_return response.ok || response.status == 404;
}

QCoro::Task<bool> ApiClient::sync_report(Map payload) {
    const Map body{
        {"location", location_of(payload, 0.0)},
        {"kind", text_of(payload, u"kind", QStringLiteral("OTHER"))},
        {"description", text_of(payload, u"description")},
        {"severity", whole_of(payload, u"severity", 1)},
    };
    const ApiResponse response =
        co_await request(QStringLiteral("/conditions/"), QStringLiteral("POST"), body);
    co_return response.ok;
}

}  // namespace kelvaro
