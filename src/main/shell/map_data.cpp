// The public map data as it arrives: trail rows normalised into `nearby_trails`, riding areas,
// journal posts, and the first device fix of the run, which recentres both lists on the rider.
#include "main/shell/map_data.h"

#include <QCoreApplication>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "core/json.h"
#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_data.h"
#include "main/shell/screen_group.h"
#include "platform/colors.h"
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

// Returns the row's lines, each a list of vertices. `geometry` may be JSON text or a parsed map;
// only LineString and MultiLineString shapes are read, and the result is empty when nothing gives
// a line.
List geometry_parts(const Map& row) {
    Value geometry = row.value(u"geometry");
    if (const QString* text = geometry.text_ptr()) {
        // Text that does not parse becomes an empty value, so the shape is skipped and
        // `geometry_parts` still gets its chance.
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
                // A LineString is one line, so its whole vertex list becomes a single part: [[10,
                // 50], [11, 51]] gives [[[10, 50], [11, 51]]].
                parts.append(*lines);
            }
        }
    }
    const Value given = row.value(u"geometry_parts");
    // Only a fallback: a readable `geometry` wins when the row has both.
    if (parts.empty() && given.list_ptr()) return *given.list_ptr();
    return parts;
}

// Every key is set even when the service left its field out, so readers get a placeholder word, an
// empty text or an empty value.
Map trail_row(const Map& row) {
    const double length_m = row.real(u"length_m");
    const List vehicle_types = row.list(u"vehicle_types");
    QStringList vehicles;
    for (const Value& type : vehicle_types) {
        if (const QString* name = type.text_ptr()) vehicles << *name;
    }
    const bool official = row.boolean(u"is_official");
    const List parts = geometry_parts(row);
    // Copied as a Value, not read as a number, so a missing limit does not turn into a limit of 0.
    const Value width = row.value(u"width_limit_cm");
    return Map{
        {"id", text_of(row, u"id")},
        {"name",
         text_of(row, u"name", QCoreApplication::translate("MapDataFeed", "Unnamed mapped track"))},
        {"number", text_of(row, u"number")},
        {"park", text_of(row, u"park_name",
                         QCoreApplication::translate("MapDataFeed", "Independent mapped track"))},
        // The text as the row was first shown; screens show "length_m" in the rider's units.
        {"distance", length_m > 0.0 ? WidgetKit::_distance(length_m)
                                    : QCoreApplication::translate("MapDataFeed", "UNKNOWN")},
        {"length_m", length_m > 0.0 ? Value(length_m) : Value()},
        {"difficulty",
         text_of(row, u"difficulty", QCoreApplication::translate("MapDataFeed", "UNKNOWN"))},
        {"status",
         text_of(row, u"access_status", QCoreApplication::translate("MapDataFeed", "UNKNOWN"))},
        {"verification",
         text_of(row, u"verification", QCoreApplication::translate("MapDataFeed", "UNVERIFIED"))},
        {"vehicle_types", vehicle_types},
        {"vehicles",
         vehicles.isEmpty()
             ? QCoreApplication::translate("MapDataFeed", "None supplied \u2014 check local rules")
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

// Skips entries that are not maps and rows flagged as demo, so the result can be shorter than
// `rows`; the rest keep their order. This is why trail_row() can write `is_demo` as false.
List normalise_trails(const List& rows) {
    List trails;
    for (const Value& item : rows) {
        const Map* row = item.map_ptr();
        if (!row || row->boolean(u"is_demo")) continue;
        trails.append(trail_row(*row));
    }
    return trails;
}

MapDataFeed::MapDataFeed(const ScreenContext& context) : context_(context) {
    ApiClient& api = context_.api;
    connect(&api, &ApiClient::trails_loaded, this, &MapDataFeed::apply_remote_trails_);
    connect(&api, &ApiClient::journal_loaded, this, &MapDataFeed::apply_journal_);
    connect(&api, &ApiClient::riding_areas_loaded, this, &MapDataFeed::apply_riding_areas_);
    connect(&context_.location, &NativeLocation::location_updated, this,
            [this](const Map& fix) { start_detached(on_initial_location_(fix)); });
}

// Returns at the first match, so one arrival causes at most one refresh. On other screens nothing
// is redrawn; callers store the data first, so it is there for a later render.
void MapDataFeed::render_on(std::initializer_list<const char16_t*> screens) {
    for (const char16_t* screen : screens) {
        if (context_.app.current_screen == QStringView(screen)) {
            context_.shell._refresh();
            return;
        }
    }
}

void MapDataFeed::apply_remote_trails_(const List& rows) {
    context_.data.nearby_trails = normalise_trails(rows);
    render_on({u"home", u"map"});
}

void MapDataFeed::apply_riding_areas_(const List& areas) {
    context_.data.riding_areas = areas;
    render_on({u"home", u"map"});
}

void MapDataFeed::apply_journal_(const List& posts) {
    context_.data.journal_posts = posts;
    render_on({u"home", u"journal"});
}

// `fix` is taken by value because a coroutine can outlive the reference the signal passed. Every
// fix moves the map centre; only the first goes on to reload the lists.
QCoro::Task<> MapDataFeed::on_initial_location_(Map fix) {
    ScreenData& data = context_.data;
    // x is longitude and y latitude; the present centre is the fallback for a missing coordinate.
    data.map_center = QPointF(fix.real(u"longitude", data.map_center.x()),
                              fix.real(u"latitude", data.map_center.y()));
    if (location_loaded_) co_return;
    // Set before anything is awaited, so a fix arriving during the loads stops at the check above.
    location_loaded_ = true;
    // The bootstrap's updates were only for this fix; a ride asks for its own.
    if (!context_.recorder.active) context_.location.stop_updates();
    // Emptied and redrawn at once, so trails loaded for another centre are not shown while the new
    // ones are on their way.
    data.nearby_trails = List{};
    render_on({u"home", u"map"});
    const QPointF at = data.map_center;
    // The areas load runs alongside the trails load instead of delaying it. Results arrive through
    // the signals connected in the constructor. Both calls take latitude first.
    start_detached(context_.api.load_riding_areas(at.y(), at.x()));
    co_await context_.api.load_nearby_trails(at.y(), at.x(), 60.0);
}

}  // namespace kelvaro
