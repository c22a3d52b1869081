// Saving and loading the offline store on a long ride history, beside a plain sequential write
// of the same bytes and a generic JSON library, and the app-thread cost of one accepted point.
//
// Figures: milliseconds per operation, MB/s of file bytes, and heap bytes per ride point
// (mallinfo2 before and after building a document). Run a Release build.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <cmath>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>

#include "core/json.h"
#include "offline_store/offline_store.h"
#include "platform/files.h"

using namespace kelvaro;

namespace {

constexpr int kRides = 200;
constexpr int kPointsPerRide = 1200;
constexpr int kMarksPerRide = 3;

size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

QString timestamp(int second) {
    return QDateTime(QDate(2026, 5, 1), QTime(8, 0), Qt::UTC)
        .addSecs(second)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// A point as the recorder makes it from a device fix.
Map make_point(std::mt19937_64& rng, int index) {
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    const double t = index / 35.0;
    return Map{{QStringLiteral("client_id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
               {QStringLiteral("longitude"),
                -92.2896 + std::sin(1.3 * t) * 0.0035 + 0.0009 * t + jitter(rng) * 1e-6},
               {QStringLiteral("latitude"), 34.7465 + std::cos(t) * 0.0025 + jitter(rng) * 1e-6},
               {QStringLiteral("recorded_at"), timestamp(index * 3)},
               {QStringLiteral("speed_mps"), 4.2 + std::sin(index * 3.0) * 1.8},
               {QStringLiteral("altitude_m"), 185.0 + std::sin(index / 3.0) * 12.0},
               {QStringLiteral("accuracy_m"), 3.0 + std::abs(jitter(rng)) * 5.0}};
}

Map make_ride(std::mt19937_64& rng, int points, int marks, List reports) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    List point_list;
    point_list.reserve(points);
    for (int i = 0; i < points; ++i) point_list.append(make_point(rng, i));
    List waypoints;
    for (int i = 0; i < marks; ++i) {
        const Map mark{{QStringLiteral("id"), QUuid::createUuid().toString(QUuid::WithoutBraces)},
                       {QStringLiteral("kind"), QStringLiteral("HAZARD")},
                       {QStringLiteral("severity"), 2},
                       {QStringLiteral("description"), QStringLiteral("Washout after the creek")},
                       {QStringLiteral("latitude"), 34.7465},
                       {QStringLiteral("longitude"), -92.2896},
                       {QStringLiteral("recorded_at"), timestamp(i * 600)},
                       {QStringLiteral("ride_id"), id}};
        waypoints.append(mark);
        reports.append(mark);  // the same map, as the recorder stores it
    }
    return Map{{QStringLiteral("id"), id},
               {QStringLiteral("name"), QStringLiteral("Trail Ride")},
               {QStringLiteral("status"), QStringLiteral("COMPLETED")},
               {QStringLiteral("started_at"), timestamp(0)},
               {QStringLiteral("ended_at"), timestamp(points * 3)},
               {QStringLiteral("distance_m"), points * 11.37},
               {QStringLiteral("duration_s"), points * 3},
               {QStringLiteral("speed_mps"), 4.1},
               {QStringLiteral("max_speed_mps"), 6.0},
               {QStringLiteral("elevation_gain_m"), 312.5},
               {QStringLiteral("points"), point_list},
               {QStringLiteral("waypoints"), waypoints}};
}

// A synced history: every ride has a server id and the queue is empty.
Map make_history(int rides, int points = kPointsPerRide) {
    std::mt19937_64 rng(42);
    Map ride_map, server_ids;
    List reports;
    for (int i = 0; i < rides; ++i) {
        Map ride = make_ride(rng, points, kMarksPerRide, reports);
        ride_map.insert(ride.text(u"id"), ride);
        server_ids.insert(ride.text(u"id"), QStringLiteral("srv-%1").arg(i));
    }
    return Map{{QStringLiteral("rides"), ride_map}, {QStringLiteral("ride_server_ids"), server_ids},
               {QStringLiteral("pending"), List()}, {QStringLiteral("saved_trails"), List()},
               {QStringLiteral("regions"), List()}, {QStringLiteral("vehicles"), List()},
               {QStringLiteral("reports"), reports}};
}

struct History {
    Map document;
    double bytes_per_point = 0;
};

const History& history() {
    static const History built = [] {
        History h;
        const size_t before = heap_in_use();
        h.document = make_history(kRides);
        h.bytes_per_point = double(heap_in_use() - before) / (kRides * kPointsPerRide);
        return h;
    }();
    return built;
}

const QByteArray& history_json() {
    static const QByteArray bytes = to_json(history().document);
    return bytes;
}

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

QString store_path(const char* name) {
    return scratch().path() + QLatin1Char('/') + name;
}

void set_file_counters(benchmark::State& state, qsizetype bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["file_MB"] = double(bytes) / 1e6;
}

// save_store with every ride changed: the whole document is serialised, then written.
void BM_SaveStore_AllRidesChanged(benchmark::State& state) {
    OfflineStore store({store_path("cold.json")});
    store.data = history().document;
    const QStringList ids = store.data.map(u"rides").keys();
    for (auto _ : state) {
        for (const QString& id : ids) store.mark_ride_changed(id);
        store.save_store();
        store.flush();
    }
    set_file_counters(state, history_json().size());
}

// A store holding the history, saved once so that every ride's bytes are cached; the id of its
// last ride.
QString warm_store(OfflineStore& store) {
    store.data = history().document;
    store.save_store();
    store.flush();
    return store.data.map(u"rides").keys().last();
}

// save_store after one ride changed: what a point or a mark costs once the history is cached.
void BM_SaveStore_OneRideChanged(benchmark::State& state) {
    OfflineStore store({store_path("warm.json")});
    const QString id = warm_store(store);
    for (auto _ : state) {
        store.mark_ride_changed(id);
        store.save_store();
        store.flush();
    }
    set_file_counters(state, history_json().size());
}

// The app thread's share of the save above: assembling the snapshot, without the disk.
void BM_SaveStore_OneRideChanged_AppThreadOnly(benchmark::State& state) {
    OfflineStore store({store_path("warm_gui.json")});
    const QString id = warm_store(store);
    for (auto _ : state) {
        store.mark_ride_changed(id);
        store.save_store();
        state.PauseTiming();
        store.flush();
        state.ResumeTiming();
    }
}

// The first save after launch, on the app thread: one ride changed right after a load, either at
// once (nothing cached yet) or after the idle-time warm-up has run through the history.
template <bool Warm>
void BM_FirstSaveAfterLoad(benchmark::State& state) {
    const QString path = store_path("first_save.json");
    write_file_atomically(path, history_json());
    for (auto _ : state) {
        state.PauseTiming();
        auto store = std::make_unique<OfflineStore>(OfflineStore::Options{path});
        if (Warm) {
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 1500) QCoreApplication::processEvents();
        }
        const QString id = store->data.map(u"rides").keys().last();
        state.ResumeTiming();
        store->mark_ride_changed(id);
        store->save_store();
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

// The floor: one sequential write of the same number of bytes, flushed and synced.
void BM_PlainSequentialWrite(benchmark::State& state) {
    const QByteArray& bytes = history_json();
    const QByteArray path = store_path("plain.bin").toLocal8Bit();
    for (auto _ : state) {
        FILE* file = std::fopen(path.constData(), "wb");
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
        std::fflush(file);
        fsync(fileno(file));
        std::fclose(file);
    }
    set_file_counters(state, bytes.size());
}

// Naive serialisation with our writer: the whole document every time.
void BM_ToJson_WholeDocument(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(to_json(history().document));
    set_file_counters(state, history_json().size());
}

nlohmann::ordered_json to_nlohmann(const Value& value) {
    switch (value.type()) {
        case Type::Null:
            return nullptr;
        case Type::Bool:
            return value.to_bool();
        case Type::Int:
            return value.to_int();
        case Type::Real:
            return value.to_real();
        case Type::Text:
            return value.text_ptr()->toStdString();
        case Type::List: {
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            for (const Value& item : *value.list_ptr()) out.push_back(to_nlohmann(item));
            return out;
        }
        case Type::Map: {
            nlohmann::ordered_json out = nlohmann::ordered_json::object();
            for (const auto& [key, item] : *value.map_ptr())
                out[key.toStdString()] = to_nlohmann(item);
            return out;
        }
    }
    return nullptr;
}

// A generic library's ordered JSON: the document converted once, then dump()ed per save.
void BM_Nlohmann_Dump(benchmark::State& state) {
    const size_t before = heap_in_use();
    const nlohmann::ordered_json document = to_nlohmann(history().document);
    state.counters["heap_B_per_point"] = double(heap_in_use() - before) / (kRides * kPointsPerRide);
    for (auto _ : state) benchmark::DoNotOptimize(document.dump());
    set_file_counters(state, history_json().size());
}

void BM_Nlohmann_Parse(benchmark::State& state) {
    const std::string text = history_json().toStdString();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    set_file_counters(state, history_json().size());
}

// Start-up: open the store on the history's file (read, parse, purge check).
void BM_LoadStore(benchmark::State& state) {
    const QString path = store_path("load.json");
    write_file_atomically(path, history_json());
    double per_point = 0;
    for (auto _ : state) {
        const size_t before = heap_in_use();
        auto store = std::make_unique<OfflineStore>(OfflineStore::Options{path});
        per_point = double(heap_in_use() - before) / (kRides * kPointsPerRide);
        benchmark::DoNotOptimize(store->data);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["heap_B_per_point"] = per_point;
    set_file_counters(state, history_json().size());
}

void BM_DocumentMemory(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(history().document.size());
    state.counters["heap_B_per_point"] = history().bytes_per_point;
    state.counters["points"] = kRides * kPointsPerRide;
}

// One accepted point on the app thread: append to the live ride, update_ride, with the live ride
// half-way through (600 points) beside `range(0) - 1` completed rides. The naive variant
// serialises the whole document per point instead, as a plain whole-file rewrite would.
template <bool Naive>
void BM_AcceptPoint(benchmark::State& state) {
    const int stored = int(state.range(0));
    OfflineStore store({store_path(Naive ? "accept_naive.json" : "accept.json")});
    store.data = make_history(stored - 1);
    std::mt19937_64 rng(7);
    Map live = make_ride(rng, 0, 0, List());
    store.create_ride(live);
    int index = 0;
    for (; index < kPointsPerRide / 2; ++index) live.list(u"points").append(make_point(rng, index));
    store.update_ride(live);
    store.flush();
    List points = live.list(u"points");
    for (auto _ : state) {
        points.append(make_point(rng, index++));
        if constexpr (Naive) {
            benchmark::DoNotOptimize(to_json(store.data));  // what a whole-file rewrite costs
        } else {
            store.update_ride(live);
            // Points come seconds apart, so each save finds the writer idle, as on the phone.
            state.PauseTiming();
            store.flush();
            state.ResumeTiming();
        }
    }
    store.flush();
    state.counters["rides_stored"] = stored;
}

}  // namespace

BENCHMARK(BM_DocumentMemory)->Iterations(1);
BENCHMARK(BM_SaveStore_AllRidesChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SaveStore_OneRideChanged)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_SaveStore_OneRideChanged_AppThreadOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainSequentialWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ToJson_WholeDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Nlohmann_Dump)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FirstSaveAfterLoad<false>)
    ->Name("BM_FirstSaveAfterLoad_Cold")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FirstSaveAfterLoad<true>)
    ->Name("BM_FirstSaveAfterLoad_Warmed")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_LoadStore)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Nlohmann_Parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_AcceptPoint<false>)
    ->Name("BM_AcceptPoint")
    ->Arg(1)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceptPoint<true>)
    ->Name("BM_AcceptPoint_NaiveWholeDocument")
    ->Arg(1)
    ->Arg(100)
    ->Arg(200)
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);
