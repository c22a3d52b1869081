/*
 * Answers reads of riding areas, trails and journal posts from the shared catalogue, and keeps
 * each account's saved trails in a database table. The router picks a handler from the path
 * segments and the method; the list handlers walk the catalogue, drop the rows that fail a filter
 * and wrap the rest as a list. The table holds only pairs of ids, so a saved trail's content is
 * looked up in the catalogue again on reading. The two saved-trail handlers use the call's user
 * without a check, so the account test has to cover exactly their paths.
 */
#include "catalogue/trails.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "store/schema.h"

namespace kelvaro::dev {

namespace {

std::optional<double> query_number(const HttpRequest& request, const QString& name) {
    bool ok = false;
    const double value = request.query_value(name).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Vehicle names compare without regard to case or to "_" against " ": the app's picker sends
// "DIRT BIKE" while vehicles travel as DIRT_BIKE.
QString vehicle_key(const QString& text) {
    return text.trimmed().toUpper().replace(u'_', u' ');
}

// A blank filter passes every row; with a real one, a row that lists no vehicle types is left out.
bool lists_vehicle(const Map& row, const QString& wanted) {
    if (wanted.trimmed().isEmpty()) return true;
    const List types = row.list(u"vehicle_types");
    return std::any_of(types.begin(), types.end(), [&](const Value& type) {
        return vehicle_key(type.as_text()) == vehicle_key(wanted);
    });
}

// One field has to contain the whole trimmed term: "red rock" finds "Old Red Rock Loop", but not a
// row with "red" in one field and "rock" in another.
bool mentions(const Map& row, const QString& term, std::initializer_list<const char16_t*> keys) {
    if (term.trimmed().isEmpty()) return true;
    for (const char16_t* key : keys) {
        if (row.text(QStringView(key)).contains(term.trimmed(), Qt::CaseInsensitive)) return true;
    }
    return false;
}

// How far a browse without a radius reaches: a day's drive to a riding area, no further.
constexpr double kNearbyAreaKm = 250.0;

}  // namespace

// value(1) gives an empty string when there is no second segment, where s[1] would read past the
// end. s[0] has no such guard, so the path needs at least one segment.
bool Trails::needs_account(const Call& call) const {
    const QStringList& s = call.segments;
    return (s.size() == 3 && s[2] == u"save") || (s[0] == u"trails" && s.value(1) == u"saved");
}

AreaAnswer Trails::route(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    // Saving is the one POST here, so it is settled before the GET check below would refuse it.
    if (s.size() == 3 && s[0] == u"trails" && s[2] == u"save") {
        if (method != u"POST") return method_not_allowed(method);
        return save_trail(call, s[1]);
    }
    if (method != u"GET") return method_not_allowed(method);
    if (s.size() == 2 && s[0] == u"trails" && s[1] == u"saved") return saved_trails(call);
    if (s.size() == 1 && s[0] == u"journal") return list_response(catalogue_.journal);
    if (s.size() == 1 && s[0] == u"riding-areas") return riding_areas(call);
    if (s.size() == 1 && s[0] == u"trails") return search_trails(call, false);
    if (s.size() == 2 && s[0] == u"trails") {
        // The fixed names are tested before the id lookup, so a trail with one of them as its id
        // could not be fetched. An id that matches nothing falls through to the not-found answer
        // at the end.
        if (s[1] == u"official-nearby") return nearby_trails(call, true);
        if (s[1] == u"osm-nearby") return nearby_trails(call, false);
        if (s[1] == u"official-search") return search_trails(call, true);
        for (const Value& trail : catalogue_.trails) {
            if (trail.to_map().text(u"id") == s[1]) return json_response(200, trail);
        }
    }
    if (s.size() == 2 && s[0] == u"riding-areas") {
        for (const Value& area : catalogue_.riding_areas) {
            const Map map = area.to_map();
            if (map.text(u"id") == s[1] || map.text(u"slug") == s[1])
                return json_response(200, map);
        }
    }
    if (s.size() == 2 && s[0] == u"journal") {
        for (const Value& post : catalogue_.journal) {
            const Map map = post.to_map();
            if (map.text(u"id") == s[1] || map.text(u"slug") == s[1])
                return json_response(200, map);
        }
    }
    return not_found();
}

HttpResponse Trails::riding_areas(const Call& call) const {
    const HttpRequest& request = call.request;
    const auto lat = query_number(request, "lat");
    const auto lng = query_number(request, "lng");
    const QString search = request.query_value("search");
    // Browsing asks what is near; a search looks everywhere, nearest first.
    std::optional<double> radius = query_number(request, "radius_km");
    // With neither a radius nor a search term the limit is 250 km; a search without a radius has
    // no limit. Either way it only matters when both lat and lng are given.
    if (!radius && search.trimmed().isEmpty()) radius = kNearbyAreaKm;
    const QString vehicle = request.query_value("vehicle_type");
    const QString kind = request.query_value("kind").trimmed().toUpper();
    List out;
    for (const Value& value : catalogue_.riding_areas) {
        // distance_km is written into this record below, so it is a deep copy and the shared
        // catalogue stays unchanged between requests.
        Map area = value.to_map().deep_copy();
        if (!mentions(area, search, {u"name", u"description", u"address", u"kind_label"})) continue;
        if (!lists_vehicle(area, vehicle)) continue;
        if (!kind.isEmpty() && area.text(u"kind") != kind) continue;
        if (lat && lng) {
            const Map at = area.map(u"location");
            const double d = distance_km(*lat, *lng, at.real(u"latitude"), at.real(u"longitude"));
            // The limit is tested on the exact distance, before rounding: at a radius of 250, an
            // area 250.04 km away is dropped although it would show as 250.0.
            if (radius && d > *radius) continue;
            area.insert("distance_km", std::round(d * 10.0) / 10.0);
        }
        out.append(area);
    }
    if (lat && lng) {
        // Sorted through an index: GCC 12 warns, wrongly, of records moved inside stable_sort.
        std::vector<std::pair<double, qsizetype>> order;
        for (qsizetype i = 0; i < out.size(); ++i)
            order.emplace_back(out.at(i).to_map().real(u"distance_km"), i);
        // The keys are the rounded distances, so 12.31 and 12.34 km both count as 12.3, and the
        // stable sort leaves those two in catalogue order.
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        List nearest_first;
        for (const auto& [distance, index] : order) nearest_first.append(out.at(index));
        out = nearest_first;
    }
    return list_response(out);
}

HttpResponse Trails::nearby_trails(const Call& call, bool official) const {
    const HttpRequest& request = call.request;
    const auto lat = query_number(request, "lat");
    const auto lng = query_number(request, "lng");
    if (!lat || !lng || std::abs(*lat) > 90.0 || std::abs(*lng) > 180.0) {
        return json_response(400, Map{{"lat", List{"Give lat and lng in degrees."}}});
    }
    // The radius is 25 km when absent and is held to 0..500: 900 becomes 500 and -5 becomes 0.
    const double radius = std::clamp(query_number(request, "radius_km").value_or(25.0), 0.0, 500.0);
    const QString area = request.query_value("area").trimmed();
    List out;
    for (const Value& value : catalogue_.trails) {
        const Map trail = value.to_map();
        if (trail.boolean(u"is_official") != official) continue;
        if (official && !area.isEmpty() && trail.text(u"area") != area) continue;
        const double d = trail_distance_km(trail, *lat, *lng);
        // A negative distance excludes the trail whatever the radius.
        if (d < 0 || d > radius) continue;
        out.append(trail);
    }
    return list_response(out);
}

// Serves both the plain trail list and the official search, which name their search parameter
// differently. Without parameters it returns the catalogue's trails in their own order.
HttpResponse Trails::search_trails(const Call& call, bool official_only) const {
    const QString term = call.request.query_value(official_only ? "q" : "search");
    const QString vehicle = call.request.query_value("vehicle_type");
    List out;
    for (const Value& value : catalogue_.trails) {
        const Map trail = value.to_map();
        if (official_only && !trail.boolean(u"is_official")) continue;
        if (!mentions(trail, term, {u"name", u"park_name", u"number"})) continue;
        if (!lists_vehicle(trail, vehicle)) continue;
        out.append(trail);
    }
    return list_response(out);
}

// trail_id has no foreign key because trails live in the catalogue, not in the database;
// save_trail checks the id instead. Deleting a user removes their saved rows.
SchemaArea saved_trails_schema() {
    return {"saved_trails",
            {{1,
              {"CREATE TABLE saved_trails ("
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " trail_id TEXT NOT NULL,"
               " PRIMARY KEY (user_id, trail_id))"}}}};
}

HttpResponse Trails::save_trail(Call& call, const QString& trail_id) {
    const bool known =
        std::any_of(catalogue_.trails.begin(), catalogue_.trails.end(),
                    [&](const Value& t) { return t.to_map().text(u"id") == trail_id; });
    if (!known) return not_found();
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        // Leaving out "saved" means save; only an explicit false removes the trail.
        const bool saved = fields.boolean("saved").value_or(true);
        if (!fields.ok()) return fields.error_response();
        const QString user_id = call.user->text(u"id");
        // Both branches can be repeated without harm: a second save is ignored by the primary key,
        // and deleting an absent row changes nothing.
        if (saved) {
            db_.change("INSERT OR IGNORE INTO saved_trails (user_id, trail_id) VALUES (?, ?)",
                       {user_id, trail_id});
        } else {
            db_.change("DELETE FROM saved_trails WHERE user_id = ? AND trail_id = ?",
                       {user_id, trail_id});
        }
        return json_response(200, Map{{"trail", trail_id}, {"saved", saved}});
    });
}

HttpResponse Trails::saved_trails(Call& call) {
    List out;
    // rowid order is the order of saving. Saving again keeps a trail's place, while removing and
    // saving it anew moves it to the end.
    for (const Row& row :
         db_.all("SELECT trail_id FROM saved_trails WHERE user_id = ? ORDER BY rowid",
                 {call.user->text(u"id")})) {
        for (const Value& trail : catalogue_.trails) {
            // A saved id that is no longer in the catalogue matches nothing here and is left out
            // of the list.
            if (trail.to_map().text(u"id") == row.text("trail_id")) out.append(trail);
        }
    }
    return list_response(out);
}

}  // namespace kelvaro::dev
