// The trail side of MapCanvas: a new trail list is read on the GUI thread, projected and
// reduced per zoom on the thread pool, and stroked over the street tiles into composed tiles
// there too. The GUI thread never waits for that work: it draws what is composed, and keeps
// the previous list's tiles on screen until the new list covers the whole view.

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <mutex>

#include "map_canvas/frame_gate.h"
#include "map_canvas/map_canvas.h"
#include "map_canvas/map_canvas_pool.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/map_style.h"

namespace kelvaro {

namespace {

// Composed tiles are made one tile beyond each edge of the view, so that a pan finds them
// ready.
constexpr qint64 kComposeRing = 1;
// Longest stretch of a GUI-thread turn spent reading trail rows.
constexpr qint64 kReadSliceNs = 1'000'000;
// Zoom levels of geometry kept for the newest list: the current one and its neighbours.
constexpr int kLevelsKept = 3;
// With more than one core, the pool's threads run at the nice value of Android's background
// threads: where one shares a core with the GUI thread, that gets about nine tenths of it.
constexpr int kPoolNiceness = 10;
constexpr int kLowestNiceness = 19;
constexpr quint64 kPoolSliceNs = 100'000;

#if defined(Q_OS_LINUX) && !defined(Q_OS_ANDROID)
// The kernel's struct sched_attr (sched_setattr(2)), which the C library does not declare.
struct ThreadSchedule {
    quint32 size;
    quint32 policy;
    quint64 flags;
    qint32 nice;
    quint32 priority;
    quint64 runtime;  // for a SCHED_OTHER thread: its slice
    quint64 deadline;
    quint64 period;
};
#endif

QImage compose_tile(const QImage& street, const TrailLevel& level, qint64 column, qint64 row,
                    qreal ratio) {
    const int pixels = int(TILE_SIZE * ratio);
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    const QRectF tile(0, 0, TILE_SIZE, TILE_SIZE);
    if (street.isNull())
        painter.fillRect(tile, kBackground);
    else
        painter.drawImage(tile, street);  // stretched to the tile, as the street layer draws it
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF corner(TILE_SIZE * double(column), TILE_SIZE * double(row));
    painter.translate(-corner);
    stroke_trails(painter, level, QRectF(corner, QSizeF(TILE_SIZE, TILE_SIZE)));
    return image;
}

}  // namespace

void run_in_background() {
    FrameGate::join();
#if defined(Q_OS_LINUX)
    // A thread's scheduling is its own on Linux and Android.
    thread_local const bool lowered = [] {
        // On a single core, the lowest nice value: the pool then takes little more than the
        // time the GUI thread leaves, and its frames are gated as well.
        const int niceness = frame_gate().shared_core() ? kLowestNiceness : kPoolNiceness;
#if !defined(Q_OS_ANDROID)
        // With a short slice as well, each turn the pool takes from a core the GUI thread
        // also runs on is short. Kernels before 6.12 take the nice value and ignore the slice.
        // Not on Android, whose app filter may refuse the call.
        ThreadSchedule schedule{sizeof(ThreadSchedule), SCHED_OTHER, 0, niceness, 0,
                                kPoolSliceNs,           0,           0};
        if (syscall(SYS_sched_setattr, 0, &schedule, 0) == 0) return true;
#endif
        return setpriority(PRIO_PROCESS, 0, niceness) == 0;
    }();
    Q_UNUSED(lowered);
#endif
}

// The map's own pool keeps to half the cores, at most four: more threads gain little in how
// soon a new list lands and, where cores are busy, take the GUI thread's turns away.
QThreadPool* map_pool() {
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
    }
    return pool;
}

std::shared_ptr<MapCanvas::Mailbox> MapCanvas::make_mailbox(MapCanvas* canvas) {
    auto mailbox = std::make_shared<Mailbox>();
    mailbox->canvas = canvas;
    return mailbox;
}

void MapCanvas::close_mailbox() {
    std::lock_guard lock(mailbox_->mutex);
    mailbox_->canvas = nullptr;
}

bool MapCanvas::layers_pending() const {
    const bool new_rows = !latest_.rows.same(trail_rows) || latest_.row_count != trail_rows.size();
    return new_rows || reading_ || ride_job_ || latest_.layer != shown_.layer || projecting_ ||
           !levels_in_flight_.isEmpty() || !composing_.isEmpty();
}

quint32 MapCanvas::take_layer() {
    last_layer_ = last_layer_ % (kLayerCount - 1) + 1;
    return last_layer_;
}

void MapCanvas::follow_trail_rows() {
    if (latest_.rows.same(trail_rows) && latest_.row_count == trail_rows.size()) return;
    if (latest_.layer != 0 && latest_.layer != shown_.layer) store_.remove_layer(latest_.layer);
    latest_ = TrailGeneration{};
    latest_.rows = trail_rows;
    latest_.row_count = trail_rows.size();
    levels_in_flight_.clear();
    projecting_ = false;
    reading_ = std::make_shared<TrailReading>(TrailReading{trail_rows, 0, {}});
    read_trail_rows();
}

