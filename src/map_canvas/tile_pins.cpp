/*
 * Turns pinned rectangles into ranges of tile indices and answers whether a tile falls in one of
 * them. area_tiles is the base of both the counting and the coverage test, and the two is_pinned
 * functions run that test over the list stored for a cache root. set_pinned_areas swaps the list
 * whole under a mutex, so a reader on another thread finishes with the snapshot it took. Bounds
 * are expected in order, as normalise_area leaves them; reversed ones can give an empty span.
 */
#include "map_canvas/tile_pins.h"

#include <QDir>
#include <QHash>
#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "map_canvas/map_projection.h"

namespace kelvaro {

namespace {

// Readers take a snapshot under the lock and look it up outside it.
using AreaList = std::shared_ptr<const std::vector<PinnedArea>>;

struct Pins {
    std::mutex mutex;
    // Keyed by the cleaned path, so that "tiles" and "tiles/" reach the same list.
    QHash<QString, AreaList> by_root;
};

Pins& pins() {
    static Pins instance;
    return instance;
}

AreaList areas_of(const QString& root) {
    Pins& p = pins();
    std::lock_guard lock(p.mutex);
    // Null when no areas were ever set for this root. The copied pointer keeps the list alive
    // after the lock is released.
    return p.by_root.value(QDir::cleanPath(root));
}

qint64 tile_index(double world_pixels, int zoom) {
    const qint64 n = qint64(1) << zoom;
    // The clamp catches the world's far edge: at zoom 1 a position of 2 * TILE_SIZE gives index 2,
    // which becomes 1.
    return std::clamp<qint64>(qint64(std::floor(world_pixels / TILE_SIZE)), 0, n - 1);
}

}  // namespace

qint64 TileSpan::count() const {
    // A default span ends at -1, so a zoom outside the area counts as no tiles.
    if (last_column < first_column || last_row < first_row) return 0;
    // Both ends belong to the span: columns 3 to 5 and rows 7 to 8 make 3 * 2 = 6.
    return (last_column - first_column + 1) * (last_row - first_row + 1);
}

bool TileSpan::contains(qint64 column, qint64 row) const {
    return column >= first_column && column <= last_column && row >= first_row && row <= last_row;
}

TileSpan area_tiles(const PinnedArea& area, int zoom) {
    TileSpan span;
    span.zoom = zoom;
    if (zoom < area.min_zoom || zoom > area.max_zoom || zoom < 0 || zoom > kMaxTileZoom)
        return span;
    // Rows grow southwards, so the north-west corner gives the first column and row and the
    // south-east corner the last.
    const QPointF north_west = lonlat_to_world({area.west, area.north}, zoom);
    const QPointF south_east = lonlat_to_world({area.east, area.south}, zoom);
    span.first_column = tile_index(north_west.x(), zoom);
    span.first_row = tile_index(north_west.y(), zoom);
    span.last_column = tile_index(south_east.x(), zoom);
    span.last_row = tile_index(south_east.y(), zoom);
    return span;
}

qint64 area_tile_count(const PinnedArea& area) {
    qint64 total = 0;
    for (int zoom = std::max(0, area.min_zoom); zoom <= std::min(kMaxTileZoom, area.max_zoom);
         ++zoom)
        total += area_tiles(area, zoom).count();
    return total;
}

bool area_covers(const PinnedArea& area, const QString& space, int zoom, qint64 column,
                 qint64 row) {
    // The namespace is compared first, which spares the projection for areas of other maps.
    return area.space == space && area_tiles(area, zoom).contains(column, row);
}

bool normalise_area(PinnedArea& area) {
    // Tested before the swaps and clamps, as a NaN compares false with everything and would slip
    // through both.
    if (!std::isfinite(area.west) || !std::isfinite(area.east) || !std::isfinite(area.south) ||
        !std::isfinite(area.north))
        return false;
    if (area.west > area.east) std::swap(area.west, area.east);
    if (area.south > area.north) std::swap(area.south, area.north);
    area.west = std::clamp(area.west, -180.0, 180.0);
    area.east = std::clamp(area.east, -180.0, 180.0);
    area.south = clamp_lat(area.south);
    area.north = clamp_lat(area.north);
    area.min_zoom = std::clamp(area.min_zoom, 0, kMaxTileZoom);
    // The lower bound is the min_zoom just clamped, so a reversed range such as 5..3 becomes 5..5
    // and is not swapped.
    area.max_zoom = std::clamp(area.max_zoom, area.min_zoom, kMaxTileZoom);
    // Strict, so an area without width or height is refused, as is one whose two latitudes were
    // clamped to the same limit.
    return area.west < area.east && area.south < area.north;
}

void set_pinned_areas(const QString& root, std::vector<PinnedArea> areas) {
    // Built before the lock is taken, so readers wait for the insert alone.
    auto list = std::make_shared<const std::vector<PinnedArea>>(std::move(areas));
    Pins& p = pins();
    std::lock_guard lock(p.mutex);
    p.by_root.insert(QDir::cleanPath(root), std::move(list));
}

bool is_pinned(const QString& root, const QString& space, int zoom, qint64 column, qint64 row) {
    const AreaList areas = areas_of(root);
    if (!areas) return false;
    return std::any_of(areas->begin(), areas->end(), [&](const PinnedArea& area) {
        return area_covers(area, space, zoom, column, row);
    });
}

bool is_pinned_path(const QString& root, const QString& path) {
    const AreaList areas = areas_of(root);
    if (!areas || areas->empty()) return false;
    const QString relative = QDir(QDir::cleanPath(root)).relativeFilePath(path);
    const QStringList parts = relative.split(QLatin1Char('/'));
    // "osm/12/2200/1343.png" splits into four parts: namespace osm, zoom 12, column 2200 and, with
    // the four characters of ".png" chopped, row 1343.
    if (parts.size() != 4 || !parts[3].endsWith(QLatin1String(".png"))) return false;
    bool ok_zoom = false, ok_column = false, ok_row = false;
    const int zoom = parts[1].toInt(&ok_zoom);
    const qint64 column = parts[2].toLongLong(&ok_column);
    const qint64 row = parts[3].chopped(4).toLongLong(&ok_row);
    if (!ok_zoom || !ok_column || !ok_row) return false;
    return std::any_of(areas->begin(), areas->end(), [&](const PinnedArea& area) {
        return area_covers(area, parts[0], zoom, column, row);
    });
}

}  // namespace kelvaro
