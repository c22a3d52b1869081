#pragma once
// Distances on the earth for fixes and ride points.

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kelvaro {

inline constexpr double kEarthRadiusM = 6371000.0;

// Great-circle distance in metres between two WGS84 positions in degrees (haversine).
inline double haversine_m(double lat1, double lon1, double lat2, double lon2) {
    constexpr double rad = std::numbers::pi / 180.0;
    const double dlat = (lat2 - lat1) * rad;
    const double dlon = (lon2 - lon1) * rad;
    const double s_lat = std::sin(dlat / 2.0);
    const double s_lon = std::sin(dlon / 2.0);
    const double a = s_lat * s_lat + std::cos(lat1 * rad) * std::cos(lat2 * rad) * s_lon * s_lon;
    // Rounding can push `a` a hair past 1 for antipodal points; asin would then give NaN.
    return 2.0 * kEarthRadiusM * std::asin(std::sqrt(std::min(1.0, a)));
}

}  // namespace kelvaro
