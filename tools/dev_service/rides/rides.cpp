/*
 * Keeps recorded rides in three tables and answers the requests on them. A ride starts as
 * RECORDING, takes in points in batches and marks one at a time, and becomes FINISHED when
 * totals() has walked its stored points and the sums are written to its row. Rides::route looks a
 * ride up by id and owner before a handler for a single ride runs, so those handlers use the id
 * alone. A client_id makes points and marks repeatable: sending one again for the same ride stores
 * nothing new.
 */
#include "rides/rides.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

#include "catalogue/catalogue.h"
#include "store/schema.h"

namespace kelvaro::dev {

// The totals start at 0 and are filled by finish_ride, except point_count, which add_points raises
// as points are stored. The UNIQUE pair of ride_id and client_id is what INSERT OR IGNORE in
// add_points relies on to skip repeats; the same client_id may appear again in another ride.
SchemaArea rides_schema() {
    return {"rides",
            {{1,
              {"CREATE TABLE rides ("
               " id TEXT PRIMARY KEY,"
               " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
               " name TEXT NOT NULL,"
               " status TEXT NOT NULL,"
               " started_at TEXT NOT NULL,"
               " finished_at TEXT,"
               " start_longitude REAL,"
               " start_latitude REAL,"
               " distance_m INTEGER NOT NULL DEFAULT 0,"
               " duration_s INTEGER NOT NULL DEFAULT 0,"
               " max_speed_mps REAL NOT NULL DEFAULT 0,"
               " elevation_gain_m REAL NOT NULL DEFAULT 0,"
               " point_count INTEGER NOT NULL DEFAULT 0)",
               "CREATE INDEX rides_by_user ON rides(user_id)",
               // Points and marks keep the order they arrived in (their rowid).
               "CREATE TABLE ride_points ("
               " ride_id TEXT NOT NULL REFERENCES rides(id) ON DELETE CASCADE,"
               " client_id TEXT NOT NULL,"
               " longitude REAL NOT NULL,"
               " latitude REAL NOT NULL,"
               " recorded_at TEXT NOT NULL,"
               " altitude_m REAL,"
               " speed_mps REAL,"
               " accuracy_m REAL,"
               " UNIQUE (ride_id, client_id))",
               "CREATE TABLE ride_marks ("
               " id TEXT PRIMARY KEY,"
               " ride_id TEXT NOT NULL REFERENCES rides(id) ON DELETE CASCADE,"
               " client_id TEXT NOT NULL,"
               " longitude REAL NOT NULL,"
               " latitude REAL NOT NULL,"
               " kind TEXT NOT NULL,"
               " description TEXT NOT NULL,"
               " severity INTEGER NOT NULL,"
               " UNIQUE (ride_id, client_id))"}}}};
}

namespace {

// At most this many points in one batch; the app sends 250.
constexpr qsizetype kMaxPointsPerBatch = 2000;

// The prefix picks the column pair: "start_" reads start_longitude and start_latitude. Testing
// longitude alone is enough, since create_ride writes both start columns or neither, and the point
// and mark tables declare both NOT NULL.
Value location(const Row& row, const QString& prefix = {}) {
    const QVariant lng = row[prefix + "longitude"];
    if (lng.isNull()) return Value();
    return Map{{"longitude", lng.toDouble()}, {"latitude", row.real(prefix + "latitude")}};
}

Map ride_summary(const Row& row) {
    return Map{{"id", row.text("id")},
               {"user", row.text("user_id")},
               {"name", row.text("name")},
               {"status", row.text("status")},
               {"started_at", row.text("started_at")},
               {"finished_at", row.value("finished_at")},
               {"start_location", location(row, "start_")},
               {"distance_m", row.integer("distance_m")},
               {"duration_s", row.integer("duration_s")},
               {"max_speed_mps", row.real("max_speed_mps")},
               {"elevation_gain_m", row.real("elevation_gain_m")},
               {"point_count", row.integer("point_count")}};
}

// Altitude, speed and accuracy are nullable columns, so they go out as stored values: a plain
// number could not tell an unknown altitude from one of 0.
Map point(const Row& row) {
    return Map{{"client_id", row.text("client_id")},     {"location", location(row)},
               {"recorded_at", row.text("recorded_at")}, {"altitude_m", row.value("altitude_m")},
               {"speed_mps", row.value("speed_mps")},    {"accuracy_m", row.value("accuracy_m")}};
}

Map mark(const Row& row) {
    return Map{{"id", row.text("id")},
               {"ride", row.text("ride_id")},
               {"client_id", row.text("client_id")},
               {"location", location(row)},
               {"kind", row.text("kind")},
               {"description", row.text("description")},
               {"severity", row.integer("severity")}};
}

QDateTime parse_time(const QString& text) {
    QString normal = text;
    normal.replace(u' ', u'T');
    QDateTime time = QDateTime::fromString(normal.left(19), Qt::ISODate);
    time.setTimeZone(QTimeZone::utc());
    return time;
}

struct Totals {
    double length_m = 0.0;
    double max_speed = 0.0;
    double gain = 0.0;
    qint64 duration_s = 0;
};

// Measures each point against the one before it, so the caller must pass them in ride order. No
// points leave all four sums at 0, and a single point can only set max_speed. Nothing is rounded
// here, so short steps do not each lose a fraction.
Totals totals(const std::vector<Row>& points) {
    Totals out;
    std::optional<double> last_altitude;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const Row& p = points[i];
        if (i > 0) {
            const Row& q = points[i - 1];
            out.length_m += 1000.0 * distance_km(q.real("latitude"), q.real("longitude"),
                                                 p.real("latitude"), p.real("longitude"));
        }
        out.max_speed = std::max(out.max_speed, p.real("speed_mps"));
        const QVariant altitude = p["altitude_m"];
        // Only climbs count, and a point without altitude is skipped while the last known one is
        // kept. Altitudes 100, none, 104, 102, 105 add 4 and then 3, a gain of 7; the drop to 102
        // adds nothing but becomes the new base.
        if (!altitude.isNull()) {
            if (last_altitude && altitude.toDouble() > *last_altitude)
                out.gain += altitude.toDouble() - *last_altitude;
            last_altitude = altitude.toDouble();
        }
    }
    if (points.size() > 1) {
        const QDateTime first = parse_time(points.front().text("recorded_at"));
        const QDateTime last = parse_time(points.back().text("recorded_at"));
        // An unreadable time at either end leaves the duration at 0, and a last point timed before
        // the first gives 0, not a negative number.
        if (first.isValid() && last.isValid())
            out.duration_s = std::max<qint64>(0, first.secsTo(last));
    }
    return out;
}

}  // namespace

