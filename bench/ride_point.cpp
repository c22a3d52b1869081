// The cost of one accepted device fix on the app thread: the fix enters NativeLocation, becomes
// a ride point in RideRecorder and the store keeps it (a journal record) through OfflineStore.
// Measured with 1, 100 and 500 finished rides of 1,000 points already in the store (read from its
// file, as at a launch) and 10 to 10,000 points already in the live ride, without and with waiting
// for the file to reach the disk. Beside it, the baseline: serialising the live ride alone, which
// any writer that prints the ride again at every point must do.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "android_location/native_location.h"
#include "android_location/testing/simulated_device.h"
#include "core/json.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ride_recorder/ride_recorder.h"

using namespace kelvaro;

namespace {

constexpr int kPointsPerStoredRide = 1000;

Map stored_ride(int index) {
    const QString id =
        QStringLiteral("00000000-0000-4000-8000-%1").arg(index, 12, 10, QLatin1Char('0'));
    List points;
    points.reserve(kPointsPerStoredRide);
    for (int i = 0; i < kPointsPerStoredRide; ++i) {
        points.append(Map{
            {QStringLiteral("client_id"),
             QStringLiteral("%1-%2").arg(id.left(27)).arg(i, 8, 10, QLatin1Char('0'))},
            {QStringLiteral("longitude"), -92.2896 + i * 0.00005},
            {QStringLiteral("latitude"), 34.7465 + i * 0.00003},
            {QStringLiteral("recorded_at"), QStringLiteral("2026-06-01 10:%1:%2")
                                                .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                                .arg(i % 60, 2, 10, QLatin1Char('0'))},
            {QStringLiteral("speed_mps"), 4.2 + (i % 7) * 0.31},
            {QStringLiteral("altitude_m"), 185.0 + (i % 40) * 0.7},
            {QStringLiteral("accuracy_m"), 4.0 + (i % 5)},
        });
    }
    return Map{{QStringLiteral("id"), id},
               {QStringLiteral("name"), QStringLiteral("Trail Ride")},
               {QStringLiteral("status"), QStringLiteral("COMPLETED")},
               {QStringLiteral("started_at"), QStringLiteral("2026-06-01T10:00:00")},
               {QStringLiteral("ended_at"), QStringLiteral("2026-06-01T11:00:00")},
               {QStringLiteral("distance_m"), 5210.5},
               {QStringLiteral("duration_s"), 3600},
               {QStringLiteral("speed_mps"), 4.0},
               {QStringLiteral("max_speed_mps"), 9.5},
               {QStringLiteral("elevation_gain_m"), 140.2},
               {QStringLiteral("points"), points},
               {QStringLiteral("waypoints"), List()}};
}

// A store file as a phone would have it after `rides` rides, written without the store so that
// setting up does not depend on what is measured.
void write_store_file(const QString& path, int rides) {
    std::string out = R"({"rides":{)";
    for (int i = 0; i < rides; ++i) {
        const Map ride = stored_ride(i);
        if (i) out.push_back(',');
        append_json(Value(ride.text(u"id")), out);
        out.push_back(':');
        append_json(ride, out);
    }
    out +=
        R"(},"ride_server_ids":{},"pending":[],"saved_trails":[],"regions":[],"vehicles":[],"reports":[]})";
    if (!write_file_atomically(path, QByteArray::fromStdString(out))) std::abort();
}

double resident_megabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0.0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0.0;
}

// This process's bytes handed to the disk so far (`write_bytes`), and to write() (`wchar`).
struct DiskBytes {
    double disk = 0;
    double written = 0;
};
DiskBytes disk_bytes() {
    QFile io(QStringLiteral("/proc/self/io"));
    DiskBytes out;
    if (!io.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("write_bytes:")) out.disk = line.mid(12).trimmed().toDouble();
        if (line.startsWith("wchar:")) out.written = line.mid(6).trimmed().toDouble();
    }
    return out;
}

