// The home screen with what the service answered, the catalogue rows and their open operations,
// the trail normalisation and the first device fix.
#include <QScrollArea>
#include <QScrollBar>

#include "main/kit/kit_controls.h"
#include "main/shell/catalogue_rows.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

// Drives the home screen through the shell, with a loopback service standing in for the catalogue
// and a test plugin delivering device fixes. Tests that need content register their routes before
// launching, press CONTINUE OFFLINE, wait until the rows appear and then read texts back from the
// visible widgets. Others emit the api's signals by hand or write to the store and render again,
// which leaves the network out of the check. Two plain tests call the row texts and the trail
// normalisation directly, without a screen.
class Home : public ShellTest {
protected:
    // Call this before launch, so that the first lookups already find their answers. Two areas are
    // served although home shows one: a single area row on the page then proves that just the
    // first is taken.
    void serve_catalogue() {
        service.on("GET", "/api/v1/riding-areas/",
                   LoopbackResponse::json(200, List{Map{{"name", "Wolf Pen Gap"},
                                                        {"kind_label", "Trail system"},
                                                        {"access_label", "Permit required"},
                                                        {"distance_km", 16.09344},
                                                        {"source_name", "Forest Service"}},
                                                    Map{{"name", "Second area"}}}));
        // Official mapping has nothing here; the OpenStreetMap lookup answers instead.
        service.on("GET", "/api/v1/trails/official-nearby/",
                   LoopbackResponse::json(200, Map{{"results", List{}}}));
        // The row has no is_official, which is why its text later reads UNVERIFIED MAP DATA. Its
        // length gives 3218.688 / 1609.344 = 2.0 mi.
        service.on(
            "GET", "/api/v1/trails/osm-nearby/",
            LoopbackResponse::json(200, Map{{"results", List{Map{{"id", 41},
                                                                 {"name", "Ridge Run"},
                                                                 {"length_m", 3218.688},
                                                                 {"access_status", "OPEN"}}}}}));
        service.on("GET", "/api/v1/journal/",
                   LoopbackResponse::json(
                       200, List{Map{{"title", "Crossing water"}, {"excerpt", "Walk it first."}}}));
    }

    // The lines of every visible catalogue row, in page order.
    QList<QStringList> row_lines() const {
        // With both lists answered, index 0 is the area row and index 1 the trail row; the tests
        // rely on that order.
        QList<QStringList> lines;
        for (ElideButton* row : visible<ElideButton>()) lines << row->lines();
        return lines;
    }
    // Returns null when no visible card starts with the served title, so it serves both as a wait
    // condition and as proof that the post has gone.
    WrapButton* post_card() const {
        for (WrapButton* card : visible<WrapButton>()) {
            if (card->wrapped_text().startsWith("Crossing water")) return card;
        }
        return nullptr;
    }
};

TEST_F(Home, ShowsTheFirstAreaTrailAndPostTheServiceAnswered) {
    serve_catalogue();
    launch({.device = false});
    click(button("CONTINUE OFFLINE"));
    // Areas, trails and journal are separate requests, so the wait ends when both rows and the
    // post are there, whatever order the answers come in.
    ASSERT_TRUE(wait_until([&] { return row_lines().size() == 2 && post_card(); }));
    EXPECT_EQ(current(), "home");
    const QList<QStringList> lines = row_lines();
    // The area's 16.09344 km is 10 miles, shown without decimals, while the trail's length below
    // keeps one.
    EXPECT_EQ(lines[0], (QStringList{"Wolf Pen Gap", "TRAIL SYSTEM  \u2022  PERMIT REQUIRED",
                                     "10 MI AWAY  \u2022  FOREST SERVICE"}));
    EXPECT_EQ(lines[1], (QStringList{"Ridge Run",
                                     "UNVERIFIED MAP DATA  \u2022  2.0 mi  \u2022  "
                                     "ACCESS OPEN"}));
    EXPECT_EQ(post_card()->wrapped_text(), "Crossing water\nWalk it first.");
    EXPECT_FALSE(shows_label("Finding real trail data"));
    EXPECT_FALSE(shows_label("Journal unavailable"));
    // The empty official answer leads on to the OpenStreetMap lookup without the official one
    // being asked a second time.
    ASSERT_EQ(service.requests_to("GET", "/api/v1/trails/official-nearby/").size(), 1);
    EXPECT_EQ(
        service.requests_to("GET", "/api/v1/trails/official-nearby/")[0].query_item("radius_km"),
        "60.0");
}

