// The catalogue lookups, the offline replay's endpoints, the account lists and the tiles.
#include <QDateTime>
#include <algorithm>
#include <cmath>

#include "dev_service.h"
#include "platform/clock.h"
#include "service_wire.h"

namespace kelvaro::dev {

namespace {

// At most this many points in one batch; the app sends 250.
constexpr qsizetype kMaxPointsPerBatch = 2000;

// A missing parameter, text that is no number, and "inf" or "nan" all give nullopt, so callers
// treat a bad number just like one that was not sent.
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

bool lists_vehicle(const Map& row, const QString& wanted) {
    // A blank filter lets each row through. With a filter set, a row that lists no vehicle types
    // does not match.
    if (wanted.trimmed().isEmpty()) return true;
    const List types = row.list(u"vehicle_types");
    return std::any_of(types.begin(), types.end(), [&](const Value& type) {
        return vehicle_key(type.as_text()) == vehicle_key(wanted);
    });
}

// True when the trimmed term occurs in at least one of the named fields, in any letter case and
// also inside a word: "ridge" finds "Oakridge". A blank term means no filter.
bool mentions(const Map& row, const QString& term, std::initializer_list<const char16_t*> keys) {
    if (term.trimmed().isEmpty()) return true;
    for (const char16_t* key : keys) {
        if (row.text(QStringView(key)).contains(term.trimmed(), Qt::CaseInsensitive)) return true;
    }
    return false;
}

// Adds up the straight legs between neighbouring points, so the list order decides the length. Two
// legs of 0.4 km and 0.6 km give 1000 m; an empty list or a single point gives 0.
double route_length_m(const List& points) {
    double total = 0.0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const Map a = points.at(i - 1).to_map().map(u"location");
        const Map b = points.at(i).to_map().map(u"location");
        total += distance_km(a.real(u"latitude"), a.real(u"longitude"), b.real(u"latitude"),
                             b.real(u"longitude"));
    }
    return total * 1000.0;
}

QDateTime parse_time(const QString& text) {
    QString normal = text;
    normal.replace(u' ', u'T');
    // The first 19 characters hold the date, the "T" and the time down to the second; fractions
    // and any zone suffix after them are cut off and the rest is taken as UTC. Both ends of a ride
    // are read this way, so an offset they share cancels out in the duration.
    QDateTime time = QDateTime::fromString(normal.left(19), Qt::ISODate);
    time.setTimeZone(QTimeZone::utc());
    return time;
}

}  // namespace

