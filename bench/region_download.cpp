// An offline region's tiles downloaded from the stand-in service (generated tiles) on loopback,
// the service on a thread of its own: BM_RegionDownload/0 is a 10 x 10 km square at Little Rock,
// zooms 10-16; /1 a square about twice as wide, some 2,000 tiles. Each round writes into an
// empty cache. Counters: tiles, MB, and the longest turn of the GUI thread's event loop while
// the download ran (`longest_turn_ms`, measured by a 1 ms timer), beside BM_IdleLoop, the same
// timer over a loop with nothing else to do for as long. `gui_cpu_ms` is the GUI thread's own
// CPU time over the round (the timer's firings included), which the machine's load moves less.

#include "offline_regions/region_download.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cmath>
#include <ctime>
#include <memory>

#include "dev_service.h"

using namespace kelvaro;

namespace {

// The stand-in on a thread of its own: rendering its tiles is none of the GUI thread's time.
class ServiceThread {
public:
    ServiceThread() {
        // A line per request would be the figure's noise.
        QLoggingCategory::setFilterRules(QStringLiteral("kelvaro.info=false"));
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                dev::DevService::Options options;
                options.port = 0;
                options.local_tiles = true;
                service_ = std::make_unique<dev::DevService>(options);
                if (service_->start())
                    tile_template = service_->base_url() + "/tiles/{z}/{x}/{y}.png";
            },
            Qt::BlockingQueuedConnection);
    }
    ~ServiceThread() {
        QMetaObject::invokeMethod(
            &context_, [this] { service_.reset(); }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    QString tile_template;  // empty when the stand-in did not start

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<dev::DevService> service_;
};

ServiceThread& service() {
    static ServiceThread instance;
    return instance;
}

PinnedArea square_km(double km) {
    // Degrees per km: 1/111.32 of latitude, and of longitude that over cos(latitude).
    const double lat = 34.7465, lon = -92.2896;
    const double half_lat = km / 2 / 111.32;
    const double half_lon = half_lat / std::cos(lat * M_PI / 180.0);
    PinnedArea area;
    area.space = QStringLiteral("kelvaro-dev");
    area.west = lon - half_lon;
    area.east = lon + half_lon;
    area.south = lat - half_lat;
    area.north = lat + half_lat;
    area.min_zoom = 10;
    area.max_zoom = 16;
    return area;
}

double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The longest gap between two firings of a 1 ms timer on this thread.
class TurnWatch {
public:
    TurnWatch() {
        timer_.setInterval(1);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ns_ = std::max(longest_ns_, since_.nsecsElapsed());
            since_.restart();
        });
        since_.start();
        timer_.start();
    }
    double longest_ms() const { return double(longest_ns_) / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ns_ = 0;
};

void BM_RegionDownload(benchmark::State& state) {
    if (service().tile_template.isEmpty()) {
        state.SkipWithError("the stand-in did not start");
        return;
    }
    const PinnedArea area = square_km(state.range(0) == 0 ? 10.0 : 19.0);
    double longest_ms = 0, bytes = 0, tiles = 0, gui_cpu_ms = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        RegionDownloadJob job;
        job.area = area;
        job.url_template = service().tile_template;
        job.cache_root = dir.filePath("map_tiles");
        auto download = std::make_unique<RegionDownload>(job);
        QEventLoop loop;
        QObject::connect(download.get(), &RegionDownload::completed, &loop, &QEventLoop::quit);
        state.ResumeTiming();
        TurnWatch watch;
        const double cpu_start = thread_cpu_ms();
        download->start();
        loop.exec();
        gui_cpu_ms = std::max(gui_cpu_ms, thread_cpu_ms() - cpu_start);
        state.PauseTiming();
        longest_ms = std::max(longest_ms, watch.longest_ms());
        tiles = double(download->progress().done);
        bytes = double(download->progress().bytes);
        if (download->progress().failed > 0) state.SkipWithError("tiles failed");
        download.reset();
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
    state.counters["MB"] = bytes / 1e6;
    state.counters["longest_turn_ms"] = longest_ms;
    state.counters["gui_cpu_ms"] = gui_cpu_ms;
}
BENCHMARK(BM_RegionDownload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IdleLoop(benchmark::State& state) {
    double longest_ms = 0, gui_cpu_ms = 0;
    for (auto _ : state) {
        TurnWatch watch;
        const double cpu_start = thread_cpu_ms();
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        longest_ms = std::max(longest_ms, watch.longest_ms());
        gui_cpu_ms = std::max(gui_cpu_ms, thread_cpu_ms() - cpu_start);
    }
    state.counters["longest_turn_ms"] = longest_ms;
    state.counters["gui_cpu_ms"] = gui_cpu_ms;
}
BENCHMARK(BM_IdleLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
