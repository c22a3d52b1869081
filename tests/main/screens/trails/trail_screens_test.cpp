// Trail discovery against the loopback service: searches and their lookups, lists and toasts,
// opening trails from the list and from the map, saving trails and metadata, source links.
#include "main/screens/trails/trail_screens.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>

#include "main/kit/kit_controls.h"
#include "main/kit/screen_controls.h"
#include "main/shell/catalogue_rows.h"
#include "main/shell/shell_fixture.h"
#include "map_canvas/map_canvas.h"
#include "platform/log.h"

namespace kelvaro::testing {
namespace {

// The longitude the map starts at, as text, because it is compared with a query item of the
// request. `service_trail` uses the same longitude by default, so a trail made without coordinates
// lies at the map's centre.
const QString kCentre = QStringLiteral("-92.2896");

// A line of `vertices` points whose middle vertex lies at (lng, lat).
List line_through(double lng, double lat, int vertices = 5) {
    List line;
    // Integer division picks the middle: 5 vertices get the offsets -2 to 2 and 4 vertices get -2
    // to 1, in steps of 0.001 degrees. In both cases index 2 lies exactly at `lng`.
    for (int i = 0; i < vertices; ++i) line.append(List{lng + (i - vertices / 2) * 0.001, lat});
    return line;
}

// A trail as the service sends it, with its line as a GeoJSON geometry. Tests that put one
// straight into the app's data pass it through `normalise_trails` first, as the app's lists expect
// that form.
Map service_trail(const QString& id, List vehicles, bool official = true, double lng = -92.2896,
                  double lat = 34.7465) {
    return Map{{"id", id},
               {"name", "Trail " + id},
               {"is_official", official},
               {"vehicle_types", vehicles},
               {"geometry", Map{{"type", "LineString"}, {"coordinates", line_through(lng, lat)}}}};
}

// The number makes id, name and place differ: area 3 is "Area 3" at longitude -92.23. Tests tell
// earlier and later answers apart by these names.
Map service_area(int n) {
    return Map{{"id", n},
               {"name", QStringLiteral("Area %1").arg(n)},
               {"kind", "TRAIL_SYSTEM"},
               {"location", Map{{"longitude", -92.2 - n * 0.01}, {"latitude", 34.7}}}};
}

// Opens a URL handed to the system's opener only in the record below.
class LinkCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // QDesktopServices calls this by its name, given as a string, so it must stay a slot named
    // `open` that takes one QUrl.
    void open(const QUrl& url) { opened << url; }
};

// Routes the service's answers, opens the map, and reads back what the rider sees and what the
// service was asked. Call `serve` before `open_map`, since opening the map can already send
// requests.
class Trails : public ShellTest {
protected:
    // Each list answers one path whatever the query says, so the service filters nothing. Where a
    // test sees fewer trails than `nearby` holds, the app itself left them out.
    void serve(List areas, List nearby, List found) {
        service.on("GET", "/api/v1/riding-areas/", LoopbackResponse::json(200, areas));
        service.on("GET", "/api/v1/trails/official-nearby/",
                   LoopbackResponse::json(200, Map{{"results", nearby}}));
        service.on("GET", "/api/v1/trails/official-search/",
                   LoopbackResponse::json(200, Map{{"results", found}}));
        service.on("GET", "/api/v1/trails/", LoopbackResponse::json(200, List{}));
    }
    void open_map() {
        launch_offline({.device = false});
        screen->open_screen("map");
        // Lets the requests made by launching and opening settle before the record is cleared. A
        // late one would otherwise be counted among the lookups of the test's own search.
        settle();
        service.clear_requests();
    }
    TrailScreens& trails() const { return screen->group<TrailScreens>(); }
    QComboBox* picker(const QString& name) const {
        for (QComboBox* box : visible<QComboBox>()) {
            if (box->accessibleName() == name) return box;
        }
        return nullptr;
    }
    // Picks by the item's data and not by its label; the empty string is the data of the entry
    // that filters nothing.
    void choose(const QString& name, const QString& value) {
        QComboBox* box = picker(name);
        ASSERT_NE(box, nullptr) << name.toStdString();
        box->setCurrentIndex(box->findData(value));
    }
    QStringList trail_ids() const {
        QStringList ids;
        for (const Value& trail : data().nearby_trails) ids << trail.to_map().text(u"id");
        return ids;
    }
    // The lines of the visible list rows, riding areas and trails together; the first line of each
    // is the name.
    QList<QStringList> rows() const {
        QList<QStringList> lines;
        for (ElideButton* row : visible<ElideButton>()) lines << row->lines();
        return lines;
    }
    // Sets the tokens directly, without a sign-in request, so the service's record holds nothing
    // but what the test causes.
    void sign_in() {
        app->access_token = QStringLiteral("access-1");
        app->refresh_token = QStringLiteral("refresh-1");
    }
    // Requests to the service, without the map's tile requests.
    QList<LoopbackRequest> lookups() const {
        QList<LoopbackRequest> out;
        for (const LoopbackRequest& request : service.requests()) {
            if (request.path.startsWith("/api/v1/")) out << request;
        }
        return out;
    }
    // The operations kept for a later sync, in the order in which they were queued.
    QList<Map> queued() const {
        QList<Map> out;
        for (const Value& op : store->data.list(u"pending")) out << op.to_map();
        return out;
    }
};

TEST_F(Trails, SearchesSendTheirLookupsAndShowTheirListsAndToasts) {
    const List areas{service_area(1), service_area(2)};
    const List nearby{service_trail("near-atv", List{"ATV"}),
                      service_trail("near-lower", List{"atv"}),
                      service_trail("near-bike", List{"DIRT BIKE"})};
    const List found{service_trail("found", List{"UTV"})};
    struct Row {
        const char* name;
        QString term, vehicle, kind;
        // Lookups expected, each as path and the query items that matter ("" = absent).
        QList<std::pair<QString, QList<std::pair<QString, QString>>>> lookups;
        QStringList trails;
        qsizetype areas;
        QString final_toast;  // "" when none is shown
        // Make the service answer with an empty list, so a search can be seen to find nothing.
        // Rows that leave them out get the full lists.
        bool areas_empty = false, found_empty = false;
    };
    const QString kAreas = "/api/v1/riding-areas/", kNear = "/api/v1/trails/official-nearby/",
                  kSearch = "/api/v1/trails/official-search/";
    // Two paths are covered. A blank term browses: areas and nearby trails are both asked for, and
    // the kind then decides what is shown, so MUD_PARK still asks for trails but lists none. A
    // term searches: the kind decides what is asked, so OFFICIAL asks for trails alone and
    // TRAIL_SYSTEM for areas alone.
    const Row table[] = {
        {"blank, every kind",
         "",
         "",
         "",
         {{kAreas, {{"search", ""}, {"kind", ""}, {"lng", kCentre}}},
          {kNear, {{"radius_km", "60.0"}}}},
         {"near-atv", "near-lower", "near-bike"},
         2,
         ""},
        {"blank ATV keeps exact matches",
         "  ",
         "ATV",
         "",
         {{kAreas, {{"vehicle_type", "ATV"}}}, {kNear, {}}},
         {"near-atv"},
         2,
         ""},
        {"blank DIRT BIKE",
         "",
         "DIRT BIKE",
         "",
         {{kAreas, {{"vehicle_type", "DIRT BIKE"}}}, {kNear, {}}},
         {"near-bike"},
         2,
         ""},
        {"blank MUD_PARK shows areas only",
         "",
         "",
         "MUD_PARK",
         {{kAreas, {{"kind", "MUD_PARK"}}}, {kNear, {}}},
         {},
         2,
         ""},
        {"blank TRAIL_SYSTEM",
         "",
         "",
         "TRAIL_SYSTEM",
         {{kAreas, {{"kind", "TRAIL_SYSTEM"}}}, {kNear, {}}},
         {},
         2,
         ""},
        {"blank OFF_ROAD_PARK",
         "",
         "ATV",
         "OFF_ROAD_PARK",
         {{kAreas, {{"kind", "OFF_ROAD_PARK"}, {"vehicle_type", "ATV"}}}, {kNear, {}}},
         {},
         2,
         ""},
        {"blank OFFICIAL asks for every area kind",
         "",
         "",
         "OFFICIAL",
         {{kAreas, {{"kind", ""}}}, {kNear, {}}},
         {"near-atv", "near-lower", "near-bike"},
         2,
         ""},
        {"term, every kind",
         " ridge ",
         "UTV",
         "",
         {{kSearch, {{"q", "ridge"}, {"vehicle_type", "UTV"}}},
          {kAreas, {{"search", "ridge"}, {"vehicle_type", "UTV"}, {"kind", ""}}}},
         {"found"},
         2,
         "Searching official U.S. trail data\u2026"},
        {"term OFFICIAL searches trails only",
         "ridge",
         "",
         "OFFICIAL",
         {{kSearch, {{"q", "ridge"}}}},
         {"found"},
         0,
         "Searching official U.S. trail data\u2026"},
        {"term OFFICIAL without a match",
         "nowhere",
         "",
         "OFFICIAL",
         {{kSearch, {{"q", "nowhere"}}}},
         {},
         0,
         "No sourced trails or riding areas match that search",
         false,
         true},
        {"term TRAIL_SYSTEM searches areas only",
         "ridge",
         "",
         "TRAIL_SYSTEM",
         {{kAreas, {{"search", "ridge"}, {"kind", "TRAIL_SYSTEM"}}}},
         {},
         2,
         "Searching official U.S. trail data\u2026"},
        {"term OFF_ROAD_PARK searches areas only",
         "clay",
         "4X4",
         "OFF_ROAD_PARK",
         {{kAreas, {{"search", "clay"}, {"vehicle_type", "4X4"}, {"kind", "OFF_ROAD_PARK"}}}},
         {},
         2,
         "Searching official U.S. trail data\u2026"},
        {"term MUD_PARK without a match",
         "ridge",
         "",
         "MUD_PARK",
         {{kAreas, {{"kind", "MUD_PARK"}}}},
         {},
         0,
         "No sourced trails or riding areas match that search",
         true},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        fresh();
        serve(row.areas_empty ? List{} : areas, nearby, row.found_empty ? List{} : found);
        open_map();
        choose("Vehicle filter", row.vehicle);
        choose("Area type filter", row.kind);
        // The term "  " is typed but must count as blank, so this tests for empty while the toast
        // checks below test the trimmed text.
        if (!row.term.isEmpty())
            type_into("Search any U.S. trail, forest, park, or route", row.term);
        click(button("SEARCH NATIONWIDE"));
        if (!row.term.trimmed().isEmpty()) {
            EXPECT_EQ(toast(), "Searching official U.S. trail data\u2026");
        }
        // Waits for at least the expected number, then settles and compares exactly. Waiting for
        // equality alone would miss an extra lookup sent a moment later.
        ASSERT_TRUE(wait_until([&] { return lookups().size() >= row.lookups.size(); }));
        settle();
        const QList<LoopbackRequest> sent_lookups = lookups();
        ASSERT_EQ(sent_lookups.size(), row.lookups.size());
        for (qsizetype i = 0; i < row.lookups.size(); ++i) {
            const LoopbackRequest& sent = sent_lookups[i];
            EXPECT_EQ(sent.path, row.lookups[i].first);
            // An item missing from the query reads as "", so a pair such as {"kind", ""} checks
            // that no kind was sent. OFFICIAL relies on this: it is a choice of the app's and must
            // not reach the areas lookup.
            for (const auto& [item, value] : row.lookups[i].second) {
                EXPECT_EQ(sent.query_item(item).value_or(""), value) << sent.line().toStdString();
            }
        }
        // The ATV row expects near-atv and not near-lower, whose class is "atv": browsing compares
        // vehicle classes with their case.
        EXPECT_EQ(trail_ids(), row.trails);
        EXPECT_EQ(data().riding_areas.size(), row.areas);
        // After a search that found something the "Searching" toast is still the last one; only an
        // empty result replaces it.
        if (!row.final_toast.isEmpty()) {
            EXPECT_EQ(toast(), row.final_toast);
        }
        if (row.term.trimmed().isEmpty()) {
            EXPECT_FALSE(toast().startsWith("Searching")) << "no toast on the browsing path";
            EXPECT_FALSE(toast().startsWith("No sourced"));
        }
        // The answers change the lists in place: the pickers and the term stay as the rider
        // left them.
        EXPECT_EQ(picker("Vehicle filter")->currentData().toString(), row.vehicle);
        EXPECT_EQ(picker("Area type filter")->currentData().toString(), row.kind);
        EXPECT_EQ(field("Search any U.S. trail, forest, park, or route")->text(), row.term);
    }
}

TEST_F(Trails, ListsStopAtTwentyAndTheMapDrawsEverything) {
    List areas, nearby;
    for (int i = 0; i < 25; ++i) {
        areas.append(service_area(i));
        // Even numbers are official, 0 to 24, which makes 13 of the 25. The label checked below
        // counts all of them, not just those among the rows shown.
        nearby.append(service_trail(QString::number(i), List{"ATV"}, i % 2 == 0));
    }
    serve(areas, nearby, {});
    open_map();
    click(button("SEARCH NATIONWIDE"));
    ASSERT_TRUE(wait_until([&] { return data().nearby_trails.size() == 25; }));
    settle();
    // Twenty areas and twenty trails. The limit belongs to the lists alone: the map receives all
    // 25 of each.
    EXPECT_EQ(rows().size(), 40);
    ASSERT_NE(trails().discovery_map, nullptr);
    EXPECT_EQ(trails().discovery_map->area_rows.size(), 25);
    EXPECT_EQ(trails().discovery_map->trail_rows.size(), 25);
    EXPECT_TRUE(shows_label("OFFICIAL MOTOR-VEHICLE ROUTES NEARBY"));
    EXPECT_TRUE(shows_label("13 OFFICIAL \u2022 25 AREAS"));
}

// Answers landing while the rider types change the lists in place: the same search field keeps
// its text and focus, the page stays scrolled where it was, the map stays the same map (its
// panning kept), and a row that took a new record opens that record.
TEST_F(Trails, AnswersChangeTheListsInPlaceKeepingTypingFocusAndScroll) {
    List areas, nearby, later_areas, later_trails;
    for (int i = 0; i < 25; ++i) {
        areas.append(service_area(i));
        nearby.append(service_trail(QString::number(i), List{"ATV"}, i % 2 == 0));
        // Numbered from 100 so that no name is shared with the first answer. With twenty rows
        // shown, Area 100 to Area 119 must appear and Area 0 must not.
        later_areas.append(service_area(100 + i));
        later_trails.append(service_trail("later-" + QString::number(i), List{"UTV"}));
    }
    serve(areas, nearby, {});
    open_map();
    click(button("SEARCH NATIONWIDE"));
    ASSERT_TRUE(wait_until([&] { return data().nearby_trails.size() == 25; }));
    settle();
    const QString kSearch = QStringLiteral("Search any U.S. trail, forest, park, or route");
    type_into(kSearch, "Ouachita");
    QLineEdit* search = field(kSearch);
    // Climbs from the field to the page's content, then to the viewport, then to the scroll area.
    // The field must sit directly on the content; one more container between them makes the cast
    // give null.
    auto* view = qobject_cast<QScrollArea*>(search->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(view, nullptr);
    view->verticalScrollBar()->setValue(400);
    // Makes sure the page is long enough to scroll this far. On a shorter page the bar would stop
    // below 400 and the later comparison would prove nothing.
    ASSERT_EQ(view->verticalScrollBar()->value(), 400);
    MapCanvas* map = trails().discovery_map;
    map->center += QPointF(0.05, 0.0);  // the rider panned
    const QPointF panned = map->center;

    // Emitted by hand, as if the service had just answered. The checks follow without any wait, so
    // the lists must be updated within the signal itself. Comparing pointers afterwards shows that
    // the field and the map are the same widgets and not rebuilt ones.
    emit api->riding_areas_loaded(later_areas);
    emit api->trails_loaded(later_trails);
    EXPECT_EQ(field(kSearch), search);
    EXPECT_EQ(search->text(), "Ouachita");
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(view->verticalScrollBar()->value(), 400);
    EXPECT_EQ(trails().discovery_map, map);
    EXPECT_EQ(map->center, panned);
    EXPECT_EQ(map->trail_rows.size(), 25);
    QStringList names;
    for (const QStringList& lines : rows()) names << lines.front();
    EXPECT_EQ(names.size(), 40);
    EXPECT_TRUE(names.contains("Area 100") && names.contains("Area 119"))
        << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("Trail later-0") && names.contains("Trail later-19"));
    EXPECT_FALSE(names.contains("Area 0") || names.contains("Trail 0"));
    EXPECT_TRUE(shows_label("25 OFFICIAL \u2022 25 AREAS"));

    // Fewer rows than before: the rest go.
    emit api->trails_loaded(List{service_trail("last", List{"ATV"}, false)});
    // Twenty areas and the one trail left. That trail isn't official, so the heading changes along
    // with the rows.
    EXPECT_EQ(rows().size(), 21);
    EXPECT_TRUE(shows_label("UNVERIFIED MAP TRACKS"));
    view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
    settle();
    QList<ElideButton*> buttons = visible<ElideButton>();
    ASSERT_EQ(buttons.size(), 21);
    // The last button is the trail's row, which showed another trail before. Pressing it must open
    // the new record, so a reused row may not hold on to the one it was made with.
    click(buttons.back());
    EXPECT_EQ(current(), "trail_detail");
    EXPECT_EQ(app->selected_trail.text(u"id"), "last");
}

// Wider than a phone, the map and its lists stand side by side; narrowed, they stack again.
TEST_F(Trails, AWideWindowPutsTheListsBesideTheMap) {
    serve({}, {}, {});
    launch_offline({.size = {1280, 800}, .device = false});
    screen->open_screen("map");
    settle();
    // Finds both widgets anew at each call, since a resize may lay the page out again, and gives
    // their top left corners in the screen's coordinates. A missing widget fails the check and
    // yields a zero point instead of a null access.
    const auto placed = [this] {
        const QWidget* map = visible<MapCanvas>().value(0);
        const QWidget* areas = visible<QLabel>("No sourced riding areas loaded").value(0);
        EXPECT_NE(map, nullptr);
        EXPECT_NE(areas, nullptr);
        return std::pair{map ? map->mapTo(screen.get(), QPoint()) : QPoint(),
                         areas ? areas->mapTo(screen.get(), QPoint()) : QPoint()};
    };
    const auto [map_at, list_at] = placed();
    // Beside means that the list starts at or past the map's right edge and, by the next check,
    // above its bottom edge. After narrowing, the list must start at or below that bottom edge
    // instead.
    EXPECT_GT(list_at.x(), map_at.x() + visible<MapCanvas>().value(0)->width() - 1);
    EXPECT_LT(list_at.y(), map_at.y() + visible<MapCanvas>().value(0)->height());
    // The map takes the column's height, well beyond a phone's 300 px.
    EXPECT_GT(visible<MapCanvas>().value(0)->height(), 350);

    screen->resize(412, 915);
    settle();
    const auto [narrow_map, narrow_list] = placed();
    EXPECT_GT(narrow_list.y(), narrow_map.y() + visible<MapCanvas>().value(0)->height() - 1);
}

TEST_F(Trails, EmptyListsShowTheirCards) {
    serve({}, {}, {});
    open_map();
    EXPECT_TRUE(shows_label("No sourced riding areas loaded"));
    EXPECT_TRUE(shows_label("No trail lines found"));
    // With no trails at all the heading is the one for unverified tracks, because no official
    // trail is there to earn the other.
    EXPECT_TRUE(shows_label("UNVERIFIED MAP TRACKS"));
}

TEST_F(Trails, TrailDetailOpensFromTheListAndFromAMapTap) {
    Map cedar = service_trail("cedar-101", List{"ATV", "UTV"});
    // Chosen for round results: 4023.36 m is 2.5 miles of 1609.344 m, and the width limit of 127
    // cm is 50 inches of 2.54 cm.
    cedar.insert("length_m", 4023.36);
    cedar.insert("width_limit_cm", 127);
    serve({}, List{cedar}, {});
    open_map();
    click(button("SEARCH NATIONWIDE"));
    ASSERT_TRUE(wait_until([&] { return rows().size() == 1; }));
    ElideButton* row = visible<ElideButton>()[0];
    // Below the map and its actions: scrolled to, as a rider would.
    for (QWidget* up = row->parentWidget(); up; up = up->parentWidget())
        if (auto* view = qobject_cast<KitScrollArea*>(up)) view->ensureWidgetVisible(row);
    click(row);
    EXPECT_EQ(current(), "trail_detail");
    EXPECT_EQ(app->selected_trail.text(u"id"), "cedar-101");
    EXPECT_TRUE(shows_label("Published vehicle classes: ATV \u2022 UTV"));
    EXPECT_TRUE(shows_label("2.5 mi"));
    EXPECT_TRUE(shows_label("MAX WIDTH 50 in"));
    EXPECT_NE(button("SAVE TRAIL"), nullptr);

    screen->system_back();
    ASSERT_EQ(current(), "map");
    // Cleared so that the last check can't pass on the selection left over from the list; the tap
    // has to set it again.
    app->selected_trail = Map{};
    // The trail's middle vertex lies at the map's centre, which is the middle of the control.
    ASSERT_NE(trails().discovery_map, nullptr);
    click(trails().discovery_map.data());
    EXPECT_EQ(current(), "trail_detail");
    EXPECT_EQ(app->selected_trail.text(u"id"), "cedar-101");
}

TEST_F(Trails, TrailCentreIsTheMiddleVertex) {
    serve({}, {}, {});
    open_map();
    // Puts an empty part before the line, so the centre must be found past a part without points.
    auto trail = [](List line) { return Map{{"geometry_parts", List{List{}, line}}}; };
    const QPointF centre = data().map_center;
    EXPECT_EQ(trails()._trail_center(trail(line_through(-90.0, 30.0, 5))), QPointF(-90.0, 30.0));
    // Four vertices: the later of the two middle ones (index 2).
    EXPECT_EQ(trails()._trail_center(trail(line_through(-90.0, 30.0, 4))), QPointF(-90.0, 30.0));
    // Without a usable line the map's own centre is the answer, both for an empty trail and for a
    // geometry whose entries aren't points.
    EXPECT_EQ(trails()._trail_center(Map{}), centre);
    EXPECT_EQ(trails()._trail_center(Map{{"geometry", List{"x", "y", "z"}}}), centre);
}

TEST_F(Trails, SavingATrailKeepsThePhoneFirstAndQueuesWhatTheServiceMissed) {
    struct Row {
        const char* name;
        QString id;
        bool signed_in;
        bool reachable;
        int requests;        // save requests sent for the two presses
        QList<bool> queued;  // "saved" of the operations queued, in order
    };
    // Saving and removing are pressed once each. Signed in, both reach the service; offline, both
    // are tried and then queued as true, false. Signed out, nothing is sent or queued. The
    // osm-way- and usfs-mvum- ids send nothing even when signed in, as they are kept on the phone
    // alone.
    const Row table[] = {
        {"signed in", "cedar-101", true, true, 2, {}},
        {"signed in, offline", "cedar-101", true, false, 2, {true, false}},
        {"signed out", "cedar-101", false, true, 0, {}},
        {"map data only", "osm-way-90000101", true, true, 0, {}},
        {"forest map data only", "usfs-mvum-12", true, true, 0, {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.name);
        fresh();
        serve({}, {}, {});
        const QString path = "/api/v1/trails/" + row.id + "/save/";
        // A dropped connection stands for being offline: the request is sent but never answered,
        // which is the case that must end in the queue.
        service.on("POST", path,
                   row.reachable ? LoopbackResponse::json(200, Map{{"saved", true}})
                                 : LoopbackResponse::drop());
        open_map();
        if (row.signed_in) sign_in();
        app->selected_trail = normalise_trails(List{service_trail(row.id, {})}).at(0).to_map();
        app->navigate("trail_detail");

        // Looks the button up at each try, as its text changes with the state. Waiting until it is
        // enabled means the last request has been answered or has failed, so the next press
        // counts.
        const auto ready = [&](const QString& text) {
            return wait_until([&] { return button(text) && button(text)->isEnabled(); });
        };
        click(button("SAVE TRAIL"));
        EXPECT_EQ(toast(), "Trail metadata saved");
        // Checked right after the press, before any answer is awaited: the phone's own list
        // changes first, whatever the service says later.
        EXPECT_EQ(store->data.list(u"saved_trails"), List{row.id});
        ASSERT_TRUE(ready("REMOVE SAVED"));
        click(button("REMOVE SAVED"));
        EXPECT_EQ(toast(), "Removed from saved trails");
        EXPECT_EQ(store->data.list(u"saved_trails"), List{});
        ASSERT_TRUE(ready("SAVE TRAIL"));
        settle();

        const auto sent = service.requests_to("POST", path);
        if (row.reachable) {
            ASSERT_EQ(sent.size(), row.requests);
        } else {
            ASSERT_GE(sent.size(), row.requests);  // the network layer may resend on a drop
        }
        if (row.reachable && row.requests == 2) {
            EXPECT_EQ(sent[0].json()->to_map().value(u"saved"), Value(true));
            EXPECT_EQ(sent[1].json()->to_map().value(u"saved"), Value(false));
        }
        const QList<Map> ops = queued();
        ASSERT_EQ(ops.size(), row.queued.size());
        // Both operations must be there, in the order pressed. Replayed the other way round, they
        // would leave the trail saved on the account although the rider removed it.
        for (qsizetype i = 0; i < ops.size(); ++i) {
            EXPECT_EQ(ops[i].text(u"kind"), "save_trail");
            EXPECT_EQ(ops[i].map(u"payload"),
                      (Map{{"trail_id", row.id}, {"saved", row.queued[i]}}));
        }
    }
}

// The button turns at the press and waits for the answer: a second press cannot race the first.
TEST_F(Trails, SaveTrailSendsOneRequestPerPressAndWaitsForItsAnswer) {
    serve({}, {}, {});
    const QString path = "/api/v1/trails/cedar-101/save/";
    // Keeps the request open until `answer_held`, so the time between press and answer lasts as
    // long as the checks need.
    service.on("POST", path, LoopbackResponse::hold());
    open_map();
    sign_in();
    app->selected_trail = normalise_trails(List{service_trail("cedar-101", {})}).at(0).to_map();
    app->navigate("trail_detail");
    click(button("SAVE TRAIL"));
    ASSERT_TRUE(service.wait_for_requests(1));
    ASSERT_NE(button("REMOVE SAVED"), nullptr);
    EXPECT_FALSE(button("REMOVE SAVED")->isEnabled());
    // Pressed while disabled, so nothing may happen. The short settle gives a second request time
    // to show up before the count is taken, and the trail must still be saved on the phone.
    click(button("REMOVE SAVED"));
    settle(20);
    EXPECT_EQ(service.requests_to("POST", path).size(), 1);
    EXPECT_EQ(store->data.list(u"saved_trails"), List{"cedar-101"});
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(200, Map{{"saved", true}})));
    ASSERT_TRUE(wait_until([&] { return button("REMOVE SAVED")->isEnabled(); }));
    // The service took the change, so nothing is left to send later.
    EXPECT_TRUE(queued().isEmpty());
}

