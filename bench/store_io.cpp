// Loading, holding and saving the offline store on a long ride history, each beside its
// baseline in the same run: simdjson's DOM parse of the same file, a plain write + fsync of the
// same bytes, nlohmann::ordered_json's dump of the same document.
//
// Histories of 1 to 500 finished rides of 1,200 points each are written to files once, rides
// generated one at a time; the store then opens them as a phone does at launch. Figures:
// milliseconds per operation, MB/s of file bytes, and memory per stored point two ways: the
// store's own accounting (held_bytes) and the heap's growth (mallinfo2). Run a Release build.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <simdjson.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <vector>

#include "core/json.h"
#include "offline_store/offline_store.h"
#include "platform/files.h"

using namespace kelvaro;

namespace {

constexpr int kRides = 200;  // the history of the memory and serialisation figures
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

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

QString store_path(const char* name) {
    return scratch().path() + QLatin1Char('/') + name;
}

// A synced history of `rides` rides as a phone has it on disk: every ride has a server id, the
// queue is empty and the marks are also trail reports. Written once per size.
const QString& history_file(int rides) {
    static std::map<int, QString> files;
    auto [it, added] = files.try_emplace(rides);
    if (!added) return it->second;
    std::mt19937_64 rng(42);
    std::string out = R"({"rides":{)";
    Map server_ids;
    List reports;
    for (int i = 0; i < rides; ++i) {
        const Map ride = make_ride(rng, kPointsPerRide, kMarksPerRide, reports);
        if (i) out.push_back(',');
        append_json(Value(ride.text(u"id")), out);
        out.push_back(':');
        append_json(Value(ride), out);
        server_ids.insert(ride.text(u"id"), QStringLiteral("srv-%1").arg(i));
    }
    out += R"(},"ride_server_ids":)";
    append_json(Value(server_ids), out);
    out += R"(,"pending":[],"saved_trails":[],"regions":[],"vehicles":[],"reports":)";
    append_json(Value(reports), out);
    out += "}";
    it->second = scratch().path() + QStringLiteral("/history-%1.json").arg(rides);
    if (!write_file_atomically(it->second, QByteArray::fromStdString(out))) std::abort();
    return it->second;
}

qint64 file_size(const QString& path) {
    return QFileInfo(path).size();
}

// The history as an in-memory tree, for the generic library's baseline of serialisation.
const Map& built_history() {
    static const Map built = [] {
        auto bytes = read_whole_file(history_file(kRides));
        return parse_json(*bytes)->to_map();
    }();
    return built;
}

void set_file_counters(benchmark::State& state, qint64 bytes) {
    state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
    state.counters["file_MB"] = double(bytes) / 1e6;
}

// A store opened on the history file, after the idle-time warm-up that follows a launch.
std::unique_ptr<OfflineStore> opened_store(int rides, const char* name) {
    const QString path = store_path(name);
    QFile::remove(path);
    QFile::copy(history_file(rides), path);
    auto store = std::make_unique<OfflineStore>(OfflineStore::Options{path});
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 200 + rides * 10) QCoreApplication::processEvents();
    return store;
}

// ---- loading ----

// Start-up: open the store on the history's file read whole (read, check, parse, purge check),
// as for a file without its outline.
void BM_LoadStore(benchmark::State& state) {
    const int rides = int(state.range(0));
    const QString& path = history_file(rides);
    double held = 0, heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path + ".outline");
        state.ResumeTiming();
        const size_t before = heap_in_use();
        auto store = std::make_unique<OfflineStore>(OfflineStore::Options{path});
        heap = double(heap_in_use() - before);
        state.PauseTiming();
        held = double(store->held_bytes());
        store.reset();
        state.ResumeTiming();
    }
    const double points = double(rides) * kPointsPerRide;
    state.counters["held_B_per_point"] = held / points;
    state.counters["heap_B_per_point"] = heap / points;
    set_file_counters(state, file_size(path));
}

// Start-up on a file the store wrote itself: the outline beside it lets the store read only
// the small part and map the rest.
void BM_LoadStore_ByOutline(benchmark::State& state) {
    const int rides = int(state.range(0));
    const QString& path = history_file(rides);
    OfflineStore(OfflineStore::Options{path}).flush();  // leaves the outline
    for (auto _ : state) {
        auto store = std::make_unique<OfflineStore>(OfflineStore::Options{path});
        state.PauseTiming();
        if (!store->loaded_by_outline()) state.SkipWithError("the outline was not used");
        store.reset();
        state.ResumeTiming();
    }
    set_file_counters(state, file_size(path));
}

// The baseline: simdjson's DOM parse of the same file, read from disk, with a parser made for
// it, as a one-time load makes one.
void BM_Simdjson_DomLoad(benchmark::State& state) {
    const std::string path = history_file(int(state.range(0))).toStdString();
    for (auto _ : state) {
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.load(path).get(root)) state.SkipWithError("simdjson refused the file");
        benchmark::DoNotOptimize(root);
    }
    set_file_counters(state, file_size(QString::fromStdString(path)));
}

