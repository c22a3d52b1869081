// The tile side of MapCanvas: which tiles the view needs, and their supply from memory, from
// the disk cache or from the tile server.

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <limits>

#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/png_tile.h"
#include "map_canvas/tile_pins.h"
#include "map_canvas/tile_request.h"
#include "platform/build_info.h"
#include "platform/clock.h"

namespace kelvaro {

namespace {

// Tiles read ahead beyond each edge of the view, and the longest stretch of a GUI-thread turn
// spent reading them.
constexpr qint64 kReadAheadRing = 1;
constexpr qint64 kReadAheadSliceNs = 1'000'000;
// Bounds the memory of files known to be missing over a long session.
constexpr qsizetype kMaxNotOnDisk = 4096;

// The age limit of a pinned tile: its region, not its age, decides how long it is kept.
constexpr qint64 kForever = std::numeric_limits<qint64>::max();

}  // namespace

void MapCanvas::refresh_visible_tiles() {
    if (!isVisible() || width() < 2 || height() < 2) return;
    if (zoom < 0 || zoom > kMaxTileZoom) return;
    const TileRange range = visible_tile_range(lonlat_to_world(center, zoom), size(), zoom);
    QString signature = range.signature();
    if (signature == last_tile_signature_) return;
    last_tile_signature_ = std::move(signature);

    // Read once per pass: nothing can change them before the pass ends, and a new service
    // configuration applies from the next pass on.
    const MapSettings s = settings();
    const QString space = TileCache::safe_namespace(s.provider);
    QSet<QString> seen;  // a view wider than the world meets a column twice
    std::vector<WantedTile> wanted;
    collect_missing(range, nullptr, space, seen, wanted);
    load_tiles(wanted, s);
    queue_read_ahead(range, space, seen, s);
    prune_tiles();
    schedule_layers();
    update();
}

void MapCanvas::collect_missing(const TileRange& range, const TileRange* inner,
                                const QString& space, QSet<QString>& seen,
                                std::vector<WantedTile>& wanted) const {
    const qint64 n = qint64(1) << range.zoom;
    const qint64 last_row = std::min(n - 1, range.last_row);
    for (qint64 row = std::max<qint64>(0, range.first_row); row <= last_row; ++row) {
        for (qint64 column = range.first_column; column <= range.last_column; ++column) {
            if (inner && row >= inner->first_row && row <= inner->last_row &&
                column >= inner->first_column && column <= inner->last_column)
                continue;
            const qint64 x = wrap_column(column, range.zoom);
            const TileId id{0, range.zoom, x, row};
            if (store_.contains(id)) continue;
            QString key = tile_key(range.zoom, x, row);
            if (requests_.contains(key) || seen.contains(key)) continue;
            seen.insert(key);
            wanted.push_back({id, std::move(key), cache_.tile_path(space, range.zoom, x, row),
                              QImage(), is_pinned(cache_.root(), space, range.zoom, x, row)});
        }
    }
}

void MapCanvas::queue_read_ahead(const TileRange& range, const QString& space, QSet<QString>& seen,
                                 const MapSettings& s) {
    // The tiles just outside the view, from the disk cache only: a drag that brings them in
    // finds them decoded, and their trails composed, instead of reading a whole column inside
    // one frame. What is not on the disk waits until it is shown, as before.
    TileRange ring = range;
    ring.first_column -= kReadAheadRing;
    ring.last_column += kReadAheadRing;
    ring.first_row -= kReadAheadRing;
    ring.last_row += kReadAheadRing;
    read_ahead_.tiles.clear();
    read_ahead_.max_age_seconds = s.cache_seconds;
    collect_missing(ring, &range, space, seen, read_ahead_.tiles);
    std::erase_if(read_ahead_.tiles, [this](const WantedTile& tile) {
        return read_ahead_.not_on_disk.contains(tile.path);
    });
    // Started by the next paint: a new control's first frame comes first.
}

void MapCanvas::post_read_ahead() {
    if (read_ahead_.posted || read_ahead_.tiles.empty()) return;
    read_ahead_.posted = true;
    // A slice per turn of the event loop.
    QMetaObject::invokeMethod(
        this, [this] { read_ahead(); }, Qt::QueuedConnection);
}

void MapCanvas::read_ahead() {
    read_ahead_.posted = false;
    const qint64 now_ms = clock().unix_time_ms();
    QElapsedTimer slice;
    slice.start();
    bool added = false;
    while (!read_ahead_.tiles.empty() && slice.nsecsElapsed() < kReadAheadSliceNs) {
        WantedTile tile = std::move(read_ahead_.tiles.back());
        read_ahead_.tiles.pop_back();
        if (store_.contains(tile.id) || requests_.contains(tile.key)) continue;
        QImage image = TileCache::read_fresh(tile.path, now_ms,
                                             tile.pinned ? kForever : read_ahead_.max_age_seconds);
        if (image.isNull()) {
            if (read_ahead_.not_on_disk.size() >= kMaxNotOnDisk) read_ahead_.not_on_disk.clear();
            read_ahead_.not_on_disk.insert(tile.path);
            continue;
        }
        store_.insert(tile.id, std::move(image));
        // Newest of the tiles not shown, so the budget drops those left behind first.
        store_.touch(tile.id, frame_);
        added = true;
    }
    if (added) {
        prune_tiles();
        schedule_layers();
    }
    post_read_ahead();
}

bool MapCanvas::awaiting_read_ahead(const TileId& street) const {
    return std::any_of(read_ahead_.tiles.begin(), read_ahead_.tiles.end(),
                       [&street](const WantedTile& tile) { return tile.id == street; });
}

const Clock& MapCanvas::clock() const {
    return options_.clock ? *options_.clock : system_clock();
}

bool MapCanvas::has_tile(const QString& key) const {
    const std::optional<TileId> id = parse_tile_key(key);
    return id && store_.contains(*id);
}

bool MapCanvas::in_view(const TileId& id) const {
    if (id.zoom != zoom) return false;
    const TileRange range = visible_tile_range(lonlat_to_world(center, zoom), size(), zoom);
    if (id.row < range.first_row || id.row > range.last_row) return false;
    const qint64 span = range.last_column - range.first_column;
    if (id.layer != 0) return id.column >= range.first_column && id.column <= range.last_column;
    // Street tiles are kept by their wrapped column.
    const qint64 n = qint64(1) << zoom;
    return span + 1 >= n || wrap_column(id.column - range.first_column, zoom) <= span;
}

void MapCanvas::prune_tiles() {
    store_.prune([this](const TileId& id) {
        if (id.layer != 0 && id.layer != shown_.layer && id.layer != latest_.layer) return false;
        return in_view(id);
    });
}

void MapCanvas::load_tiles(std::vector<WantedTile>& wanted, const MapSettings& s) {
    // A rebuilt screen shows its map from the disk at once; decoding a phone view's tiles
    // on every core instead of one takes that from several frames to about one.
    const qint64 now_ms = clock().unix_time_ms();
    auto read = [now_ms, max_age = s.cache_seconds](WantedTile& tile) {
        tile.cached = TileCache::read_fresh(tile.path, now_ms, tile.pinned ? kForever : max_age);
    };
    // With one core a pool thread only takes turns with the GUI thread, and the two evict
    // each other's tile from the core's cache.
    if (wanted.size() > 1 && QThread::idealThreadCount() > 1)
        QtConcurrent::blockingMap(wanted, read);
    else
        std::for_each(wanted.begin(), wanted.end(), read);

    for (WantedTile& tile : wanted) {
        if (!tile.cached.isNull()) {
            store_.insert(tile.id, std::move(tile.cached));
            continue;
        }
        download_tile(tile, s);
    }
}

void MapCanvas::download_tile(const WantedTile& tile, const MapSettings& s) {
    // Its directory is made when the tile is written (a zoom step asks for a view of tiles,
    // and the GUI thread spends nothing on directories for those that never come); one that
    // cannot be made only costs the disk copy.
    const BuildInfo& build = options_.build ? *options_.build : BuildInfo::current();
    const std::optional<QNetworkRequest> request =
        tile_request(s.tile_url, tile.id.zoom, tile.id.column, tile.id.row, build);
    if (!request) return;  // never started: the key stays absent and is tried again
    QNetworkReply* reply = network_->get(*request);
    if (!reply) return;
    requests_.insert(tile.key, reply);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, tile = WantedTile{tile.id, tile.key, tile.path, {}, tile.pinned}] {
                tile_completed(reply, tile);
            });
}

void MapCanvas::tile_completed(QNetworkReply* reply, const WantedTile& tile) {
    requests_.remove(tile.key);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) return;
    const QByteArray body = reply->readAll();
    if (!is_png_body(body)) return;
    QImage image = decode_tile(body, "PNG");
    if (image.isNull()) return;
    store_.insert(tile.id, std::move(image));
    // The tile is shown even when its disk copy cannot be written.
    cache_.write(tile.path, body);
    read_ahead_.not_on_disk.remove(tile.path);
    prune_tiles();
    schedule_layers();
    update();
}

void MapCanvas::abandon_downloads() {
    for (const QPointer<QNetworkReply>& reply : std::as_const(requests_)) {
        if (!reply) continue;  // its manager went first and took it along
        // Disconnect before aborting: abort() finishes the reply synchronously.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    requests_.clear();
}

}  // namespace kelvaro
