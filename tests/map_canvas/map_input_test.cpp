// Input on a real offscreen widget: synthetic mouse, wheel, touch and magnify events, and
// what they do to the view and to the two selection events.

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "map_test_support.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

// Checks how gestures turn into pans, zoom steps and selections. A typical test makes a map of
// known size and zoom, hands configure() areas or trails at chosen screen offsets, sends a
// gesture, then reads the map's centre and zoom and the names gathered by watch(). Offsets become
// coordinates through the view of that moment, so targets are built after make_map() and before
// the gesture moves anything. The fixture's settings and device_fix feed the maps, so a test
// changes them before the step that depends on them. The scale bar's arithmetic is checked without
// a widget.
class MapInput : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        settings.tile_url.clear();  // nothing to download; the view alone matters here
        // Zoom 12, where most tests start, lies well inside 3 to 18, so a step in either direction
        // is free to happen; the limit itself is tested by lowering max_zoom to 12.
        settings.min_zoom = 3;
        settings.max_zoom = 18;
    }

    static QPointingDevice* touchscreen() {
        // Created on first use and kept for the whole process, so the touch tests share one device
        // instead of registering a new one for each event.
        static QPointingDevice* device = QTest::createTouchDevice();
        return device;
    }

    // The name of the area each area_selected carried, and the "id" of each selected trail.
    struct Selections {
        QStringList areas, trails;
    };
    static std::shared_ptr<Selections> watch(MapCanvas& map) {
        // Both handlers hold the shared pointer by value, so the record outlives the caller's copy
        // for as long as a connection exists. The connections have no receiver object: they end
        // with the map or with an explicit disconnect.
        auto seen = std::make_shared<Selections>();
        QObject::connect(&map, &MapCanvas::area_selected,
                         [seen](const Map& area) { seen->areas.append(area.text(u"name")); });
        QObject::connect(&map, &MapCanvas::trail_selected,
                         [seen](const Map& trail) { seen->trails.append(trail.text(u"id")); });
        return seen;
    }

    // `at` is a screen point in the map's present view. After a pan or zoom the same area lies
    // elsewhere on screen, so build it again if it must sit under a later tap.
    static Map area(const MapCanvas& map, const char* name, QPointF at) {
        return Map{{"name", name}, {"location", location_at(map, at)}};
    }
};

void send_wheel(MapCanvas& map, int delta) {
    // The pointer is at the exact middle, so the wheel rows can expect an unchanged centre. The
    // angle delta counts eighths of a degree: 120 is one notch of an ordinary wheel. sendEvent()
    // delivers at once, so the result can be read on return.
    const QPointF at(map.width() / 2.0, map.height() / 2.0);
    QWheelEvent event(at, map.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&map, &event);
}

void send_magnify(MapCanvas& map, double value, QPointF at) {
    // `at` serves as both the local and the scene position, which agree only while the map is
    // itself the window; a map nested in a page would need its own scene position.
    QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              at, at, map.mapToGlobal(at), value, QPointF());
    QCoreApplication::sendEvent(&map, &event);
}

void click_button(MapCanvas& map, const char* name) {
    // The event goes straight to the button, unlike touch_button(), which sends the touch to the
    // map at the button's place. `name` is the button's object name, not its text.
    QTest::mouseClick(map.findChild<QPushButton*>(QString::fromLatin1(name)), Qt::LeftButton);
}

// A finger on the button, through the window as a touchscreen delivers it.
void touch_button(MapCanvas& map, QPointingDevice* device, const char* name) {
    // geometry() is in the parent's coordinates, so its centre can be used as a point on the map,
    // given that the button is a direct child of the map.
    const QPoint at = map.findChild<QPushButton*>(QString::fromLatin1(name))->geometry().center();
    QTest::touchEvent(&map, device).press(0, at);
    QTest::touchEvent(&map, device).release(0, at);
}

}  // namespace