HttpResponse DevService::route_catalogue(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    // Saving is the one POST here and has to be matched before the GET check below. It reads
    // call.user, so this path needs a signed-in call.
    if (s.size() == 3 && s[0] == u"trails" && s[2] == u"save") {
        if (method != u"POST") return method_not_allowed(method);
        return save_trail(call, s[1]);
    }
    // From here on the method is checked before the path, so a POST to an unknown catalogue path
    // answers 405 and not 404.
    if (method != u"GET") return method_not_allowed(method);
    if (s.size() == 1 && s[0] == u"journal") return list_response(catalogue_.journal);
    if (s.size() == 1 && s[0] == u"riding-areas") return riding_areas(call);
    if (s.size() == 1 && s[0] == u"trails") return search_trails(call, false);
    if (s.size() == 2 && s[0] == u"trails") {
        // The fixed names come before the id lookup, so a trail whose id was "osm-nearby" could
        // not be fetched by it. An id that matches nothing falls through to the 404 at the end.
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
            // Areas, like journal posts below, can be asked for by id or by slug; the first entry
            // that matches either one is the answer.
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

// Text, vehicle and kind filters apply on their own, but distance, radius and sorting need both
// lat and lng. With one of the two missing or unreadable, radius_km is ignored and the areas come
// in catalogue order without "distance_km".
HttpResponse DevService::riding_areas(const Call& call) const {
    const HttpRequest& request = call.request;
    const auto lat = query_number(request, "lat");
    const auto lng = query_number(request, "lng");
    const auto radius = query_number(request, "radius_km");
    const QString search = request.query_value("search");
    const QString vehicle = request.query_value("vehicle_type");
    const QString kind = request.query_value("kind").trimmed().toUpper();
    List out;
    for (const Value& value : catalogue_.riding_areas) {
        // The distance belongs to this one request, so it is written into a deep copy and not into
        // the catalogue's own entry.
        Map area = value.to_map().deep_copy();
        if (!mentions(area, search, {u"name", u"description", u"address", u"kind_label"})) continue;
        if (!lists_vehicle(area, vehicle)) continue;
        // Only the requested kind is put in upper case, so the catalogue's kinds must already be
        // upper case to match.
        if (!kind.isEmpty() && area.text(u"kind") != kind) continue;
        if (lat && lng) {
            const Map at = area.map(u"location");
            const double d = distance_km(*lat, *lng, at.real(u"latitude"), at.real(u"longitude"));
            // The radius is compared with the exact distance and the answer carries the rounded
            // one: at 25.04 km an area is outside a radius of 25, although it would have shown as
            // 25.0.
            if (radius && d > *radius) continue;
            area.insert("distance_km", std::round(d * 10.0) / 10.0);
        }
        out.append(area);
    }
    if (lat && lng) {
        // Sorts by the rounded distance. 2.96 km and 3.04 km both became 3.0, and the stable sort
        // leaves such ties in catalogue order.
        std::stable_sort(out.begin(), out.end(), [](const Value& a, const Value& b) {
            return a.to_map().real(u"distance_km") < b.to_map().real(u"distance_km");
        });
    }
    return list_response(out);
}

HttpResponse DevService::nearby_trails(const Call& call, bool official) const {
    const HttpRequest& request = call.request;
    const auto lat = query_number(request, "lat");
    const auto lng = query_number(request, "lng");
    // Unlike riding_areas, this lookup makes no sense without a position, so a missing, unreadable
    // or out-of-range coordinate is a 400. The message stands under "lat" even when lng is the one
    // at fault.
    if (!lat || !lng || std::abs(*lat) > 90.0 || std::abs(*lng) > 180.0) {
        return json_response(400, Map{{"lat", List{"Give lat and lng in degrees."}}});
    }
    // A missing or unreadable radius counts as 25 km, and others are brought into 0 to 500: 800
    // becomes 500 and -3 becomes 0.
    const double radius = std::clamp(query_number(request, "radius_km").value_or(25.0), 0.0, 500.0);
    const QString area = request.query_value("area").trimmed();
    List out;
    for (const Value& value : catalogue_.trails) {
        const Map trail = value.to_map();
        if (trail.boolean(u"is_official") != official) continue;
        // The area filter works on official trails alone and wants the exact name, including
        // letter case.
        if (official && !area.isEmpty() && trail.text(u"area") != area) continue;
        const double d = trail_distance_km(trail, *lat, *lng);
        // A negative distance drops the trail whatever the radius is. Without this check it would
        // pass as closer than anything else.
        if (d < 0 || d > radius) continue;
        out.append(trail);
    }
    return list_response(out);
}

HttpResponse DevService::search_trails(const Call& call, bool official_only) const {
    // The two searches read their term from different parameters, "q" for the official one and
    // "search" for the general one. The general search returns official trails too.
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

// Sets the rider's saved mark for one trail to the wanted state; it does not toggle, so sending
// the same request twice leaves the same list. An unknown trail is a 404 before the body is read,
// and a body without "saved" means true.
HttpResponse DevService::save_trail(Call& call, const QString& trail_id) {
    const bool known =
        std::any_of(catalogue_.trails.begin(), catalogue_.trails.end(),
                    [&](const Value& t) { return t.to_map().text(u"id") == trail_id; });
    if (!known) return not_found();
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const bool saved = fields.boolean("saved").value_or(true);
        if (!fields.ok()) return fields.error_response();
        Map all = state_.map(u"saved_trails");
        if (!state_.contains(u"saved_trails")) state_.insert("saved_trails", all);
        const QString user_id = call.user->text(u"id");
        List mine = all.list(user_id);
        // Goes from the end so that removing an entry does not shift the ones still to be looked
        // at. Dropping the id first also keeps it from appearing twice: saving a in [a, b, c]
        // gives [b, c, a].
        for (qsizetype i = mine.size() - 1; i >= 0; --i) {
            if (mine.at(i).as_text() == trail_id) mine.remove_at(i);
        }
        if (saved) mine.append(trail_id);
        all.insert(user_id, mine);
        save_state();
        return json_response(200, Map{{"trail", trail_id}, {"saved", saved}});
    });
}

// Answers both the "rides" and the "waypoints" heads. It reads s[0] and call.user without
// checking, so it must be called with at least one segment and a signed-in rider.
HttpResponse DevService::route_rides(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    const QString user_id = call.user->text(u"id");
    if (s[0] == u"waypoints") {
        if (s.size() != 1) return not_found();
        if (method == u"POST") return add_waypoint(call);
        return method_not_allowed(method);
    }
    if (s.size() == 1) {
        if (method == u"POST") return create_ride(call);
        if (method != u"GET") return method_not_allowed(method);
        List summaries;
        for (const Value& ride : owned("rides", user_id)) {
            Map summary;
            for (const auto& [key, value] : ride.to_map()) {
                // Points and waypoints can be long, so the list leaves them out; a GET on the
                // single ride returns them.
                if (key != u"points" && key != u"waypoints") summary.insert(key, value);
            }
            summaries.append(summary);
        }
        return list_response(summaries);
    }
    const Map ride = find_by("rides", "id", s[1]);
    // Another rider's ride is answered as missing, so ids cannot be probed.
    if (ride.empty() || ride.text(u"user") != user_id) return not_found();
    if (s.size() == 2) {
        if (method != u"GET") return method_not_allowed(method);
        return json_response(200, ride);
    }
    if (s.size() == 3 && s[2] == u"points") {
        if (method != u"POST") return method_not_allowed(method);
        return add_points(call, ride);
    }
    if (s.size() == 3 && s[2] == u"finish") {
        if (method != u"POST") return method_not_allowed(method);
        return finish_ride(call, ride);
    }
    return not_found();
}

HttpResponse DevService::create_ride(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString name = fields.text("name", false, 200, "Trail Ride");
        const QString started_at = fields.text("started_at", false, 40, clock_->utc_timestamp());
        const auto start = fields.location("start_location", false);
        if (!fields.ok()) return fields.error_response();
        // A new ride starts with zero totals and no finish time. add_points keeps point_count up
        // to date, while distance, duration, top speed and climb stay at zero until finish_ride
        // works them out.
        Map ride{{"id", new_id()},
                 {"user", call.user->text(u"id")},
                 {"name", name},
                 {"status", "RECORDING"},
                 {"started_at", started_at},
                 {"finished_at", nullptr},
                 {"start_location", start ? Value(*start) : Value()},
                 {"distance_m", 0},
                 {"duration_s", 0},
                 {"max_speed_mps", 0.0},
                 {"elevation_gain_m", 0.0},
                 {"point_count", 0},
                 {"points", List{}},
                 {"waypoints", List{}}};
        append_to("rides", ride);
        save_state();
        // The two lists are taken out of a deep copy, because the stored ride must keep them for
        // the points and waypoints that follow.
        Map answer = ride.deep_copy();
        answer.remove(u"points");
        answer.remove(u"waypoints");
        return json_response(201, answer);
    });
}

