// What the map screen costs when a search answer lands: 20 riding areas and 20 trails of 500
// vertices arrive, the screen is rebuilt, the map composes its trail layer and the window is
// drawn. Reported as a share of one 60 Hz frame (16.7 ms), beside the same screen rebuilt and
// drawn with empty lists.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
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
List search_trails(int count, int vertices) {
    List rows;
    for (int t = 0; t < count; ++t) {
        List line;
        double lng = kLongitude + 0.02 * std::cos(t), lat = kLatitude + 0.02 * std::sin(t);
        for (int v = 0; v < vertices; ++v) {
            line.append(List{lng, lat});
            const double heading = t * 0.7 + 0.5 * std::sin(v * 0.05 + t);
            lng += 0.00012 * std::cos(heading);
            lat += 0.00010 * std::sin(heading);
        }
        rows.append(Map{{"id", QStringLiteral("trail-%1").arg(t)},
                        {"name", QStringLiteral("Search trail %1").arg(t)},
                        {"is_official", t % 2 == 0},
                        {"length_m", 5000.0},
                        {"vehicle_types", List{"ATV", "UTV"}},
                        {"geometry", Map{{"type", "LineString"}, {"coordinates", line}}}});
    }
    return rows;
}

List search_areas(int count) {
    List areas;
    for (int a = 0; a < count; ++a) {
        areas.append(Map{{"id", a},
                         {"name", QStringLiteral("Area %1").arg(a)},
                         {"kind", a % 3 == 0 ? "MUD_PARK" : "TRAIL_SYSTEM"},
                         {"distance_km", a * 1.5},
                         {"location", Map{{"longitude", kLongitude + 0.01 * (a % 5 - 2)},
                                          {"latitude", kLatitude + 0.01 * (a / 5 - 2)}}}});
    }
    return areas;
}

// The app on the map screen; tiles are asked of a closed port, so only the trails draw.
struct MapApp : bench::BenchApp {
    MapApp()
        : BenchApp({412, 915}, [](BenchApp& app) {
              app.api->map_tile_url = QStringLiteral("http://127.0.0.1:9/tiles/{z}/{x}/{y}.png");
          }) {
        screen->open_screen(QStringLiteral("map"));
        frames.advance(kFrameSeconds);
    }
    MapCanvas* map() const { return screen->group<TrailScreens>().discovery_map; }
    // Until the trail layer of the view is composed, as the rider would see it.
    void settle_layers() const {
        while (map() && map()->layers_pending()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    void draw(QImage& target) const {
        target.fill(Qt::black);
        screen->render(&target);
    }
};

void report_frame_share(benchmark::State& state, double seconds) {
    state.counters["frame_share"] = seconds / double(state.iterations()) / kFrameSeconds;
}

void BM_MapScreenAfterSearchAnswer(benchmark::State& state) {
    MapApp app;
    const List areas = search_areas(20);
    const List trails = search_trails(20, 500);
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    double seconds = 0.0;
    for (auto _ : state) {
        clock.start();
        // Each arrival renders the map screen, as the lookups' events do.
        emit app.api->riding_areas_loaded(areas);
        emit app.api->trails_loaded(trails);
        app.settle_layers();
        app.draw(target);
        seconds += clock.nsecsElapsed() * 1e-9;
        state.PauseTiming();
        app.frames.advance(kFrameSeconds);  // releases the replaced screens
        state.ResumeTiming();
    }
    report_frame_share(state, seconds);
}
BENCHMARK(BM_MapScreenAfterSearchAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same rebuild and draw with nothing found.
void BM_MapScreenEmptyAnswer(benchmark::State& state) {
    MapApp app;
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    QElapsedTimer clock;
    double seconds = 0.0;
    for (auto _ : state) {
        clock.start();
        emit app.api->riding_areas_loaded(List{});
        emit app.api->trails_loaded(List{});
        app.settle_layers();
        app.draw(target);
        seconds += clock.nsecsElapsed() * 1e-9;
        state.PauseTiming();
        app.frames.advance(kFrameSeconds);
        state.ResumeTiming();
    }
    report_frame_share(state, seconds);
}
BENCHMARK(BM_MapScreenEmptyAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