// An answer landing while the rider scrolls home changes its card alone: the page stays where
// it was scrolled to, the other cards stay the same widgets.
TEST_F(Home, AnswersChangeTheirCardInPlaceKeepingTheScroll) {
    serve_catalogue();
    launch({.device = false});
    click(button("CONTINUE OFFLINE"));
    ASSERT_TRUE(wait_until([&] { return row_lines().size() == 2 && post_card(); }));
    screen->resize(412, 480);  // a short phone: home scrolls
    settle();
    QWidget* area_row = visible<ElideButton>()[0];
    QScrollArea* view = nullptr;
    // Climbs from a row to the scroll area that holds it, so no other scroll area of the window
    // can be picked. The cast gives null for other widgets, and if nothing matches the loop ends
    // at the top with view still null.
    for (QWidget* up = area_row; up && !view; up = up->parentWidget())
        view = qobject_cast<KitScrollArea*>(up);
    ASSERT_NE(view, nullptr);
    // Scrolled down by what the page allows.
    const int scrolled = view->verticalScrollBar()->maximum() / 2;
    // On a page that does not scroll the maximum is 0, and the later comparisons would hold
    // without proving anything.
    ASSERT_GT(scrolled, 20);
    view->verticalScrollBar()->setValue(scrolled);

    // The signal is emitted directly, so the new answer lands at a known moment, after the page
    // has been scrolled.
    emit api->journal_loaded(List{Map{{"title", "Mud season"}, {"excerpt", "Wait a week."}}});
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    // Compares widget addresses, not texts: a row rebuilt with the same words would fail here.
    EXPECT_EQ(visible<ElideButton>()[0], area_row);
    QStringList posts;
    for (WrapButton* card : visible<WrapButton>()) posts << card->wrapped_text();
    EXPECT_TRUE(posts.contains("Mud season\nWait a week."));
    EXPECT_EQ(post_card(), nullptr);  // the earlier post is gone

    // An empty answer takes the area row away and brings its placeholder back. The one row left is
    // the trail's.
    emit api->riding_areas_loaded(List{});
    EXPECT_EQ(view->verticalScrollBar()->value(), scrolled);
    EXPECT_TRUE(shows_label("Loading verified riding areas"));
    EXPECT_EQ(row_lines().size(), 1);
}

