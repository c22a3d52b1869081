// The public map data as it arrives: trail rows normalised into `nearby_trails`, riding areas,
// journal posts, and the first device fix of the run, which recentres both lists on the rider.
#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "app_state/colors.h"
#include "core/json.h"
#include "main/catalogue_rows.h"
#include "main/main_screen.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro {

namespace {

// Absent or null: the fallback. Numbers and booleans are taken as text; containers are not.
QString text_of(const Map& row, QStringView key, const QString& fallback = {}) {
    const Value value = row.value(key);
    if (value.is_text()) return *value.text_ptr();
    if (value.is_number() || value.is_bool()) return value.as_text();
    return fallback;
}

// Gives a trail's lines as one list, whatever form they came in: a LineString of 50 points becomes
// one part, a MultiLineString one part per line. Geometry of another type, or text that does not
// parse, yields no parts, and then the row's own geometry_parts is used.
List geometry_parts(const Map& row) {
    Value geometry = row.value(u"geometry");
    if (const QString* text = geometry.text_ptr()) {
        geometry = parse_json(text->toUtf8()).value_or(Value());
    }
    List parts;
    if (const Map* shape = geometry.map_ptr()) {
        const QString type = shape->text(u"type");
        const Value coordinates = shape->value(u"coordinates");
        if (const List* lines = coordinates.list_ptr()) {
            if (type == u"MultiLineString") {
                for (const Value& line : *lines) {
                    if (line.list_ptr()) parts.append(line);
                }
            } else if (type == u"LineString" && !lines->empty()) {
                parts.append(*lines);
            }
        }
    }
    const Value given = row.value(u"geometry_parts");
    if (parts.empty() && given.list_ptr()) return *given.list_ptr();
    return parts;
}

// Builds one catalogue record with the fallback texts already filled in. A row with id 42,
// length_m 0 and no name gets id "42", distance "UNKNOWN" and name "Unnamed mapped track".
Map trail_row(const Map& row) {
    const double length_m = row.real(u"length_m");
    const List vehicle_types = row.list(u"vehicle_types");
    QStringList vehicles;
    for (const Value& type : vehicle_types) {
        if (const QString* name = type.text_ptr()) vehicles << *name;
    }
    const bool official = row.boolean(u"is_official");
    const List parts = geometry_parts(row);
    const Value width = row.value(u"width_limit_cm");
    // "geometry" holds the first part alone and "geometry_parts" all of them. With no parts both
    // are empty lists, and at(0) is not reached.
    return Map{
        {"id", text_of(row, u"id")},
        {"name", text_of(row, u"name", QStringLiteral("Unnamed mapped track"))},
        {"number", text_of(row, u"number")},
        {"park", text_of(row, u"park_name", QStringLiteral("Independent mapped track"))},
        {"distance", length_m > 0.0 ? WidgetKit::_miles(length_m) : QStringLiteral("UNKNOWN")},
        {"difficulty", text_of(row, u"difficulty", QStringLiteral("UNKNOWN"))},
        {"status", text_of(row, u"access_status", QStringLiteral("UNKNOWN"))},
        {"verification", text_of(row, u"verification", QStringLiteral("UNVERIFIED"))},
        {"vehicle_types", vehicle_types},
        {"vehicles", vehicles.isEmpty() ? QStringLiteral("None supplied \u2014 check local rules")
                                        : vehicles.join(QStringLiteral(" \u2022 "))},
        {"color", (official ? COLORS.green : COLORS.blue).name()},
        {"source", row.map(u"source")},
        {"geometry", parts.empty() ? List{} : parts.at(0).to_list()},
        {"geometry_parts", parts},
        {"access_notes", text_of(row, u"access_notes")},
        {"seasonal_restrictions", text_of(row, u"seasonal_restrictions")},
        {"width_limit_cm", width},
        {"is_official", official},
        {"is_demo", false},
    };
}

}  // namespace

// Entries that are not maps and rows flagged as demos are dropped; the rest keep their order. That
// is why trail_row can write is_demo as false.
List normalise_trails(const List& rows) {
    List trails;
    for (const Value& item : rows) {
        const Map* row = item.map_ptr();
        if (!row || row->boolean(u"is_demo")) continue;
        trails.append(trail_row(*row));
    }
    return trails;
}

// Replaces the whole list, so an empty answer empties it. Only the screens named here are redrawn;
// elsewhere the new rows wait for the next render.
void MainScreen::apply_remote_trails_(const List& rows) {
    nearby_trails = normalise_trails(rows);
    if (app_.current_screen == u"home" || app_.current_screen == u"map") _render();
}

void MainScreen::apply_riding_areas_(const List& areas) {
    riding_areas = areas;
    if (app_.current_screen == u"home" || app_.current_screen == u"map") _render();
}

void MainScreen::apply_journal_(const List& posts) {
    journal_posts = posts;
    if (app_.current_screen == u"home" || app_.current_screen == u"journal") _render();
}

// Each fix moves map_center, keeping the old value for a coordinate the fix lacks. Only the first
// one goes on to clear and reload the lists.
QCoro::Task<> MainScreen::on_initial_location_(Map fix) {
    map_center =
        QPointF(fix.real(u"longitude", map_center.x()), fix.real(u"latitude", map_center.y()));
    if (location_loaded_) co_return;
    // Set before the render and the wait, so a second fix arriving meanwhile does not start the
    // loads again.
    location_loaded_ = true;
    // The bootstrap's updates were only for this fix; a ride asks for its own.
    if (!recorder_.active) location_.stop_updates();
    // The old rows belong to the former centre and must not pass for nearby ones while the new
    // load runs.
    nearby_trails = List{};
    if (app_.current_screen == u"home" || app_.current_screen == u"map") _render();
    const QPointF at = map_center;
    // Not waited for, so areas and trails load side by side. Both calls take latitude first, which
    // is y: a centre of (-92.2896, 34.7465) goes out as 34.7465, -92.2896.
    start_detached(api_.load_riding_areas(at.y(), at.x()));
    co_await api_.load_nearby_trails(at.y(), at.x(), 60.0);
}

}  // namespace kelvaro
