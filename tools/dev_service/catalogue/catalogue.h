#pragma once
// The invented public catalogue the stand-in service hands out: riding areas, trail lines and
// journal posts around the app's start centre in central Arkansas. Every name, source and URL
// here is made up; the ".invalid" links can never resolve.

#include "core/value.h"

namespace kelvaro::dev {

inline constexpr double kStartLongitude = -92.2896;
inline constexpr double kStartLatitude = 34.7465;

struct Catalogue {
    List riding_areas;  // RidingArea maps, without "distance_km" (added per request)
    List trails;        // trail rows; official ones carry the "area" slug they belong to
    List journal;       // journal posts, newest first
};

Catalogue seed_catalogue();
// One catalogue for every service in the process: it is never changed once built.
const Catalogue& shared_catalogue();

// Great-circle distance in kilometres.
double distance_km(double lat1, double lng1, double lat2, double lng2);
// The shortest distance from the point to any vertex of the trail's geometry; < 0 when the
// trail has no usable geometry.
double trail_distance_km(const Map& trail, double lat, double lng);

}  // namespace kelvaro::dev
