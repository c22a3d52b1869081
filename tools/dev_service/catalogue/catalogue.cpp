/*
 * Builds the fixed public data of the service and measures distances over it. Trail lines are
 * computed from a start point, a bearing and a seed, and their lengths are then measured on those
 * same vertices, so geometry and length_m agree. Small builders fill in the fields that rows
 * share, and each row adds or replaces fields of its own. shared_catalogue() builds the whole set
 * once and hands out that one copy. Coordinates are stored longitude first, while the distance
 * functions take latitude first.
 */
#include "catalogue/catalogue.h"

#include <QtMath>
#include <cmath>

namespace kelvaro::dev {

namespace {

constexpr double kEarthRadiusKm = 6371.0088;

// A gently winding line: `vertices` points starting at (lng, lat), heading along `bearing`
// degrees for roughly `length_km`, the turns fixed by `seed` so the seed data never changes.
List winding_line(double lng, double lat, double bearing, double length_km, int vertices,
                  int seed) {
    List line;
    // There is one step fewer than there are vertices: 6.5 km over 24 vertices gives 23 steps of
    // about 0.283 km.
    const double step_km = length_km / (vertices - 1);
    for (int i = 0; i < vertices; ++i) {
        // Only the stored copy is rounded, to about 0.1 m; lat and lng keep their full precision,
        // so rounding errors do not add up along the line.
        line.append(List{std::round(lng * 1e6) / 1e6, std::round(lat * 1e6) / 1e6});
        // Swings the heading at most 28 degrees to either side of the bearing. For i = 0 and seed
        // 1 it is 28 * sin(2.6), about 14.4 degrees, so a bearing of 40 starts out at 54.4.
        const double turn = 28.0 * std::sin((i + 1) * 0.9 + seed * 1.7);
        const double heading = qDegreesToRadians(bearing + turn);
        // Headings run clockwise from north, so the cosine is the northward part; 111.32 is the
        // kilometres in one degree. The first step of 0.283 km at 54.4 degrees moves about 0.0015
        // degrees north.
        lat += (step_km * std::cos(heading)) / 111.32;
        // A degree of longitude shrinks with the cosine of the latitude, to about 91.4 km here.
        // That same first step therefore moves about 0.0025 degrees east. The latitude used is the
        // one just updated.
        lng += (step_km * std::sin(heading)) / (111.32 * std::cos(qDegreesToRadians(lat)));
    }
    return line;
}

// Adds up the great-circle distance between neighbouring vertices and rounds once, at the end, to
// whole metres. The result comes close to the length asked of winding_line without matching it:
// the 6.5 km rim measures about 6,490 m, because distance_km has some 111.195 km to a degree
// rather than 111.32. A line of fewer than two vertices gives 0.
double line_length_m(const List& line) {
    double total = 0.0;
    for (qsizetype i = 1; i < line.size(); ++i) {
        const List a = line.at(i - 1).to_list();
        const List b = line.at(i).to_list();
        // Vertices are [longitude, latitude], so the indexes are swapped to suit distance_km.
        total +=
            distance_km(a.at(1).to_real(), a.at(0).to_real(), b.at(1).to_real(), b.at(0).to_real());
    }
    return std::round(total * 1000.0);
}

// The GeoJSON form for a line in one piece; a trail in several pieces builds its MultiLineString
// itself.
Map line_string(const List& line) {
    return Map{{"type", "LineString"}, {"coordinates", line}};
}

// Sets only the fields that every area has. Whatever else a row needs must come in through extra,
// as there are no defaults for fields such as fee_required.
Map area(const QString& slug, const QString& name, const QString& kind, const QString& kind_label,
         double lng, double lat, Map extra) {
    Map out{{"id", "area-" + slug},
            {"slug", slug},
            {"name", name},
            {"kind", kind},
            {"kind_label", kind_label},
            {"location", Map{{"longitude", lng}, {"latitude", lat}}}};
    for (const auto& [key, value] : extra) out.insert(key, value);
    return out;
}

// The official flag decides four fields together: is_official, access_status, verification and
// source. area_slug has to equal the slug of a row in areas(), or be empty for a trail that
// belongs to none.
Map trail(const QString& id, const QString& name, const QString& park, const QString& area_slug,
          bool official, Map geometry, double length_m, Map extra) {
    Map out{
        {"id", id},
        {"name", name},
        {"number", QString()},
        {"park_name", park},
        {"area", area_slug},
        {"length_m", length_m},
        {"difficulty", "MODERATE"},
        {"access_status", official ? "OPEN" : "UNKNOWN"},
        {"verification", official ? "VERIFIED" : "UNVERIFIED"},
        {"vehicle_types", List{"ATV", "UTV"}},
        {"is_official", official},
        {"source", official ? Map{{"name", "Ouachita Valley Land Office (invented)"},
                                  {"source_url", "https://lands.kelvaro-dev.invalid/routes/" + id}}
                            : Map{{"name", "Community map data (invented)"},
                                  {"source_url", "https://map.kelvaro-dev.invalid/way/" + id}}},
        {"geometry", geometry},
        {"access_notes", QString()},
        {"seasonal_restrictions", QString()},
        {"width_limit_cm", nullptr}};
    // Goes in after the defaults and counts on insert replacing a key already present: this is how
    // cedar-101 gets number 101 and difficulty EASY instead of an empty number and MODERATE.
    for (const auto& [key, value] : extra) out.insert(key, value);
    return out;
}

// Rows do not all carry the same keys. The guided tour has no access_notes, the remote ridge has
// neither fee_required nor seasonal, and the link is official_url, source_url or absent, so
// readers must cope with a missing key.
List areas() {
    List out;
    out.append(area(
        "cedar-hollow", "Cedar Hollow OHV Area", "TRAIL_SYSTEM", "Trail system", -92.3410, 34.7920,
        Map{{"access_label", "Public land"},
            {"access_notes", "Day use only. Stay on numbered routes; gates close at dusk."},
            {"source_name", "Ouachita Valley Land Office"},
            {"fee_required", false},
            {"seasonal", false},
            {"description",
             "Forty miles of shared ridge-top routes through pine and hardwood, "
             "with two creek fords and a staging lot off the county road."},
            {"vehicle_types", List{"ATV", "UTV", "DIRT BIKE"}},
            {"features", List{"Staging area", "Creek crossings", "Loop routes"}},
            {"address", "County Road 41, Pulaski County, Arkansas"},
            {"last_verified_on", "2026-10-02"},
            {"official_url", "https://lands.kelvaro-dev.invalid/areas/cedar-hollow"}}));
    out.append(area("red-clay", "Red Clay Off-Road Park", "OFF_ROAD_PARK", "Off-road park",
                    -92.2050, 34.6980,
                    Map{{"access_label", "Paid admission"},
                        {"access_notes", "Wristband required; helmets for every rider."},
                        {"source_name", "Park office"},
                        {"fee_required", true},
                        {"seasonal", false},
                        {"description",
                         "A private park with hill climbs, a rock garden and a beginner loop "
                         "beside the campground."},
                        {"vehicle_types", List{"ATV", "UTV", "DIRT BIKE", "4X4"}},
                        {"features", List{"Rock garden", "Hill climbs", "Camping"}},
                        {"address", "1200 Red Clay Lane, Saline County, Arkansas"},
                        {"last_verified_on", "2026-09-14"},
                        {"source_url", "https://redclay.kelvaro-dev.invalid/"}}));
    out.append(area("bayou-bottoms", "Bayou Bottoms Mud Park", "MUD_PARK", "Mud park", -92.1430,
                    34.7810,
                    Map{{"access_label", "Paid admission"},
                        {"access_notes", "Closed after heavy rain until the levee road dries."},
                        {"source_name", "Park office"},
                        {"fee_required", true},
                        {"seasonal", true},
                        {"description", "Mud pits, a bounty hole and a river-bottom trail loop."},
                        {"vehicle_types", List{"ATV", "UTV", "4X4"}},
                        {"features", List{"Mud pits", "Bounty hole"}},
                        {"address", "Levee Road, Lonoke County, Arkansas"},
                        {"last_verified_on", "2026-08-30"}}));
    out.append(area("ridgeback-tours", "Ridgeback Guided Rides", "GUIDED_TOUR", "Guided tour",
                    -92.4350, 34.6620,
                    Map{{"access_label", "Booking required"},
                        {"source_name", "Tour operator"},
                        {"fee_required", true},
                        {"seasonal", true},
                        {"description", "Half-day UTV tours to the overlook, machines supplied."},
                        {"vehicle_types", List{"UTV"}},
                        {"features", List{"Guided", "Rentals"}},
                        {"address", "Highway 10 West, Arkansas"},
                        {"last_verified_on", "2026-07-19"}}));
    // The one area far from the start centre: distance_km gives about 75 km, against less than 17
    // km for each of the others. The trail pine-201 refers to it by this slug, which differs from
    // its display name.
    out.append(area("pine-bluff-ridge", "Pine Ridge Trail System", "TRAIL_SYSTEM", "Trail system",
                    -93.0600, 34.5200,
                    Map{{"access_label", "Public land"},
                        {"source_name", "Ouachita Valley Land Office"},
                        {"description", "A remote ridge system about 75 km west of town."},
                        {"vehicle_types", List{"ATV", "DIRT BIKE"}},
                        {"features", List{"Primitive camping"}},
                        {"address", "Forest Road 9, Garland County, Arkansas"},
                        {"last_verified_on", "2026-05-11"}}));
    return out;
}

// Each line has its own seed, from 1 to 7, so no two share the same pattern of turns. Changing a
// seed, bearing or vertex count moves the trail and changes its length_m too.
List trails() {
    List out;
    const List rim = winding_line(-92.3410, 34.7920, 40.0, 6.5, 24, 1);
    out.append(trail("cedar-101", "Cedar Rim Loop", "Cedar Hollow OHV Area", "cedar-hollow", true,
                     line_string(rim), line_length_m(rim),
                     Map{{"number", "101"},
                         {"difficulty", "EASY"},
                         {"vehicle_types", List{"ATV", "UTV", "DIRT BIKE"}},
                         {"access_notes", "Open daily, sunrise to sunset."},
                         {"width_limit_cm", 165}}));
    // One trail in two separate pieces. Its length is the sum of both, about 5.3 km, and the gap
    // between them is not counted.
    const List ford_a = winding_line(-92.3380, 34.7950, 120.0, 3.2, 14, 2);
    const List ford_b = winding_line(-92.3150, 34.7860, 170.0, 2.1, 10, 3);
    out.append(
        trail("cedar-104", "Twin Fords Connector", "Cedar Hollow OHV Area", "cedar-hollow", true,
              Map{{"type", "MultiLineString"}, {"coordinates", List{ford_a, ford_b}}},
              line_length_m(ford_a) + line_length_m(ford_b),
              Map{{"number", "104"},
                  {"difficulty", "MODERATE"},
                  {"seasonal_restrictions", "Fords close when the gauge reads above 3 ft."}}));
    // The access_status given here replaces the OPEN that an official trail gets by default.
    const List climb = winding_line(-92.3500, 34.8010, 330.0, 4.0, 18, 4);
    out.append(trail("cedar-110", "Quarry Climb", "Cedar Hollow OHV Area", "cedar-hollow", true,
                     line_string(climb), line_length_m(climb),
                     Map{{"number", "110"},
                         {"difficulty", "DIFFICULT"},
                         {"vehicle_types", List{"DIRT BIKE", "ATV"}},
                         {"access_status", "OPEN_SEASONAL"}}));
    const List ridge = winding_line(-93.0600, 34.5200, 80.0, 9.0, 30, 5);
    out.append(trail("pine-201", "Pine Ridge Spine", "Pine Ridge Trail System", "pine-bluff-ridge",
                     true, line_string(ridge), line_length_m(ridge),
                     Map{{"number", "201"}, {"vehicle_types", List{"ATV", "DIRT BIKE"}}}));
    // Community trails have no park and no area, and their difficulty and vehicle list are given
    // here so that the defaults of trail() do not claim more than is known.
    const List levee = winding_line(-92.2700, 34.7400, 100.0, 2.8, 12, 6);
    out.append(trail("osm-way-90000101", "Levee Track", QString(), QString(), false,
                     line_string(levee), line_length_m(levee),
                     Map{{"vehicle_types", List{}}, {"difficulty", "UNKNOWN"}}));
    const List powerline = winding_line(-92.3000, 34.7600, 10.0, 3.5, 16, 7);
    out.append(trail("osm-way-90000102", "Powerline Cut", QString(), QString(), false,
                     line_string(powerline), line_length_m(powerline),
                     Map{{"vehicle_types", List{"4X4"}}, {"difficulty", "UNKNOWN"}}));
    // Rows are taken by reference because the key is removed in place. Only the two community
    // trails lose park_name; their empty area and number stay in the row.
    for (auto& row : out) {
        Map* map = row.map_ptr();
        if (map->text(u"park_name").isEmpty()) map->remove(u"park_name");
    }
    return out;
}

// The order is kept by hand, since nothing here sorts by published_at: a newer post belongs at the
// front.
List journal() {
    return List{
        Map{{"id", "post-3"},
            {"slug", "crossing-water-safely"},
            {"title", "Crossing water without drowning your machine"},
            {"excerpt", "Walk it first, know your air intake height, and never follow blind."},
            {"author_name", "Kelvaro Editorial"},
            {"tags", List{"Safety", "Water"}},
            {"published_at", "2026-11-20T09:00:00"},
            {"body",
             "Stop before the ford and look at the water: colour, speed and what is floating "
             "past. Walk it when you can. Know where your air intake sits and cross slower than "
             "you think, with a steady bow wave. One machine at a time, and the next rider "
             "waits until the first is out and clear."}},
        Map{{"id", "post-2"},
            {"slug", "reading-route-maps"},
            {"title", "Reading a motor-vehicle route map"},
            {"excerpt", "Route numbers, vehicle classes and season dates, explained."},
            {"author_name", "Dana Whitfield"},
            {"tags", List{"Access", "Maps"}},
            {"published_at", "2026-10-02T09:00:00"},
            {"body",
             "Every designated route carries a number, a list of allowed vehicle classes and "
             "often a season. A route open to vehicles under 50 inches is closed to a full-size "
             "side-by-side even when the gate is open. When the map and the sign disagree, the "
             "sign on the ground wins."}},
        Map{{"id", "post-1"},
            {"slug", "leave-a-ride-plan"},
            {"title", "Leave a ride plan"},
            {"excerpt", "Two minutes before you unload can save a search party hours."},
            {"author_name", "Kelvaro Editorial"},
            {"tags", List{"Safety"}},
            {"published_at", "2026-09-01T09:00:00"},
            {"body",
             "Tell someone where you are riding, which trailhead you parked at and when you "
             "will be back. Agree what happens if you are an hour late. Carry a whistle, water "
             "and a charged phone, and know that coverage ends well before the trail does."}},
    };
}

}  // namespace

// The haversine formula, with all angles given in degrees. It stays accurate for points a few
// metres apart, where a formula based on the arc cosine loses digits. One degree of latitude comes
// out at about 111.2 km.
double distance_km(double lat1, double lng1, double lat2, double lng2) {
    const double p1 = qDegreesToRadians(lat1);
    const double p2 = qDegreesToRadians(lat2);
    const double dp = p2 - p1;
    // The difference needs no wrapping at the date line, because only the squared sine of its half
    // is used: from 179.5 to -179.5 is -359 degrees, which gives the same result as 1 degree.
    const double dl = qDegreesToRadians(lng2 - lng1);
    const double a = std::sin(dp / 2) * std::sin(dp / 2) +
                     std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // For points on opposite sides of the globe, rounding can push the root just above 1, where
    // asin would return NaN; min() prevents that.
    return 2 * kEarthRadiusKm * std::asin(std::min(1.0, std::sqrt(a)));
}

// Measures to the vertices and not to the segments between them, so a point on the line can still
// be some way off: halfway between two vertices of the rim, 0.283 km apart, the answer is about
// 0.14 km.
double trail_distance_km(const Map& trail, double lat, double lng) {
    const Map geometry = trail.map(u"geometry");
    // A MultiLineString nests its coordinates one level deeper than a LineString, so a LineString
    // is treated as a single part and the loops below serve both.
    List parts;
    if (geometry.text(u"type") == u"LineString") {
        parts.append(geometry.list(u"coordinates"));
    } else if (geometry.text(u"type") == u"MultiLineString") {
        parts = geometry.list(u"coordinates");
    }
    // Doubles as the mark for "nothing found yet": it remains when the geometry is of another type
    // or holds no usable vertex. Callers must test for it before comparing with a radius, as -1 is
    // below any radius.
    double best = -1.0;
    for (const Value& part : parts) {
        for (const Value& vertex : part.to_list()) {
            const List pair = vertex.to_list();
            // A malformed vertex is passed over and the rest still count. Numbers after the
            // second, such as an altitude, are ignored.
            if (pair.size() < 2 || !pair.at(0).is_number() || !pair.at(1).is_number()) continue;
            const double d = distance_km(lat, lng, pair.at(1).to_real(), pair.at(0).to_real());
            if (best < 0 || d < best) best = d;
        }
    }
    return best;
}

// Builds a fresh catalogue on every call; shared_catalogue() is the way to avoid that.
Catalogue seed_catalogue() {
    return Catalogue{areas(), trails(), journal()};
}

const Catalogue& shared_catalogue() {
    // Built on the first call and kept until the process ends. The language guarantees a single
    // construction even when several threads make that first call together.
    static const Catalogue catalogue = seed_catalogue();
    return catalogue;
}

}  // namespace kelvaro::dev
