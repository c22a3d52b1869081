// The layers prepared away from the GUI thread and the bounded caches, on real offscreen
// controls against the loopback tile server and a real disk cache.

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "map_canvas/tile_cache.h"
#include "map_test_support.h"
#include "platform/files.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

const QColor kBackground(0x15, 0x1b, 0x17);

Map straight_trail(const MapCanvas& map, double y, const char* color) {
    return Map{{"color", color},
               {"geometry_parts", List{List{coordinate_at(map, {20.5, y + 0.5}),
                                            coordinate_at(map, {340.5, y + 0.5})}}}};
}

// A trail of many vertices wandering outside the view, so that a list takes the pool a while.
Map long_trail(const MapCanvas& map, int seed) {
    List line;
    for (int i = 0; i < 4000; ++i)
        line.append(coordinate_at(map, {420.0 + (i * 7 + seed) % 1500, -400.0 + (i * 13) % 1000}));
    return Map{{"geometry", line}};
}

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

void drag(MapCanvas& map, QPoint by) {
    const QPoint from(180, 140);
    QTest::mousePress(&map, Qt::LeftButton, {}, from);
    QTest::mouseMove(&map, from + by);
    QTest::mouseRelease(&map, Qt::LeftButton, {}, from + by);
}

qint64 bytes_below(const QString& root) {
    qint64 bytes = 0;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) bytes += it.nextFileInfo().size();
    return bytes;
}

class MapLayers : public MapTest {
protected:
    void SetUp() override {
        MapTest::SetUp();
        settings.tile_url.clear();  // trails over the background
    }
};

}  // namespace

TEST_F(MapLayers, ANewTrailListReplacesTheOldOneWholeAndDrawsAsFromScratch) {
    auto map = make_map({360, 280}, 12);
    const List first{straight_trail(*map, 100, "#ff0000"), long_trail(*map, 1)};
    map->configure(false, {}, first);
    ASSERT_TRUE(layers_ready(*map));

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const List next{straight_trail(*map, 140, "#0000ff"), long_trail(*map, 2 + round)};
        map->configure(false, {}, next);
        // Every frame until the new list lands shows one list whole: never none, never a mix.
        // Once the new one shows, the old one never comes back.
        int frames = 0;
        bool done = false, new_seen = false;
        while (!done) {
            done = !map->layers_pending();
            const QImage frame = map->grab().toImage();
            const bool old_shown = near(frame.pixelColor(120, 100), QColor("#ff0000"));
            const bool new_shown = near(frame.pixelColor(120, 140), QColor("#0000ff"));
            EXPECT_NE(old_shown, new_shown) << "frame " << frames;
            if (new_seen) {
                EXPECT_TRUE(new_shown) << "frame " << frames;
            }
            new_seen = new_seen || new_shown;
            ASSERT_LT(++frames, 5000);
            // The event loop's turn, idle for a moment between frames as on a screen: on a
            // single core the map's pool works only then.
            QTest::qWait(1);
        }
        EXPECT_TRUE(new_seen);

        auto fresh = make_map({360, 280}, 12);
        fresh->configure(false, {}, next);
        ASSERT_TRUE(layers_ready(*fresh));
        EXPECT_EQ(map->grab().toImage(), fresh->grab().toImage());
        // The old list comes back for the next round.
        map->configure(false, {}, first);
        ASSERT_TRUE(layers_ready(*map));
    }
}

TEST_F(MapLayers, AGrowingRideAndAPannedViewDrawAsFromScratch) {
    auto map = make_map({360, 280}, 14);
    List points;  // the recorder's own list, growing in place
    const List trails{straight_trail(*map, 60, "#ffff00")};
    for (int i = 0; i < 40; ++i) {
        points.append(location_at(*map, {40.0 + 7 * i, 150.0 + 40 * std::sin(i / 4.0)}));
        map->configure(true, points, trails, map->center);
        if (i % 9 == 0) map->grab();  // strokes the track as it stands
    }
    drag(*map, {-37, 23});  // the view moves off the tile grid it was stroked on
    ASSERT_TRUE(layers_ready(*map));

    auto fresh = make_map({360, 280}, 14, map->center);
    fresh->configure(true, points.deep_copy(), trails.deep_copy(), map->center);
    ASSERT_TRUE(layers_ready(*fresh));
    const QImage shown = map->grab().toImage();
    EXPECT_EQ(shown, fresh->grab().toImage());
    EXPECT_TRUE(near(shown.pixelColor(QPoint(40 + 7 * 20 - 37, 0) +
                                      QPoint(0, int(150 + 40 * std::sin(5.0)) + 23)),
                     QColor("#9ce64e")));
}

TEST_F(MapLayers, TheTileStoreKeepsToItsBudgetAndFetchesDroppedTilesAgain) {
    settings.tile_url = tiles.url_template();
    tile_memory_bytes = 6 * 256 * 256 * 4;  // six tiles
    auto map = make_map({360, 280}, 5);
    ASSERT_TRUE(settle(*map));
    const QStringList start = network.tile_keys();
    ASSERT_EQ(start.size(), 4);

    // East along the row: every step shows tiles never seen before.
    for (int step = 0; step < 12; ++step) {
        drag(*map, {-256, 0});
        ASSERT_TRUE(settle(*map));
        ASSERT_TRUE(layers_ready(*map));
        EXPECT_LE(map->tile_bytes(), tile_memory_bytes) << step;
    }
    for (const QString& key : start) EXPECT_FALSE(map->has_tile(key)) << key.toStdString();

    // Back home: the dropped tiles come from the disk, or again from the server when their
    // file went meanwhile.
    QFile::remove(tile_file(start[0]));
    network.created.clear();
    for (int step = 0; step < 12; ++step) drag(*map, {256, 0});
    ASSERT_TRUE(settle(*map));
    EXPECT_EQ(network.tile_keys(), QStringList{start[0]});
    for (const QString& key : start) EXPECT_TRUE(map->has_tile(key)) << key.toStdString();
}