// Longitude wraps and latitude stops: 190 becomes 190 - 360 = -170, while 89 is held at 85.0511.
// With no centre given, an active ride supplies its last point; a latitude missing there comes out
// as 34.7465, the same as in the rows where nothing moves the view.
TEST_F(MapInput, ConfigureWrapsClampsOrFollowsTheRide) {
    const Map last{{"longitude", -93.5}, {"latitude", 35.25}};
    const struct {
        const char* name;
        bool active;
        List points;
        std::optional<QPointF> center;
        QPointF expected;
    } rows[] = {
        {"centre past the edges", false, {}, QPointF(190, 89), {-170, 85.0511}},
        {"centre wins over the ride", true, List{last}, QPointF(-90, 30), {-90, 30}},
        {"ride without a centre", true, List{Map{}, last}, std::nullopt, {-93.5, 35.25}},
        {"last point lacks a latitude",
         true,
         List{Map{{"longitude", 10.0}}},
         std::nullopt,
         {10.0, 34.7465}},
        {"not recording", false, List{last}, std::nullopt, {-92.2896, 34.7465}},
        {"recording, no points yet", true, {}, std::nullopt, {-92.2896, 34.7465}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets its own map, since a centre left by the previous row would hide a row that
        // should leave the view alone. Zoom 7 is checked below to show that configure() does not
        // touch it.
        auto map = make_map({360, 280}, 7);
        map->configure(row.active, row.points, {}, row.center);
        EXPECT_NEAR(map->center.x(), row.expected.x(), 1e-9);
        EXPECT_NEAR(map->center.y(), row.expected.y(), 1e-9);
        EXPECT_EQ(map->zoom, 7);
        // The points are kept even when the ride is not active; only their effect on the centre
        // depends on the flag.
        EXPECT_TRUE(map->ride_points.same(row.points));
    }
}

TEST_F(MapInput, TheAttributionCreditsOfficialTrailsAndTheChildrenAreAccessible) {
    // Configured before it is first shown, so the label has to be right at the first layout; the
    // map called `later` covers the opposite order.
    auto map = make_map({360, 280}, 12, {-92.2896, 34.7465}, /*show=*/false);
    const Map official{{"is_official", true}, {"geometry", List{}}};
    // One official trail among others is enough for the credit.
    map->configure(false, {}, List{Map{{"is_official", false}}, official});
    map->show();
    auto* label = map->findChild<QLabel*>("attribution");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(),
              "\u00a9 OpenStreetMap contributors \u2022 Trails: U.S. Forest Service");

    // The flag must be a real boolean: the string "true" earns no credit. The same label is
    // updated in place, so the pointer found above still serves.
    map->configure(false, {}, List{Map{{"is_official", "true"}}});
    EXPECT_EQ(label->text(), "\u00a9 OpenStreetMap contributors");

    // A longer text arriving while shown gets the room it needs, still in the corner.
    auto later = make_map({360, 280}, 12);
    auto* later_label = later->findChild<QLabel*>("attribution");
    later->configure(false, {}, List{official});
    EXPECT_EQ(later_label->text(),
              "\u00a9 OpenStreetMap contributors \u2022 Trails: U.S. Forest Service");
    // heightForWidth() is the height the wrapped text needs at the label's present width, so a
    // label still sized for the shorter text would fail here.
    EXPECT_GE(later_label->height(), later_label->heightForWidth(later_label->width()));
    EXPECT_LE(later_label->geometry().bottom(), later->height());

    EXPECT_EQ(map->accessibleName(), "Map");
    auto* in = map->findChild<QPushButton*>("zoom_in");
    auto* out = map->findChild<QPushButton*>("zoom_out");
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->text(), "+");
    EXPECT_EQ(out->text(), "\u2212");
    EXPECT_EQ(out->accessibleName(), "Zoom out");
    EXPECT_EQ(in->focusPolicy(), Qt::NoFocus);
    EXPECT_GT(in->geometry().left(), map->width() / 2);
    EXPECT_GT(label->geometry().top(), map->height() / 2);
    EXPECT_GE(map->minimumHeight(), 280);
}

