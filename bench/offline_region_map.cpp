// Opening the map screen without coverage inside an offline region that keeps 120 trails of 500
// vertices and 20 riding areas: a fresh launch each round, timed from the open to the window
// drawn with the trails composed (`BM_OpenMapInsideARegion`; the region's file is read, parsed
// and sorted by distance on the way), and to the screen built with its lists
// (`longest_listed_ms`, and the GUI thread's CPU time of it, `longest_listed_cpu_ms`). Beside it,
// `BM_OpenMapWithTheSameListsOnline`: the same launch and open with the same lists already held, as
// after the lookups answered.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cmath>
#include <ctime>

#include "main/screens/trails/trail_screens.h"
#include "main/shell/catalogue_rows.h"
#include "map_canvas/map_canvas.h"
#include "offline_regions/region_files.h"
#include "support/bench_app.h"

using namespace kelvaro;

namespace {

constexpr double kLongitude = -92.2896, kLatitude = 34.7465;

List region_trails(int count, int vertices) {
    List rows;
    for (int t = 0; t < count; ++t) {
        List line;
        double lng = kLongitude + 0.03 * std::cos(t), lat = kLatitude + 0.03 * std::sin(t);
        for (int v = 0; v < vertices; ++v) {
            line.append(List{lng, lat});
            const double heading = t * 0.7 + 0.5 * std::sin(v * 0.05 + t);
            lng += 0.00005 * std::cos(heading);
            lat += 0.00004 * std::sin(heading);
        }
        rows.append(Map{{"id", QStringLiteral("trail-%1").arg(t)},
                        {"name", QStringLiteral("Region trail %1").arg(t)},
                        {"length_m", 5000.0},
                        {"geometry", Map{{"type", "LineString"}, {"coordinates", line}}}});
    }
    return normalise_trails(rows);
}

List region_areas(int count) {
    List areas;
    for (int a = 0; a < count; ++a)
        areas.append(Map{{"id", a},
                         {"name", QStringLiteral("Area %1").arg(a)},
                         {"location", Map{{"longitude", kLongitude + 0.01 * (a % 5 - 2)},
                                          {"latitude", kLatitude + 0.01 * (a / 5 - 2)}}}});
    return areas;
}

// The GUI thread's own time: on a shared machine, what the open cost it whatever the load.
double thread_cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Launch {
    explicit Launch(const RegionRows& rows, bool online) {
        qputenv("KELVARO_DATA_DIR", dir.path().toLocal8Bit());
        write_region_rows(dir.filePath("map_regions"), "r1", rows);
        app = std::make_unique<bench::BenchApp>(QSize(412, 915), [&](bench::BenchApp& a) {
            a.api->map_tile_url = QStringLiteral("http://127.0.0.1:9/tiles/{z}/{x}/{y}.png");
            a.store->add_region(Map{{"id", "r1"},
                                    {"name", "Region"},
                                    {"status", "READY"},
                                    {"west", kLongitude - 0.1},
                                    {"south", kLatitude - 0.1},
                                    {"east", kLongitude + 0.1},
                                    {"north", kLatitude + 0.1},
                                    {"min_zoom", 10},
                                    {"max_zoom", 16},
                                    {"provider", "openstreetmap"},
                                    {"rows_saved", true}});
        });
        if (online) {
            app->screen->data().nearby_trails = rows.trails;
            app->screen->data().riding_areas = rows.areas;
        }
    }
    ~Launch() { qunsetenv("KELVARO_DATA_DIR"); }

    // Opens the map and waits for what a rider sees: the lists and the trails composed.
    qsizetype open_and_draw(QImage& target, double& listed_ms, double& listed_cpu_ms) {
        QElapsedTimer listed;
        listed.start();
        const double cpu_start = thread_cpu_ms();
        app->screen->open_screen(QStringLiteral("map"));
        // The screen with its lists is built.
        listed_ms = listed.nsecsElapsed() / 1e6;
        listed_cpu_ms = thread_cpu_ms() - cpu_start;
        MapCanvas* map = app->screen->group<TrailScreens>().discovery_map;
        while (map && map->layers_pending())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        target.fill(Qt::black);
        app->screen->render(&target);
        return map ? map->trail_rows.size() : 0;
    }

    QTemporaryDir dir;
    std::unique_ptr<bench::BenchApp> app;
};

void run(benchmark::State& state, bool online) {
    const RegionRows rows{region_trails(120, 500), region_areas(20)};
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    double longest_ms = 0.0, longest_listed_ms = 0.0, longest_listed_cpu_ms = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto launch = std::make_unique<Launch>(rows, online);
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        double listed_ms = 0.0, listed_cpu_ms = 0.0;
        const qsizetype drawn = launch->open_and_draw(target, listed_ms, listed_cpu_ms);
        longest_listed_cpu_ms = std::max(longest_listed_cpu_ms, listed_cpu_ms);
        longest_ms = std::max(longest_ms, clock.nsecsElapsed() / 1e6);
        longest_listed_ms = std::max(longest_listed_ms, listed_ms);
        state.PauseTiming();
        if (drawn != 120) state.SkipWithError("the trails are not on the map");
        launch.reset();
        state.ResumeTiming();
    }
    state.counters["longest_ms"] = longest_ms;
    state.counters["longest_listed_ms"] = longest_listed_ms;
    state.counters["longest_listed_cpu_ms"] = longest_listed_cpu_ms;
}

void BM_OpenMapInsideARegion(benchmark::State& state) {
    run(state, false);
}
BENCHMARK(BM_OpenMapInsideARegion)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_OpenMapWithTheSameListsOnline(benchmark::State& state) {
    run(state, true);
}
BENCHMARK(BM_OpenMapWithTheSameListsOnline)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

}  // namespace
