// A launch with a rider's whole history in the store: the app thread's time from creating the
// shared objects to the first drawn frame of the home screen (which sums every ride's distance),
// the real app process from exec to its first frame with a journal to replay, the first save
// after a launch, and the resident memory of the real app process after start-up and the idle
// warm-up, settled and at its peak. Each
// beside its baseline in the same run: the same launch with an empty store.
//
// Histories of finished rides of 1,200 points each are written to files once. Run a Release
// build; the memory figure needs the app binary of the same build (src/main/kelvaro).

#include <benchmark/benchmark.h>
#include <signal.h>
#include <unistd.h>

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
#include <cstring>
#include <map>
#include <memory>

#include "core/json.h"
#include "offline_store/offline_store.h"
#include "offline_store/store_journal.h"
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

// A copy of the `rides` history at `name` in the scratch directory, with the outline the store
// leaves beside it.
QString outlined_copy(int rides, const QString& name) {
    const QString store_file = scratch().filePath(name);
    QFile::remove(store_file);
    QFile::copy(data_dir_with(rides) + "/kelvaro_offline.json", store_file);
    OfflineStore(OfflineStore::Options{store_file}).flush();
    return store_file;
}

// range(0) stored rides, in a file the app wrote itself: its outline lies beside it. 0 is the
// baseline, an empty store.
void BM_LaunchToFirstFrame(benchmark::State& state) {
    const int rides = int(state.range(0));
    const QString store_file = outlined_copy(rides, "launch.json");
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

QString app_binary() {
    return QCoreApplication::applicationDirPath() + "/../src/main/kelvaro";
}

QProcessEnvironment app_environment(const QString& data_dir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVARO_DATA_DIR", data_dir);
    env.insert("KELVARO_API_URL", "http://127.0.0.1:9/api/v1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

// A copy of the `rides` history with its outline, and a live ride of `records` points beside it
// in the journal, one record a point, as a ride the app was killed in leaves them.
QString data_dir_with_journal(int rides, int records, qsizetype* replayed) {
    const QString dir = scratch().filePath(QStringLiteral("journal-%1-%2").arg(rides).arg(records));
    const QString file = dir + "/kelvaro_offline.json";
    if (!QFileInfo::exists(file)) {
        QDir().mkpath(dir);
        QFile::copy(data_dir_with(rides) + "/kelvaro_offline.json", file);
        OfflineStore store(OfflineStore::Options{file});
        store.flush();  // the outline
        Map live = finished_ride(rides);
        live.insert("status", "RECORDING");
        const List points = live.list(u"points");
        List kept;
        live.insert("points", kept);
        for (int i = 0; i < records; ++i) {
            kept.append(points.at(i % points.size()));
            store.update_ride(live);
        }
    }
    *replayed = read_journal(file, identity_of(file)).changes.size();
    return dir;
}

// Wall time of the real app from its start to the first frame it draws (it says so on stderr),
// on a fresh copy of `source`'s files each time. The store file is linked, not copied: its
// outline and its journal name it by its inode and time, and the app only ever renames a new
// file over it.
double exec_to_first_frame_ms(const QString& source) {
    QTemporaryDir run(scratch().filePath("run-XXXXXX"));
    for (const QString& name : QDir(source).entryList(QDir::Files)) {
        if (name == u"kelvaro_offline.json")
            ::link(QFile::encodeName(source + "/" + name).constData(),
                   QFile::encodeName(run.filePath(name)).constData());
        else
            QFile::copy(source + "/" + name, run.filePath(name));
    }
    QProcess app;
    QProcessEnvironment env = app_environment(run.path());
    env.insert("KELVARO_REPORT_FIRST_FRAME", "1");
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    app.start(app_binary(), {});
    double ms = -1.0;
    QByteArray said;
    while (app.waitForReadyRead(10'000) || app.state() == QProcess::Running) {
        said += app.readAll();
        if (said.contains("kelvaro: first frame drawn")) {
            ms = double(timer.nsecsElapsed()) / 1e6;
            break;
        }
        if (timer.elapsed() > 20'000) break;
    }
    app.kill();
    app.waitForFinished(10'000);
    return ms;
}

// The real process, exec to first frame, on range(0) stored rides (a file the app wrote, with
// its outline) and a journal of range(1) records to replay; 0 rides is the empty store, the
// baseline. With range(2) 0 the outline is gone (a file another build wrote, a restore).
void BM_ExecToFirstFrame(benchmark::State& state) {
    const int rides = int(state.range(0));
    qsizetype replayed = 0;
    const QString dir = data_dir_with_journal(rides, int(state.range(1)), &replayed);
    if (state.range(2) == 0) QFile::remove(dir + "/kelvaro_offline.json.outline");
    if (!QFileInfo::exists(app_binary())) {
        state.SkipWithError("the app binary is not built");
        return;
    }
    for (auto _ : state) {
        const double ms = exec_to_first_frame_ms(dir);
        if (ms < 0) {
            state.SkipWithError("the app did not draw a frame");
            break;
        }
        state.SetIterationTime(ms / 1e3);
    }
    state.counters["rides"] = rides;
    state.counters["journal_records"] = double(replayed);
    state.counters["file_MB"] = double(store_size(rides)) / 1e6;
}

// The app thread's time of the first save after a launch by the outline: range(1) 0, a ride
// point (a journal record); 1, the whole file (a compaction, as after a ride's finish) at once,
// before the idle-time check has read the history; 2, the same once it has.
void BM_FirstSaveAfterLoad(benchmark::State& state) {
    const int rides = int(state.range(0));
    const QString store_file = outlined_copy(rides, "first-save.json");
    Map live = finished_ride(rides);
    live.insert("points", List{live.list(u"points").at(0)});
    for (auto _ : state) {
        auto store = std::make_unique<OfflineStore>(OfflineStore::Options{store_file});
        if (!store->loaded_by_outline()) {
            state.SkipWithError("the launch did not read the outline");
            break;
        }
        if (state.range(1) == 2) {
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < 300 + rides * 5) QCoreApplication::processEvents();
        }
        QElapsedTimer timer;
        timer.start();
        if (state.range(1) == 0)
            store->update_ride(live);
        else
            store->save_store();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        store->flush();
        store->remove_ride(live.text(u"id"));  // the next launch reads the same history
        store->save_store();
    }
    state.counters["rides"] = rides;
}

struct Memory {
    double settled_mb = -1.0;
    double peak_mb = -1.0;
};

double status_mb(qint64 pid, const char* field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').first().toDouble() /
                   1024.0;
    return 0.0;
}

// The resident memory of the app binary started on `data_dir` and left idle for a while, settled
// and at its peak (VmHWM); with `by_outline`, on a file whose outline lies beside it, as the app
// leaves it.
Memory app_memory(const QString& data_dir, bool by_outline) {
    Memory out;
    const QString binary = app_binary();
    if (!QFileInfo::exists(binary)) return out;
    QTemporaryDir run;
    QDir().mkpath(run.path());
    QFile::copy(data_dir + "/kelvaro_offline.json", run.filePath("kelvaro_offline.json"));
    if (by_outline) OfflineStore(OfflineStore::Options{run.filePath("kelvaro_offline.json")});
    QProcess app;
    app.setProcessEnvironment(app_environment(run.path()));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start(binary, {});
    if (!app.waitForStarted(10'000)) return out;
    // Start-up, then the idle-time warm-up: a few seconds, until the figure settles.
    double last = 0.0;
    for (int i = 0; i < 40; ++i) {
        QThread::msleep(250);
        const double now = status_mb(app.processId(), "VmRSS:");
        if (i >= 12 && std::abs(now - last) < 0.5) break;
        last = now;
    }
    out.settled_mb = status_mb(app.processId(), "VmRSS:");
    out.peak_mb = status_mb(app.processId(), "VmHWM:");
    app.kill();
    app.waitForFinished(10'000);
    return out;
}

// The app's resident memory with range(0) stored rides, beside the same with an empty store;
// range(1) 1: launched by the file's outline, 0: on a file read whole.
void BM_AppResidentMemory(benchmark::State& state) {
    const int rides = int(state.range(0));
    const bool by_outline = state.range(1) != 0;
    Memory empty, full;
    for (auto _ : state) {
        empty = app_memory(data_dir_with(0), by_outline);
        full = app_memory(data_dir_with(rides), by_outline);
    }
    if (empty.settled_mb < 0 || full.settled_mb < 0)
        state.SkipWithError("the app binary did not start");
    const double file_mb = double(store_size(rides)) / (1024.0 * 1024.0);
    state.counters["rss_empty_MiB"] = empty.settled_mb;
    state.counters["rss_MiB"] = full.settled_mb;
    state.counters["rss_growth_MiB"] = full.settled_mb - empty.settled_mb;
    state.counters["file_MiB"] = file_mb;
    state.counters["growth_per_file_byte"] = (full.settled_mb - empty.settled_mb) / file_mb;
    // The peak over the empty store's peak, per byte of the file.
    state.counters["peak_empty_MiB"] = empty.peak_mb;
    state.counters["peak_MiB"] = full.peak_mb;
    state.counters["peak_growth_per_file_byte"] = (full.peak_mb - empty.peak_mb) / file_mb;
}

// The stored histories both launches are timed on, so that the two stay comparable.
void stored_histories(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(100)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

}  // namespace

BENCHMARK(BM_LaunchToFirstFrame)->Arg(0)->Apply(stored_histories);
BENCHMARK(BM_LaunchToFirstFrame_FileReadWhole)->Apply(stored_histories);
BENCHMARK(BM_ExecToFirstFrame)
    ->ArgsProduct({{0, 1, 200, 2000}, {1000}, {1, 0}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSaveAfterLoad)
    ->ArgsProduct({{200, 2000}, {0, 1, 2}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppResidentMemory)
    ->Args({200, 1})
    ->Args({500, 1})
    ->Args({200, 0})
    ->Args({500, 0})
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
