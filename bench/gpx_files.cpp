// Taking rides elsewhere and bringing trails in: exporting a 10,000-point ride as GPX (whole, and
// the app thread's share of it) beside writing the same ride as the store's JSON (what saving it
// costs the phone anyway), and
// importing a 100,000-point GPX file as a saved trail beside reading it with the shared parser
// alone. Each reports milliseconds per operation and its peak memory above what the process
// held before, measured in a forked child so one run's peak cannot hide another's.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <functional>

#include "core/json.h"
#include "gpx/gpx_file.h"
#include "gpx/gpx_writer.h"
#include "main/screens/ride/ride_gpx.h"
#include "main/screens/trails/gpx_import.h"

using namespace kelvaro;

namespace {

constexpr int kRidePoints = 10000;
constexpr int kFilePoints = 100000;
const QDateTime kStart(QDate(2026, 5, 1), QTime(14, 0), QTimeZone::utc());

QTemporaryDir& scratch() {
    static QTemporaryDir dir;
    return dir;
}

// A recorded ride of one-second points wandering north-east, with marks every 500 points.
const Map& ride() {
    static const Map ride = [] {
        List points, marks;
        for (int i = 0; i < kRidePoints; ++i) {
            points.append(Map{{"client_id", QStringLiteral("p%1").arg(i)},
                              {"longitude", -92.2896 + 0.00002 * i + 0.0001 * std::sin(i / 9.0)},
                              {"latitude", 34.7465 + 0.00001 * i},
                              {"recorded_at", kStart.addSecs(i).toString(Qt::ISODate).left(19)},
                              {"speed_mps", 6.5},
                              {"altitude_m", 180.0 + 20.0 * std::sin(i / 400.0)},
                              {"accuracy_m", 4.0}});
            if (i % 500 == 0)
                marks.append(
                    Map{{"id", QStringLiteral("m%1").arg(i)},
                        {"kind", "HAZARD"},
                        {"latitude", 34.7465 + 0.00001 * i},
                        {"longitude", -92.2896 + 0.00002 * i},
                        {"recorded_at", kStart.addSecs(i).toString(Qt::ISODate).left(19)}});
        }
        return Map{{"id", "ride-1"},
                   {"name", "Long loop"},
                   {"started_at", kStart.toString(Qt::ISODate).left(19)},
                   {"points", points},
                   {"waypoints", marks}};
    }();
    return ride;
}

// A 100,000-point track written once through the app's own writer.
const QString& big_file() {
    static const QString path = [] {
        const QString file_path = scratch().filePath("big.gpx");
        QFile file(file_path);
        if (!file.open(QIODevice::WriteOnly)) return QString();
        GpxWriter gpx(file, QStringLiteral("Big"), kStart.toMSecsSinceEpoch());
        for (int i = 0; i < kFilePoints; ++i) {
            GpxPoint p;
            p.latitude = 34.7465 + 0.00001 * i;
            // Weaving about 9 m either side, so the trail keeps a shape to draw.
            p.longitude = -92.2896 + 0.00002 * i + 0.0001 * std::sin(i / 9.0);
            p.elevation_m = 180.0 + 20.0 * std::sin(i / 400.0);
            p.time_ms = kStart.toMSecsSinceEpoch() + 1000ll * i;
            gpx.point(p);
        }
        return gpx.finish() ? file_path : QString();
    }();
    return path;
}

qint64 resident_bytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// Peak resident memory that `work` adds, in MB, measured in a child process.
double peak_extra_mb(const std::function<void()>& work) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) return -1.0;
    const pid_t child = fork();
    if (child == 0) {
        // Freed memory the parent keeps resident would otherwise hide the child's allocations.
        malloc_trim(0);
        const qint64 before = resident_bytes();
        work();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double extra = double(qint64(usage.ru_maxrss) * 1024 - before) / (1024.0 * 1024.0);
        [[maybe_unused]] const auto written = write(pipe_ends[1], &extra, sizeof extra);
        _exit(0);
    }
    close(pipe_ends[1]);
    double extra = -1.0;
    if (read(pipe_ends[0], &extra, sizeof extra) != sizeof extra) extra = -1.0;
    close(pipe_ends[0]);
    waitpid(child, nullptr, 0);
    return extra;
}

void BM_ExportRide10k(benchmark::State& state) {
    const QString path = scratch().filePath("ride.gpx");
    const auto work = [&] {
        if (!export_ride_gpx(ride(), path)) state.SkipWithError("export failed");
    };
    for (auto _ : state) work();
    state.counters["peak_MB"] = peak_extra_mb(work);
    state.counters["file_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}

// The part of the export the app thread does: reading the ride into what the worker writes.
void BM_ExportSnapshot10k(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ride_gpx(ride()).points.size());
}

// Baseline: the same ride as the store writes it, compact JSON replaced whole.
void BM_StoreJsonRide10k(benchmark::State& state) {
    const QString path = scratch().filePath("ride.json");
    const auto work = [&] {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) return;
        file.write(to_json(ride()));
        file.commit();
    };
    for (auto _ : state) work();
    state.counters["peak_MB"] = peak_extra_mb(work);
    state.counters["file_MB"] = double(QFile(path).size()) / (1024.0 * 1024.0);
}

void BM_ImportGpx100k(benchmark::State& state) {
    const QString& path = big_file();
    std::size_t kept = 0;
    const auto work = [&] {
        const auto trail =
            trail_from_gpx(read_gpx_file(path), QStringLiteral("gpx-1"), QStringLiteral("Big"));
        if (!trail) state.SkipWithError("import failed");
        kept = trail ? std::size_t(trail->list(u"geometry").size()) : 0;
    };
    for (auto _ : state) work();
    state.counters["peak_MB"] = peak_extra_mb(work);
    state.counters["kept_points"] = double(kept);
}

// Baseline: the shared parser alone, the part of the import every GPX reader pays.
void BM_ReadGpx100k(benchmark::State& state) {
    const QString& path = big_file();
    const auto work = [&] {
        const GpxRead read = read_gpx_file(path);
        if (read.points.size() != kFilePoints) state.SkipWithError("the file did not read whole");
    };
    for (auto _ : state) work();
    state.counters["peak_MB"] = peak_extra_mb(work);
}

}  // namespace

BENCHMARK(BM_ExportRide10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportSnapshot10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoreJsonRide10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportGpx100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGpx100k)->Unit(benchmark::kMillisecond);
