// A launch with a rider's whole history in the store: the app thread's time from creating the
// shared objects to the first drawn frame of the home screen (which sums every ride's distance),
// and the resident memory of the real app process after start-up and the idle warm-up. Each
// beside its baseline in the same run: the same launch with an empty store.
//
// Histories of finished rides of 1,200 points each are written to files once. Run a Release
// build; the memory figure needs the app binary of the same build (src/main/kelvaro).

#include <benchmark/benchmark.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <map>
#include <memory>

#include "core/json.h"
#include "offline_store/offline_store.h"
#include "platform/files.h"
#include "support/bench_app.h"

using namespace kelvaro;

namespace {

constexpr int kPointsPerRide = 1200;

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

Map finished_ride(int index) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    List points;
    points.reserve(kPointsPerRide);
    for (int i = 0; i < kPointsPerRide; ++i) {
        points.append(Map{{"client_id", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                          {"longitude", -92.2896 + std::sin(i / 27.0) * 0.0035 + index * 1e-4},
                          {"latitude", 34.7465 + std::cos(i / 35.0) * 0.0025 + i * 1.3e-7},
                          {"recorded_at", QStringLiteral("2026-05-01T08:%1:%2")
                                              .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                              .arg(i % 60, 2, 10, QLatin1Char('0'))},
                          {"speed_mps", 4.2 + std::sin(i * 3.0) * 1.8},
                          {"altitude_m", 185.0 + std::sin(i / 3.0) * 12.0},
                          {"accuracy_m", 3.0 + (i % 11) * 0.41}});
    }
    return Map{{"id", id},
               {"name", "Trail Ride"},
               {"status", "COMPLETED"},
               {"started_at", "2026-05-01T08:00:00"},
               {"ended_at", "2026-05-01T09:00:00"},
               {"distance_m", 13644.0 + index},
               {"duration_s", 3600},
               {"speed_mps", 4.1},
               {"max_speed_mps", 6.0},
               {"elevation_gain_m", 312.5},
               {"points", points},
               {"waypoints", List()}};
}

// A data directory whose store holds `rides` finished rides; made once per size.
const QString& data_dir_with(int rides) {
    static std::map<int, QString> dirs;
    auto [it, added] = dirs.try_emplace(rides);
    if (!added) return it->second;
    std::string out = R"({"rides":{)";
    for (int i = 0; i < rides; ++i) {
        const Map ride = finished_ride(i);
        if (i) out.push_back(',');
        append_json(Value(ride.text(u"id")), out);
        out.push_back(':');
        append_json(Value(ride), out);
    }
    out += R"(},"ride_server_ids":{},"pending":[],"saved_trails":[],"regions":[],)"
           R"("vehicles":[],"reports":[]})";
    it->second = scratch().filePath(QStringLiteral("data-%1").arg(rides));
    QDir().mkpath(it->second);
    if (!write_file_atomically(it->second + "/kelvaro_offline.json",
                               QByteArray::fromStdString(out)))
        std::abort();
    return it->second;
}

qint64 store_size(int rides) {
    return QFileInfo(data_dir_with(rides) + "/kelvaro_offline.json").size();
}

// The shared objects and the root screen in the app's order, then one home frame.
// False when the store was not read the way the benchmark means to measure.
bool launch_once(const QString& store_file, QImage& target, benchmark::State& state,
                 bool by_outline) {
    auto launch = std::make_unique<bench::BenchApp>(QSize(412, 915), nullptr, nullptr, store_file);
    launch->screen->render(&target);
    state.PauseTiming();
    const bool as_meant = launch->store->loaded_by_outline() == by_outline;
    launch.reset();
    if (!as_meant) {
        state.SkipWithError("the launch did not read the store the way it should");
        return false;
    }
    state.ResumeTiming();
    return true;
}

// range(0) stored rides, in a file the app wrote itself: its outline lies beside it. 0 is the
// baseline, an empty store.
void BM_LaunchToFirstFrame(benchmark::State& state) {
    const int rides = int(state.range(0));
    const QString store_file = scratch().filePath("launch.json");
    QFile::remove(store_file);
    QFile::copy(data_dir_with(rides) + "/kelvaro_offline.json", store_file);
    OfflineStore(OfflineStore::Options{store_file}).flush();  // leaves the outline
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state)
        if (!launch_once(store_file, target, state, true)) break;
    state.counters["rides"] = rides;
    state.counters["file_MB"] = double(store_size(rides)) / 1e6;
}