// Works in two passes: the first reads each point and collects errors, the second stores points
// whose client_id is new to the ride. Resending a batch after a lost answer therefore adds nothing
// twice. An empty list is accepted and answers 201 with zero counts. The ride's status is not
// looked at, so points may still arrive after it was finished.
HttpResponse DevService::add_points(Call& call, Map ride) {
    HttpResponse error;
    auto body = read_body(call.request, &error);
    if (!body) return error;
    if (!body->is_list()) return detail_response(400, "Expected a JSON list of points.");
    const List batch = body->to_list();
    if (batch.size() > kMaxPointsPerBatch) {
        return detail_response(
            400, QStringLiteral("At most %1 points per request.").arg(kMaxPointsPerBatch));
    }
    // Check the whole batch first: a batch is stored entirely or not at all.
    List accepted;
    Map errors;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const Map* point = batch.at(i).map_ptr();
        // Errors are kept under the point's position in the batch, counted from 0, and the loop
        // goes on so that one answer names each bad point. A fourth entry that is no object
        // appears under "3".
        if (!point) {
            errors.insert(QString::number(i), List{"Expected a JSON object."});
            continue;
        }
        FieldReader fields(*point);
        const QString client_id = fields.text("client_id", true, 100);
        const auto location = fields.location("location", true);
        const QString recorded_at = fields.text("recorded_at", true, 40);
        const Value altitude = fields.optional_number("altitude_m");
        const Value speed = fields.optional_number("speed_mps");
        const Value accuracy = fields.optional_number("accuracy_m");
        if (!fields.ok()) {
            errors.insert(QString::number(i), fields.errors());
            continue;
        }
        // `*location` may be read here only because the check above has already turned away a
        // point without a valid location.
        accepted.append(Map{{"client_id", client_id},
                            {"location", *location},
                            {"recorded_at", recorded_at},
                            {"altitude_m", altitude},
                            {"speed_mps", speed},
                            {"accuracy_m", accuracy}});
    }
    if (!errors.empty()) return json_response(400, Map{{"points", errors}});
    // The client ids already taken for this ride; the first use makes an empty set. It has to stay
    // in step with the stored points, since the test below looks here and not in the list.
    QSet<QString>& known = point_ids_[ride.text(u"id")];
    List points = ride.list(u"points");
    if (!ride.contains(u"points")) ride.insert("points", points);
    qint64 created = 0;
    for (const Value& point : accepted) {
        const QString id = point.to_map().text(u"client_id");
        // Catches ids from earlier batches as well as an id used twice in this one, where the
        // first point wins. For 250 points with 10 known ids the answer says received 250, created
        // 240, duplicates 10.
        if (known.contains(id)) continue;
        known.insert(id);
        points.append(point);
        ++created;
    }
    ride.insert("point_count", points.size());
    if (created > 0) save_state();
    return json_response(201, Map{{"received", batch.size()},
                                  {"created", created},
                                  {"duplicates", batch.size() - created},
                                  {"point_count", points.size()}});
}

