// The drawing layers, read back as pixels at known screen points of a real offscreen widget.

#include <QPushButton>

#include "map_test_support.h"
#include "platform/colors.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

const QColor kBackground(0x15, 0x1b, 0x17);
const QColor kTrailCasing(0x18, 0x20, 0x17);

// Pixel (x, y) covers x..x+1; a shape centred here covers that pixel symmetrically.
QPointF centre_of(int x, int y) {
    return {x + 0.5, y + 0.5};
}

class MapDrawing : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        settings.tile_url.clear();  // no tiles: the background shows wherever nothing is drawn
    }

    // The trails are composed away from the GUI thread: a shot waits until they are on screen.
    QImage shot(MapCanvas& map) {
        EXPECT_TRUE(layers_ready(map));
        return map.grab().toImage();
    }

    static void expect_near(const QImage& image, QPoint at, const QColor& want, int tolerance = 2) {
        const QColor got = image.pixelColor(at);
        EXPECT_LE(std::abs(got.red() - want.red()), tolerance)
            << "at " << at.x() << "," << at.y() << ": " << got.name().toStdString() << " not "
            << want.name().toStdString();
        EXPECT_LE(std::abs(got.green() - want.green()), tolerance)
            << "at " << at.x() << "," << at.y() << ": " << got.name().toStdString();
        EXPECT_LE(std::abs(got.blue() - want.blue()), tolerance)
            << "at " << at.x() << "," << at.y() << ": " << got.name().toStdString();
    }

    static Map trail(List parts, const char* color = nullptr) {
        Map row{{"geometry_parts", parts}};
        if (color) row.insert("color", color);
        return row;
    }
};

}  // namespace

TEST_F(MapDrawing, TrailsGetACasingThenTheirLinePartByPart) {
    auto map = make_map({360, 280}, 12);
    const MapCanvas& m = *map;
    const Map across = trail(
        List{List{coordinate_at(m, centre_of(60, 100)), coordinate_at(m, centre_of(300, 100))}},
        "#ff0000");
    // No colour of its own; crosses the first one.
    const Map down = trail(
        List{List{coordinate_at(m, centre_of(180, 40)), coordinate_at(m, centre_of(180, 200))}});
    // One usable vertex only, and entries that are not coordinates.
    const Map lonely = trail(List{List{coordinate_at(m, centre_of(250, 200)), List{1.0}, 7}});
    // "geometry_parts" wins over "geometry".
    Map both = trail(
        List{List{coordinate_at(m, centre_of(40, 230)), coordinate_at(m, centre_of(120, 230))}},
        "#0000ff");
    both.insert("geometry",
                List{coordinate_at(m, centre_of(40, 60)), coordinate_at(m, centre_of(120, 60))});
    const Map only_geometry{{"geometry", List{coordinate_at(m, centre_of(200, 250)),
                                              coordinate_at(m, centre_of(300, 250))}},
                            {"color", "#ffff00"}};
    map->configure(false, {}, List{across, "not a trail", down, lonely, both, only_geometry});

    const QImage image = shot(*map);
    expect_near(image, {120, 100}, QColor("#ff0000"));
    expect_near(image, {120, 103}, kTrailCasing);
    expect_near(image, {120, 106}, kBackground);
    // Unbroken along its whole length (the layer is stroked in bands of rows).
    for (int y = 45; y <= 195; ++y)
        if (y < 95 || y > 106) expect_near(image, {180, y}, COLORS.green);
    // The later trail's casing covers the earlier trail's line where they cross.
    expect_near(image, {180, 100}, COLORS.green);
    expect_near(image, {177, 100}, kTrailCasing);
    expect_near(image, {250, 200}, kBackground);
    expect_near(image, {80, 230}, QColor("#0000ff"));
    expect_near(image, {80, 60}, kBackground);
    expect_near(image, {250, 250}, QColor("#ffff00"));
}

TEST_F(MapDrawing, AreaMarkersTakeTheColourOfTheirKind) {
    auto map = make_map({360, 280}, 12);
    const struct {
        Value kind;
        QColor color;
    } rows[] = {
        {"MUD_PARK", COLORS.orange},  {"OFF_ROAD_PARK", COLORS.blue},
        {"GUIDED_TOUR", COLORS.blue}, {"TRAIL_SYSTEM", COLORS.green},
        {Value(), COLORS.green},      {"SOMETHING_NEW", COLORS.green},
    };
    List areas;
    for (int i = 0; i < 6; ++i) {
        Map area{{"location", location_at(*map, centre_of(30 + 40 * i, 150))}};
        if (!rows[i].kind.is_null()) area.insert("kind", rows[i].kind);
        areas.append(area);
    }
    // A marker sits over the trails.
    const Map under = trail(List{
        List{coordinate_at(*map, centre_of(10, 150)), coordinate_at(*map, centre_of(250, 150))}});
    map->configure(false, {}, List{under}, std::nullopt, areas);

    const QImage image = shot(*map);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const int x = 30 + 40 * i;
        expect_near(image, {x, 150}, Qt::white);
        expect_near(image, {x + 5, 150}, rows[i].color);
        expect_near(image, {x, 150 - 5}, rows[i].color);
        expect_near(image, {x + 9, 150}, COLORS.bg);
    }
}