// The same history in a file without its outline (written by another writer, or by a version
// of the app before outlines): read whole, as every launch did before.
void BM_LaunchToFirstFrame_FileReadWhole(benchmark::State& state) {
    const int rides = int(state.range(0));
    const QString source = data_dir_with(rides) + "/kelvaro_offline.json";
    const QString store_file = scratch().filePath("launch-whole.json");
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(store_file);
        QFile::remove(store_file + ".outline");
        QFile::copy(source, store_file);
        state.ResumeTiming();
        if (!launch_once(store_file, target, state, false)) break;
    }
    state.counters["rides"] = rides;
    state.counters["file_MB"] = double(store_size(rides)) / 1e6;
}

double resident_mb(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0.0;
}

// The resident memory of the app binary started on `data_dir` and left idle for a while; with
// `by_outline`, on a file whose outline lies beside it, as the app leaves it.
double app_resident_mb(const QString& data_dir, bool by_outline) {
    const QString binary = QCoreApplication::applicationDirPath() + "/../src/main/kelvaro";
    if (!QFileInfo::exists(binary)) return -1.0;
    QTemporaryDir run;
    QDir().mkpath(run.path());
    QFile::copy(data_dir + "/kelvaro_offline.json", run.filePath("kelvaro_offline.json"));
    if (by_outline) OfflineStore(OfflineStore::Options{run.filePath("kelvaro_offline.json")});
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVARO_DATA_DIR", run.path());
    env.insert("KELVARO_API_URL", "http://127.0.0.1:9/api/v1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(binary, {});
    if (!app.waitForStarted(10'000)) return -1.0;
    // Start-up, then the idle-time warm-up: a few seconds, until the figure settles.
    double last = 0.0;
    for (int i = 0; i < 40; ++i) {
        QThread::msleep(250);
        const double now = resident_mb(app.processId());
        if (i >= 12 && std::abs(now - last) < 0.5) break;
        last = now;
    }
    const double rss = resident_mb(app.processId());
    app.kill();
    app.waitForFinished(10'000);
    return rss;
}

// The app's resident memory with range(0) stored rides, beside the same with an empty store;
// range(1) 1: launched by the file's outline, 0: on a file read whole.
void BM_AppResidentMemory(benchmark::State& state) {
    const int rides = int(state.range(0));
    const bool by_outline = state.range(1) != 0;
    double empty = 0, full = 0;
    for (auto _ : state) {
        empty = app_resident_mb(data_dir_with(0), by_outline);
        full = app_resident_mb(data_dir_with(rides), by_outline);
    }
    if (empty < 0 || full < 0) state.SkipWithError("the app binary did not start");
    const double file_mb = double(store_size(rides)) / (1024.0 * 1024.0);
    state.counters["rss_empty_MiB"] = empty;
    state.counters["rss_MiB"] = full;
    state.counters["rss_growth_MiB"] = full - empty;
    state.counters["file_MiB"] = file_mb;
    state.counters["growth_per_file_byte"] = (full - empty) / file_mb;
}

// The stored histories both launches are timed on, so that the two stay comparable.
void stored_histories(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

}  // namespace

BENCHMARK(BM_LaunchToFirstFrame)->Arg(0)->Apply(stored_histories);
BENCHMARK(BM_LaunchToFirstFrame_FileReadWhole)->Apply(stored_histories);
BENCHMARK(BM_AppResidentMemory)
    ->Args({200, 1})
    ->Args({500, 1})
    ->Args({200, 0})
    ->Args({500, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