TEST_F(MapInput, ZoomStepsFromWheelButtonsAndMagnifyStayWithinTheLimits) {
    using Step = std::function<void(MapCanvas&)>;
    // Well away from the middle (180, 140), so that a magnify that zoomed about the centre instead
    // of the gesture would shift the place under this point and fail.
    const QPointF corner(60, 60);
    const struct {
        const char* name;
        Step step;
        int expected;
    } rows[] = {
        {"wheel up", [](MapCanvas& m) { send_wheel(m, 120); }, 13},
        {"wheel down", [](MapCanvas& m) { send_wheel(m, -120); }, 11},
        {"touchpad scroll, a third of a notch", [](MapCanvas& m) { send_wheel(m, 40); }, 12},
        {"plus button", [](MapCanvas& m) { click_button(m, "zoom_in"); }, 13},
        {"minus button", [](MapCanvas& m) { click_button(m, "zoom_out"); }, 11},
        {"plus button by touch", [](MapCanvas& m) { touch_button(m, touchscreen(), "zoom_in"); },
         13},
        {"minus button by touch", [](MapCanvas& m) { touch_button(m, touchscreen(), "zoom_out"); },
         11},
        {"magnify out", [&](MapCanvas& m) { send_magnify(m, -0.2, corner); }, 11},
        {"magnify by exactly 1.0", [&](MapCanvas& m) { send_magnify(m, 0.0, corner); }, 11},
        {"magnify in", [&](MapCanvas& m) { send_magnify(m, 0.2, corner); }, 13},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto map = make_map({360, 280}, 12);
        // Both references are taken before the step: the centre for the wheel and the buttons,
        // which zoom about the middle, and the place under the corner for the magnify rows.
        const QPointF centre = map->center;
        const QPointF under_corner = lonlat_at(*map, corner);
        row.step(*map);
        EXPECT_EQ(map->zoom, row.expected);
        if (QString(row.name).startsWith("magnify")) {
            // The place under the gesture stays under it.
            EXPECT_NEAR(lonlat_at(*map, corner).x(), under_corner.x(), 1e-9);
            EXPECT_NEAR(lonlat_at(*map, corner).y(), under_corner.y(), 1e-9);
        } else {
            EXPECT_EQ(map->center, centre);
        }
    }

    // At a limit a step does nothing at all, not even a refresh.
    settings.max_zoom = 12;
    // The view starts exactly at the lowered maximum, so both the button and a full wheel notch
    // ask for a step that is not available.
    auto map = make_map({360, 280}, 12);
    const QString signature = map->last_tile_signature();
    click_button(*map, "zoom_in");
    send_wheel(*map, 120);
    EXPECT_EQ(map->zoom, 12);
    EXPECT_EQ(map->last_tile_signature(), signature);
}

TEST_F(MapInput, DraggingPansWithWrapAndLatitudeStop) {
    auto map = make_map({360, 280}, 12);
    // (80, 140) is 100 px left of the middle of a 360 by 280 view. Dragging it 100 px to the
    // right, in two moves of 50, must make it the new centre; counting a move twice or dropping
    // one would miss.
    const QPointF start = lonlat_at(*map, {80, 140});
    QTest::mousePress(map.get(), Qt::LeftButton, {}, {80, 140});
    QTest::mouseMove(map.get(), {130, 140});
    QTest::mouseMove(map.get(), {180, 140});
    QTest::mouseRelease(map.get(), Qt::LeftButton, {}, {180, 140});
    EXPECT_NEAR(map->center.x(), start.x(), 1e-9);
    EXPECT_NEAR(map->center.y(), start.y(), 1e-9);

    // Far past the north edge and the antimeridian, at a zoom where that is a short way.
    map->zoom = 3;
    // At zoom 3 the world is 256 * 8 = 2048 px wide. Dragging 280 px left moves the view 280 /
    // 2048 * 360, about 49 degrees, east: 170 + 49 = 219, which wraps to about -141. The 250 px
    // down would carry the view north past the Mercator edge, so the latitude stops there.
    map->center = {170.0, 80.0};
    QTest::mousePress(map.get(), Qt::LeftButton, {}, {300, 20});
    QTest::mouseMove(map.get(), {20, 270});
    QTest::mouseRelease(map.get(), Qt::LeftButton, {}, {20, 270});
    EXPECT_DOUBLE_EQ(map->center.y(), 85.0511);
    EXPECT_GE(map->center.x(), -180.0);
    EXPECT_LT(map->center.x(), 0.0);  // wrapped round to the west
}