TEST_F(Trails, AreaDetailShowsTheAreaAndShowsItOnTheMap) {
    serve({}, {}, {});
    service.on("GET", "/api/v1/trails/osm-nearby/",
               LoopbackResponse::json(200, Map{{"results", List{}}}));
    open_map();
    // A trail from an earlier view, there to show that moving the map to the area empties the list
    // instead of leaving old trails under a new place.
    data().nearby_trails = normalise_trails(List{service_trail("old", {})});
    // The slug holds a space on purpose: it has to reach the service intact as a query item. There
    // is no source in the record, so the source button must be absent.
    data().selected_area = Map{{"name", "Bayou Bottoms"},
                               {"slug", "bayou bottoms"},
                               {"kind", "MUD_PARK"},
                               {"kind_label", "Mud park"},
                               {"fee_required", true},
                               {"vehicle_types", List{"ATV", "UTV"}},
                               {"location", Map{{"longitude", -92.14}, {"latitude", 34.78}}}};
    app->navigate("riding_area_detail");
    for (const char* text :
         {"MUD PARK", "FEE", "YEAR ROUND", "Vehicles: ATV \u2022 UTV\nFeatures: Not listed",
          "Public access\nAlways confirm current rules before travel."}) {
        EXPECT_TRUE(shows_label(text)) << text;
    }
    EXPECT_EQ(button("OPEN OFFICIAL SOURCE"), nullptr);
    click(button("SHOW HERE ON MAP"));
    EXPECT_EQ(current(), "map");
    EXPECT_EQ(data().map_center, QPointF(-92.14, 34.78));
    EXPECT_TRUE(data().nearby_trails.empty());
    // Other nearby lookups may go out when the map opens, so this picks the one that carries an
    // `area` item. If there is none it returns a request with an empty path, which is what the
    // wait below tests for.
    const auto area_lookup = [&] {
        for (const LoopbackRequest& r :
             service.requests_to("GET", "/api/v1/trails/official-nearby/")) {
            if (r.query_item("area")) return r;
        }
        return LoopbackRequest{};
    };
    ASSERT_TRUE(wait_until([&] { return !area_lookup().path.isEmpty(); }));
    EXPECT_EQ(area_lookup().query_item("area").value_or(""), "bayou bottoms");
    EXPECT_EQ(area_lookup().query_item("lat").value_or(""), "34.78");
}