// The same parse with a parser already sized, as a parse repeated in a loop does.
void BM_Simdjson_DomParse_ReusedParser(benchmark::State& state) {
    const QString& path = history_file(int(state.range(0)));
    const simdjson::padded_string text = simdjson::padded_string::load(path.toStdString());
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(text).get(root)) state.SkipWithError("simdjson refused the file");
        benchmark::DoNotOptimize(root);
    }
    set_file_counters(state, file_size(path));
}

void BM_Nlohmann_Parse(benchmark::State& state) {
    const std::string text = read_whole_file(history_file(kRides))->toStdString();
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    set_file_counters(state, qint64(text.size()));
}

// ---- memory ----

// What the loaded history holds after the warm-up and one save, by the store's own account and
// by the heap's growth; beside it, the same document as a tree of records, as a full parse
// gives it.
void BM_StoredPointMemory(benchmark::State& state) {
    const int rides = int(state.range(0));
    const double points = double(rides) * kPointsPerRide;
    const size_t before = heap_in_use();
    auto store = opened_store(rides, "memory.json");
    store->save_store();
    store->flush();
    const double heap = double(heap_in_use() - before);
    for (auto _ : state) benchmark::DoNotOptimize(store->held_bytes());
    state.counters["held_B_per_point"] = double(store->held_bytes()) / points;
    state.counters["heap_B_per_point"] = heap / points;
    store.reset();
    const size_t tree_before = heap_in_use();
    const std::optional<Value> tree = parse_json(*read_whole_file(history_file(rides)));
    state.counters["tree_heap_B_per_point"] = double(heap_in_use() - tree_before) / points;
    state.counters["file_B_per_point"] = double(file_size(history_file(rides))) / points;
}

// ---- saving ----

// The background save of the whole file: every ride marked changed, serialised on the app
// thread and written by the writer thread into a synced temporary file renamed over the store.
void save_whole_file(OfflineStore& store, const QStringList& ids) {
    for (const QString& id : ids) store.mark_ride_changed(id);
    store.save_store();
    store.flush();
}

void BM_SaveStore_WholeFile(benchmark::State& state) {
    auto store = opened_store(int(state.range(0)), "whole.json");
    const QStringList ids = store->data.map(u"rides").keys();
    for (auto _ : state) save_whole_file(*store, ids);
    set_file_counters(state, file_size(store->path()));
}

// One sequential write of `bytes` over the file at `path`, flushed and synced.
void plain_write_and_fsync(const QByteArray& bytes, const QByteArray& path) {
    FILE* file = std::fopen(path.constData(), "wb");
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
    std::fflush(file);
    fsync(fileno(file));
    std::fclose(file);
}

// The baseline: one sequential write of the same bytes, flushed and synced.
void BM_PlainWriteAndFsync(benchmark::State& state) {
    const QByteArray bytes = *read_whole_file(history_file(int(state.range(0))));
    const QByteArray path = store_path("plain.bin").toLocal8Bit();
    for (auto _ : state) plain_write_and_fsync(bytes, path);
    set_file_counters(state, bytes.size());
}

// The two above taken in turn within each iteration, first one then the other, so that both
// meet the same disk and the same load on the machine; the time is the save's, `plain_ms` the
// baseline's, `vs_plain` the ratio of their sums and `vs_plain_median` the median of the
// iterations' own ratios, which a burst of other work on the machine moves less.
void BM_SaveStore_WholeFile_VsPlainWrite(benchmark::State& state) {
    auto store = opened_store(int(state.range(0)), "paired.json");
    const QStringList ids = store->data.map(u"rides").keys();
    const QByteArray bytes = *read_whole_file(history_file(int(state.range(0))));
    const QByteArray plain_path = store_path("paired-plain.bin").toLocal8Bit();
    using Clock = std::chrono::steady_clock;
    Clock::duration save_total{}, plain_total{};
    auto save = [&] {
        const auto start = Clock::now();
        save_whole_file(*store, ids);
        return Clock::now() - start;
    };
    auto plain = [&] {
        const auto start = Clock::now();
        plain_write_and_fsync(bytes, plain_path);
        return Clock::now() - start;
    };
    std::vector<double> ratios;
    bool save_first = true;
    for (auto _ : state) {
        const Clock::duration plain_before = save_first ? Clock::duration{} : plain();
        const Clock::duration saved = save();
        const Clock::duration plain_after = save_first ? plain() : Clock::duration{};
        save_first = !save_first;
        state.SetIterationTime(std::chrono::duration<double>(saved).count());
        save_total += saved;
        plain_total += plain_before + plain_after;
        ratios.push_back(double(saved.count()) / double((plain_before + plain_after).count()));
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t middle = ratios.size() / 2;
    state.counters["vs_plain_median"] =
        ratios.size() % 2 ? ratios[middle] : (ratios[middle - 1] + ratios[middle]) / 2;
    const double iterations = double(state.iterations());
    state.counters["plain_ms"] =
        std::chrono::duration<double, std::milli>(plain_total).count() / iterations;
    state.counters["vs_plain"] = double(save_total.count()) / double(plain_total.count());
    set_file_counters(state, file_size(store->path()));
}

// The app thread's share of a save after one ride changed, without the disk.
void BM_SaveStore_OneRideChanged_AppThread(benchmark::State& state) {
    auto store = opened_store(int(state.range(0)), "one.json");
    const QString id = store->data.map(u"rides").keys().last();
    store->save_store();
    store->flush();
    // Timed by hand around the save alone: the writer thread is idle at each start, as on the
    // phone, where points come seconds apart.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        store->mark_ride_changed(id);
        store->save_store();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        store->flush();
    }
}

