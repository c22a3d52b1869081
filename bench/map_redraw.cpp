// What the map costs on a phone-sized view (1080 x 2160): one full redraw holding a long ride,
// a region's trails and areas over a full set of tiles, and a new control showing its map
// from a warm disk cache (read and decode of every visible tile). A frame at 60 Hz is 16.7 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "platform/files.h"

using namespace kelvaro;

namespace {

constexpr QSize kPhone(1080, 2160);
const QPointF kCenter(-92.2896, 34.7465);

// A tile that compresses and decodes like a street map: a light ground with roads, blocks and
// labels, not a flat colour that PNG would squeeze to nothing.
QByteArray street_tile(QRandomGenerator& random) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(QColor(0xf2, 0xef, 0xe9));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 14; ++i) {
        painter.setBrush(QColor(0xd0 + int(random.bounded(30)), 0xe0, 0xc8));
        painter.setPen(Qt::NoPen);
        painter.drawRect(QRectF(random.bounded(256.0), random.bounded(256.0),
                                10 + random.bounded(60.0), 10 + random.bounded(60.0)));
    }
    for (int i = 0; i < 18; ++i) {
        painter.setPen(
            QPen(i % 4 ? QColor(Qt::white) : QColor(0xf7, 0xc0, 0x70), 1.5 + random.bounded(5.0)));
        painter.drawLine(QPointF(random.bounded(256.0), random.bounded(256.0)),
                         QPointF(random.bounded(256.0), random.bounded(256.0)));
    }
    painter.setPen(QColor(0x55, 0x55, 0x55));
    for (int i = 0; i < 4; ++i)
        painter.drawText(QPointF(random.bounded(200.0), random.bounded(250.0)),
                         QStringLiteral("County Road %1").arg(i));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Writes a fresh cache file for every tile a phone view around kCenter touches at `zoom`.
int fill_cache(const QString& root, int zoom) {
    QRandomGenerator random(7);
    const TileRange range = visible_tile_range(lonlat_to_world(kCenter, zoom), kPhone, zoom);
    int count = 0;
    for (qint64 row = range.first_row; row <= range.last_row; ++row) {
        for (qint64 column = range.first_column; column <= range.last_column; ++column) {
            const QString path = QStringLiteral("%1/openstreetmap/%2/%3/%4.png")
                                     .arg(root)
                                     .arg(zoom)
                                     .arg(wrap_column(column, zoom))
                                     .arg(row);
            write_file_atomically(path, street_tile(random));
            ++count;
        }
    }
    return count;
}

// A track wandering in steps of about 10 m, as a GPS fix every few seconds gives.
List wander(QRandomGenerator& random, QPointF from, int count, double step_degrees) {
    List points;
    points.reserve(count);
    double heading = random.bounded(2 * M_PI);
    QPointF p = from;
    for (int i = 0; i < count; ++i) {
        heading += random.bounded(0.6) - 0.3;
        p += QPointF(std::cos(heading), std::sin(heading)) * step_degrees;
        points.append(Map{{"longitude", p.x()}, {"latitude", p.y()}});
    }
    return points;
}

struct Scene {
    List ride, trails, areas;
};

// 10,000 ride points, 200 trails of 500 vertices and 50 areas, spread over `span` degrees
// around the centre (0.3 keeps everything inside a zoom-12 phone view).
Scene make_scene(double span) {
    QRandomGenerator random(42);
    Scene scene;
    scene.ride = wander(random, kCenter, 10000, 0.00004);
    auto somewhere = [&] {
        return kCenter + QPointF(random.bounded(span) - span / 2, random.bounded(span) - span / 2);
    };
    for (int t = 0; t < 200; ++t) {
        List line;
        for (const Value& point : wander(random, somewhere(), 500, 0.0003)) {
            const Map m = point.to_map();
            line.append(List{m.real(u"longitude"), m.real(u"latitude")});
        }
        scene.trails.append(Map{{"color", t % 3 ? "#54a9c9" : "#8cc63f"},
                                {"is_official", t % 3 == 0},
                                {"geometry", List{}},
                                {"geometry_parts", List{line}}});
    }
    for (int a = 0; a < 50; ++a) {
        const QPointF p = somewhere();
        scene.areas.append(Map{{"name", QStringLiteral("Riding area %1").arg(a)},
                               {"kind", a % 2 ? "TRAIL_SYSTEM" : "MUD_PARK"},
                               {"location", Map{{"longitude", p.x()}, {"latitude", p.y()}}}});
    }
    return scene;
}

std::unique_ptr<MapCanvas> make_map(const QString& root, int zoom) {
    MapCanvas::Options options;
    options.cache_root = root;
    MapSettings settings;
    settings.tile_url.clear();  // the cache is warm; nothing may go to the network
    options.settings = [settings] { return settings; };
    options.last_location = [] {
        return Map{{"longitude", kCenter.x()}, {"latitude", kCenter.y()}};
    };
    auto map = std::make_unique<MapCanvas>(options);
    map->resize(kPhone);
    map->zoom = zoom;
    return map;
}

// Mean time of the timed part of an iteration as a share of a 16.7 ms frame.
void report_frame_share(benchmark::State& state, std::chrono::nanoseconds timed) {
    const double mean_ms = std::chrono::duration<double, std::milli>(timed).count() /
                           double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["frame_share"] = mean_ms / 16.7;
}

using Clock = std::chrono::steady_clock;

// Arg 0: zoom; at 12 the whole scene lies in the view, at 14 most of it lies outside.
// Arg 1: 1 redraws after a new trail list (the trail layer is stroked afresh, as on the first
// redraw after configure); 0 redraws after a one-pixel pan (the trail layer is reused).
void BM_FullRedraw(benchmark::State& state) {
    const int zoom = int(state.range(0));
    const bool fresh_trails = state.range(1) != 0;
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/map_tiles");
    const int tiles = fill_cache(root, zoom);
    const Scene scene = make_scene(0.3);
    auto map = make_map(root, zoom);
    map->configure(true, scene.ride, scene.trails, kCenter, scene.areas);
    map->show();
    if (map->tile_count() != tiles) state.SkipWithError("tiles did not load from the cache");
    QImage target(kPhone, QImage::Format_ARGB32_Premultiplied);
    map->render(&target);
    std::chrono::nanoseconds timed{0};
    double nudge = 1.0;
    for (auto _ : state) {
        if (fresh_trails) {
            state.PauseTiming();
            List copy;  // the same rows in a new list, as a screen hands over a new load
            for (const Value& row : scene.trails) copy.append(row);
            map->trail_rows = copy;
            state.ResumeTiming();
        } else {
            // One pixel east and back, staying within the tile range and the trail layer.
            const QPointF world = lonlat_to_world(map->center, zoom) + QPointF(nudge, 0.0);
            map->center = world_to_lonlat(world, zoom);
            nudge = -nudge;
        }
        const auto start = Clock::now();
        map->render(&target);
        benchmark::DoNotOptimize(target.constBits());
        timed += Clock::now() - start;
    }
    state.counters["tiles"] = tiles;
    report_frame_share(state, timed);
}
BENCHMARK(BM_FullRedraw)
    ->ArgNames({"zoom", "fresh_trails"})
    ->Args({12, 1})
    ->Args({12, 0})
    ->Args({14, 1})
    ->Args({14, 0})
    ->Unit(benchmark::kMillisecond);

// A new control on a rebuilt screen: construction, the synchronous read and decode of every
// visible tile from disk, and its first full redraw (tiles only, as a map tab without data).
void BM_NewControlFromWarmDiskCache(benchmark::State& state) {
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/map_tiles");
    const int tiles = fill_cache(root, 12);
    QImage target(kPhone, QImage::Format_ARGB32_Premultiplied);
    std::chrono::nanoseconds timed{0};
    for (auto _ : state) {
        const auto start = Clock::now();
        auto map = make_map(root, 12);
        map->configure(false, {}, {}, kCenter);
        map->show();
        map->render(&target);
        timed += Clock::now() - start;
        if (map->tile_count() != tiles) state.SkipWithError("tiles did not load from the cache");
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
    report_frame_share(state, timed);
}
BENCHMARK(BM_NewControlFromWarmDiskCache)->Unit(benchmark::kMillisecond);

}  // namespace