quint64 inode_of(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

struct Phone {
    QTemporaryDir dir;
    ManualClock clock;
    SimulatedKelvaroLocation plugin;
    std::unique_ptr<OfflineStore> store;
    std::unique_ptr<NativeLocation> location;
    std::unique_ptr<RideRecorder> recorder;
    int next_fix = 0;

    explicit Phone(int stored_rides, int live_points = 0) {
        OfflineStore::Options store_options;
        store_options.path = dir.filePath(QStringLiteral("kelvaro_offline.json"));
        store_options.clock = &clock;
        write_store_file(store_options.path, stored_rides);
        store = std::make_unique<OfflineStore>(store_options);
        NativeLocation::Options where;
        where.runs_on_android = true;
        where.plugin = &plugin;
        where.clock = &clock;
        location = std::make_unique<NativeLocation>(where);
        RideRecorder::Options options;
        options.clock = &clock;
        recorder = std::make_unique<RideRecorder>(*store, *location, options);
        recorder->start();
        for (int i = 0; i < live_points; ++i) deliver();
        store->flush();
        // Let the idle-time warm-up after the launch finish, as it does long before a ride.
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 300 + stored_rides * 10) QCoreApplication::processEvents();
        points_before = recorder->ride.list(u"points").size();
    }
    qsizetype points_before = 0;

    // A fix about 5 m on from the last one, so that every fix is accepted.
    void deliver() {
        SimulatedFix fix;
        fix.id = QString::number(++next_fix);
        fix.latitude = 34.7465 + next_fix * 0.00004;
        fix.longitude = -92.2896 + next_fix * 0.00002;
        fix.altitude_m = 185.0 + (next_fix % 30);
        fix.speed_mps = 5.0;
        fix.accuracy_m = 4.0;
        fix.time_ms = 1780000000000 + next_fix * 3000LL;
        plugin.deliver(fix);
    }
};

void report(benchmark::State& state, Phone& phone) {
    phone.store->flush();
    if (phone.recorder->ride.list(u"points").size() - phone.points_before != state.iterations())
        state.SkipWithError("a fix was not accepted");
    state.counters["live_points"] = double(phone.points_before);
    state.counters["store_MB"] = double(QFile(phone.store->path()).size()) / 1e6;
}

// The app-thread cost: the save is serialised and handed to the writer thread.
void BM_AcceptedPoint(benchmark::State& state) {
    Phone phone(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) phone.deliver();
    report(state, phone);
    // The whole document lives in memory; this shows what the stored rides cost there. Only
    // meaningful here: later runs inherit what the allocator kept from earlier ones.
    state.counters["rss_MB"] = resident_megabytes();
}

// The same, waiting each time until the file is on disk.
void BM_AcceptedPointOnDisk(benchmark::State& state) {
    Phone phone(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        phone.deliver();
        phone.store->flush();
    }
    report(state, phone);
}

// One point as a phone takes it: the writer has long finished with the last one (a fix comes
// every few seconds), so only the app thread's own work is timed.
void BM_AcceptedPointWriterIdle(benchmark::State& state) {
    Phone phone(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        phone.store->flush();
        QElapsedTimer timer;
        timer.start();
        phone.deliver();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    report(state, phone);
}

// Bytes written per accepted point over a simulated two-hour ride (2,400 points, one every 3 s,
// each on the disk before the next), with `range(0)` stored rides; compactions during the ride
// included, the one after its finish not. `whole_file` 1: the baseline, the whole file saved at
// every point as before the journal (fewer points: the figure is per point).
void ride_for_bytes(benchmark::State& state, bool whole_file) {
    Phone phone(int(state.range(0)));
    const int points = whole_file ? 20 : 2400;
    double disk = 0, written = 0, compactions = 0;
    for (auto _ : state) {
        const DiskBytes before = disk_bytes();
        quint64 inode = inode_of(phone.store->path());
        for (int i = 0; i < points; ++i) {
            phone.deliver();
            if (whole_file) phone.store->save_store();
            phone.store->flush();
            if (const quint64 now = inode_of(phone.store->path()); now != inode) {
                inode = now;
                ++compactions;
            }
        }
        const DiskBytes after = disk_bytes();
        disk += after.disk - before.disk;
        written += after.written - before.written;
    }
    const double accepted = double(points) * double(state.iterations());
    state.counters["disk_bytes_per_point"] = disk / accepted;
    state.counters["written_bytes_per_point"] = written / accepted;
    state.counters["compactions"] = compactions / double(state.iterations());
    state.counters["store_MB"] = double(QFile(phone.store->path()).size()) / 1e6;
}

void BM_TwoHourRideBytesPerPoint(benchmark::State& state) {
    ride_for_bytes(state, false);
}

void BM_WholeFileSavePerPointBytes(benchmark::State& state) {
    ride_for_bytes(state, true);
}

// The baseline: the live ride of `range(0)` points serialised whole, once per point.
void BM_LiveRideToJson(benchmark::State& state) {
    Phone phone(0, int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(to_json(phone.recorder->ride));
    state.counters["live_points"] = double(phone.points_before);
}

}  // namespace

BENCHMARK(BM_AcceptedPoint)
    ->ArgsProduct({{1, 100, 500}, {10, 1000, 10000}})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceptedPointWriterIdle)
    ->ArgsProduct({{1, 200, 1000}, {10, 10000}})
    ->Iterations(300)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoHourRideBytesPerPoint)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WholeFileSavePerPointBytes)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LiveRideToJson)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AcceptedPointOnDisk)
    ->ArgsProduct({{1, 500}, {10, 10000}})
    ->Iterations(50)
    ->Unit(benchmark::kMillisecond);
