// Replay of the store's "pending" queue. The walk works on a copy, so the recorder and the
// screens may append while it waits on the service; only what completed is removed.
#include <QSet>
#include <algorithm>
#include <vector>

#include "api_client/api_client.h"
#include "api_client/wire_format.h"
#include "app_state/app_state.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"

namespace kelvaro {

using wire::real_of;
using wire::text_of;
using wire::whole_of;

namespace {

constexpr qsizetype kPointsPerBatch = 250;

Map location_of(const Map& item, double fallback = 0.0) {
    return Map{{"longitude", real_of(item, u"longitude", fallback)},
               {"latitude", real_of(item, u"latitude", fallback)}};
}

Value value_or_null(const Map& item, QStringView key) {
    const Value* value = item.find(key);
    return value ? *value : Value();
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

QCoro::Task<int> ApiClient::sync_pending() {
    QPointer<ApiClient> self(this);
    const Value* pending_value = store_.data.find(u"pending");
    const List* live = pending_value ? pending_value->list_ptr() : nullptr;
    if (busy_ || live == nullptr || live->empty() || app_.access_token.isEmpty()) co_return 0;
    busy_ = true;

    // The live entries are remembered by identity: the walk's copy cannot name them, and an
    // operation queued meanwhile must not be mistaken for one that completed.
    std::vector<const void*> identities;
    identities.reserve(live->size());
    for (const Value& entry : *live) {
        const Map* map = entry.map_ptr();
        identities.push_back(map ? map->identity() : nullptr);
    }
    const List walk = live->deep_copy();
    QSet<const void*> completed;
    bool drop_non_maps = false;
    int count = 0;
    for (qsizetype i = 0; i < walk.size(); ++i) {
        const Map* operation = walk.at(i).map_ptr();
        bool done = false;
        if (operation == nullptr) {
            done = true;  // not an operation at all: nothing to send, nothing to keep
        } else {
            const QString kind = text_of(*operation, u"kind");
            const Map payload = operation->map(u"payload");
            if (kind == u"create_vehicle") {
                done = co_await sync_create_vehicle(payload);
            } else if (kind == u"create_ride") {
                done = co_await sync_create_ride(payload);
            } else if (kind == u"finish_ride") {
                done = co_await sync_finish_ride(payload);
            } else if (kind == u"trail_report") {
                done = co_await sync_report(payload);
            } else if (kind == u"save_trail") {
                const ApiResponse response = co_await save_trail(
                    text_of(payload, u"trail_id"), wire::bool_of(payload, u"saved", false));
                done = response.ok;
            } else {
                done = true;  // a kind this version does not know: dropped and counted
            }
            if (!self) co_return count;
        }
        if (done) {
            ++count;
            if (identities[i] != nullptr) {
                completed.insert(identities[i]);
            } else {
                drop_non_maps = true;
            }
        } else if (!app_.is_online) {
            break;
        }
    }

    if (Value* now = store_.data.find(u"pending"); now && now->list_ptr()) {
        List& current = *now->list_ptr();
        for (qsizetype i = current.size() - 1; i >= 0; --i) {
            const Map* entry = current.at(i).map_ptr();
            if ((entry && completed.contains(entry->identity())) || (!entry && drop_non_maps)) {
                current.remove_at(i);
            }
        }
    }
    store_.save_store();
    busy_ = false;
    if (count > 0) {
        app_.last_sync_at = clock_->local_time_text();
        emit sync_completed(count);
    }
    co_return count;
}

QCoro::Task<bool> ApiClient::sync_create_vehicle(Map payload) {
    QPointer<ApiClient> self(this);
    QString local_id = text_of(payload, u"client_id");
    if (local_id.isEmpty()) local_id = text_of(payload, u"id");
    QString type = text_of(payload, u"vehicle_type");
    if (!payload.contains(u"vehicle_type") || payload.value(u"vehicle_type").is_null()) {
        type = text_of(payload, u"type", QStringLiteral("UTV"));
    }
    const auto real_either = [&](QStringView first, QStringView second) {
        return payload.contains(first) ? real_of(payload, first, 0.0)
                                       : real_of(payload, second, 0.0);
    };
    const Map body{
        {"client_id", local_id},
        {"year", whole_of(payload, u"year", 0)},
        {"make", text_of(payload, u"make")},
        {"model", text_of(payload, u"model")},
        {"nickname", text_of(payload, u"nickname")},
        {"vehicle_type", type.replace(u' ', u'_')},
        {"mileage", real_either(u"mileage", u"miles")},
        {"engine_hours", real_either(u"engine_hours", u"hours")},
        {"modifications", text_of(payload, u"modifications")},
        {"notes", text_of(payload, u"notes")},
    };
    const ApiResponse response = co_await create_vehicle(body);
    if (!self || !response.ok) co_return false;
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
    store_.save_store();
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

    List points;
    for (const Value& item : payload.list(u"points")) {
        if (const Map* point = item.map_ptr()) {
            points.append(Map{
                {"client_id", text_of(*point, u"client_id")},
                {"location", location_of(*point)},
                {"recorded_at", text_of(*point, u"recorded_at")},
                {"altitude_m", value_or_null(*point, u"altitude_m")},
                {"speed_mps", value_or_null(*point, u"speed_mps")},
                {"accuracy_m", value_or_null(*point, u"accuracy_m")},
            });
        }
    }
    for (qsizetype start = 0; start < points.size(); start += kPointsPerBatch) {
        List batch;
        const qsizetype end = std::min(points.size(), start + kPointsPerBatch);
        batch.reserve(end - start);
        for (qsizetype i = start; i < end; ++i) batch.append(points.at(i));
        const ApiResponse response =
            co_await request(ride_path + QStringLiteral("/points/"), QStringLiteral("POST"), batch);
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
