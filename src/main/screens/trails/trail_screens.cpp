// Trail discovery: the map screen, the trail and riding-area details, the offline data screen
// and the search, save and show-on-map actions behind them.
#include "main/screens/trails/trail_screens.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/kit/kit_controls.h"
#include "main/kit/measures.h"
#include "main/kit/screen_controls.h"
#include "main/screens/trails/gpx_import.h"
#include "main/screens/trails/region_bounds.h"
#include "main/shell/route_overlay.h"
#include "main/shell/screen_data.h"
#include "main/shell/screen_ports.h"
#include "main/shell/service_words.h"
#include "map_canvas/map_canvas.h"
#include "offline_regions/offline_regions.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "records/machine_fit.h"

namespace kelvaro {

namespace {

// Stored as the value of the official choice in the kind picker and compared against in
// _search_trails_filtered. It is never passed to the area lookup as a kind: browsing turns it into
// an empty kind, and a term search with it skips the areas.
const QString kOfficial = QStringLiteral("OFFICIAL");
const QString kJoin = QStringLiteral(" \u2022 ");

// Each item pairs the label shown with the value the search reads through currentData. "ALL
// VEHICLES" carries an empty string, which the search takes as no vehicle filter. The other values
// are compared letter for letter with a trail's vehicle_types, so they must keep the service's
// spelling and stay untranslated.
PickerItems vehicle_picker() {
    return {{QCoreApplication::translate("TrailScreens", "ALL VEHICLES"), QString()},
            {QStringLiteral("ATV"), QStringLiteral("ATV")},
            {QStringLiteral("UTV"), QStringLiteral("UTV")},
            {QStringLiteral("DIRT BIKE"), QStringLiteral("DIRT BIKE")},
            {QStringLiteral("4X4"), QStringLiteral("4X4")}};
}
// Labels are translated, values are not: _search_trails_filtered branches on the values. Empty
// means trails and areas alike, kOfficial means trails alone, and any other value is a kind of
// area and leaves the trail list empty.
PickerItems kind_picker() {
    return {{QCoreApplication::translate("TrailScreens", "ALL TYPES"), QString()},
            {QCoreApplication::translate("TrailScreens", "OFFICIAL TRAILS"), kOfficial},
            {QCoreApplication::translate("TrailScreens", "TRAIL SYSTEMS"),
             QStringLiteral("TRAIL_SYSTEM")},
            {QCoreApplication::translate("TrailScreens", "OFF-ROAD PARKS"),
             QStringLiteral("OFF_ROAD_PARK")},
            {QCoreApplication::translate("TrailScreens", "MUD PARKS"), QStringLiteral("MUD_PARK")}};
}

QString joined_texts(const Map& record, QStringView key, const QString& when_empty) {
    QStringList texts;
    for (const Value& item : record.list(key)) {
        if (item.is_text() || item.is_number()) texts << item.as_text();
    }
    return texts.isEmpty() ? when_empty : texts.join(kJoin);
}

// Returns the label it was given so that calls can be nested while a page is put together, as in
// wrapping(bold(_label(...))).
QLabel* wrapping(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// font() hands out a copy, so the changed font has to be set back on the label to have any effect.
QLabel* bold(QLabel* label) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// An area's location, each coordinate falling back to `fallback`'s.
QPointF area_location(const Map& area, QPointF fallback) {
    // The point is x = longitude, y = latitude, the order data_.map_center uses too. With only
    // latitude 35.0 in the record and a fallback of (-92.0, 34.0), the result is (-92.0, 35.0).
    const Map at = area.map(u"location");
    return {at.real(u"longitude", fallback.x()), at.real(u"latitude", fallback.y())};
}

// The match is whole and case-sensitive: "ATV" is found in a list holding "ATV" but not in one
// holding "atv" or "ATV/UTV". A trail without vehicle_types lists nothing and so matches no
// vehicle.
bool lists_exactly(const Map& trail, const QString& vehicle) {
    const List types = trail.list(u"vehicle_types");
    return std::any_of(types.begin(), types.end(), [&](const Value& type) {
        const QString* name = type.text_ptr();
        return name && *name == vehicle;
    });
}

// A column of rows as tall as they are, spaced as the page spaces its parts.
QWidget* list_section() {
    auto* section = new QWidget;
    auto* box = new QVBoxLayout(section);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    return section;
}

// Rows that are not maps count as not official. Both the tally and the heading over the trail list
// rest on this count, so they agree about whether there are official trails.
qsizetype official_count(const List& trails) {
    return std::count_if(trails.begin(), trails.end(), [](const Value& trail) {
        const Map* row = trail.map_ptr();
        return row && row->boolean(u"is_official");
    });
}

}  // namespace

// Tells by the id's prefix alone that a trail came from map data or from an import. _save_selected
// keeps the saving of such trails on the phone and sends nothing to the service, so a new source
// of this kind needs its prefix added here.
bool is_map_data_trail(const QString& trail_id) {
    return trail_id.startsWith(u"osm-way-") || trail_id.startsWith(u"usfs-mvum-") ||
           trail_id.startsWith(kImportedTrailPrefix);
}

// The map gets a minimum height only, so a layout with room to spare can still stretch it, as the
// wide map screen does. The panel's margins are cleared to let the map reach its edges.
QWidget* TrailScreens::map_panel_(MapCanvas* map, int height) const {
    map->setMinimumHeight(height);
    map->setAccessibleName(QCoreApplication::translate("TrailScreens", "Trail map"));
    QFrame* panel = _panel();
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    add(panel, map);
    return panel;
}

// ---- the map screen ----

void TrailScreens::map_() {
    QWidget* page = _page();
    add(page, shell_._header(QCoreApplication::translate("TrailScreens", "TRAIL DISCOVERY"),
                             QCoreApplication::translate("TrailScreens", "Explore real map data")));

    QLineEdit* search = _field(QCoreApplication::translate(
        "TrailScreens", "Search any U.S. trail, forest, park, or route"));
    search->setFocusPolicy(Qt::StrongFocus);
    search->setInputMethodHints(Qt::ImhNoPredictiveText);
    add(page, search);
    QWidget* filters = row();
    // Both pickers open on the filters kept in data_, which the search writes, so a page built
    // again after a search still shows the choices it was made with.
    QComboBox* vehicle = make_picker(vehicle_picker(), data_.trail_vehicle_filter,
                                     QCoreApplication::translate("TrailScreens", "Vehicle filter"));
    QComboBox* kind = make_picker(kind_picker(), data_.trail_kind_filter,
                                  QCoreApplication::translate("TrailScreens", "Area type filter"));
    add(filters, vehicle, 1);
    add(filters, kind, 1);
    add(page, filters);
    // Without a starred machine there is nothing to judge the trails by, so the button is left
    // out. listed_ makes the same check and ignores the flag then, so a flag left on cannot hide
    // trails while its button is absent.
    if (const Map machine = starred_machine_(); !machine.empty()) {
        const bool on = data_.open_to_machine_filter;
        QPushButton* open =
            _button((on ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) +
                        QCoreApplication::translate("TrailScreens", "Open to my machine today"),
                    [this] {
                        // The check mark, style and filtered lists are all fixed while the page is
                        // built, so the press only flips the flag and asks for a render to show
                        // the new state.
                        data_.open_to_machine_filter = !data_.open_to_machine_filter;
                        shell_._render();
                    },
                    on ? QStringLiteral("primary") : QStringLiteral("outline"), 38);
        open->setCheckable(true);
        open->setChecked(on);
        open->setAccessibleName(QCoreApplication::translate(
            "TrailScreens", "Open to my machine today: only trails its published rules allow"));
        add(page, open);
    }
    QPointer<QLineEdit> term(search);
    // From here on these two names hide the functions vehicle_picker() and kind_picker() in this
    // scope, so the calls that fill the combo boxes have to stay above. The QPointers turn null
    // when their widgets are deleted, which the search checks before it reads them.
    QPointer<QComboBox> vehicle_picker(vehicle), kind_picker(kind);
    const auto run_search = [this, term, vehicle_picker, kind_picker] {
        if (!term || !vehicle_picker || !kind_picker) return;
        // The text and both choices are read at the moment of the press and handed over as
        // strings. The search then runs on its own, and the handler returns without waiting for
        // it.
        start_detached(_search_trails_filtered(term->text(),
                                               vehicle_picker->currentData().toString(),
                                               kind_picker->currentData().toString()));
    };
    // The field is also the connection's context, so the connection ends with it. Return and the
    // button below share one handler and thus start the same search.
    QObject::connect(search, &QLineEdit::returnPressed, search, run_search);
    add(page, _button(QCoreApplication::translate("TrailScreens", "SEARCH NATIONWIDE"), run_search,
                      QStringLiteral("primary")));

    // Worked out once and passed to the map, the tally and the rows, so that all of them show the
    // same trails and areas.
    const Listed listed = listed_();

    MapCanvas* map = make_map();
    // A step out from the default, so the areas around the centre fit the panel.
    map->zoom = 11;
    map->configure(false, {}, map_trails_(listed.trails), data_.map_center, listed.areas);
    QObject::connect(map, &MapCanvas::area_selected, this,
                     [this](const Map& area) { rows_._open_area(area); });
    QObject::connect(map, &MapCanvas::trail_selected, this,
                     [this](const Map& trail) { rows_._open_trail(trail); });
    discovery_map = map;
    // The phone's own trails are always drawn, so are their marks; a tap opens the trail as
    // ever, whose detail tells each mark.
    List marks;
    // Marks of all trails on the phone go into one list for a single overlay. With no marks at
    // all, no overlay is made.
    for (const Value& trail : phone_trails(store_))
        for (const Value& mark : trail.to_map().list(u"marks")) marks.append(mark);
    if (!marks.empty()) discovery_marks = new RouteOverlay(map, marks, nullptr);
    // Wide, the map takes the left column's height and the lists scroll beside it.
    const bool wide = shell_.wide();
    add(page, map_panel_(map, 300), wide ? 1 : 0);

    QWidget* counts = row();
    add(counts, _pill(QCoreApplication::translate("TrailScreens", "REAL MAP"), COLORS.green));
    auto* tally = new ElideLabel(tally_text_(listed));
    QFont small = tally->font();
    small.setPixelSize(kFontSmall);
    small.setBold(true);
    tally->setFont(small);
    tally->setStyleSheet(QStringLiteral("color:%1;").arg(css_colour(COLORS.muted)));
    tally->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    add(counts, tally, 1);
    add(page, counts);
    add(page, _button(
                  QCoreApplication::translate("TrailScreens", "SAVE THIS AREA FOR OFFLINE"),
                  [this] { _download_region(); }, QStringLiteral("outline"), 36));

    // Each list keeps its rows, which take new records in place when the list arrives anew.
    QWidget* map_column = page;
    // From here `page` is a second column when the screen is wide, so what follows lands beside
    // the map, while `map_column` still holds the first. On a narrow screen both names mean the
    // same page and everything stays in one column.
    if (wide) page = _page();
    MapScreenParts parts;
    parts.tally = tally;
    add(page,
        _section_row(QCoreApplication::translate("TrailScreens", "PUBLIC ATV / OHV DESTINATIONS"),
                     QString()));
    parts.no_areas =
        _empty(QCoreApplication::translate("TrailScreens", "No sourced riding areas loaded"),
               QCoreApplication::translate("TrailScreens",
                                           "Reconnect to load public lands and public-admission "
                                           "parks."));
    add(page, parts.no_areas);
    parts.area_rows = list_section();
    add(page, parts.area_rows);
    // Starts with an empty title because the wording depends on the trails listed. show_lists_
    // fills it through the label looked up here, now and on every later refresh.
    QWidget* trails_title = _section_row(QString(), QString());
    parts.trails_heading = trails_title->findChild<QLabel*>();
    add(page, trails_title);
    parts.no_trails =
        _empty(QCoreApplication::translate("TrailScreens", "No trail lines found"),
               QCoreApplication::translate("TrailScreens",
                                           "Open a sourced riding area to load its official "
                                           "routes, or pan the map and retry."));
    add(page, parts.no_trails);
    parts.trail_rows = list_section();
    add(page, parts.trail_rows);
    // Both the empty notices and the row lists are already on the page at this point; this call
    // fills the rows and decides which notices are visible. refresh_shown uses the same call, so a
    // fresh page and a refreshed one follow the same rules.
    show_lists_(parts, listed);
    // What is remembered is the source data, not `listed`, which may be filtered or come from
    // saved regions. refresh_shown compares these with data_ to learn whether anything arrived
    // since; storing `listed` here would make it see a change where there is none.
    parts.shown_areas = data_.riding_areas;
    parts.shown_trails = data_.nearby_trails;
    parts.shown_center = data_.map_center;
    map_parts_ = parts;

    QWidget* view = scrolling(page);
    if (wide) {
        QWidget* columns = row(16);
        // Stretch factors 3 and 2: of 1000 pixels to share out, the map column gets about 600 and
        // the lists about 400. Only the lists are inside the scroll area here, so the map stays in
        // place while they move.
        add(columns, map_column, 3);
        add(columns, view, 2);
        shell_.show_page(columns);
    } else {
        shell_.show_page(view);
    }
    reset_scroll_top(static_cast<QScrollArea*>(view));
}

// Brings new data into the map screen already built, without building it again. True means the
// screen is now up to date, which includes the case where nothing had changed; false means it
// could not be updated in place, because another screen is asked for or one of its widgets is
// gone.
bool TrailScreens::refresh_shown(const QString& screen) {
    MapScreenParts& parts = map_parts_;
    if (screen != u"map" || !discovery_map || !parts.tally || !parts.trails_heading ||
        !parts.no_areas || !parts.area_rows || !parts.no_trails || !parts.trail_rows) {
        return false;
    }
    const bool new_lists = !parts.shown_areas.same(data_.riding_areas) ||
                           !parts.shown_trails.same(data_.nearby_trails);
    const bool new_center = parts.shown_center != data_.map_center;
    if (!new_lists && !new_center) return true;
    // Worked out again even when only the centre moved: with both loaded lists empty, the rows
    // come from the saved regions at the centre, so a new centre can mean other rows.
    const Listed listed = listed_();
    // The rider's own panning stands unless the centre itself moved (the first fix).
    discovery_map->configure(false, {}, map_trails_(listed.trails),
                             new_center ? std::optional<QPointF>(data_.map_center) : std::nullopt,
                             listed.areas);
    // A list that did not change keeps its rows as they are: each takes what it shows already.
    show_lists_(parts, listed);
    // Set after the widgets have taken the new data, so the next call compares against what is
    // really on the screen. Without this, each later call would find the same change again, and a
    // moved centre would keep overriding the rider's panning.
    parts.shown_areas = data_.riding_areas;
    parts.shown_trails = data_.nearby_trails;
    parts.shown_center = data_.map_center;
    return true;
}

// default_machine is a callback that may not be set. Both an unset callback and an empty answer
// come out as an empty map, which the callers here take as "no machine starred".
Map TrailScreens::starred_machine_() const {
    return data_.default_machine ? data_.default_machine() : Map{};
}

// Gives the rows the screen is to show, in two steps: pick the source, then apply the machine
// filter. The filter thus covers rows from saved regions as well. It only removes trails; areas
// pass through untouched.
TrailScreens::Listed TrailScreens::listed_() const {
    // Without coverage the lookups leave both lists empty: the regions holding the map's
    // centre stand in for them.
    Listed listed;
    // One list with something in it is enough to use the loaded data for both. With 3 trails and
    // no areas loaded, the area list stays empty and is not filled from the saved regions.
    if (!data_.nearby_trails.empty() || !data_.riding_areas.empty()) {
        listed = {data_.nearby_trails, data_.riding_areas};
    } else {
        RegionRows saved = regions_->saved_rows_at(data_.map_center);
        listed = {std::move(saved.trails), std::move(saved.areas)};
    }
    const Map machine = starred_machine_();
    if (!data_.open_to_machine_filter || machine.empty()) return listed;
    List open;
    for (const Value& trail : listed.trails) {
        // Judged against today's date, so the same trail may be listed on one day and left out on
        // another.
        if (machine_fit(trail.to_map(), machine, _today()).may_ride()) open.append(trail);
    }
    listed.trails = open;
    return listed;
}

// Builds what the map draws: the listed trails first, then the phone's own. The phone's trails are
// added after listed_ has filtered, so the machine filter does not remove them; those the machine
// may not ride are marked dashed like any other. Without a starred machine nothing is dashed.
List TrailScreens::map_trails_(const List& listed) const {
    const Map machine = starred_machine_();
    List trails;  // the shared list itself stays as the service sent it
    for (const List& part : {listed, phone_trails(store_)}) {
        for (const Value& trail : part) {
            const Map* row = trail.map_ptr();
            if (!machine.empty() && row && !machine_fit(*row, machine, _today()).may_ride()) {
                // A copy of the row's top level only: the geometry stays shared.
                Map dashed;
                for (const auto& [key, value] : *row) dashed.insert(key, value);
                dashed.insert(QStringLiteral("dashed"), true);
                trails.append(dashed);
            } else {
                trails.append(trail);
            }
        }
    }
    return trails;
}

QString TrailScreens::tally_text_(const Listed& listed) const {
    const int official = int(official_count(listed.trails));
    const int areas = int(listed.areas.size());
    return QCoreApplication::translate("TrailScreens", "%n OFFICIAL", nullptr, official) + kJoin +
           QCoreApplication::translate("TrailScreens", "%n AREA(S)", nullptr, areas);
}

void TrailScreens::show_lists_(MapScreenParts& parts, const Listed& listed) const {
    parts.no_areas->setVisible(listed.areas.empty());
    rows_.update_area_rows(parts.area_rows, listed.areas, kListed);
    // A single official trail is enough for the official heading, even when unverified tracks
    // stand in the same list. An empty list gets the unverified heading.
    parts.trails_heading->setText(
        official_count(listed.trails) > 0
            ? QCoreApplication::translate("TrailScreens", "OFFICIAL MOTOR-VEHICLE ROUTES NEARBY")
            : QCoreApplication::translate("TrailScreens", "UNVERIFIED MAP TRACKS"));
    parts.no_trails->setVisible(listed.trails.empty());
    rows_.update_trail_rows(parts.trail_rows, listed.trails, kListed);
    parts.tally->setText(tally_text_(listed));
}

// Takes its strings by value because it is a coroutine: they have to live in its own frame across
// each co_await, when the caller's temporaries are long gone. A blank query browses around the
// map's centre; any other text is a search by name.
QCoro::Task<> TrailScreens::_search_trails_filtered(QString query, QString vehicle, QString kind) {
    QPointer<TrailScreens> self(this);
    // Stored before the first wait, so a page built while the lookups are still running already
    // shows these choices.
    data_.trail_vehicle_filter = vehicle;
    data_.trail_kind_filter = kind;
    const QString term = query.trimmed();
    if (term.isEmpty()) {
        // Browsing around the centre: official trails are the default trail lookup, so the
        // official kind asks for every kind of area.
        co_await api_.load_riding_areas(data_.map_center.y(), data_.map_center.x(), QString(),
                                        vehicle, kind == kOfficial ? QString() : kind);
        // The screens object may have been destroyed while the answer was awaited. `self` is null
        // then, and no member may be touched any more, so this check follows each wait.
        if (!self) co_return;
        co_await api_.load_nearby_trails(data_.map_center.y(), data_.map_center.x(), 60.0);
        if (!self) co_return;
        // The nearby lookup takes no vehicle, so its result is narrowed here; the area lookup was
        // given the vehicle itself. For "UTV" a trail listing ATV and UTV stays, while one listing
        // only ATV, or nothing, is dropped.
        if (!vehicle.isEmpty()) {
            List kept;
            for (const Value& trail : data_.nearby_trails) {
                const Map* row = trail.map_ptr();
                if (row && lists_exactly(*row, vehicle)) kept.append(trail);
            }
            data_.nearby_trails = kept;
        }
        // A park kind shows areas only.
        if (!kind.isEmpty() && kind != kOfficial) data_.nearby_trails = List{};
        shell_._refresh();
        co_return;
    }

    shell_._show_toast(
        QCoreApplication::translate("TrailScreens", "Searching official U.S. trail data\u2026"));
    // The kind decides which lookups run: an empty kind runs both, the official kind only the
    // trails, a park kind only the areas. The list whose lookup is skipped is emptied, so results
    // of an earlier search do not stay among the new ones.
    if (kind.isEmpty() || kind == kOfficial) {
        co_await api_.search_official_trails(term, vehicle);
        if (!self) co_return;
    } else {
        data_.nearby_trails = List{};
    }
    if (kind != kOfficial) {
        co_await api_.load_riding_areas(data_.map_center.y(), data_.map_center.x(), term, vehicle,
                                        kind);
        if (!self) co_return;
    } else {
        data_.riding_areas = List{};
    }
    // Asked before the lists are looked at, so that empty lists while offline are not reported as
    // a search without matches.
    if (!app_.is_online) {
        // The search never reached the service: what the map shows is what it had.
        shell_._show_toast(QCoreApplication::translate(
            "TrailScreens", "Offline \u2014 showing the trails and areas already loaded"));
    } else if (data_.nearby_trails.empty() && data_.riding_areas.empty()) {
        shell_._show_toast(QCoreApplication::translate(
            "TrailScreens", "No sourced trails or riding areas match that search"));
    }
    shell_._refresh();
}

// ---- the trail detail ----

QPointF TrailScreens::_trail_center(const Map& trail) const {
    // Takes the first part that has vertices and falls back to the plain geometry only when none
    // has. Of a trail in several parts, it is therefore that one part whose middle is used.
    List line;
    for (const Value& part : trail.list(u"geometry_parts")) {
        const List* vertices = part.list_ptr();
        if (vertices && !vertices->empty()) {
            line = *vertices;
            break;
        }
    }
    if (line.empty()) line = trail.list(u"geometry");
    if (line.empty()) return data_.map_center;
    // The middle by position in the list, not by distance: index 2 for 5 vertices as for 4, and
    // index 0 for a single one. Since the line is not empty here, the index is always in range.
    const List* middle = line.at(line.size() / 2).list_ptr();
    // A vertex needs two numbers, longitude first, to be used. Anything else gives the current map
    // centre, so the caller always gets a point it can hand to the map.
    if (!middle || middle->size() < 2 || !middle->at(0).is_number() || !middle->at(1).is_number())
        return data_.map_center;
    return {middle->at(0).to_real(), middle->at(1).to_real()};
}

QWidget* TrailScreens::trail_facts_(const Map& trail) const {
    QWidget* facts = _page();
    QWidget* pills = row(8);
    // Looked up once and used twice, in capitals on the pill and as it is in the source text
    // below, so the two cannot disagree.
    const QString access = service_word(
        ServiceValue::access,
        record_text(trail, u"status", QCoreApplication::translate("TrailScreens", "UNKNOWN")));
    add(pills,
        _pill(service_word(ServiceValue::difficulty,
                           record_text(trail, u"difficulty",
                                       QCoreApplication::translate("TrailScreens", "UNKNOWN")))
                  .toUpper(),
              COLORS.orange));
    add(pills, _pill(access.toUpper(), COLORS.muted));
    add(pills, _pill(trail_distance(trail), COLORS.green));
    // The pill appears only for a positive number. A missing, zero or non-numeric limit is left
    // out and not shown as a width of 0.
    const Value width = trail.value(u"width_limit_cm");
    if (width.is_number() && width.to_real() > 0.0) {
        add(pills, _pill(QCoreApplication::translate("TrailScreens", "MAX WIDTH ") +
                             Measures::current().width(width.to_real()),
                         COLORS.blue));
    }
    static_cast<QHBoxLayout*>(pills->layout())->addStretch(1);
    add(facts, pills);
    add(facts, wrapping(bold(_label(record_text(trail, u"park",
                                                QCoreApplication::translate(
                                                    "TrailScreens", "Independent mapped track")),
                                    kFontNormal, COLORS.text))));
    add(facts, wrapping(_label(
                   QCoreApplication::translate("TrailScreens", "Published vehicle classes: ") +
                       record_text(trail, u"vehicles",
                                   QCoreApplication::translate("TrailScreens", "None supplied")),
                   kFontSmall + 1, COLORS.muted)));
    const Map source = trail.map(u"source");
    // All four texts go into one arg() call, which replaces the markers in a single pass. Chained
    // calls would also replace a "%2" that happened to stand in a source's name.
    add(facts,
        wrapping(_label(QCoreApplication::translate(
                            "TrailScreens", "Source: %1\nVerification: %2 \u2022 Access: %3\n%4")
                            .arg(record_text(source, u"name",
                                             QCoreApplication::translate("TrailScreens",
                                                                         "Source not supplied")),
                                 service_word(ServiceValue::verification,
                                              record_text(trail, u"verification",
                                                          QCoreApplication::translate(
                                                              "TrailScreens", "UNVERIFIED"))),
                                 access, record_text(trail, u"access_notes")),
                        kFontSmall + 1, COLORS.muted)));
    return facts;
}

QFrame* TrailScreens::machine_card_(const Map& trail) const {
    const Map machine = starred_machine_();
    // Worked out even when no machine is starred, because the seasonal line below is taken from it
    // in either case.
    const MachineFit fit = machine_fit(trail, machine, _today());
    QStringList lines;
    lines << (machine.empty()
                  ? QCoreApplication::translate(
                        "TrailScreens", "Star a machine in the garage to see whether it fits.")
                  : machine_fit_text(trail, machine, _today()));
    if (const QString seasonal = seasonal_line(fit); !seasonal.isEmpty()) lines << seasonal;
    lines << QCoreApplication::translate(
        "TrailScreens", "The source's rules decide. Always confirm current rules before travel.");
    QFrame* card =
        _info_card(QCoreApplication::translate("TrailScreens", "Your machine"), lines.join(u'\n'));
    card->setObjectName(QStringLiteral("machine_fit"));
    return card;
}

void TrailScreens::trail_detail_() {
    // A copy, which the button handlers below copy again. They go on acting on the trail this page
    // shows even if another one is selected in the meantime.
    const Map trail = app_.selected_trail;
    if (trail.empty()) {
        app_.go_back();
        return;
    }
    QWidget* page = _page();
    add(page,
        shell_._header(QCoreApplication::translate("TrailScreens", "TRAIL DETAIL"),
                       record_text(trail, u"name",
                                   QCoreApplication::translate("TrailScreens", "Mapped trail")),
                       true));
    add(page, _info_card(QCoreApplication::translate("TrailScreens", "Access not assumed"),
                         QCoreApplication::translate(
                             "TrailScreens",
                             "Map geometry is informational. Confirm closures, "
                             "ownership, posted signs, and vehicle rules with the land "
                             "manager before riding.")));
    MapCanvas* map = make_map();
    map->configure(false, {}, List{trail}, _trail_center(trail));
    // An imported trail's marks: the map shows the whole trail with them, a tap tells one.
    const List marks = trail.list(u"marks");
    if (!marks.empty()) {
        // The overlay's highest zoom is 17 or the service's own limit, whichever is lower: a limit
        // of 19 gives 17, a limit of 15 gives 15.
        trail_marks = new RouteOverlay(
            map, {{}, List{trail}, marks}, int(api_.map_min_zoom),
            std::min(17, int(api_.map_max_zoom)),
            [this](const Map& mark) { shell_._show_toast(RouteOverlay::mark_text(mark)); });
    }
    add(page, map_panel_(map, 240));
    add(page, trail_facts_(trail));
    add(page, machine_card_(trail));

    // The link button is left out when the source has no address. Its wording follows is_official,
    // so plain map data is not announced as an official source.
    const QString source_url = record_text(trail.map(u"source"), u"source_url");
    if (!source_url.isEmpty()) {
        add(page, _button(
                      trail.boolean(u"is_official")
                          ? QCoreApplication::translate("TrailScreens", "OPEN OFFICIAL SOURCE")
                          : QCoreApplication::translate("TrailScreens", "OPEN MAP DATA SOURCE"),
                      [source_url] { open_service_link(source_url); }, QStringLiteral("outline")));
    }
    const QString id = trail.value(u"id").as_text();
    const List saved = store_.data.list(u"saved_trails");
    // Only text entries are compared, so an entry of another type never makes the trail count as
    // saved.
    const bool is_saved = std::any_of(saved.begin(), saved.end(), [&](const Value& entry) {
        return entry.is_text() && entry.as_text() == id;
    });
    // The text turns at the press (the phone holds it at once); the button waits for the answer.
    add(page, _sending_button(
                  is_saved ? QCoreApplication::translate("TrailScreens", "REMOVE SAVED")
                           : QCoreApplication::translate("TrailScreens", "SAVE TRAIL"),
                  QStringLiteral("save_trail:") + id,
                  [this, trail] { return _save_selected(trail); }, QStringLiteral("outline")));
    add(page, _button(QCoreApplication::translate("TrailScreens", "SAVE THIS AREA FOR OFFLINE"),
                      [this, trail] { _download_region(trail_bounds(trail)); }));
    add(page,
        _button(
            QCoreApplication::translate("TrailScreens", "START RIDE"),
            [this] { shell_.offered<RideActions>()._start_ride(); }, QStringLiteral("primary")));
    add(page, _button(
                  QCoreApplication::translate("TrailScreens", "REPORT A TRAIL ISSUE"),
                  [this] { shell_.offered<RideActions>()._mark_dialog(false); },
                  QStringLiteral("danger_outline")));
    shell_.show_page(scrolling(page));
}

QCoro::Task<> TrailScreens::_save_selected(Map trail) {
    QPointer<TrailScreens> self(this);
    const QString id = trail.value(u"id").as_text();
    // The same call serves both SAVE TRAIL and REMOVE SAVED: the store changes its own state and
    // returns the new one, true for saved. The toast, the request and the queued operation all use
    // that answer, so the call must be made just once per press.
    const bool saved = store_.save_trail(id);
    shell_._show_toast(
        saved ? QCoreApplication::translate("TrailScreens", "Trail metadata saved")
              : QCoreApplication::translate("TrailScreens", "Removed from saved trails"));
    // The service is told only of a trail that has an id, is not map data or an import, and when
    // there is an access token. In the other cases the change stays on the phone and the function
    // goes straight to the last render.
    if (!id.isEmpty() && !is_map_data_trail(id) && !app_.access_token.isEmpty()) {
        // Renders before waiting, so the button's text changes at once and does not hang on the
        // network.
        shell_._render();
        const ApiResponse answer = co_await api_.save_trail(id, saved);
        if (!self) co_return;
        // The phone's change is kept when the request fails, and the operation is queued. It
        // carries the wanted state, not a command to switch, so its meaning does not depend on
        // what the service holds by then.
        if (!answer.ok) {
            store_.queue_operation(QStringLiteral("save_trail"),
                                   Map{{"trail_id", id}, {"saved", saved}});
        }
    }
    shell_._render();
}

// ---- the riding-area detail ----

QWidget* TrailScreens::area_facts_(const Map& area) const {
    QWidget* facts = _page();
    QWidget* pills = row(8);
    // Mud parks stand out in orange; every other kind, a missing one included, is green. The
    // colour goes by the `kind` code and the wording by `kind_label`, so changing the label does
    // not affect the colour.
    add(pills, _pill(record_text(area, u"kind_label",
                                 QCoreApplication::translate("TrailScreens", "RIDING AREA"))
                         .toUpper(),
                     area.text(u"kind") == u"MUD_PARK" ? COLORS.orange : COLORS.green));
    add(pills,
        _pill(area.boolean(u"fee_required") ? QCoreApplication::translate("TrailScreens", "FEE")
                                            : QCoreApplication::translate("TrailScreens", "NO FEE"),
              COLORS.muted));
    add(pills,
        _pill(area.boolean(u"seasonal") ? QCoreApplication::translate("TrailScreens", "SEASONAL")
                                        : QCoreApplication::translate("TrailScreens", "YEAR ROUND"),
              COLORS.blue));
    static_cast<QHBoxLayout*>(pills->layout())->addStretch(1);
    add(facts, pills);
    const QString description = record_text(area, u"description");
    if (!description.isEmpty()) add(facts, wrapping(_label(description, kFontNormal, COLORS.text)));
    add(facts,
        _info_card(
            QCoreApplication::translate("TrailScreens", "Access"),
            record_text(area, u"access_label",
                        QCoreApplication::translate("TrailScreens", "Public access")) +
                u'\n' +
                record_text(area, u"access_notes",
                            QCoreApplication::translate("TrailScreens",
                                                        "Always confirm current rules before "
                                                        "travel."))));
    // Each list has its own fallback text, so an area with vehicles but no features still shows
    // the vehicles it has.
    add(facts,
        _info_card(QCoreApplication::translate("TrailScreens", "Riding"),
                   QCoreApplication::translate("TrailScreens", "Vehicles: ") +
                       joined_texts(area, u"vehicle_types",
                                    QCoreApplication::translate("TrailScreens", "Check source")) +
                       QCoreApplication::translate("TrailScreens", "\nFeatures: ") +
                       joined_texts(area, u"features",
                                    QCoreApplication::translate("TrailScreens", "Not listed"))));
    add(facts,
        _info_card(
            QCoreApplication::translate("TrailScreens", "Location & verification"),
            record_text(area, u"address", QCoreApplication::translate("TrailScreens", "Arkansas")) +
                QCoreApplication::translate("TrailScreens", "\nSource: ") +
                record_text(area, u"source_name",
                            QCoreApplication::translate("TrailScreens", "Official source")) +
                QCoreApplication::translate("TrailScreens", "\nVerified: ") +
                record_text(area, u"last_verified_on")));
    return facts;
}

void TrailScreens::riding_area_detail_() {
    // Copied for the page and its handlers. With no area selected there is nothing to show, so the
    // screen steps back and builds no page.
    const Map area = data_.selected_area;
    if (area.empty()) {
        app_.go_back();
        return;
    }
    QWidget* page = _page();
    add(page,
        shell_._header(
            QCoreApplication::translate("TrailScreens", "SOURCED RIDING AREA"),
            record_text(area, u"name", QCoreApplication::translate("TrailScreens", "Riding area")),
            true));
    MapCanvas* map = make_map();
    map->configure(false, {}, {}, area_location(area, data_.map_center), List{area});
    QObject::connect(map, &MapCanvas::area_selected, this,
                     [this](const Map& tapped) { rows_._open_area(tapped); });
    add(page, map_panel_(map, 240));
    add(page, area_facts_(area));
    add(page, _button(
                  QCoreApplication::translate("TrailScreens", "SHOW HERE ON MAP"),
                  [this, area] { _show_area_on_map(area); }, QStringLiteral("primary")));
    add(page, _button(QCoreApplication::translate("TrailScreens", "SAVE THIS AREA FOR OFFLINE"),
                      [this, area] {
                          // The bounds are worked out at the press. For an area without a location
                          // they are therefore laid around the map's centre at that time, not
                          // around the one the page was built with.
                          _download_region(bounds_around(area_location(area, data_.map_center)));
                      }));
    // The area's official address comes first and the source's address only stands in for it; with
    // neither, there is no button.
    QString url = record_text(area, u"official_url");
    if (url.isEmpty()) url = record_text(area, u"source_url");
    if (!url.isEmpty()) {
        add(page, _button(
                      QCoreApplication::translate("TrailScreens", "OPEN OFFICIAL SOURCE"),
                      [url] { open_service_link(url); }, QStringLiteral("outline")));
    }
    shell_.show_page(scrolling(page));
}

void TrailScreens::_show_area_on_map(const Map& area) {
    // Moved first, because both the map screen and the trail lookup below take their position from
    // it. An area without coordinates leaves the centre where it was.
    data_.map_center = area_location(area, data_.map_center);
    // Emptied before the tab changes, so the trails of the previous place are not listed around
    // the new centre while the lookup runs. The riding areas are kept.
    data_.nearby_trails = List{};
    app_.set_tab(QStringLiteral("MAP"));
    const QPointF at = data_.map_center;
    start_detached(api_.load_nearby_trails(at.y(), at.x(), 60.0, record_text(area, u"slug")));
}

}  // namespace kelvaro