TEST_F(Trails, DetailWithNothingSelectedGoesBack) {
    serve({}, {}, {});
    open_map();
    for (const char* detail : {"trail_detail", "riding_area_detail"}) {
        // Each page needs a selected record. Without one, navigating there must end on the map
        // again and not on an empty page.
        app->navigate(detail);
        EXPECT_EQ(current(), "map") << detail;
    }
}

TEST_F(Trails, SourceLinksOpenOnlyWebAddressesAndNeverLogTheirQuery) {
    LinkCatcher catcher;
    // Takes over both web schemes so that no browser opens during the test. The other schemes have
    // no handler here, since they must be refused before the system is asked.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    QStringList warnings;
    // The sink refers to `warnings` on this test's stack, so the earlier sink is kept and put back
    // before the test ends.
    const LogSink earlier = set_log_sink([&](LogLevel level, const QString& line) {
        if (level == LogLevel::Warning) warnings << line;
    });
    struct Row {
        QString url;
        bool opens;
    };
    const Row table[] = {
        {"https://lands.example.org/routes/101?token=sekrit", true},
        {"HTTP://lands.example.org/", true},
        {"javascript:alert('sekrit')", false},
        {"file:///etc/passwd?sekrit", false},
        {"kelvaro://group/1?token=sekrit", false},
        {"https:///no-host?token=sekrit", false},
        {"intent://scan/#Intent;scheme=sekrit;end", false},
        {"", false},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.url.toStdString());
        catcher.opened.clear();
        warnings.clear();
        EXPECT_EQ(open_service_link(row.url), row.opens);
        EXPECT_EQ(catcher.opened.size(), row.opens ? 1 : 0);
        // A refusal is logged exactly once, even for an empty address, and a link that opens logs
        // no warning.
        EXPECT_EQ(warnings.size(), row.opens ? 0 : 1);
        for (const QString& line : warnings)
            EXPECT_FALSE(line.contains("sekrit")) << line.toStdString();
    }

    // The detail's button goes the same way.
    serve({}, {}, {});
    open_map();
    catcher.opened.clear();
    app->selected_trail =
        normalise_trails(List{Map{{"id", "t"},
                                  {"is_official", true},
                                  {"source", Map{{"name", "Land office"},
                                                 {"source_url", "ftp://lands.example.org/x"}}}}})
            .at(0)
            .to_map();
    app->navigate("trail_detail");
    click(button("OPEN OFFICIAL SOURCE"));
    EXPECT_TRUE(catcher.opened.isEmpty());
    set_log_sink(earlier);
    // The handlers point to `catcher`, which dies at the end of this test; left in place, a later
    // link would call a destroyed object.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
}