HttpResponse DevService::add_waypoint(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString ride_id = fields.text("ride", true, 100);
        const QString client_id = fields.text("client_id", true, 100);
        const auto location = fields.location("location", true);
        const QString kind = fields.text("kind", false, 40, "OTHER");
        const QString description = fields.text("description", false, 2000);
        const qint64 severity = fields.whole("severity", 1, 5).value_or(1);
        if (!fields.ok()) return fields.error_response();
        // Fields are checked first, then the ride. Here the ride's id comes from the body and not
        // from the path, so an unknown ride is a 400 on that field. Another rider's ride gets the
        // same message.
        Map ride = find_by("rides", "id", ride_id);
        if (ride.empty() || ride.text(u"user") != call.user->text(u"id")) {
            return json_response(400, Map{{"ride", List{"Unknown ride."}}});
        }
        List marks = ride.list(u"waypoints");
        if (!ride.contains(u"waypoints")) ride.insert("waypoints", marks);
        for (const Value& mark : marks) {
            // A client_id already used on this ride returns the stored waypoint with 200 instead
            // of 201, and the newly sent values are dropped.
            if (mark.to_map().text(u"client_id") == client_id) return json_response(200, mark);
        }
        const Map mark{{"id", new_id()},        {"ride", ride_id}, {"client_id", client_id},
                       {"location", *location}, {"kind", kind},    {"description", description},
                       {"severity", severity}};
        marks.append(mark);
        save_state();
        return json_response(201, mark);
    });
}

// Works out the totals from the stored points and marks the ride FINISHED. Nothing in the body is
// used, but it must still be readable or the answer is an error. Finishing again is allowed and
// computes the totals anew, which takes in points that came after the first time.
HttpResponse DevService::finish_ride(Call& call, Map ride) {
    HttpResponse error;
    if (!read_body(call.request, &error)) return error;
    const List points = ride.list(u"points");
    // The app sends no totals, so the service works them out from what arrived.
    double max_speed = 0.0, gain = 0.0;
    std::optional<double> last_altitude;
    for (const Value& value : points) {
        const Map point = value.to_map();
        max_speed = std::max(max_speed, point.real(u"speed_mps"));
        // Points without an altitude are skipped and the last known one is carried over the gap.
        // Only rises count: 100, none, 104, 102, 105 gives 4 + 3 = 7 m.
        if (const Value* altitude = point.find(u"altitude_m"); altitude && altitude->is_number()) {
            if (last_altitude && altitude->to_real() > *last_altitude) {
                gain += altitude->to_real() - *last_altitude;
            }
            last_altitude = altitude->to_real();
        }
    }
    qint64 duration = 0;
    // Uses the first and last point in stored order, not the earliest and latest time. If the last
    // one carries the earlier time, the result is held at 0; fewer than two points or an
    // unreadable time also leave 0.
    if (points.size() > 1) {
        const QDateTime first = parse_time(points.at(0).to_map().text(u"recorded_at"));
        const QDateTime last =
            parse_time(points.at(points.size() - 1).to_map().text(u"recorded_at"));
        if (first.isValid() && last.isValid()) duration = std::max<qint64>(0, first.secsTo(last));
    }
    ride.insert("status", "FINISHED");
    // A second finish keeps the first finish time, while the totals around it are replaced.
    if (ride.value(u"finished_at").is_null()) ride.insert("finished_at", clock_->utc_timestamp());
    ride.insert("distance_m", qint64(std::llround(route_length_m(points))));
    ride.insert("duration_s", duration);
    ride.insert("max_speed_mps", max_speed);
    ride.insert("elevation_gain_m", std::round(gain * 10.0) / 10.0);
    save_state();
    Map answer = ride.deep_copy();
    answer.remove(u"points");
    answer.remove(u"waypoints");
    return json_response(200, answer);
}

