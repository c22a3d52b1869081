/*
 * Turns distances in kilometres into rectangles in degrees, and a rectangle into a starting map
 * zoom; both rectangle builders widen longitude as latitude grows, so a kilometre stays a
 * kilometre on the ground.
 */
#include "main/screens/trails/region_bounds.h"

#include <algorithm>
#include <cmath>

#include "main/shell/route_overlay.h"

namespace kelvaro {

namespace {

constexpr double kKmPerDegree = 111.32;

double km_to_lon(double km, double latitude) {
    // The cosine is held at 0.01 or more, so the division stays finite at a pole.
    return km / (kKmPerDegree * std::max(0.01, std::cos(latitude * M_PI / 180.0)));
}

}  // namespace

QRectF bounds_around(QPointF lonlat, double km) {
    const double half_lat = km / 2.0 / kKmPerDegree;
    const double half_lon = km_to_lon(km / 2.0, lonlat.y());
    return QRectF(QPointF(lonlat.x() - half_lon, lonlat.y() - half_lat),
                  QPointF(lonlat.x() + half_lon, lonlat.y() + half_lat));
}

std::optional<QRectF> trail_bounds(const Map& trail) {
    double west = INFINITY, east = -INFINITY, south = INFINITY, north = -INFINITY;
    for (const QPointF& lonlat : trail_vertices(trail)) {
        west = std::min(west, lonlat.x());
        east = std::max(east, lonlat.x());
        south = std::min(south, lonlat.y());
        north = std::max(north, lonlat.y());
    }
    // Without a vertex west keeps its starting infinity, so there is no rectangle to widen.
    if (!std::isfinite(west)) return std::nullopt;
    const double margin_lat = 1.0 / kKmPerDegree;
    const double margin_lon = km_to_lon(1.0, (south + north) / 2.0);
    return QRectF(QPointF(west - margin_lon, south - margin_lat),
                  QPointF(east + margin_lon, north + margin_lat));
}

int zoom_for(const QRectF& bounds) {
    // A 360-pixel panel: the zoom whose world shows the wider side in about that width.
    const double degrees = std::max(bounds.width(), 1e-6);
    // A width of 0.09 degrees gives log2(5625), about 12.46, and so zoom 12.
    const double zoom = std::log2(360.0 / 256.0 * 360.0 / degrees);
    return std::clamp(int(std::floor(zoom)), 3, 16);
}

}  // namespace kelvaro