// ---- serialising ----

std::vector<JsonChunk> serialise(const Map& document) {
    JsonChunks out;
    append_json(Value(document), out);
    return out.finish();
}

// The store's full serialisation of the loaded history, every ride marked changed: what a save
// hands the writer thread.
void BM_Serialise_LoadedDocument(benchmark::State& state) {
    auto store = opened_store(kRides, "serialise.json");
    const QStringList ids = store->data.map(u"rides").keys();
    for (auto _ : state) {
        for (const QString& id : ids) store->mark_ride_changed(id);
        benchmark::DoNotOptimize(serialise(store->data));
    }
    set_file_counters(state, file_size(store->path()));
}

// Every byte printed afresh: the same document as a tree of records that has never been
// written (nothing in it held as text), into a fresh buffer, on one thread as `dump` is.
void BM_ToJson_TreeEveryBytePrinted(benchmark::State& state) {
    const Map& document = built_history();
    if (to_json(document) != *read_whole_file(history_file(kRides)))
        state.SkipWithError("the text differs from the file's");
    for (auto _ : state) benchmark::DoNotOptimize(to_json(document));
    set_file_counters(state, file_size(history_file(kRides)));
}

// The same into a string kept between runs, on the calling thread: the writer's own work,
// without the first touch of a fresh 58 MB buffer's pages, which both sides pay above.
void BM_AppendJson_TreeEveryBytePrinted_KeptBuffer(benchmark::State& state) {
    const Value document(built_history());
    std::string out;
    for (auto _ : state) {
        out.clear();
        append_json(document, out);
        benchmark::DoNotOptimize(out.data());
    }
    set_file_counters(state, file_size(history_file(kRides)));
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

// The baseline: a generic library's ordered JSON of the same document, dump()ed.
void BM_Nlohmann_Dump(benchmark::State& state) {
    const nlohmann::ordered_json document = to_nlohmann(Value(built_history()));
    for (auto _ : state) benchmark::DoNotOptimize(document.dump());
    set_file_counters(state, file_size(history_file(kRides)));
}

// The baseline's serializer into a string kept between runs, as dump() runs it.
void BM_Nlohmann_Dump_KeptBuffer(benchmark::State& state) {
    const nlohmann::ordered_json document = to_nlohmann(Value(built_history()));
    std::string out;
    for (auto _ : state) {
        out.clear();
        nlohmann::detail::serializer<nlohmann::ordered_json> serializer(
            nlohmann::detail::output_adapter<char, std::string>(out), ' ');
        serializer.dump(document, false, false, 0);
        benchmark::DoNotOptimize(out.data());
    }
    set_file_counters(state, file_size(history_file(kRides)));
}

}  // namespace

#define HISTORY_SIZES ->Arg(1)->Arg(100)->Arg(200)->Arg(500)

BENCHMARK(BM_LoadStore) HISTORY_SIZES->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadStore_ByOutline) HISTORY_SIZES->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Simdjson_DomLoad) HISTORY_SIZES->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Simdjson_DomParse_ReusedParser)
HISTORY_SIZES->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Nlohmann_Parse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StoredPointMemory)->Arg(200)->Arg(500)->Iterations(1);
BENCHMARK(BM_SaveStore_WholeFile)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_PlainWriteAndFsync)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(BM_SaveStore_WholeFile_VsPlainWrite)
    ->Arg(200)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);
BENCHMARK(BM_SaveStore_OneRideChanged_AppThread)
HISTORY_SIZES->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(200);
BENCHMARK(BM_Serialise_LoadedDocument)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_ToJson_TreeEveryBytePrinted)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK(BM_Nlohmann_Dump)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(2.0);
BENCHMARK(BM_AppendJson_TreeEveryBytePrinted_KeptBuffer)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_Nlohmann_Dump_KeptBuffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