// Reads call.user at once, so a request must have its user set before it gets here.
AreaAnswer Rides::route(Call& call) {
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
        return list_rides(call, user_id);
    }
    // Another rider's ride is answered as missing, so ids cannot be probed.
    const auto row = db_.one("SELECT * FROM rides WHERE id = ? AND user_id = ?", {s[1], user_id});
    // The lookup comes before the method checks below, so a wrong method on a missing ride also
    // answers not found.
    if (!row) return not_found();
    const QString ride_id = row->text("id");
    if (s.size() == 2) return ride(call, *row);
    if (s.size() == 3 && s[2] == u"points") {
        if (method != u"POST") return method_not_allowed(method);
        return add_points(call, ride_id);
    }
    if (s.size() == 3 && s[2] == u"finish") {
        if (method != u"POST") return method_not_allowed(method);
        return finish_ride(call, ride_id);
    }
    return not_found();
}

// The rider's rides in pages, oldest first: `?page=` from 1 and `?page_size=` up to 200 (50
// unsaid), with the links to the pages beside it as every paged list answers them.
HttpResponse Rides::list_rides(const Call& call, const QString& user_id) {
    // Text that is no number becomes -1, which the range check below turns into a 404; an absent
    // or empty parameter takes the fallback.
    const auto whole_number = [&](const QString& name, qint64 fallback) -> qint64 {
        const QString text = call.request.query_value(name);
        if (text.isEmpty()) return fallback;
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        return ok ? value : -1;
    };
    const qint64 page = whole_number("page", 1);
    // Larger sizes are cut to 200, not refused, and the links carry the cut size, so the offsets
    // stay in step from page to page.
    const qint64 size = std::min<qint64>(whole_number("page_size", 50), 200);
    if (page < 1 || size < 1) return detail_response(404, "Invalid page.");
    const auto count = db_.one("SELECT COUNT(*) AS n FROM rides WHERE user_id = ?", {user_id});
    const qint64 total = count ? count->integer("n") : 0;
    // Page 1 is let through even with no rides, so a new rider gets an empty list. With 120 rides
    // and a size of 50, page 3 starts at offset 100 and is served, while page 4 would start at 150
    // and is refused.
    if (page > 1 && (page - 1) * size >= total) return detail_response(404, "Invalid page.");
    List summaries;
    for (const Row& row : db_.all("SELECT * FROM rides WHERE user_id = ? ORDER BY rowid "
                                  "LIMIT ? OFFSET ?",
                                  {user_id, size, (page - 1) * size})) {
        summaries.append(ride_summary(row));
    }
    const auto link = [&](qint64 to) -> Value {
        if (to < 1 || (to - 1) * size >= total) return Value();
        return context_.base_url() +
               QStringLiteral("/rides/?page=%1&page_size=%2").arg(to).arg(size);
    };
    return json_response(200, Map{{"count", total},
                                  {"next", link(page + 1)},
                                  {"previous", page > 1 ? link(page - 1) : Value()},
                                  {"results", summaries}});
}