// The starred machine against each trail: the rows and the detail say whether it fits, the map
// dashes the trails it may not ride, and the filter keeps only those it may.
TEST_F(Trails, TheStarredMachineIsToldWhetherItFitsAndTheFilterKeepsWhatItMayRide) {
    launch_offline({.device = false});
    // The width of 162.6 cm shows as 64 inches, over the narrow trail's 127 cm or 50 inches.
    // `default_vehicle_id` below is what stars the machine, so it must match this id.
    store->add_vehicle(Map{{"id", "p-1"},
                           {"year", 2023},
                           {"make", "Polaris"},
                           {"model", "RZR"},
                           {"vehicle_type", "UTV"},
                           {"width_cm", 162.6},
                           {"_local", true}});
    store->data.insert("default_vehicle_id", "p-1");
    Map narrow = service_trail("narrow", List{"ATV", "UTV"});
    narrow.insert("width_limit_cm", 127);
    Map wide = service_trail("wide", List{"ATV", "UTV"}, true, -92.28, 34.75);
    wide.insert("seasonal_restrictions", "Closed 1 Dec - 15 Apr for elk calving");
    // Neither class covers a UTV, so this trail is refused for its vehicle classes and not for its
    // width.
    const Map bikes = service_trail("bikes", List{"ATV", "DIRT_BIKE"}, true, -92.27, 34.75);
    data().nearby_trails = normalise_trails(List{narrow, wide, bikes});
    screen->open_screen("map");
    // The fit is the third line of a trail's row. Area rows are skipped by name, and a row without
    // a third line gives an empty string, which fails the comparisons instead of the access.
    const auto fit_lines = [this] {
        QStringList lines;
        for (const QStringList& row : rows()) {
            if (row.value(0).startsWith("Trail ")) lines << row.value(2);
        }
        return lines;
    };
    const QStringList all{"Not for your RZR: width 64 in, limit 50 in", "Fits your RZR",
                          "Not for your RZR: ATVs and dirt bikes only"};
    // The fixture's clock stands in summer or winter; either way the wide trail's closure reads.
    const QStringList shown = fit_lines();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0], all[0]);
    // The wide trail depends on the date, so either answer is accepted here, and whether its line
    // is dashed isn't checked below.
    EXPECT_TRUE(shown[1] == all[1] || shown[1].startsWith("Not for your RZR: Seasonal: closed"))
        << shown[1].toStdString();
    EXPECT_EQ(shown[2], all[2]);
    QStringList dashed;
    for (const Value& row : trails().discovery_map->trail_rows) {
        if (row.to_map().boolean(u"dashed")) dashed << row.to_map().text(u"id");
    }
    EXPECT_TRUE(dashed.contains("narrow") && dashed.contains("bikes"))
        << dashed.join(u',').toStdString();

    click(button(QStringLiteral("\u2610 Open to my machine today")));
    EXPECT_TRUE(data().open_to_machine_filter);
    const QStringList open = fit_lines();
    EXPECT_FALSE(open.contains(all[0]));
    EXPECT_FALSE(open.contains(all[2]));
    // One trail outside the closure, none within it: the wide trail is the only one the machine
    // may ever ride.
    EXPECT_LE(trails().discovery_map->trail_rows.size(), 1);

    // The filter changes what is shown, not the data, so index 0 is still the narrow trail and
    // index 1 the wide one while the filter is on.
    app->selected_trail = data().nearby_trails.at(0).to_map();
    app->navigate("trail_detail");
    QFrame* card = screen->findChild<QFrame*>("machine_fit");
    ASSERT_NE(card, nullptr);
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>()) texts << label->text();
    const QString said = texts.join(u'\n');
    EXPECT_TRUE(said.contains(all[0])) << said.toStdString();
    EXPECT_TRUE(said.contains("Always confirm current rules before travel.")) << said.toStdString();
    app->selected_trail = data().nearby_trails.at(1).to_map();
    screen->_render();
    // Searches the visible frames this time. After a redraw the earlier card may still exist as a
    // hidden child, and `findChild` could return that one with the narrow trail's text.
    card = nullptr;
    for (QFrame* shown_card : visible<QFrame>()) {
        if (shown_card->objectName() == u"machine_fit") card = shown_card;
    }
    ASSERT_NE(card, nullptr);
    texts.clear();
    for (QLabel* label : card->findChildren<QLabel*>()) texts << label->text();
    // The closure is read out of the free text "Closed 1 Dec - 15 Apr for elk calving" and written
    // again with an en dash. The card states it at any time of year, so this check doesn't depend
    // on the date.
    EXPECT_TRUE(texts.join(u'\n').contains("Seasonal: closed 1 Dec \u2013 15 Apr"))
        << texts.join(u'\n').toStdString();
}

}  // namespace
}  // namespace kelvaro::testing

#include "trail_screens_test.moc"
