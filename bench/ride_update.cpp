// What one ride update costs the app thread on the ride screen: `ride_updated` arrives on every
// frame for half of each running second, and each one rewrites the three live figures and the
// status, reconfigures the ride map (the tile pass must find every tile already loaded) and is
// followed by one repaint. Measured with a 5,000-point ride and 200 nearby trails on a phone
// window (412 x 915), against a 60 Hz frame of 16.7 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>
#include <memory>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/screens/ride/ride_screens.h"
#include "main/shell/main_screen.h"
#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/files.h"
#include "platform/frame_loop.h"
#include "ride_recorder/ride_recorder.h"
#include "support/bench_app.h"

using namespace kelvaro;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
const QPointF kCenter(-92.2896, 34.7465);
const QSize kWindow(412, 915);

QByteArray tile_png(int seed) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(0xf7, 0xc0, 0x70), 4));
    painter.drawLine(0, seed % 256, 256, (seed * 7) % 256);
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Fresh cache files for every tile around the centre that the window can show.
void fill_tile_cache(int zoom) {
    const TileRange range = visible_tile_range(lonlat_to_world(kCenter, zoom), kWindow * 2, zoom);
    int seed = 0;
    for (qint64 row = range.first_row; row <= range.last_row; ++row) {
        for (qint64 column = range.first_column; column <= range.last_column; ++column) {
            write_file_atomically(data_path(QStringLiteral("map_tiles/openstreetmap/%1/%2/%3.png")
                                                .arg(zoom)
                                                .arg(wrap_column(column, zoom))
                                                .arg(row)),
                                  tile_png(++seed));
        }
    }
}

// A line wandering in steps of `step` degrees, as [longitude, latitude] pairs.
List wander(QRandomGenerator& random, QPointF from, int count, double step) {
    List points;
    double heading = random.bounded(2 * M_PI);
    QPointF p = from;
    for (int i = 0; i < count; ++i) {
        heading += random.bounded(0.6) - 0.3;
        p += QPointF(std::cos(heading), std::sin(heading)) * step;
        points.append(List{p.x(), p.y()});
    }
    return points;
}

// The app on a temporary data directory with a ride screen showing a long demo ride.
struct RideScreen : bench::BenchApp {
    QImage target{kWindow, QImage::Format_ARGB32_Premultiplied};

    RideScreen()
        : BenchApp(kWindow, [](BenchApp& app) {
              qputenv("KELVARO_DATA_DIR", app.dir.path().toUtf8());
              fill_tile_cache(12);
              app.api->map_tile_url.clear();  // the cache is warm; nothing may go to the network
          }) {
        QRandomGenerator random(42);
        List rows;
        for (int t = 0; t < 200; ++t) {
            const QPointF near =
                kCenter + QPointF(random.bounded(0.2) - 0.1, random.bounded(0.2) - 0.1);
            rows.append(Map{{"id", t},
                            {"name", QStringLiteral("Trail %1").arg(t)},
                            {"is_official", t % 3 == 0},
                            {"length_m", 4000.0},
                            {"geometry", Map{{"type", "LineString"},
                                             {"coordinates", wander(random, near, 300, 0.0003)}}}});
        }
        emit api->trails_loaded(rows);

        recorder->start();  // opens the ride screen
        List points = recorder->ride.list(u"points");
        for (const Value& pair : wander(random, kCenter, 4999, 0.00004)) {
            const List lonlat = pair.to_list();
            points.append(Map{{"longitude", lonlat.at(0).to_real()},
                              {"latitude", lonlat.at(1).to_real()},
                              {"speed_mps", 5.0}});
        }
        recorder->ride.insert(QStringLiteral("distance_m"), 48000.0);
        frames.advance(kFrameSeconds);
        QCoreApplication::processEvents();
        repaint();
    }

    bool ready() const {
        return screen->group<RideScreens>().ride_map &&
               recorder->ride.list(u"points").size() == 5000 &&
               screen->data().nearby_trails.size() == 200 &&
               screen->group<RideScreens>().ride_map->tile_count() > 0 &&
               screen->group<RideScreens>().ride_map->loading_count() == 0;
    }

    // One ride update as the recorder publishes it, and the layout work it leaves queued.
    void update(int second) {
        recorder->ride.insert(QStringLiteral("duration_s"), second);
        recorder->ride.insert(QStringLiteral("speed_mps"), 4.0 + (second % 7));
        emit recorder->ride_updated(recorder->ride);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }
    void repaint() { screen->render(&target); }
};

void report_share(benchmark::State& state, double seconds) {
    const double per_update = seconds / double(state.iterations());
    state.counters["ms_per_update"] = per_update * 1000.0;
    state.counters["share_of_frame_pct"] = per_update / kFrameSeconds * 100.0;
}

void BM_RideUpdate(benchmark::State& state) {
    RideScreen ride;
    if (!ride.ready()) state.SkipWithError("ride screen not set up with loaded tiles");
    const qsizetype tiles = ride.screen->group<RideScreens>().ride_map->tile_count();
    double seconds = 0.0;
    int second = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ride.update(++second);
        ride.repaint();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (ride.screen->group<RideScreens>().ride_map->tile_count() != tiles ||
        ride.screen->group<RideScreens>().ride_map->loading_count()) {
        state.SkipWithError("an update loaded tiles");
    }
    report_share(state, seconds);
    state.counters["tiles"] = double(tiles);
}
BENCHMARK(BM_RideUpdate)->Unit(benchmark::kMillisecond);

// The same update without the repaint: the figures, the status and the map reconfigure.
void BM_RideUpdateWithoutRepaint(benchmark::State& state) {
    RideScreen ride;
    if (!ride.ready()) state.SkipWithError("ride screen not set up with loaded tiles");
    double seconds = 0.0;
    int second = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ride.update(++second);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    report_share(state, seconds);
}
BENCHMARK(BM_RideUpdateWithoutRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace
