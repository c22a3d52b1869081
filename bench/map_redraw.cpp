// What the map costs on a phone-sized view (1080 x 2160): one full redraw holding a long ride,
// a region's trails and areas over a full set of tiles, and a new control showing its map
// from a warm disk cache (read and decode of every visible tile). A frame at 60 Hz is 16.7 ms.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <memory>
#include <thread>

#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/png_tile.h"
#include "map_canvas/png_unfilter.h"
#include "map_canvas/tile_cache.h"
#include "platform/files.h"

using namespace kelvaro;

namespace {

QString tile_path(const QString& root, int zoom, qint64 column, qint64 row) {
    return QStringLiteral("%1/openstreetmap/%2/%3/%4.png")
        .arg(root)
        .arg(zoom)
        .arg(wrap_column(column, zoom))
        .arg(row);
}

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

// Writes a fresh cache file for every tile that a phone view around kCenter touches at `zoom`,
// and `extra` world pixels further east and south (for drags).
int fill_cache(const QString& root, int zoom, QSizeF extra = {}) {
    QRandomGenerator random(7);
    std::vector<QByteArray> bodies;
    for (int i = 0; i < 12; ++i) bodies.push_back(street_tile(random));
    const QPointF middle = lonlat_to_world(kCenter, zoom);
    const TileRange range = visible_tile_range(
        middle + QPointF(extra.width(), extra.height()) / 2.0, QSizeF(kPhone) + extra, zoom);
    int count = 0;
    for (qint64 row = range.first_row; row <= range.last_row; ++row) {
        for (qint64 column = range.first_column; column <= range.last_column; ++column) {
            write_file_atomically(tile_path(root, zoom, column, row),
                                  bodies[size_t(count) % bodies.size()]);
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

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::duration<double, std::milli>;

// Runs the event loop until the control has nothing left to prepare off the GUI thread (tile
// reads, trail geometry, composed tiles), as the app's idle frames would.
void settle(MapCanvas& map) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    do {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } while (map.layers_pending() && Clock::now() < deadline);
}

// CPU time of the calling thread: on a shared machine, what a frame cost the GUI thread itself
// beside the wall time it took.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// What the pool finished meanwhile reaches the control, as in an event loop turn; the paint
// that follows is the frame's only one.
void deliver_results() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// Frame times of one benchmark: mean as a share of a 16.7 ms frame, and the longest.
struct Frames {
    std::chrono::nanoseconds total{0};
    double longest_ms = 0.0;
    double longest_cpu_ms = 0.0;
    double cpu_start = 0.0;
    int count = 0;

    // Marks the start of a frame for its CPU time; add() ends it.
    void begin() { cpu_start = thread_cpu_ms(); }
    void add(Clock::duration frame) {
        total += frame;
        longest_ms = std::max(longest_ms, Millis(frame).count());
        longest_cpu_ms = std::max(longest_cpu_ms, thread_cpu_ms() - cpu_start);
        ++count;
    }
    void report(benchmark::State& state) const {
        const double mean = Millis(total).count() / std::max(1, count);
        state.counters["mean_ms"] = mean;
        state.counters["longest_ms"] = longest_ms;
        state.counters["longest_gui_cpu_ms"] = longest_cpu_ms;
        state.counters["frame_share"] = mean / 16.7;
    }
};

struct Fixture {
    QTemporaryDir dir;
    QString root = dir.path() + QStringLiteral("/map_tiles");
    int tiles = 0;
    Scene scene = make_scene(0.3);
    std::unique_ptr<MapCanvas> map;

    explicit Fixture(int zoom, QSizeF extra = {}) {
        tiles = fill_cache(root, zoom, extra);
        map = make_map(root, zoom);
        map->configure(true, scene.ride, scene.trails, kCenter, scene.areas);
        map->show();
        settle(*map);
        map->repaint();
    }
    // The control's own paint into its window's backing store, as the event loop does it;
    // any update still pending then finds nothing left to paint.
    void paint() { map->repaint(); }
};

// A ride update: the recorder adds a point to its list of points (about 10 m on), and the ride
// screen hands over that list, the same trail list and its centre; tiles and trails stay.
void BM_RideUpdateRepaint(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    Frames frames;
    List points;
    for (const Value& p : f.scene.ride) points.append(p);
    QRandomGenerator random(9);
    QPointF at(points.at(points.size() - 1).to_map().real(u"longitude"),
               points.at(points.size() - 1).to_map().real(u"latitude"));
    for (auto _ : state) {
        at += QPointF(random.bounded(0.0002) - 0.0001, random.bounded(0.0002) - 0.0001);
        points.append(Map{{"longitude", at.x()}, {"latitude", at.y()}});
        frames.begin();
        const auto start = Clock::now();
        f.map->configure(true, points, f.scene.trails, kCenter, f.scene.areas);
        f.paint();
        frames.add(Clock::now() - start);
    }
    frames.report(state);
    state.counters["tiles"] = f.tiles;
}
BENCHMARK(BM_RideUpdateRepaint)->ArgName("zoom")->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond);

void send_mouse(QWidget* widget, QEvent::Type type, QPointF at) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The rest of a 60 Hz frame that began at `start`, the event loop idle as between a real
// drag's frames: the pool's results and the read-ahead arrive meanwhile, in turns of their own.
void idle_until_next_frame(Clock::time_point start) {
    const auto next = start + std::chrono::microseconds(16667);
    while (Clock::now() < next) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// A finger dragging the map around a loop a whole screen wide and a whole screen tall, 16 px a
// frame, through the control's own mouse handling: the view crosses tile columns and rows and
// every layer margin on the way. Each frame is the event loop's turn, the move and the paint.
// Frames run back to back (paced 0), or one every 16.7 ms with the event loop idle between
// them (paced 1), as on a screen; only the frames are timed. pending_share is the share of
// frames shown while trails or the ride were still being prepared.
void BM_DragAcrossTheScreen(benchmark::State& state) {
    const bool paced = state.range(1) != 0;
    const QSizeF loop(kPhone.width(), kPhone.height());
    Fixture f(int(state.range(0)), loop);
    constexpr double kStep = 16.0;
    const QPointF legs[] = {{-kStep, 0}, {0, -kStep}, {kStep, 0}, {0, kStep}};
    const int leg_frames[] = {kPhone.width() / int(kStep), kPhone.height() / int(kStep),
                              kPhone.width() / int(kStep), kPhone.height() / int(kStep)};
    QPointF finger(kPhone.width() / 2.0, kPhone.height() / 2.0);
    send_mouse(f.map.get(), QEvent::MouseButtonPress, finger);
    Frames frames;
    int pending = 0;
    int leg = 0, frame_in_leg = 0;
    for (auto _ : state) {
        frames.begin();
        const auto start = Clock::now();
        deliver_results();
        // The finger stays on the control: it moves back to the middle between legs unseen.
        finger += legs[leg];
        send_mouse(f.map.get(), QEvent::MouseMove, finger);
        f.paint();
        frames.add(Clock::now() - start);
        if (f.map->layers_pending()) ++pending;
        if (paced) {
            state.PauseTiming();
            idle_until_next_frame(start);
            state.ResumeTiming();
        }
        if (++frame_in_leg == leg_frames[leg]) {
            state.PauseTiming();
            send_mouse(f.map.get(), QEvent::MouseButtonRelease, finger);
            finger = QPointF(kPhone.width() / 2.0, kPhone.height() / 2.0);
            send_mouse(f.map.get(), QEvent::MouseButtonPress, finger);
            leg = (leg + 1) % 4;
            frame_in_leg = 0;
            state.ResumeTiming();
        }
    }
    send_mouse(f.map.get(), QEvent::MouseButtonRelease, finger);
    frames.report(state);
    state.counters["tiles"] = f.tiles;
    state.counters["pending_share"] = double(pending) / double(frames.count);
}
BENCHMARK(BM_DragAcrossTheScreen)
    ->ArgNames({"zoom", "paced"})
    ->ArgsProduct({{12, 14}, {0, 1}})
    ->Iterations(2 * (1080 + 2160) / 16)
    ->Unit(benchmark::kMillisecond);

// A screen hands over a new trail list (the same rows in a new list, as after a reload). Each
// GUI-thread turn is timed, from the configure call through the frames drawn while the new
// trails are prepared to the frame that shows them: longest_ms is the longest stall.
void BM_NewTrailList(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    Frames frames;
    for (auto _ : state) {
        state.PauseTiming();
        List copy;
        for (const Value& row : f.scene.trails) copy.append(row);
        state.ResumeTiming();
        frames.begin();
        auto start = Clock::now();
        f.map->configure(true, f.scene.ride, copy, kCenter, f.scene.areas);
        f.paint();
        frames.add(Clock::now() - start);
        // The event loop's turns: results of the pool arrive, and a paint shows them.
        while (f.map->layers_pending()) {
            frames.begin();
            start = Clock::now();
            deliver_results();
            f.paint();
            frames.add(Clock::now() - start);
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state.ResumeTiming();
        }
    }
    frames.report(state);
    state.counters["frames"] = double(frames.count) / double(state.iterations());
}
BENCHMARK(BM_NewTrailList)->ArgName("zoom")->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond);

// A wheel step in and back out while the new zoom's tiles are still to come (the cache holds
// only the first zoom's, and there is no network): each frame is the wheel event and a paint.
void BM_ZoomStepWhileTilesLoad(benchmark::State& state) {
    Fixture f(int(state.range(0)));
    Frames frames;
    int direction = 1;
    for (auto _ : state) {
        frames.begin();
        const auto start = Clock::now();
        const QPointF middle(kPhone.width() / 2.0, kPhone.height() / 2.0);
        QWheelEvent wheel(middle, f.map->mapToGlobal(middle), QPoint(), QPoint(0, 120 * direction),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.map.get(), &wheel);
        f.paint();
        frames.add(Clock::now() - start);
        // The frames after it, while the new zoom's trails are composed.
        for (int i = 0; i < 3; ++i) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            state.ResumeTiming();
            frames.begin();
            const auto next = Clock::now();
            deliver_results();
            f.paint();
            frames.add(Clock::now() - next);
        }
        direction = -direction;
    }
    frames.report(state);
}
BENCHMARK(BM_ZoomStepWhileTilesLoad)
    ->ArgName("zoom")
    ->Arg(12)
    ->Arg(14)
    ->Unit(benchmark::kMillisecond);

// Counts the paints a widget is sent.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// A new control on a rebuilt screen: construction, the read and decode of every visible tile
// from disk, and the first paint that shows them all (tiles only, as a map tab without data).
// The clock stops when the event loop has delivered that first paint; there is no other.
void BM_NewControlFromWarmDiskCache(benchmark::State& state) {
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/map_tiles");
    const int tiles = fill_cache(root, 12);
    Frames frames;
    int paints = 0;
    for (auto _ : state) {
        frames.begin();
        const auto start = Clock::now();
        auto map = make_map(root, 12);
        PaintCounter counter;
        map->installEventFilter(&counter);
        map->configure(false, {}, {}, kCenter);
        map->show();
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while ((counter.paints == 0 || map->layers_pending()) && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        frames.add(Clock::now() - start);
        if (map->tile_count() < tiles) state.SkipWithError("tiles did not load from the cache");
        state.PauseTiming();
        paints += counter.paints;
        map.reset();
        state.ResumeTiming();
    }
    state.counters["tiles"] = tiles;
    state.counters["paints"] = double(paints) / double(state.iterations());
    frames.report(state);
}
BENCHMARK(BM_NewControlFromWarmDiskCache)->Unit(benchmark::kMillisecond);

// A street tile from its PNG bytes to a drawable image: Qt's decoder and conversion (what
// every tile cost before) beside the direct decode with each pixel kernel this CPU runs (the
// first is what the map uses) and without one (row by row). It goes round the twelve tiles of
// the warm cache: one tile over and over would let the branch predictors learn its inflate.
void BM_DecodeStreetTile(benchmark::State& state) {
    QRandomGenerator random(7);
    std::vector<QByteArray> bodies;
    for (int i = 0; i < 12; ++i) bodies.push_back(street_tile(random));
    const auto kernels = pixel_unfilter_kernels();
    const auto way = size_t(state.range(0));
    if (way > kernels.size() + 1) {
        state.SkipWithError("no such kernel on this CPU");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        const QByteArray& body = bodies[next++ % bodies.size()];
        QImage image;
        if (way == 0) {
            image.loadFromData(body, "PNG");
            image = drawable_tile(std::move(image));
        } else {
            image = decode_plain_png(body, way <= kernels.size() ? kernels[way - 1].run : nullptr);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetLabel(way == 0 ? "qt" : way <= kernels.size() ? kernels[way - 1].name : "row by row");
}
BENCHMARK(BM_DecodeStreetTile)->ArgName("way")->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

// The tile store's memory after a pan across 2,000 distinct tiles (a long drive along a
// strip ten tiles tall at zoom 14); only memory is reported.
void BM_TileStoreAfterPanning(benchmark::State& state) {
    constexpr int kDistinct = 2000;
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/map_tiles");
    const QSize view(1080, 2160);
    const int zoom = 14;
    const TileRange first = visible_tile_range(lonlat_to_world(kCenter, zoom), view, zoom);
    const qint64 rows = first.last_row - first.first_row + 1;
    const qint64 columns = kDistinct / rows + (first.last_column - first.first_column) + 1;
    QRandomGenerator random(3);
    const QByteArray body = street_tile(random);
    for (qint64 row = first.first_row; row <= first.last_row; ++row)
        for (qint64 column = first.first_column; column < first.first_column + columns; ++column)
            write_file_atomically(tile_path(root, zoom, column, row), body);
    for (auto _ : state) {
        auto map = make_map(root, zoom);
        map->configure(false, {}, {}, kCenter);
        map->show();
        QPointF finger(1000, 1000);
        send_mouse(map.get(), QEvent::MouseButtonPress, finger);
        QImage target(view, QImage::Format_ARGB32_Premultiplied);
        for (qint64 moved = 0; moved < (columns - first.last_column + first.first_column) * 256;
             moved += 64) {
            finger -= QPointF(64, 0);
            send_mouse(map.get(), QEvent::MouseMove, finger);
            if (finger.x() < 100) {
                send_mouse(map.get(), QEvent::MouseButtonRelease, finger);
                finger = QPointF(1000, 1000);
                send_mouse(map.get(), QEvent::MouseButtonPress, finger);
            }
            settle(*map);
            map->render(&target);
        }
        send_mouse(map.get(), QEvent::MouseButtonRelease, finger);
        state.counters["distinct_tiles"] = double(rows * columns);
        state.counters["store_MB"] = double(map->tile_bytes()) / (1 << 20);
        state.counters["tiles_kept"] = double(map->tile_count());
    }
}
BENCHMARK(BM_TileStoreAfterPanning)->Iterations(1)->Unit(benchmark::kMillisecond);

qint64 bytes_below(const QString& root) {
    qint64 bytes = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) bytes += it.nextFileInfo().size();
    return bytes;
}

// The disk cache after 20,000 downloaded tiles were written through the cache, as a season
// of riding writes them; longest_ms is the longest a single write held the GUI thread.
void BM_DiskCacheAfterWrites(benchmark::State& state) {
    constexpr int kWrites = 20000;
    QTemporaryDir dir;
    const QString root = dir.path() + QStringLiteral("/map_tiles");
    QRandomGenerator random(5);
    std::vector<QByteArray> bodies;
    for (int i = 0; i < 8; ++i) bodies.push_back(street_tile(random));
    Frames frames;
    for (auto _ : state) {
        TileCache cache(root);
        for (int i = 0; i < kWrites; ++i) {
            frames.begin();
            const auto start = Clock::now();
            const qint64 column = i % 200, row = i / 200;
            make_directories(cache.tile_directory(QStringLiteral("openstreetmap"), 16, column));
            cache.write(cache.tile_path(QStringLiteral("openstreetmap"), 16, column, row),
                        bodies[size_t(i) % bodies.size()]);
            frames.add(Clock::now() - start);
            if (i % 500 == 0) QCoreApplication::processEvents();
        }
        TileCache::wait_for_trims();
        state.counters["written_MB"] = double(kWrites) * double(bodies[0].size()) / (1 << 20);
        state.counters["disk_MB"] = double(bytes_below(root)) / (1 << 20);
    }
    frames.report(state);
}
BENCHMARK(BM_DiskCacheAfterWrites)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