TEST_F(MapLayers, TilesInViewStayEvenPastTheBudget) {
    settings.tile_url = tiles.url_template();
    tile_memory_bytes = 1;
    auto map = make_map({360, 280}, 3);
    ASSERT_TRUE(settle(*map));
    map->configure(false, {}, List{straight_trail(*map, 100, "#ff0000")});
    ASSERT_TRUE(layers_ready(*map));
    EXPECT_EQ(map->tile_count(), 4);
    const QImage image = map->grab().toImage();
    // Composed tiles show the street tile under the trail; nothing fell back to the background.
    EXPECT_TRUE(near(image.pixelColor(120, 100), QColor("#ff0000")));
    for (const QPoint at : {QPoint(5, 5), QPoint(350, 5), QPoint(5, 270), QPoint(350, 270)})
        EXPECT_NE(image.pixelColor(at), kBackground) << at.x() << "," << at.y();
}

TEST_F(MapLayers, ADragShowsTheTilesItBringsInWithTheirStreetsAndTrailsAtOnce) {
    // Street tiles on the disk for the view and well beyond it.
    for (int row = 0; row <= 5; ++row)
        for (int column = 0; column <= 5; ++column)
            ASSERT_TRUE(TileCache::store(tile_file(QStringLiteral("3/%1/%2").arg(column).arg(row)),
                                         TileServer::png_tile(3, column, row)));
    auto map = make_map();
    const Map trail{{"color", "#ff0000"},
                    {"geometry_parts", List{List{coordinate_at(*map, {20.5, 100.5}),
                                                 coordinate_at(*map, {900.5, 100.5})}}}};
    map->configure(false, {}, List{trail});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return map->has_tile("3/3/2") && map->has_tile("3/3/3"); }, 60000));
    ASSERT_TRUE(layers_ready(*map));

    drag(*map, {-256, 0});
    // The first frame after the drag, before any work of the pool could land.
    const QImage image = map->grab().toImage();
    const QPointF corner =
        lonlat_to_world(map->center, map->zoom) - QPointF(map->width() / 2.0, map->height() / 2.0);
    for (const QPoint at : {QPoint(300, 30), QPoint(300, 200), QPoint(350, 270)}) {
        const QPointF world = corner + QPointF(at);
        const QColor street =
            TileServer::tile_color(3, qint64(world.x() / 256), qint64(world.y() / 256));
        EXPECT_TRUE(near(image.pixelColor(at), street)) << at.x() << "," << at.y();
    }
    EXPECT_TRUE(near(image.pixelColor(300, 100), QColor("#ff0000")));
}

TEST(TileCacheTrim, TheOldestTilesGoFirstUntilTheCacheFitsItsBudget) {
    QTemporaryDir dir;
    const QString root = dir.path() + "/map_tiles";
    const QByteArray body(10000, 'x');
    const qint64 budget = 20 * body.size();
    TileCache cache(root, budget);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < 60; ++i) {
        const QString path = cache.tile_path("openstreetmap", 9, i % 7, i);
        ASSERT_TRUE(make_directories(QFileInfo(path).path()));
        cache.write(path, body);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Written a minute apart, the first the oldest.
        ASSERT_TRUE(
            file.setFileTime(now.addSecs(60 * (i - 60)), QFileDevice::FileModificationTime));
        file.close();
        TileCache::wait_for_trims();
        // Between trims the cache may run a sixteenth of its budget over.
        EXPECT_LE(bytes_below(root), budget + budget / 16 + body.size()) << i;
    }
    TileCache::trim(root, budget);
    EXPECT_LE(bytes_below(root), budget);
    // What is left is the newest: the last written tile and those just before it.
    EXPECT_TRUE(QFile::exists(cache.tile_path("openstreetmap", 9, 59 % 7, 59)));
    EXPECT_FALSE(QFile::exists(cache.tile_path("openstreetmap", 9, 40 % 7, 40)));
    // A cache within its budget is left alone.
    const qint64 before = bytes_below(root);
    TileCache::trim(root, budget);
    EXPECT_EQ(bytes_below(root), before);
}

TEST_F(MapLayers, ASegmentBreakLeavesTheReceiversJumpUndrawn) {
    const QColor line("#9ce64e");
    for (const bool segmented : {true, false}) {
        SCOPED_TRACE(segmented);
        auto map = make_map({360, 280}, 14);
        List points;  // two stretches along one row, 40 px of jump between them
        for (int i = 0; i <= 280; ++i) {
            const double x = i <= 140 ? 20.0 + i : 60.0 + i;
            points.append(location_at(*map, {x, 100.0}));
            if (segmented) map->ride_segment_starts = List{0, 141};
            map->configure(true, points, {}, map->center);
            if (i % 37 == 0) map->grab();  // strokes the track as it stands
        }
        ASSERT_TRUE(layers_ready(*map));
        const QImage shown = map->grab().toImage();
        EXPECT_TRUE(near(shown.pixelColor(90, 100), line));
        EXPECT_TRUE(near(shown.pixelColor(270, 100), line));
        EXPECT_EQ(near(shown.pixelColor(180, 100), line), !segmented);

        auto fresh = make_map({360, 280}, 14, map->center);
        fresh->ride_segment_starts = map->ride_segment_starts;
        fresh->configure(true, points.deep_copy(), {}, map->center);
        ASSERT_TRUE(layers_ready(*fresh));
        EXPECT_EQ(shown, fresh->grab().toImage());
    }
}