void MapCanvas::read_trail_rows() {
    // The rows are read here, on the GUI thread, as they are shared records; a long list is
    // read over several turns of the event loop, so that no turn takes long.
    if (!reading_) return;
    TrailReading& reading = *reading_;
    if (!reading.rows.same(latest_.rows)) return;  // a newer list took its place
    QElapsedTimer slice;
    slice.start();
    while (reading.next < reading.rows.size()) {
        read_trail_row(reading.rows.at(reading.next++), reading.source);
        if (slice.nsecsElapsed() > kReadSliceNs) break;
    }
    if (reading.next < reading.rows.size()) {
        QMetaObject::invokeMethod(
            this,
            [this, pass = reading_] {
                if (pass == reading_) read_trail_rows();
            },
            Qt::QueuedConnection);
        return;
    }
    auto source = std::make_shared<TrailSource>(std::move(reading.source));
    reading_.reset();
    if (source->parts.empty()) {
        land_when_ready();  // nothing to prepare: the trails go at once
        return;
    }
    latest_.layer = take_layer();
    projecting_ = true;
    const int level_zoom = zoom;
    using Prepared =
        std::pair<std::shared_ptr<const TrailSource>, std::shared_ptr<const TrailLevel>>;
    run_in_pool(
        [source, level_zoom] {
            project_trails(*source);
            return Prepared(source,
                            std::make_shared<const TrailLevel>(trail_level(*source, level_zoom)));
        },
        [this, layer = latest_.layer, level_zoom](const Prepared& prepared) {
            if (layer != latest_.layer) return;
            projecting_ = false;
            latest_.unit = prepared.first;
            latest_.levels[level_zoom] = prepared.second;
            schedule_layers();
        });
}

void MapCanvas::start_level(int level_zoom) {
    if (levels_in_flight_.contains(level_zoom)) return;
    levels_in_flight_.insert(level_zoom);
    run_in_pool(
        [unit = latest_.unit, level_zoom] {
            return std::make_shared<const TrailLevel>(trail_level(*unit, level_zoom));
        },
        [this, layer = latest_.layer, level_zoom](const std::shared_ptr<const TrailLevel>& level) {
            if (layer != latest_.layer) return;
            levels_in_flight_.remove(level_zoom);
            auto& levels = latest_.levels;
            levels[level_zoom] = level;
            while (levels.size() > size_t(kLevelsKept)) {
                // The level farthest from the zoom shown goes first.
                auto far = levels.begin();
                if (std::abs(std::prev(levels.end())->first - zoom) > std::abs(far->first - zoom))
                    far = std::prev(levels.end());
                levels.erase(far);
            }
            schedule_layers();
        });
}

void MapCanvas::schedule_layers() {
    if (latest_.layer == 0 || !latest_.unit || zoom < 0 || zoom > kMaxTileZoom || width() < 2 ||
        height() < 2)
        return;
    if (!latest_.levels.contains(zoom)) {
        start_level(zoom);
        return;
    }
    const TileRange range = visible_tile_range(lonlat_to_world(center, zoom), size(), zoom);
    const qint64 n = qint64(1) << zoom;
    const qint64 last_row = std::min(n - 1, range.last_row + kComposeRing);
    for (qint64 row = std::max<qint64>(0, range.first_row - kComposeRing); row <= last_row; ++row) {
        for (qint64 column = range.first_column - kComposeRing;
             column <= range.last_column + kComposeRing; ++column) {
            const TileId cell{latest_.layer, zoom, column, row};
            if (composing_.contains(cell.packed())) continue;
            const TileId street_id{0, zoom, wrap_column(column, zoom), row};
            const TileStore::Entry* street = store_.find(street_id);
            // A tile beyond the view whose street tile is being read ahead waits for it,
            // rather than being composed twice.
            if (!street && awaiting_read_ahead(street_id)) continue;
            const TileStore::Entry* done = store_.find(cell);
            // Composed over the background, it is made again once its street tile is here.
            if (done && (done->over_street_tile || !street)) continue;
            compose(cell, street);
        }
    }
    land_when_ready();
}

void MapCanvas::compose(const TileId& cell, const TileStore::Entry* street) {
    composing_.insert(cell.packed());
    const QImage street_image = street ? street->image : QImage();
    run_in_pool(
        [level = latest_.levels.at(cell.zoom), street_image, cell, ratio = composed_ratio_] {
            return compose_tile(street_image, *level, cell.column, cell.row, ratio);
        },
        [this, cell, over = street != nullptr](const QImage& image) {
            composing_.remove(cell.packed());
            composed(cell, image, over);
        });
}

void MapCanvas::composed(const TileId& cell, QImage image, bool over_street_tile) {
    if (cell.layer != latest_.layer && cell.layer != shown_.layer) return;
    if (image.devicePixelRatio() != composed_ratio_) return;  // the screen changed meanwhile
    store_.insert(cell, std::move(image), over_street_tile);
    land_when_ready();
    prune_tiles();
    update();
}

void MapCanvas::land_when_ready() {
    if (reading_) return;
    if (latest_.layer == shown_.layer && latest_.rows.same(shown_.rows)) return;
    if (latest_.layer != 0) {
        if (!latest_.levels.contains(zoom)) return;
        const TileRange range = visible_tile_range(lonlat_to_world(center, zoom), size(), zoom);
        const qint64 n = qint64(1) << zoom;
        const qint64 last_row = std::min(n - 1, range.last_row);
        for (qint64 row = std::max<qint64>(0, range.first_row); row <= last_row; ++row)
            for (qint64 column = range.first_column; column <= range.last_column; ++column)
                if (!store_.contains(TileId{latest_.layer, zoom, column, row})) return;
    }
    const quint32 previous = shown_.layer;
    shown_ = latest_;
    if (previous != 0 && previous != shown_.layer) store_.remove_layer(previous);
    update();
}

}  // namespace kelvaro