TEST_F(MapDrawing, AreaNamesAppearFromZoomTen) {
    for (const int zoom : {9, 10}) {
        SCOPED_TRACE(zoom);
        auto map = make_map({360, 280}, zoom);
        map->configure(
            false, {}, {}, std::nullopt,
            List{Map{{"name", "MMMM"}, {"location", location_at(*map, centre_of(100, 150))}}});
        const QImage image = shot(*map);
        int bright = 0;
        for (int x = 112; x < 170; ++x)
            for (int y = 140; y < 156; ++y)
                if (image.pixelColor(x, y).lightness() > 128) ++bright;
        EXPECT_EQ(bright > 0, zoom >= 10) << bright;
    }

    // A name that is not text shows as its text; only an absent one gives the default.
    const struct {
        const char* name;
        Value value;               // null: no "name" key
        int min_right, max_right;  // where the label's rightmost bright column may lie
    } rows[] = {
        {"a number", 1, 112, 124},
        {"absent", Value(), 150, 200},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto map = make_map({360, 280}, 12);
        Map area{{"location", location_at(*map, centre_of(100, 150))}};
        if (!row.value.is_null()) area.insert("name", row.value);
        map->configure(false, {}, {}, std::nullopt, List{area});
        const QImage image = shot(*map);
        int right = 0;
        for (int x = 112; x < 260; ++x)
            for (int y = 140; y < 156; ++y)
                if (image.pixelColor(x, y).lightness() > 128) right = x;
        EXPECT_GE(right, row.min_right);
        EXPECT_LE(right, row.max_right);
    }
}

TEST_F(MapDrawing, TheRideTrackRunsFromAStartDotToAnEndDot) {
    auto map = make_map({360, 280}, 12);
    const Map first = location_at(*map, centre_of(60, 200));
    const Map last = location_at(*map, centre_of(300, 200));
    map->configure(false, List{first, "not a point", last});
    QImage image = shot(*map);
    expect_near(image, {180, 200}, QColor("#9ce64e"));
    expect_near(image, {180, 203}, QColor("#101311"));
    expect_near(image, {65, 200}, COLORS.orange);
    expect_near(image, {300, 200}, Qt::white);
    expect_near(image, {305, 200}, COLORS.green);

    // One point: the end dot covers the start dot.
    map->configure(false, List{first});
    image = shot(*map);
    expect_near(image, {60, 200}, Qt::white);
    expect_near(image, {65, 200}, COLORS.green);
    expect_near(image, {60, 206}, COLORS.green);
    expect_near(image, {180, 200}, kBackground);
}

TEST_F(MapDrawing, TheDeviceDotFollowsTheLastFixAtEachRedraw) {
    auto map = make_map({360, 280}, 12);
    expect_near(shot(*map), {180, 120}, kBackground);

    device_fix = location_at(*map, centre_of(180, 120));
    device_fix.insert("point_id", "p1");
    const QImage image = shot(*map);
    expect_near(image, {180, 120}, Qt::white);
    expect_near(image, {184, 120}, COLORS.blue);
    // The halo is translucent: 23 % of its blue over the background.
    const QColor halo(qRound(0.23 * 0.32 * 255 + 0.77 * 0x15),
                      qRound(0.23 * 0.67 * 255 + 0.77 * 0x1b),
                      qRound(0.23 * 0.94 * 255 + 0.77 * 0x17));
    expect_near(image, {189, 120}, halo, 3);
    expect_near(image, {180, 136}, kBackground);
}

TEST_F(MapDrawing, TrailsFollowPansNewListsAndZoomSteps) {
    auto map = make_map({360, 280}, 12);
    auto straight = [&](double y, const char* color) {
        return trail(List{List{coordinate_at(*map, centre_of(60, y)),
                               coordinate_at(*map, centre_of(300, y))}},
                     color);
    };
    map->configure(false, {}, List{straight(100, "#ff0000")});
    expect_near(shot(*map), {120, 100}, QColor("#ff0000"));

    QTest::mousePress(map.get(), Qt::LeftButton, {}, {180, 200});
    QTest::mouseMove(map.get(), {180, 240});
    QTest::mouseRelease(map.get(), Qt::LeftButton, {}, {180, 240});
    QImage image = shot(*map);
    expect_near(image, {120, 140}, QColor("#ff0000"));
    expect_near(image, {120, 100}, kBackground);

    map->configure(false, {}, List{straight(140, "#0000ff")});
    image = shot(*map);
    expect_near(image, {120, 140}, QColor("#0000ff"));

    // Zooming in about the middle doubles every distance from it: the line now spans the view.
    map->findChild<QPushButton*>("zoom_in")->click();
    image = shot(*map);
    expect_near(image, {20, 140}, QColor("#0000ff"));
    // (Farther right the locate-me button covers the line.)
    expect_near(image, {300, 140}, QColor("#0000ff"));
}