HttpResponse DevService::route_vehicles(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    const QString user_id = call.user->text(u"id");
    if (s.size() == 1) {
        if (method == u"GET") return list_response(owned("vehicles", user_id));
        if (method == u"POST") return create_vehicle(call);
        return method_not_allowed(method);
    }
    if (s.size() != 2) return not_found();
    Map vehicle = find_by("vehicles", "id", s[1]);
    // A vehicle of another rider is answered like a missing one, whatever the method, so the
    // methods below can rely on ownership.
    if (vehicle.empty() || vehicle.text(u"user") != user_id) return not_found();
    if (method == u"GET") return json_response(200, vehicle);
    if (method == u"PATCH") return update_vehicle(call, vehicle);
    if (method == u"DELETE") {
        remove_from("vehicles", vehicle);
        save_state();
        HttpResponse response;
        response.status = 204;
        return response;
    }
    return method_not_allowed(method);
}

namespace {

// The request form of a vehicle; `partial` for a PATCH, where absent keys stay as they are.
Map read_vehicle(FieldReader& fields, bool partial) {
    Map out;
    auto put_text = [&](const char* key, qsizetype max) {
        // On creation an absent key is still written, as empty text, so a new vehicle has the full
        // set of fields. On a PATCH an absent key stays out of the result, and the caller's loop
        // then leaves the stored value alone.
        if (!partial || fields.has(key)) out.insert(key, fields.text(key, false, max).trimmed());
    };
    if (!partial || fields.has("year"))
        out.insert("year", fields.whole("year", 0, 2100).value_or(0));
    put_text("make", 100);
    put_text("model", 100);
    put_text("nickname", 100);
    if (!partial || fields.has("vehicle_type")) {
        // Brought to the stored form with underscores: "dirt bike " becomes "DIRT_BIKE". A type
        // sent as blank text becomes UTV just like one that is absent on creation.
        QString type = fields.text("vehicle_type", false, 40, "UTV").trimmed().toUpper();
        type.replace(u' ', u'_');
        out.insert("vehicle_type", type.isEmpty() ? QStringLiteral("UTV") : type);
    }
    for (const char* key : {"mileage", "engine_hours"}) {
        if (!partial || fields.has(key)) {
            const double value = fields.number(key).value_or(0.0);
            // A negative value is reported through `fields` but still put into the result, so
            // callers must check fields.ok() before they use the map.
            if (value < 0) fields.fail(key, "Ensure this value is not negative.");
            out.insert(key, value);
        }
    }
    put_text("modifications", 2000);
    put_text("notes", 2000);
    return out;
}

}  // namespace

HttpResponse DevService::create_vehicle(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString client_id = fields.text("client_id", false, 100);
        const Map values = read_vehicle(fields, false);
        if (!fields.ok()) return fields.error_response();
        const QString user_id = call.user->text(u"id");
        // A client_id this rider has used before returns the existing vehicle with 200 and ignores
        // the other values sent. An empty client_id is not compared, otherwise two vehicles sent
        // without one would count as the same. The fields are checked first, so a repeat with bad
        // values is still a 400.
        if (!client_id.isEmpty()) {
            for (const Value& existing : owned("vehicles", user_id)) {
                if (existing.to_map().text(u"client_id") == client_id)
                    return json_response(200, existing);
            }
        }
        Map vehicle{{"id", new_id()}, {"user", user_id}, {"client_id", client_id}};
        // read_vehicle yields a fixed set of keys, with id, user and client_id not among them, so
        // a request cannot overwrite these through the copy.
        for (const auto& [key, value] : values) vehicle.insert(key, value);
        vehicle.insert("created_at", clock_->utc_timestamp());
        append_to("vehicles", vehicle);
        save_state();
        return json_response(201, vehicle);
    });
}