// One ride: read whole (points and marks in the order they arrived), renamed or deleted.
HttpResponse Rides::ride(Call& call, const Row& row) {
    // The row comes from the ownership lookup in route, so the statements here may use the ride id
    // alone. A new caller would have to make that check first.
    const QString& method = call.request.method;
    const QString ride_id = row.text("id");
    if (method == u"PATCH") return rename_ride(call, ride_id);
    if (method == u"DELETE") {
        // Points and marks go with it (ON DELETE CASCADE).
        db_.change("DELETE FROM rides WHERE id = ?", {ride_id});
        HttpResponse response;
        response.status = 204;
        return response;
    }
    if (method != u"GET") return method_not_allowed(method);
    Map whole = ride_summary(row);
    List points, marks;
    for (const Row& p :
         db_.all("SELECT * FROM ride_points WHERE ride_id = ? ORDER BY rowid", {ride_id}))
        points.append(point(p));
    for (const Row& m :
         db_.all("SELECT * FROM ride_marks WHERE ride_id = ? ORDER BY rowid", {ride_id}))
        marks.append(mark(m));
    whole.insert("points", points);
    whole.insert("waypoints", marks);
    return json_response(200, whole);
}

// The name falls back to "Trail Ride" and started_at to the service's clock. The row is read back
// after the insert so that the answer shows the column defaults too.
HttpResponse Rides::create_ride(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString name = fields.text("name", false, 200, "Trail Ride");
        const QString started_at = fields.text("started_at", false, 40, context_.now());
        const auto start = fields.location("start_location", false);
        if (!fields.ok()) return fields.error_response();
        const QString id = context_.new_id();
        db_.change(
            "INSERT INTO rides (id, user_id, name, status, started_at, start_longitude, "
            "start_latitude) VALUES (?, ?, ?, 'RECORDING', ?, ?, ?)",
            {id, call.user->text(u"id"), name, started_at,
             start ? QVariant(start->real(u"longitude")) : QVariant(),
             start ? QVariant(start->real(u"latitude")) : QVariant()});
        const auto row = db_.one("SELECT * FROM rides WHERE id = ?", {id});
        return json_response(201, row ? ride_summary(*row) : Map{});
    });
}

HttpResponse Rides::rename_ride(Call& call, const QString& ride_id) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString name = fields.text("name", true, 200).trimmed();
        // A name of spaces alone is only found blank once trimmed. Testing ok() first keeps a
        // field that already failed from getting a second error.
        if (fields.ok() && name.isEmpty()) fields.fail("name", "This field may not be blank.");
        if (!fields.ok()) return fields.error_response();
        db_.change("UPDATE rides SET name = ? WHERE id = ?", {name, ride_id});
        const auto row = db_.one("SELECT * FROM rides WHERE id = ?", {ride_id});
        return json_response(200, row ? ride_summary(*row) : Map{});
    });
}

