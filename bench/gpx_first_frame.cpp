// Time to the first frame of the app with a simulated device replaying a 500,000-point GPX file
// (KELVARO_SIMULATED_GPX), beside the same start-up with a 10-point file and without any (the
// demo track). Measured from building the shared objects, as main() does, to the first frame
// painted on a phone window (412 x 915); the file is read on a worker thread, so the first frame
// should cost what it costs with the small file. Beside them: what reading the large file costs
// (what the first frame would wait for if it were read on the app thread), the memory it holds
// per point, and what start-up does read of it on the app thread.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <memory>

#include "android_location/sources/gpx_replay.h"
#include "gpx/gpx_file.h"
#include "platform/frame_loop.h"
#include "support/bench_app.h"

using namespace kelvaro;

namespace {

constexpr int kPoints = 500000;

// A ride of `points` one-second fixes with elevations.
QString write_gpx(const QString& file_path, int points) {
    QFile file(file_path);
    if (!file.open(QIODevice::WriteOnly)) return file_path;
    file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="bench" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
)");
    const QDateTime start(QDate(2026, 5, 1), QTime(6, 0), Qt::UTC);
    for (int i = 0; i < points; ++i) {
        const double t = i / 600.0;
        file.write(QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>%4</time>"
                                  "</trkpt>\n")
                       .arg(34.7465 + std::cos(t) * 0.02, 0, 'f', 7)
                       .arg(-92.2896 + std::sin(t) * 0.02 + t * 0.001, 0, 'f', 7)
                       .arg(185.0 + std::sin(t * 3.0) * 12.0, 0, 'f', 1)
                       .arg(start.addSecs(i).toString(Qt::ISODate))
                       .toUtf8());
    }
    file.write("</trkseg></trk></gpx>\n");
    return file_path;
}

// Written once per run.
const QString& gpx_of(int points) {
    static QTemporaryDir dir;
    static QHash<int, QString> paths;
    if (!paths.contains(points))
        paths.insert(points, write_gpx(dir.filePath(QStringLiteral("%1.gpx").arg(points)), points));
    return paths[points];
}

// The shared objects and a shown root screen, built as main() builds them.
std::unique_ptr<bench::BenchApp> start_app() {
    return std::make_unique<bench::BenchApp>(
        QSize(412, 915), nullptr, [](FrameLoop& frames) -> std::unique_ptr<KelvaroLocation> {
            return make_simulated_location_from_environment(frames);
        });
}

// The replay, when the app has one; its reader is left to finish untimed.
GpxReplayLocation* replay_of(bench::BenchApp& app) {
    return dynamic_cast<GpxReplayLocation*>(app.device.get());
}

// With `points` 0, no GPX: the demo track.
void time_to_first_frame(benchmark::State& state, int points) {
    const bool with_gpx = points > 0;
    if (with_gpx) {
        qputenv("KELVARO_SIMULATED_GPX", gpx_of(points).toUtf8());
    } else {
        qunsetenv("KELVARO_SIMULATED_GPX");
    }
    // Fonts, styles and the platform plugin are loaded once per process; neither case pays that.
    if (const auto warm_up = start_app(); GpxReplayLocation* replay = replay_of(*warm_up))
        replay->wait_for_track();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto app = start_app();
        app->frames.advance(1.0 / 60.0);
        app->screen->repaint();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        GpxReplayLocation* replay = replay_of(*app);
        if (with_gpx && !replay) state.SkipWithError("the GPX file was not taken");
        // Not timed: the reader finishes in the background, and the app is torn down.
        if (replay) replay->wait_for_track();
        app.reset();
        QCoreApplication::processEvents();
    }
    qunsetenv("KELVARO_SIMULATED_GPX");
}

void BM_FirstFrame_DemoTrack(benchmark::State& state) {
    time_to_first_frame(state, 0);
}
void BM_FirstFrame_Gpx10(benchmark::State& state) {
    time_to_first_frame(state, 10);
}
void BM_FirstFrame_Gpx500k(benchmark::State& state) {
    time_to_first_frame(state, kPoints);
}

// Resident memory of this process, in bytes.
qint64 resident_bytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

void BM_ReadGpx500k(benchmark::State& state) {
    const QString& path = gpx_of(kPoints);
    double bytes_per_point = 0.0;
    for (auto _ : state) {
        const qint64 before = resident_bytes();
        const GpxRead read = read_gpx_file(path);
        bytes_per_point = double(resident_bytes() - before) / double(read.points.size());
        benchmark::DoNotOptimize(read.points.size());
        if (read.points.size() != kPoints) state.SkipWithError("the file did not read whole");
    }
    state.counters["resident_bytes_per_point"] = bytes_per_point;
    state.counters["file_bytes_per_point"] = double(QFile(path).size()) / kPoints;
}

// What start-up does read of the file, on the app thread: up to its first usable point.
void BM_ProbeGpx500k(benchmark::State& state) {
    const QString& path = gpx_of(kPoints);
    for (auto _ : state) benchmark::DoNotOptimize(gpx_file_has_points(path));
}
}  // namespace

BENCHMARK(BM_FirstFrame_DemoTrack)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame_Gpx10)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstFrame_Gpx500k)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadGpx500k)->Iterations(2)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_ProbeGpx500k)->Unit(benchmark::kMicrosecond);