HttpResponse DevService::update_vehicle(Call& call, Map vehicle) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const Map changes = read_vehicle(fields, true);
        if (!fields.ok()) return fields.error_response();
        // Only keys that read_vehicle knows arrive here, so a PATCH cannot change the id, the
        // owner or created_at. A body with none of them changes nothing and answers 200 with the
        // vehicle as it is.
        for (const auto& [key, value] : changes) vehicle.insert(key, value);
        save_state();
        return json_response(200, vehicle);
    });
}

HttpResponse DevService::create_condition(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const auto location = fields.location("location", true);
        const QString kind = fields.text("kind", false, 40, "OTHER");
        const QString description = fields.text("description", false, 2000);
        const qint64 severity = fields.whole("severity", 1, 5).value_or(1);
        if (!fields.ok()) return fields.error_response();
        // The reporter's display name is written into the report itself, so the list can be
        // answered without looking up each rider.
        const Map report{{"id", new_id()},
                         {"user", call.user->text(u"id")},
                         {"reporter_name", call.user->text(u"display_name")},
                         {"location", *location},
                         {"kind", kind},
                         {"description", description},
                         {"severity", severity},
                         {"reported_at", clock_->utc_timestamp()}};
        append_to("conditions", report);
        save_state();
        return json_response(201, report);
    });
}

HttpResponse DevService::route_account_lists(Call& call) {
    const QStringList& s = call.segments;
    const QString& method = call.request.method;
    const QString head = s[0];
    const QString user_id = call.user->text(u"id");
    if (head == u"conditions" && s.size() == 1) {
        if (method == u"POST") return create_condition(call);
        // Condition reports are the community's: every rider sees every report.
        if (method == u"GET") return list_response(state_.list(u"conditions"));
        return method_not_allowed(method);
    }
    if (head == u"notifications" && s.size() == 1) {
        if (method != u"GET") return method_not_allowed(method);
        return list_response(owned("notifications", user_id));
    }
    if (head == u"notifications" && s.size() == 3 && s[2] == u"read") {
        if (method != u"POST") return method_not_allowed(method);
        Map notification = find_by("notifications", "id", s[1]);
        if (notification.empty() || notification.text(u"user") != user_id) return not_found();
        // The first reading time is kept: marking a notification as read again answers 200 with
        // the old time and saves nothing.
        if (notification.value(u"read_at").is_null()) {
            notification.insert("read_at", clock_->utc_timestamp());
            save_state();
        }
        return json_response(200, notification);
    }
    // Groups, events and friends have no stand-in yet: the lists the account load reads are
    // empty, and anything beyond them is missing rather than pretending to work.
    if (s.size() == 1) {
        if (method != u"GET") return method_not_allowed(method);
        return list_response(List{});
    }
    return not_found();
}

// Serves tiles/z/x/y.png from the local generator. With local tiles switched off each tile path is
// a 404, whatever the method.
HttpResponse DevService::tile(const Call& call) const {
    if (!options_.local_tiles) return not_found();
    if (call.request.method != u"GET") return method_not_allowed(call.request.method);
    const QStringList& s = call.segments;
    if (s.size() != 4 || !s[3].endsWith(u".png")) return not_found();
    bool ok_z = false, ok_x = false, ok_y = false;
    const int z = s[1].toInt(&ok_z);
    const qint64 x = s[2].toLongLong(&ok_x);
    // Takes off ".png", so "12.png" gives 12, while a bare ".png" leaves empty text, which is no
    // number and ends in a 404.
    const qint64 y = s[3].chopped(4).toLongLong(&ok_y);
    if (!ok_z || !ok_x || !ok_y) return not_found();
    // Only the number format has been checked so far; a tile the generator gives no picture for
    // comes back empty and is a 404 too.
    const auto png = tiles_.png(z, x, y);
    if (!png) return not_found();
    HttpResponse response;
    response.content_type = "image/png";
    response.body = *png;
    // Lets the client reuse a tile for an hour (3600 seconds) before asking again.
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    return response;
}

}  // namespace kelvaro::dev