// The rows bracket the reach of a tap: an area is found at 23 px but not at 25, a trail vertex at
// 17 px but not at 19. An area within reach wins over any trail, however near, and trails are
// measured to their vertices, not to the line between them.
TEST_F(MapInput, TapsPickTheNearestAreaFirstThenTheNearestTrailVertex) {
    auto map = make_map({360, 280}, 12);
    const QPointF tap(180, 140);
    // The offsets are turned into coordinates once, while the table is built. That holds for all
    // rows because neither a tap nor a configure() without a centre or an active ride moves the
    // view.
    auto vertex = [&](QPointF offset) { return coordinate_at(*map, tap + offset); };
    auto trail = [&](const char* id, List part) {
        return Map{{"id", id}, {"geometry_parts", List{part}}};
    };
    const struct {
        const char* name;
        List areas, trails;
        QStringList areas_seen, trails_seen;
    } rows[] = {
        {"two areas at one point: the later",
         List{area(*map, "first", tap + QPointF(5, 0)), area(*map, "second", tap + QPointF(5, 0))},
         {},
         {"second"},
         {}},
        {"the nearer area",
         List{area(*map, "near", tap + QPointF(3, 0)), area(*map, "far", tap + QPointF(10, 0))},
         {},
         {"near"},
         {}},
        {"an area 23 px away beats a vertex 1 px away",
         List{area(*map, "area", tap + QPointF(0, 23))},
         List{trail("t", List{vertex({1, 0})})},
         {"area"},
         {}},
        {"an area 25 px away loses to the vertex",
         List{area(*map, "area", tap + QPointF(0, 25))},
         List{trail("t", List{vertex({1, 0}), vertex({90, 0})})},
         {},
         {"t"}},
        {"a single-vertex part still counts",
         {},
         List{trail("lonely", List{vertex({0, 17})})},
         {},
         {"lonely"}},
        {"19 px from every vertex",
         {},
         List{trail("t", List{vertex({19, 0}), vertex({0, -19})})},
         {},
         {}},
        {"along a segment but far from its ends",
         {},
         List{trail("t", List{vertex({-100, 0}), vertex({100, 0})})},
         {},
         {}},
        {"equally near trails: the later",
         {},
         List{trail("a", List{vertex({5, 0})}), trail("b", List{vertex({0, 5})})},
         {},
         {"b"}},
        {"geometry when there are no parts",
         {},
         List{Map{{"id", "g"}, {"geometry_parts", List{}}, {"geometry", List{vertex({2, 2})}}}},
         {},
         {"g"}},
        {"rows, parts and coordinates of the wrong types",
         List{"x", Map{{"name", "no location"}}},
         List{"x", Map{{"id", "bad"}, {"geometry_parts", List{"p", List{List{1.0}, 3}}}}},
         {},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        map->configure(false, {}, row.trails, std::nullopt, row.areas);
        const auto seen = watch(*map);
        QTest::mouseClick(map.get(), Qt::LeftButton, {}, tap.toPoint());
        EXPECT_EQ(seen->areas, row.areas_seen);
        EXPECT_EQ(seen->trails, row.trails_seen);
        // The map is reused for the next row. Dropping the connections releases this row's record,
        // which would otherwise go on collecting the later taps.
        QObject::disconnect(map.get(), nullptr, nullptr, nullptr);
    }
}

TEST_F(MapInput, AnUndrawnAreaBeyondTheEdgeCanStillBeTapped) {
    auto map = make_map({360, 280}, 12);
    // The area lies 20 px right of the 360 px wide view. The tap at x = 359 is 21 px from it,
    // inside the reach of an area, so whether a marker is in view must not limit the search.
    map->configure(false, {}, {}, std::nullopt, List{area(*map, "outside", {380, 140})});
    const auto seen = watch(*map);
    QTest::mouseClick(map.get(), Qt::LeftButton, {}, {359, 140});
    EXPECT_EQ(seen->areas, QStringList({"outside"}));
}

// The limit is 10 px of travel, itself excluded: 9 px is a tap, and (6, 8), whose straight length
// is exactly 10, is not. Going 9 px out and 9 back ends where it began, yet the path of 18 px
// makes it a drag.
TEST_F(MapInput, MouseTapsAreJudgedByTheWholePath) {
    const QPoint at(180, 140);
    const struct {
        const char* name;
        std::vector<QPoint> moves;  // after the press; the release is at the last one
        Qt::MouseButton button;
        bool tap;
    } rows[] = {
        {"still", {}, Qt::LeftButton, true},
        {"9 px away", {at + QPoint(9, 0)}, Qt::LeftButton, true},
        {"9 px out and 9 back", {at + QPoint(9, 0), at}, Qt::LeftButton, false},
        {"10 px away", {at + QPoint(6, 8)}, Qt::LeftButton, false},
        {"right button", {}, Qt::RightButton, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto map = make_map({360, 280}, 12);
        // The area is at the press point and every release is at most 10 px from it, well within
        // reach, so a missing selection can only mean that the gesture was not taken for a tap.
        map->configure(false, {}, {}, std::nullopt, List{area(*map, "here", at)});
        const auto seen = watch(*map);
        QTest::mousePress(map.get(), row.button, {}, at);
        QPoint last = at;
        // `last` is set in passing so that the release lands where the final move ended; a release
        // elsewhere would add a stretch to the path.
        for (const QPoint& p : row.moves) QTest::mouseMove(map.get(), last = p);
        QTest::mouseRelease(map.get(), row.button, {}, last);
        EXPECT_EQ(seen->areas.size(), row.tap ? 1 : 0);
    }
}

// A finger is judged differently from the mouse: going out 20 px and back to 13 still taps, though
// the path is 27 px long. Only the distance between press and release counts, and the limit falls
// between 13 and 14 px.
TEST_F(MapInput, TouchTapsAreJudgedByTheStraightDistance) {
    const QPoint at(180, 140);
    const struct {
        const char* name;
        std::vector<QPoint> moves;
        bool tap;
    } rows[] = {
        {"still", {}, true},
        {"20 px out, back to 13 px", {at + QPoint(20, 0), at + QPoint(13, 0)}, true},
        {"released 14 px away", {at + QPoint(0, 14)}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto map = make_map({360, 280}, 12);
        map->configure(false, {}, {}, std::nullopt, List{area(*map, "here", at)});
        const auto seen = watch(*map);
        // The temporary sequence sends its event when it is destroyed at the end of the statement,
        // so press, moves and release reach the map as separate events.
        QTest::touchEvent(map.get(), touchscreen()).press(0, at);
        QPoint last = at;
        for (const QPoint& p : row.moves)
            QTest::touchEvent(map.get(), touchscreen()).move(0, last = p);
        QTest::touchEvent(map.get(), touchscreen()).release(0, last);
        EXPECT_EQ(seen->areas.size(), row.tap ? 1 : 0);
    }
}

// The step depends on the ratio of the finger distances: 116 / 100 is enough for a level in, 86 /
// 100 for a level out, and 87 / 100 is not yet enough.
TEST_F(MapInput, APinchZoomsLevelByLevelAboutItsMidpointAndNeverTaps) {
    const QPoint mid(180, 140);
    const struct {
        const char* name;
        int spread;  // finger distance at the end, from 100
        int zoom;
    } rows[] = {
        {"spread to 116", 116, 13},
        {"pinched to 87", 87, 12},
        {"pinched to 86", 86, 11},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto map = make_map({360, 280}, 12);
        // Areas under both fingers: lifting them after the pinch must select neither.
        const QPoint a0 = mid - QPoint(50, 0), b0 = mid + QPoint(50, 0);
        // The halving is in whole pixels, so an odd spread is not quite symmetric: 87 gives
        // fingers at x = 137 and 224, whose midpoint is 180.5 instead of 180.
        const QPoint a1 = mid - QPoint(row.spread / 2, 0);
        const QPoint b1 = a1 + QPoint(row.spread, 0);
        map->configure(false, {}, {}, std::nullopt, List{area(*map, "a", a1), area(*map, "b", b1)});
        const auto seen = watch(*map);
        // Read before the fingers land: this is the place that must still be under their midpoint
        // after the move.
        const QPointF under_mid = lonlat_at(*map, mid);

        // Both fingers are in one event here and in the move below, so the map sees the new
        // distance and the new midpoint together and not one finger at a time.
        QTest::touchEvent(map.get(), touchscreen()).press(0, a0).press(1, b0);
        QTest::touchEvent(map.get(), touchscreen()).move(0, a1).move(1, b1);
        EXPECT_EQ(map->zoom, row.zoom);
        // The map moved with the fingers' midpoint and zoomed about it.
        const QPointF mid1 = QPointF(a1 + b1) / 2.0;
        EXPECT_NEAR(lonlat_at(*map, mid1).x(), under_mid.x(), 1e-9);
        EXPECT_NEAR(lonlat_at(*map, mid1).y(), under_mid.y(), 1e-9);

        // The fingers leave one after the other, as real ones do. In between a single finger is
        // down, and its release must not pass for a tap.
        QTest::touchEvent(map.get(), touchscreen()).release(0, a1).stationary(1);
        QTest::touchEvent(map.get(), touchscreen()).release(1, b1);
        EXPECT_TRUE(seen->areas.isEmpty());

        // Idle again: the next single touch taps.
        map->configure(false, {}, {}, std::nullopt, List{area(*map, "c", mid)});
        QTest::touchEvent(map.get(), touchscreen()).press(3, mid);
        QTest::touchEvent(map.get(), touchscreen()).release(3, mid);
        // The record is the one from before the pinch, so a list holding just "c" also confirms
        // that the pinch added nothing.
        EXPECT_EQ(seen->areas, QStringList({"c"}));
    }
}

TEST_F(MapInput, ASubscriberMayDiscardTheControlItTappedOn) {
    for (const bool touch : {false, true}) {
        SCOPED_TRACE(touch ? "touch" : "mouse");
        // release() gives up the unique_ptr's ownership because the handler below deletes the map;
        // with both owning it, it would be deleted twice. The QPointer turns null when the object
        // dies and so can be asked afterwards.
        auto* map = make_map({360, 280}, 12).release();
        QPointer<MapCanvas> alive(map);
        map->configure(false, {}, {}, std::nullopt, List{area(*map, "here", {180, 140})});
        // As a screen rebuild does.
        QObject::connect(map, &MapCanvas::area_selected, [map] { delete map; });
        if (touch) {
            QTest::touchEvent(map, touchscreen()).press(0, {180, 140});
            QTest::touchEvent(map, touchscreen()).release(0, {180, 140});
        } else {
            QTest::mouseClick(map, Qt::LeftButton, {}, {180, 140});
        }
        EXPECT_TRUE(alive.isNull());
    }
}

TEST_F(MapInput, ADragOnAMapInsideAScrollingPagePansTheMapNotThePage) {
    for (const auto kind : {QScroller::LeftMouseButtonGesture, QScroller::TouchGesture}) {
        const bool touch = kind == QScroller::TouchGesture;
        SCOPED_TRACE(touch ? "touch" : "mouse");
        QScrollArea page;
        page.resize(360, 400);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        // Not shown, because it would appear as a window of its own. The raw pointer is owned by
        // the page's content once the layout has taken it in, so it goes with the page at the end
        // of the pass.
        MapCanvas* map = make_map({360, 280}, 12, {-92.2896, 34.7465}, /*show=*/false).release();
        layout->addWidget(map);
        // Makes the content far taller than the 400 px page. Without something to scroll, a scroll
        // bar value of 0 would prove nothing.
        layout->addSpacing(1200);
        page.setWidget(content);
        page.setWidgetResizable(true);
        // The kinetic scrolling that the app's pages use.
        QScroller::grabGesture(page.viewport(), kind);
        page.show();

        const QPointF start = map->center;
        if (touch) {
            QTest::touchEvent(map, touchscreen()).press(0, {180, 200});
            for (int i = 1; i <= 10; ++i)
                QTest::touchEvent(map, touchscreen()).move(0, {180, 200 - 15 * i});
            QTest::touchEvent(map, touchscreen()).release(0, {180, 50});
        } else {
            QTest::mousePress(map, Qt::LeftButton, {}, {180, 200});
            // Ten moves of 15 px, 20 ms apart, form a drag of 150 px spread over time, a movement
            // that the page's scroller could take for its own.
            for (int i = 1; i <= 10; ++i) QTest::mouseMove(map, {180, 200 - 15 * i}, 20);
            QTest::mouseRelease(map, Qt::LeftButton, {}, {180, 50}, 20);
        }
        EXPECT_EQ(page.verticalScrollBar()->value(), 0);
        EXPECT_LT(map->center.y(), start.y());  // dragged up: the view moves south
        // The wheel zooms the map and does not scroll the page either.
        send_wheel(*map, -120);
        EXPECT_EQ(map->zoom, 11);
        EXPECT_EQ(page.verticalScrollBar()->value(), 0);
        QScroller::ungrabGesture(page.viewport());
    }
}

TEST_F(MapInput, ADoubleClickOrDoubleTapZoomsInAboutItsPointAndTapsOnce) {
    const QPoint at(80, 70);
    // Taken from the platform, since the interval is a user setting; the slow row waits 50 ms
    // longer than it, whatever its value.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    const struct {
        const char* name;
        std::function<void(MapCanvas&)> input;
        int zoom;
        int taps;
    } rows[] = {
        {"double click",
         [&](MapCanvas& m) {
             QTest::mouseClick(&m, Qt::LeftButton, {}, at);
             QTest::mouseDClick(&m, Qt::LeftButton, {}, at + QPoint(6, 4));
         },
         13, 1},
        {"double tap",
         [&](MapCanvas& m) {
             QTest::touchEvent(&m, touchscreen()).press(0, at);
             QTest::touchEvent(&m, touchscreen()).release(0, at);
             // The second tap comes under a new touch id and (6, 4), about 7 px, away from the
             // first, as a real finger would, so the pair must be matched by time and distance and
             // not by id.
             QTest::touchEvent(&m, touchscreen()).press(1, at + QPoint(6, 4));
             QTest::touchEvent(&m, touchscreen()).release(1, at + QPoint(6, 4));
         },
         13, 1},
        {"two taps far apart",
         [&](MapCanvas& m) {
             QTest::touchEvent(&m, touchscreen()).press(0, at);
             QTest::touchEvent(&m, touchscreen()).release(0, at);
             // 60 px is too far for a double tap and also out of the area's reach, so the one
             // selection expected here is that of the first tap.
             QTest::touchEvent(&m, touchscreen()).press(1, at + QPoint(60, 0));
             QTest::touchEvent(&m, touchscreen()).release(1, at + QPoint(60, 0));
         },
         12, 1},
        {"two taps slower than a double tap",
         [&](MapCanvas& m) {
             QTest::touchEvent(&m, touchscreen()).press(0, at);
             QTest::touchEvent(&m, touchscreen()).release(0, at);
             QTest::qWait(interval + 50);
             QTest::touchEvent(&m, touchscreen()).press(1, at);
             QTest::touchEvent(&m, touchscreen()).release(1, at);
         },
         12, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto map = make_map({360, 280}, 12);
        map->configure(false, {}, {}, std::nullopt, List{area(*map, "here", at)});
        const auto seen = watch(*map);
        // The second touch is the point zoomed about (the same place for the mouse).
        const QPointF second = at + QPoint(6, 4);
        const QPointF under = lonlat_at(*map, second);
        row.input(*map);
        EXPECT_EQ(map->zoom, row.zoom);
        // A recognised double tap selects once, by its first tap; the second only zooms. Two slow
        // taps are two selections.
        EXPECT_EQ(seen->areas.size(), row.taps);
        // Without a zoom step the view has not moved, so there is no fixed point to check.
        if (row.zoom == 12) continue;
        EXPECT_NEAR(lonlat_at(*map, second).x(), under.x(), 1e-9);
        EXPECT_NEAR(lonlat_at(*map, second).y(), under.y(), 1e-9);
    }
}

// The room is 100 px. At 1.5 m a pixel it holds 150 m, so the bar is 100 m and 66.7 px long; at 30
// it holds 3000 m, giving 2 km. In imperial units 10 m a pixel leaves 1000 m, too short for a mile
// of 1609 m, so the bar stays in feet; at 30 one mile fits.
TEST(MapScale, TheBarIsTheLongestRoundLengthWithinItsRoomInTheRidersUnits) {
    const struct {
        double metres_per_pixel;
        bool imperial;
        const char* text;
        double pixels;
    } rows[] = {
        {1.0, false, "100 m", 100.0},
        {1.5, false, "100 m", 100.0 / 1.5},
        {30.0, false, "2 km", 2000.0 / 30.0},
        {1.0, true, "200 ft", 200 * 0.3048},
        {10.0, true, "2000 ft", 2000 * 0.3048 / 10.0},
        {30.0, true, "1 mi", 1609.344 / 30.0},
        {0.001, false, "", 0.0},  // nothing round fits: no bar
        {0.0, false, "", 0.0},
        {std::nan(""), true, "", 0.0},
    };
    for (const auto& row : rows) {
        // A length that fills the room exactly still fits, as the first row shows with 100 m at 1
        // m a pixel. Zero and NaN must come back as an empty bar and not as a division gone wrong.
        const ScaleBar bar = scale_bar_for(row.metres_per_pixel, row.imperial, 100.0);
        EXPECT_EQ(bar.text, row.text) << row.metres_per_pixel << (row.imperial ? " imperial" : "");
        EXPECT_NEAR(bar.pixels, row.pixels, 1e-9) << row.metres_per_pixel;
    }
}

TEST_F(MapInput, MetresPerPixelFollowTheZoomAndTheLatitude) {
    // The tiles' own scale, as published for the standard tiles: 38.219 m a pixel at zoom 12 on
    // the equator, half that at 60 degrees.
    auto equator = make_map({360, 280}, 12, {10.0, 0.0});
    EXPECT_NEAR(equator->metres_per_pixel(), 38.219, 0.001);
    // One zoom level deeper halves the scale, and cos 60° = 0.5 halves it again, hence the
    // quarter.
    auto north = make_map({360, 280}, 13, {10.0, 60.0});
    EXPECT_NEAR(north->metres_per_pixel(), 38.219 / 4.0, 0.001);
    // 2000 / 38.219 is about 52 px.
    EXPECT_EQ(equator->scale_bar().text, "2 km");  // metric unless told otherwise
}

TEST_F(MapInput, LocateMeCentresOnTheRiderAndFollowsUntilADrag) {
    auto map = make_map({360, 280}, 12);
    const QPointF start = map->center;
    click_button(*map, "locate_me");  // no position yet: nothing happens
    EXPECT_FALSE(map->following);
    EXPECT_EQ(map->center, start);

    // The fix is set after the map was made, so the click has to read the position at that moment
    // and not one kept from construction.
    device_fix = Map{{"longitude", -93.0}, {"latitude", 35.0}};
    click_button(*map, "locate_me");
    EXPECT_TRUE(map->following);
    EXPECT_EQ(map->center, QPointF(-93.0, 35.0));
    // A new fix moves the view at the next redraw; zooming keeps following.
    device_fix = Map{{"longitude", -93.01}, {"latitude", 35.02}};
    (void)map->grab();
    // The view moves during the redraw that grab() forces; setting the fix alone changes nothing
    // on the map.
    EXPECT_EQ(map->center, QPointF(-93.01, 35.02));
    click_button(*map, "zoom_in");
    EXPECT_TRUE(map->following);
    // While riding, the ride's own last point is the position, whatever centre is handed in.
    map->configure(true, List{Map{{"longitude", -92.5}, {"latitude", 34.5}}}, {}, QPointF(-92, 34));
    // Following outranks the centre argument, which otherwise wins over the ride, as the configure
    // test shows.
    EXPECT_EQ(map->center, QPointF(-92.5, 34.5));

    // A drag ends it: the next fix leaves the view where the rider put it.
    QTest::mousePress(map.get(), Qt::LeftButton, {}, {100, 100});
    QTest::mouseMove(map.get(), {140, 120});
    QTest::mouseRelease(map.get(), Qt::LeftButton, {}, {140, 120});
    EXPECT_FALSE(map->following);
    const QPointF dragged = map->center;
    // Ends the ride, so that the device's fix is again the position a following map would move to;
    // the redraw below then shows that the drag really stopped it.
    map->configure(false, {}, {});
    device_fix = Map{{"longitude", -92.4}, {"latitude", 34.4}};
    (void)map->grab();
    EXPECT_EQ(map->center, dragged);
}
