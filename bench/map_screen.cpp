// What the map screen costs the GUI thread when a search answer lands: 20 riding areas and 20
// trails of 500 vertices arrive, the screen takes them in, the map composes its trail layer (on
// its pool; the GUI thread reads the rows and takes the results in) and the window is drawn.
// The time is the GUI thread's own CPU time over all of that ("Time" is the wall time until the
// frame is drawn, pool work and waits included); `frame_share` is the GUI thread's time as a
// share of one 60 Hz frame (16.7 ms). Beside it, the same with empty lists.

#include <benchmark/benchmark.h>
#include <time.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <cmath>

#include "api_client/api_client.h"
#include "main/screens/trails/trail_screens.h"
#include "map_canvas/map_canvas.h"
#include "support/bench_app.h"

using namespace kelvaro;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kLongitude = -92.2896, kLatitude = 34.7465;

// Trail rows as the official search answers them: lines winding out from around the centre.
// Answers of different `search` numbers differ in every row and every line.
List search_trails(int count, int vertices, int search = 0) {
    List rows;
    for (int t = 0; t < count; ++t) {
        List line;
        double lng = kLongitude + 0.02 * std::cos(t + search * 0.5),
               lat = kLatitude + 0.02 * std::sin(t + search * 0.5);
        for (int v = 0; v < vertices; ++v) {
            line.append(List{lng, lat});
            const double heading = t * 0.7 + 0.5 * std::sin(v * 0.05 + t);
            lng += 0.00012 * std::cos(heading);
            lat += 0.00010 * std::sin(heading);
        }
        rows.append(Map{{"id", QStringLiteral("trail-%1-%2").arg(search).arg(t)},
                        {"name", QStringLiteral("Search %1 trail %2").arg(search).arg(t)},
                        {"is_official", t % 2 == 0},
                        {"length_m", 5000.0},
                        {"vehicle_types", List{"ATV", "UTV"}},
                        {"geometry", Map{{"type", "LineString"}, {"coordinates", line}}}});
    }
    return rows;
}

List search_areas(int count, int search = 0) {
    List areas;
    for (int a = 0; a < count; ++a) {
        const double shift = 0.003 * search;
        areas.append(Map{{"id", search * 1000 + a},
                         {"name", QStringLiteral("Search %1 area %2").arg(search).arg(a)},
                         {"kind", a % 3 == 0 ? "MUD_PARK" : "TRAIL_SYSTEM"},
                         {"distance_km", a * 1.5 + search},
                         {"location", Map{{"longitude", kLongitude + shift + 0.01 * (a % 5 - 2)},
                                          {"latitude", kLatitude + shift + 0.01 * (a / 5 - 2)}}}});
    }
    return areas;
}

// The app on the map screen; tiles are asked of a closed port, so only the trails draw.
struct MapApp : bench::BenchApp {
    MapApp()
        : BenchApp({412, 915}, [](BenchApp& app) {
              app.api->map_tile_url = QStringLiteral("http://127.0.0.1:9/tiles/{z}/{x}/{y}.png");
          }) {
        // The start-up lookups fail against the closed port; their empty answers land first,
        // so that none of them wipes a measured answer.
        bool looked_up = false;
        const QMetaObject::Connection watch =
            QObject::connect(api.get(), &ApiClient::riding_areas_loaded, [&] { looked_up = true; });
        QElapsedTimer waited;
        waited.start();
        QTimer wake;
        wake.start(10);
        while (!looked_up && waited.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QObject::disconnect(watch);
        screen->open_screen(QStringLiteral("map"));
        frames.advance(kFrameSeconds);
    }
    MapCanvas* map() const { return screen->group<TrailScreens>().discovery_map; }
    // Until the trail layer of the view is composed, as the rider would see it. The GUI thread
    // sleeps between events, as it does in the app, so the pool has the core it needs.
    void settle_layers() const {
        QTimer wake;  // a wait never outlasts a result that comes without an event
        wake.start(2);
        while (map() && map()->layers_pending()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
    }
    void draw(QImage& target) const {
        target.fill(Qt::black);
        screen->render(&target);
    }
};

// CPU time of the calling thread, in seconds.
double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void report_gui_time(benchmark::State& state, double gui_seconds) {
    const double per_iteration = gui_seconds / double(state.iterations());
    state.counters["gui_ms"] = per_iteration * 1e3;
    state.counters["frame_share"] = per_iteration / kFrameSeconds;
}

void BM_MapScreenAfterSearchAnswer(benchmark::State& state) {
    MapApp app;
    // Two searches taking turns, so every answer changes every row and line on the screen.
    const List areas[] = {search_areas(20, 0), search_areas(20, 1)};
    const List trails[] = {search_trails(20, 500, 0), search_trails(20, 500, 1)};
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    double gui_seconds = 0.0;
    int turn = 0;
    for (auto _ : state) {
        const double started = thread_seconds();
        // Each arrival reaches the map screen, as the lookups' events do.
        emit app.api->riding_areas_loaded(areas[turn]);
        emit app.api->trails_loaded(trails[turn]);
        turn = 1 - turn;
        app.settle_layers();
        app.draw(target);
        gui_seconds += thread_seconds() - started;
        state.PauseTiming();
        app.frames.advance(kFrameSeconds);  // releases the replaced screens
        state.ResumeTiming();
    }
    report_gui_time(state, gui_seconds);
}
BENCHMARK(BM_MapScreenAfterSearchAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same rebuild and draw with nothing found.
void BM_MapScreenEmptyAnswer(benchmark::State& state) {
    MapApp app;
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    double gui_seconds = 0.0;
    for (auto _ : state) {
        const double started = thread_seconds();
        emit app.api->riding_areas_loaded(List{});
        emit app.api->trails_loaded(List{});
        app.settle_layers();
        app.draw(target);
        gui_seconds += thread_seconds() - started;
        state.PauseTiming();
        app.frames.advance(kFrameSeconds);
        state.ResumeTiming();
    }
    report_gui_time(state, gui_seconds);
}
BENCHMARK(BM_MapScreenEmptyAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