// Opening a row must select the list's own entry, which same() checks, and not merely a record
// with equal contents.
TEST_F(Home, RowsOpenTheRecordThemselves) {
    serve_catalogue();
    launch({.device = false});
    click(button("CONTINUE OFFLINE"));
    ASSERT_TRUE(wait_until([&] { return row_lines().size() == 2 && post_card(); }));
    // The row is a function because the page changes between cases. It is looked up after set_tab
    // has brought home back, so no widget pointer from an earlier page is clicked.
    struct Case {
        std::function<QWidget*()> row;
        const char* screen;
        std::function<bool()> kept_itself;
    };
    const Case cases[] = {
        {[&] { return visible<ElideButton>()[0]; }, "riding_area_detail",
         [&] { return data().selected_area.same(data().riding_areas.at(0).to_map()); }},
        {[&] { return visible<ElideButton>()[1]; }, "trail_detail",
         [&] { return app->selected_trail.same(data().nearby_trails.at(0).to_map()); }},
        {[&] { return post_card(); }, "journal_detail",
         [&] { return data().selected_post.same(data().journal_posts.at(0).to_map()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        app->set_tab("HOME");
        click(c.row());
        EXPECT_EQ(current(), c.screen);
        EXPECT_TRUE(c.kept_itself());
    }
}

// No catalogue is served here, so each card shows its placeholder, and launching without a device
// leaves the GPS label searching.
TEST_F(Home, EmptyCardsGreetingAndTotals) {
    launch({.device = false});
    click(button("CONTINUE OFFLINE"));
    settle();
    EXPECT_TRUE(shows_label("Loading verified riding areas"));
    EXPECT_TRUE(shows_label("Finding real trail data"));
    EXPECT_TRUE(shows_label("Journal unavailable"));
    EXPECT_TRUE(shows_label("GPS SEARCHING"));

    app->access_token = QStringLiteral("access-1");  // a profile greets only while signed in
    // Names are trimmed and put in capitals: "  Sam  " greets SAM. A name of blanks alone is left
    // empty by the trimming and falls back to RIDER.
    for (const auto& [name, greeting] :
         {std::pair{"  Sam  ", "WELCOME, SAM"}, std::pair{"   ", "WELCOME, RIDER"}}) {
        app->user = Map{{"display_name", name}};
        // The user is assigned directly, which sends no signal here, so the screen is rendered by
        // hand before its label is read.
        screen->_render();
        EXPECT_TRUE(shows_label(greeting)) << greeting;
    }

    // Rides of any status count; missing distances count as nothing.
    store->create_ride(Map{{"id", "r1"}, {"status", "COMPLETED"}, {"distance_m", 1609.344}});
    // 1609.344 m and 804.672 m make 2414.016 m, which is 1.5 miles. The ride still recording
    // therefore adds its distance too.
    store->create_ride(Map{{"id", "r2"}, {"status", "RECORDING"}, {"distance_m", 804.672}});
    // Without a distance this ride adds 0 miles but still counts, which makes the total 3 rides.
    store->create_ride(Map{{"id", "r3"}});
    store->data.list(u"saved_trails").append(Map{{"id", "t"}});
    screen->_render();
    for (const char* shown : {"1.5", "MILES", "3", "RIDES", "1", "SAVED"}) {
        EXPECT_TRUE(shows_label(shown)) << shown;
    }
}

TEST(CatalogueRows, TextsAndDefaults) {
    // Each record goes through both row builders, so one map shows how either reads the same keys.
    // A trail row has two lines, an area row three.
    struct Case {
        Map record;
        QStringList trail, area;
    };
    // The second record holds both distance and distance_km: the trail line prints the given text,
    // 1.2 mi, while the area line turns 1.609344 km into 1 MI AWAY. With no distance_km the area
    // line says ARKANSAS in that place. Null values give the same texts as missing keys, so the
    // third case expects what the first does.
    const Case cases[] = {
        {Map{},
         {"Mapped trail", "UNVERIFIED MAP DATA  \u2022  UNKNOWN  \u2022  ACCESS UNKNOWN"},
         {"Riding area", "RIDING AREA  \u2022  PUBLIC ACCESS",
          "ARKANSAS  \u2022  SOURCE VERIFIED"}},
        {Map{{"name", "Loop"},
             {"is_official", true},
             {"distance", "1.2 mi"},
             {"status", "OPEN"},
             {"distance_km", 1.609344},
             {"kind_label", "Mud park"}},
         {"Loop", "USDA MVUM  \u2022  1.2 mi  \u2022  ACCESS OPEN"},
         {"Loop", "MUD PARK  \u2022  PUBLIC ACCESS", "1 MI AWAY  \u2022  SOURCE VERIFIED"}},
        {Map{{"distance_km", nullptr}, {"name", nullptr}},
         {"Mapped trail", "UNVERIFIED MAP DATA  \u2022  UNKNOWN  \u2022  ACCESS UNKNOWN"},
         {"Riding area", "RIDING AREA  \u2022  PUBLIC ACCESS",
          "ARKANSAS  \u2022  SOURCE VERIFIED"}},
        // Numbers and booleans where a text belongs show as text; a container does not.
        {Map{{"name", 42}, {"kind_label", true}, {"source_name", 3.5}, {"status", List{"x"}}},
         {"42", "UNVERIFIED MAP DATA  \u2022  UNKNOWN  \u2022  ACCESS UNKNOWN"},
         {"42", "TRUE  \u2022  PUBLIC ACCESS", "ARKANSAS  \u2022  3.5"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trail_row_lines(c.record), c.trail);
        EXPECT_EQ(area_row_lines(c.record), c.area);
    }
}

TEST_F(Home, LongRowTextIsCutWithAnEllipsisAndPostsWithoutTitleSayJournalArticle) {
    launch({.device = false});
    click(button("CONTINUE OFFLINE"));
    // Emitting the signals by hand puts one trail and one post on the page without any route being
    // served.
    emit api->trails_loaded(List{Map{{"name", QString(200, u'W')}}});
    emit api->journal_loaded(List{Map{{"excerpt", "Body"}}});
    ASSERT_EQ(visible<ElideButton>().size(), 1);
    ElideLabel* name = visible<ElideButton>()[0]->line_labels()[0];
    EXPECT_TRUE(name->shown_text().endsWith(u'\u2026'));
    // The ellipsis alone would not prove a cut, so the text shown must also be shorter than the
    // 200 letters given.
    EXPECT_LT(name->shown_text().size(), 200);
    bool found = false;
    for (WrapButton* card : visible<WrapButton>())
        found |= card->wrapped_text() == "Journal article\nBody";
    EXPECT_TRUE(found);
}

TEST(TrailNormalisation, BuildsEveryKeyFromTheServiceRow) {
    // The first two rows are dropped, one for not being a map and one for being a demo, so three
    // of the five remain. Those three cover geometry given as JSON text, geometry given as a map,
    // and a type that is not a line.
    const List rows{
        Value("not a row"),
        Map{{"name", "Demo"}, {"is_demo", true}},
        Map{{"id", 7},
            {"name", "Sylamore"},
            {"park_name", "Ozark NF"},
            {"length_m", 4023.36},
            {"is_official", true},
            {"vehicle_types", List{"ATV", "DIRT BIKE"}},
            {"source", Map{{"name", "USFS"}, {"source_url", "https://example.org"}}},
            {"geometry", R"({"type":"MultiLineString","coordinates":[[[1,2],[3,4]],[[5,6]]]})"}},
        Map{{"geometry", Map{{"type", "LineString"}, {"coordinates", List{List{1, 2}}}}},
            {"width_limit_cm", 127}},
        Map{{"geometry", Map{{"type", "Point"}, {"coordinates", List{1, 2}}}},
            {"geometry_parts", List{List{List{9, 9}}}},
            {"length_m", -3}},
    };
    const List trails = normalise_trails(rows);
    ASSERT_EQ(trails.size(), 3);

    const Map official = trails.at(0).to_map();
    // Comparing the lists checks the order of the keys as well as their names, so adding or moving
    // a key in the normalised trail means changing this list.
    EXPECT_EQ(official.keys(), (QStringList{"id",
                                            "name",
                                            "number",
                                            "park",
                                            "distance",
                                            "length_m",
                                            "difficulty",
                                            "status",
                                            "verification",
                                            "vehicle_types",
                                            "vehicles",
                                            "color",
                                            "source",
                                            "geometry",
                                            "geometry_parts",
                                            "access_notes",
                                            "seasonal_restrictions",
                                            "width_limit_cm",
                                            "is_official",
                                            "is_demo"}));
    EXPECT_EQ(official.text(u"id"), "7");
    EXPECT_EQ(official.text(u"park"), "Ozark NF");
    // 4023.36 m / 1609.344 = 2.5 mi.
    EXPECT_EQ(official.text(u"distance"), "2.5 mi");
    EXPECT_EQ(official.text(u"vehicles"), "ATV \u2022 DIRT BIKE");
    EXPECT_EQ(official.text(u"color"), "#8cc63f");
    EXPECT_EQ(official.map(u"source").text(u"name"), "USFS");
    // The JSON text is parsed into its two lines, and the second is kept though it has a single
    // point. The geometry key then holds the first part alone.
    EXPECT_EQ(official.list(u"geometry_parts").size(), 2);
    EXPECT_EQ(official.value(u"geometry"), Value(List{List{1, 2}, List{3, 4}}));

    // This row gives a geometry and a width and nothing else, so the texts below are the defaults.
    const Map bare = trails.at(1).to_map();
    EXPECT_EQ(bare.text(u"name"), "Unnamed mapped track");
    EXPECT_EQ(bare.text(u"park"), "Independent mapped track");
    EXPECT_EQ(bare.text(u"distance"), "UNKNOWN");
    EXPECT_EQ(bare.text(u"verification"), "UNVERIFIED");
    EXPECT_EQ(bare.text(u"vehicles"), "None supplied \u2014 check local rules");
    EXPECT_EQ(bare.text(u"color"), "#54a9c9");
    // A LineString is wrapped as a list of one part, so readers of geometry_parts meet the same
    // nesting for both line types.
    EXPECT_EQ(bare.value(u"geometry_parts"), Value(List{List{List{1, 2}}}));
    EXPECT_EQ(bare.value(u"width_limit_cm"), Value(127));
    // The fallback passed is true, so a false result shows that the key is present and was set to
    // false.
    EXPECT_FALSE(bare.boolean(u"is_demo", true));

    // Neither line type: the row's own parts are taken as they are.
    const Map fallback = trails.at(2).to_map();
    EXPECT_EQ(fallback.value(u"geometry_parts"), Value(List{List{List{9, 9}}}));
    EXPECT_EQ(fallback.value(u"geometry"), Value(List{List{9, 9}}));
    // A length of -3 is treated like a missing one and does not become a negative distance.
    EXPECT_EQ(fallback.text(u"distance"), "UNKNOWN");
    EXPECT_TRUE(fallback.value(u"width_limit_cm").is_null());
}

TEST_F(Home, FirstFixRecentresTheListsAndLaterFixesOnlyMoveTheCentre) {
    service.on(
        "GET", "/api/v1/trails/official-nearby/",
        LoopbackResponse::json(200, Map{{"results", List{Map{{"name", "Near the rider"}}}}}));
    launch();
    click(button("CONTINUE OFFLINE"));
    ASSERT_TRUE(wait_until([&] { return plugin.updates_running; }));
    // The old trail is put in by hand so that the emptying on the first fix can be seen. Clearing
    // the requests next makes the later counts start at the fix.
    data().nearby_trails = List{Map{{"name", "Old"}}};
    service.clear_requests();

    plugin.deliver(fix_at(35.5, -93.25, "f1"));
    // The centre is a point with longitude as x and latitude as y, the reverse of the order fix_at
    // takes.
    EXPECT_EQ(data().map_center, QPointF(-93.25, 35.5));
    EXPECT_FALSE(plugin.updates_running);  // no ride: the bootstrap's updates were for this fix
    EXPECT_TRUE(shows_label("GPS FIX"));
    EXPECT_TRUE(shows_label("Finding real trail data"));  // emptied until the lookup answers
    ASSERT_TRUE(wait_until([&] { return !visible<ElideButton>().isEmpty(); }));
    EXPECT_EQ(visible<ElideButton>()[0]->lines()[0], "Near the rider");
    // Counts the area requests made for the fix's own position, so one sent for another centre is
    // left out.
    const auto areas_at_fix = [&] {
        int count = 0;
        for (const LoopbackRequest& r : service.requests_to("GET", "/api/v1/riding-areas/")) {
            count += r.query_item("lat") == "35.5" && r.query_item("lng") == "-93.25";
        }
        return count;
    };
    EXPECT_EQ(areas_at_fix(), 1);

    plugin.deliver(fix_at(36.0, -94.0, "f2"));
    EXPECT_EQ(data().map_center, QPointF(-94.0, 36.0));
    // Settling gives a lookup wrongly started by the second fix time to reach the service before
    // the counts are compared.
    settle();
    EXPECT_EQ(areas_at_fix(), 1);
    EXPECT_EQ(service.requests_to("GET", "/api/v1/trails/official-nearby/").size(), 1);
    // The list still holds the first fix's answer, so the second fix has not emptied it.
    EXPECT_EQ(data().nearby_trails.size(), 1);
}

// Pairs with the test above: the same first fix stops the updates when no ride runs, but during a
// ride they must go on, or the recording would get no further points.
TEST_F(Home, FirstFixDuringARideKeepsTheRideLocationRunning) {
    launch();
    click(button("CONTINUE OFFLINE"));
    ASSERT_TRUE(wait_until([&] { return plugin.updates_running; }));
    click(button("START RIDE"));
    ASSERT_EQ(current(), "ride");
    // Cleared after the ride has started, so the trail lookup awaited at the end belongs to the
    // fix.
    service.clear_requests();

    plugin.deliver(fix_at(35.5, -93.25, "r1"));
    EXPECT_TRUE(plugin.updates_running);
    // The one fix does two jobs: it is recorded as the ride's first point and it moves the map
    // centre.
    EXPECT_EQ(recorder->ride.list(u"points").size(), 1);
    EXPECT_EQ(data().map_center, QPointF(-93.25, 35.5));
    EXPECT_EQ(current(), "ride");
    EXPECT_TRUE(wait_until(
        [&] { return !service.requests_to("GET", "/api/v1/trails/official-nearby/").isEmpty(); }));
}

}  // namespace
}  // namespace kelvaro::testing
