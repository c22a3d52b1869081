#pragma once
// Spherical Web Mercator between WGS84 degrees and world pixels, and the tile range that
// covers a view. A point is (longitude, latitude) in degrees, longitude first; world pixels
// grow east from longitude -180 and south from latitude 85.0511.

#include <QPointF>
#include <QSizeF>
#include <QString>

namespace kelvaro {

inline constexpr double TILE_SIZE = 256.0;
inline constexpr double kMaxLatitude = 85.0511;
// Beyond this the world square no longer fits the integer tile indices.
inline constexpr int kMaxTileZoom = 22;

double clamp_lat(double latitude);
// Into -180..180 with 180 itself excluded.
double wrap_lon(double longitude);

// The longitude is not wrapped: values beyond +-180 give x outside the world square.
QPointF lonlat_to_world(QPointF lonlat, int zoom);
// The same at a world one pixel wide: world pixels of any zoom are this times world_scale.
QPointF lonlat_to_unit(QPointF lonlat);
// 256 x 2^zoom, the world's width in pixels.
double world_scale(int zoom);
// Longitude wrapped, latitude clamped.
QPointF world_to_lonlat(QPointF world, int zoom);

// "z/x/y" in decimal.
QString tile_key(int zoom, qint64 column, qint64 row);

// Inclusive range of tile columns and rows that a view touches. Columns may lie beyond the
// world's edges (they wrap); rows may too (they are skipped).
struct TileRange {
    int zoom = 0;
    qint64 first_column = 0;
    qint64 first_row = 0;
    qint64 last_column = 0;
    qint64 last_row = 0;

    // "zoom/first column/first row/last column/last row".
    QString signature() const;
};

TileRange visible_tile_range(QPointF center_world, QSizeF view, int zoom);

// The column reduced into 0..2^zoom - 1.
qint64 wrap_column(qint64 column, int zoom);

}  // namespace kelvaro