HttpResponse Rides::add_points(Call& call, const QString& ride_id) {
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
    std::vector<QVariantList> rows;
    // Errors are keyed by position in the batch, so a bad third point is reported under "2", and
    // the loop goes on so that one answer names every bad point.
    Map errors;
    for (qsizetype i = 0; i < batch.size(); ++i) {
        const Map* point = batch.at(i).map_ptr();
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
        rows.push_back({ride_id, client_id, location->real(u"longitude"),
                        location->real(u"latitude"), recorded_at, to_sql(altitude), to_sql(speed),
                        to_sql(accuracy)});
    }
    if (!errors.empty()) return json_response(400, Map{{"points", errors}});
    // A point already stored under its client_id is a repeat and stays as it was.
    const int created = db_.change_each(
        "INSERT OR IGNORE INTO ride_points (ride_id, client_id, longitude, latitude, "
        "recorded_at, altitude_m, speed_mps, accuracy_m) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        rows);
    // Only new rows raise the count, so a resent batch does not count twice: 3 points with 1
    // already stored give created 2 and duplicates 1, and point_count goes up by 2.
    db_.change("UPDATE rides SET point_count = point_count + ? WHERE id = ?",
               {std::max(created, 0), ride_id});
    const auto count = db_.one("SELECT point_count FROM rides WHERE id = ?", {ride_id});
    return json_response(201, Map{{"received", batch.size()},
                                  {"created", created},
                                  {"duplicates", batch.size() - created},
                                  {"point_count", count ? count->integer("point_count") : 0}});
}

// The ride id arrives in the body, not the path, so route has not checked it. The owner lookup
// here does, and a missing ride and another rider's give the same error.
HttpResponse Rides::add_waypoint(Call& call) {
    return with_fields(call.request, [&](FieldReader& fields) -> HttpResponse {
        const QString ride_id = fields.text("ride", true, 100);
        const QString client_id = fields.text("client_id", true, 100);
        const auto location = fields.location("location", true);
        const QString kind = fields.text("kind", false, 40, "OTHER");
        const QString description = fields.text("description", false, 2000);
        const qint64 severity = fields.whole("severity", 1, 5).value_or(1);
        if (!fields.ok()) return fields.error_response();
        if (!db_.one("SELECT id FROM rides WHERE id = ? AND user_id = ?",
                     {ride_id, call.user->text(u"id")})) {
            return json_response(400, Map{{"ride", List{"Unknown ride."}}});
        }
        const QString select =
            QStringLiteral("SELECT * FROM ride_marks WHERE ride_id = ? AND client_id = ?");
        // A repeat answers 200 with the mark as first stored, even if the new request differs,
        // while a new mark answers 201. Looking first also keeps the INSERT from running into the
        // UNIQUE rule on ride_id and client_id.
        if (const auto known = db_.one(select, {ride_id, client_id}))
            return json_response(200, mark(*known));
        db_.change(
            "INSERT INTO ride_marks (id, ride_id, client_id, longitude, latitude, kind, "
            "description, severity) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            {context_.new_id(), ride_id, client_id, location->real(u"longitude"),
             location->real(u"latitude"), kind, description, severity});
        const auto row = db_.one(select, {ride_id, client_id});
        return json_response(201, row ? mark(*row) : Map{});
    });
}

// May be called again: the totals are worked out afresh from the points stored by then, while
// COALESCE keeps the first finished_at. Points that arrive after a finish raise point_count at
// once but reach the other totals only at the next finish.
HttpResponse Rides::finish_ride(Call& call, const QString& ride_id) {
    HttpResponse error;
    if (!read_body(call.request, &error)) return error;
    // The app sends no totals, so the service works them out from what arrived.
    const Totals sums = totals(
        db_.all("SELECT longitude, latitude, recorded_at, altitude_m, speed_mps FROM ride_points "
                "WHERE ride_id = ? ORDER BY rowid",
                {ride_id}));
    // The sums are rounded only here: distance to whole metres, so 1234.6 is stored as 1235, and
    // gain to one decimal, so 12.34 becomes 12.3.
    db_.change(
        "UPDATE rides SET status = 'FINISHED', finished_at = COALESCE(finished_at, ?), "
        "distance_m = ?, duration_s = ?, max_speed_mps = ?, elevation_gain_m = ? "
        "WHERE id = ?",
        {context_.now(), qint64(std::llround(sums.length_m)), sums.duration_s, sums.max_speed,
         std::round(sums.gain * 10.0) / 10.0, ride_id});
    const auto row = db_.one("SELECT * FROM rides WHERE id = ?", {ride_id});
    return json_response(200, row ? ride_summary(*row) : Map{});
}

}  // namespace kelvaro::dev
