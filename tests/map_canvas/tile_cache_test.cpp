/*
 * Checks how cached tiles are named on disk and which of them a trim may delete. A provider's name
 * becomes a single directory below the cache root, and tiles lie under it by zoom, column and row.
 * Pinned areas are set for a root, and the trim and is_pinned_path then judge each file by its
 * namespace and tile position.
 */
#include "map_canvas/tile_cache.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "map_canvas/tile_pins.h"
#include "qt_printers.h"

using namespace kelvaro;

TEST(TileCache, NamespacesNeverLeaveTheCacheRoot) {
    const struct {
        const char* provider;
        const char* space;
    } rows[] = {
        {"openstreetmap", "openstreetmap"},
        {"", "map"},
        {"   ", "map"},
        {"  Topo Maps ", "topo maps"},
        {"OSM/Dark", "osm_dark"},
        {"a\\b:c?d*e\"f|g%h<i>j", "a_b_c_d_e_f_g_h_i_j"},
        {".", "_"},
        {"..", "__"},
        {" .. ", "__"},
        {"...", "___"},
        {"../..", ".._.."},
        {"..\\etc", ".._etc"},
        {"%2e%2e", "_2e_2e"},
        {"v1.2", "v1.2"},
    };
    const TileCache cache(QStringLiteral("/data/map_tiles"));
    for (const auto& row : rows) {
        const QString space = TileCache::safe_namespace(QString::fromUtf8(row.provider));
        EXPECT_EQ(space, QString::fromUtf8(row.space)) << row.provider;
        // cleanPath resolves any ".." left in the namespace, so a name that climbed out of the
        // root would fail the comparison below.
        const QString path = QDir::cleanPath(cache.tile_path(space, 3, 1, 2));
        EXPECT_EQ(path, "/data/map_tiles/" + space + "/3/1/2.png") << row.provider;
    }
}

TEST(TileCache, TheTrimNeitherCountsNorDeletesPinnedTiles) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TileCache cache(dir.filePath("map_tiles"));
    const QByteArray body(1000, 'x');
    // Row 0 of zoom 5, columns 0-7, oldest first; columns 0-3 pinned.
    for (int column = 0; column < 8; ++column) {
        const QString path = cache.tile_path("osm", 5, column, 0);
        ASSERT_TRUE(TileCache::store(path, body));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Column 0 becomes 100 seconds old and column 7 only 93, so the pinned tiles are the
        // oldest and would go first if pins were ignored.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(column - 100),
                                     QFileDevice::FileModificationTime));
    }
    // A column at zoom 5 is 360 / 32 = 11.25 degrees wide, so four end at -135; the 1e-9 keeps the
    // east edge out of column 4. Both latitudes fall in row 0.
    const PinnedArea pinned{.space = "osm",
                            .west = -180.0,
                            .south = 85.0,
                            .east = -180.0 + 4 * 360.0 / 32 - 1e-9,
                            .north = 85.05,
                            .min_zoom = 5,
                            .max_zoom = 5};
    ASSERT_EQ(area_tiles(pinned, 5).count(), 4);
    set_pinned_areas(cache.root(), {pinned});
    // Only the four unpinned tiles count: 4000 bytes against 3000; the two oldest go.
    TileCache::trim(cache.root(), 3000);
    // Deleting column 4 alone would leave exactly 3000 bytes, yet column 5 is expected to go too:
    // the trim ends below the limit it is given.
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(QFile::exists(cache.tile_path("osm", 5, column, 0)), column != 4 && column != 5)
            << column;
    // The same tiles in another namespace are not pinned.
    ASSERT_TRUE(TileCache::store(cache.tile_path("topo", 5, 0, 0), body));
    EXPECT_FALSE(is_pinned_path(cache.root(), cache.tile_path("topo", 5, 0, 0)));
    EXPECT_TRUE(is_pinned_path(cache.root(), cache.tile_path("osm", 5, 0, 0)));
    // Pins belong to the root, not to the cache object, so they are cleared by hand.
    set_pinned_areas(cache.root(), {});
}

TEST(TilePins, ARegionOfTenKilometresHasSomeSixHundredTilesFromZoomTenToSixteen) {
    // 10 x 10 km around Little Rock.
    PinnedArea area{.space = "osm",
                    .west = -92.345,
                    .south = 34.70,
                    .east = -92.235,
                    .north = 34.79,
                    .min_zoom = 10,
                    .max_zoom = 16};
    ASSERT_TRUE(normalise_area(area));
    const qint64 count = area_tile_count(area);
    // A zoom-16 tile is about 0.5 km wide at this latitude: some 20 x 20 of them, a quarter
    // of that at 15, and so on.
    EXPECT_GT(count, 540);
    EXPECT_LT(count, 700);
    // Each zoom holds about four times the one before it.
    EXPECT_NEAR(double(area_tiles(area, 16).count()) / area_tiles(area, 15).count(), 4.0, 0.6);

    // Edges given the wrong way round are swapped, but zooms are not: 30 is capped at 22, and the
    // maximum of 2 is then raised to meet it.
    PinnedArea backwards{"x", 10, 5, -10, -5, 30, 2};
    ASSERT_TRUE(normalise_area(backwards));
    EXPECT_EQ(backwards.west, -10);
    EXPECT_EQ(backwards.north, 5);
    EXPECT_EQ(backwards.min_zoom, 22);
    EXPECT_EQ(backwards.max_zoom, 22);
    // West equals east, so the area has no width and is refused, though its latitudes and zooms
    // are in order.
    PinnedArea empty{"x", 1, 1, 1, 2, 3, 4};
    EXPECT_FALSE(normalise_area(empty));
}
