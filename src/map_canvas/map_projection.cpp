/*
 * Converts between degrees, world pixels and tile indices. Degrees go through the unit square and
 * are scaled by the world's width at the zoom; the way back inverts both steps and brings the
 * result into range. A view's pixel bounds divided by the tile size give its columns and rows.
 */
#include "map_canvas/map_projection.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvaro {

double clamp_lat(double latitude) {
    // NaN would otherwise slip through std::clamp and poison every later position.
    if (std::isnan(latitude)) return 0.0;
    return std::clamp(latitude, -kMaxLatitude, kMaxLatitude);
}

double wrap_lon(double longitude) {
    // 540 is 180 plus a full turn, so inputs down to -540 stay non-negative. 190 gives 730,
    // remainder 10, result -170; 180 itself becomes -180.
    double r = std::fmod(longitude + 540.0, 360.0);
    // fmod keeps the dividend's sign; lift inputs below -540 into range as well.
    if (r < 0.0) r += 360.0;
    return r - 180.0;
}

QPointF lonlat_to_unit(QPointF lonlat) {
    // Clamped short of the poles, where the tangent grows without bound; latitude 0 gives y = 0.5.
    const double phi = clamp_lat(lonlat.y()) * std::numbers::pi / 180.0;
    const double x = (lonlat.x() + 180.0) / 360.0;
    const double y = (1.0 - std::log(std::tan(phi) + 1.0 / std::cos(phi)) / std::numbers::pi) / 2.0;
    return {x, y};
}

QPointF lonlat_to_world(QPointF lonlat, int zoom) {
    return lonlat_to_unit(lonlat) * world_scale(zoom);
}

double world_scale(int zoom) {
    return TILE_SIZE * std::ldexp(1.0, zoom);
}

QPointF world_to_lonlat(QPointF world, int zoom) {
    const double scale = world_scale(zoom);
    const double longitude = world.x() / scale * 360.0 - 180.0;
    const double n = std::numbers::pi - 2.0 * std::numbers::pi * world.y() / scale;
    const double latitude = std::atan(std::sinh(n)) * 180.0 / std::numbers::pi;
    return {wrap_lon(longitude), clamp_lat(latitude)};
}

QString tile_key(int zoom, qint64 column, qint64 row) {
    return QStringLiteral("%1/%2/%3").arg(zoom).arg(column).arg(row);
}

QString TileRange::signature() const {
    return QStringLiteral("%1/%2/%3/%4/%5")
        .arg(zoom)
        .arg(first_column)
        .arg(first_row)
        .arg(last_column)
        .arg(last_row);
}

TileRange visible_tile_range(QPointF c, QSizeF view, int zoom) {
    const double half_w = view.width() / 2.0;
    const double half_h = view.height() / 2.0;
    TileRange range;
    range.zoom = zoom;
    // floor, not a bare cast, puts pixel -1 in column -1. Centre 256 and width 512 give columns 0
    // to 2: an edge on a tile boundary takes in the next tile.
    range.first_column = qint64(std::floor((c.x() - half_w) / TILE_SIZE));
    range.first_row = qint64(std::floor((c.y() - half_h) / TILE_SIZE));
    range.last_column = qint64(std::floor((c.x() + half_w) / TILE_SIZE));
    range.last_row = qint64(std::floor((c.y() + half_h) / TILE_SIZE));
    return range;
}

qint64 wrap_column(qint64 column, int zoom) {
    const qint64 n = qint64(1) << zoom;
    // % keeps the column's sign: at zoom 3, column -1 leaves -1, which becomes 7.
    const qint64 r = column % n;
    return r < 0 ? r + n : r;
}

}  // namespace kelvaro
