// The tile side of the map against a real tile server on loopback and a real disk cache.

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QPushButton>
#include <algorithm>

#include "map_canvas/tile_pins.h"
#include "map_test_support.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

// Inverse of `lonlat_at`: takes a point in world pixels at the map's current zoom to widget
// coordinates. The centre's world position lands on the middle of the widget, so the result moves
// with every pan, resize or zoom and has to be computed afresh after each.
QPointF screen_of_world(const MapCanvas& map, QPointF world) {
    return world - lonlat_to_world(map.center, map.zoom) +
           QPointF(map.width() / 2.0, map.height() / 2.0);
}

// The colour the control shows in the middle of the visible part of tile (column, row).
QColor shown_at_tile(MapCanvas& map, qint64 column, qint64 row) {
    // A tile spans 256 world pixels. With the default map (360 x 280, zoom 3) the view's corner is
    // near world (319, 673), so tile (1, 2) starts at about (-63, -161) on screen. Its visible
    // part is about 193 x 95, and the pixel read is near (97, 48).
    const QRectF tile(screen_of_world(map, {256.0 * column, 256.0 * row}), QSizeF(256, 256));
    // Cutting to the widget keeps the sampled point inside the grabbed image, since the tile's own
    // middle may lie off screen.
    const QRectF visible = tile.intersected(QRectF(map.rect()));
    // A tile wholly out of view gives an invalid colour, which equals no real one, so a comparison
    // fails instead of reading a pixel outside the image.
    if (visible.isEmpty()) return {};
    return map.grab().toImage().pixelColor(visible.center().toPoint());
}

// What the control shows where no tile is drawn; the tests take this colour as proof of a blank
// tile.
const QColor kBackground(0x15, 0x1b, 0x17);

// Hidden files are listed too, so a leftover dot file counts as written. The order is whatever the
// directory iterator yields, so callers check only for emptiness or look at each path by itself.
QStringList files_below(const QString& root) {
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files.append(it.next());
    return files;
}

// The name is the button's Qt object name, such as "zoom_in". The helper returns void because
// gtest's ASSERT macros need that, and a failed one leaves only the helper, not the calling test.
void click(MapCanvas& map, const char* button) {
    auto* b = map.findChild<QPushButton*>(QString::fromLatin1(button));
    ASSERT_NE(b, nullptr) << button;
    QTest::mouseClick(b, Qt::LeftButton);
}

// Back-dates a file by `seconds` from `now`. Callers pass the test clock's time, the same clock
// the control is given, so ages one second apart stay distinct. It must come after the content is
// written, as writing renews the modification time.
void set_age(const QString& path, const QDateTime& now, qint64 seconds) {
    QFile file(path);
    // Qt sets file times only on an open file, and ReadWrite keeps the content where WriteOnly
    // alone would truncate it.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(now.addSecs(-seconds), QFileDevice::FileModificationTime));
}

}  // namespace

TEST_F(MapTest, LoadsTheVisibleRangeRowByRowAndKeepsItOnDisk) {
    auto map = make_map();
    // The signature reads zoom, first column, first row, last column, last row. The view covers
    // world x 319 to 679 and y 673 to 953; divided by 256 that is columns 1 to 2 and rows 2 to 3.
    EXPECT_EQ(map->last_tile_signature(), "3/1/2/2/3");
    const QStringList expected{"3/1/2", "3/2/2", "3/1/3", "3/2/3"};
    EXPECT_EQ(network.tile_keys(), expected);
    ASSERT_TRUE(settle(*map));

    for (const QString& key : expected) {
        const QStringList n = key.split('/');
        EXPECT_TRUE(map->has_tile(key)) << key.toStdString();
        EXPECT_EQ(QFile(tile_file(key)).size(),
                  TileServer::png_tile(3, n[1].toInt(), n[2].toInt()).size());
    }
    EXPECT_EQ(shown_at_tile(*map, 1, 2), TileServer::tile_color(3, 1, 2));
    EXPECT_EQ(shown_at_tile(*map, 2, 3), TileServer::tile_color(3, 2, 3));
    // Both expected values contain what SetUp put into the build settings: the homepage address
    // and the application id.
    for (const LoopbackRequest& request : tiles.service().requests()) {
        EXPECT_EQ(request.header("User-Agent"), "Kelvaro/1.0 (+https://home.example)");
        EXPECT_EQ(request.header("X-Requested-With"), "example.kelvaro.test");
    }

    // Tiles of a zoom left behind stay in memory and come back without a download.
    click(*map, "zoom_in");
    click(*map, "zoom_out");
    EXPECT_EQ(map->zoom, 3);
    for (const QString& key : expected) EXPECT_EQ(network.tile_keys().count(key), 1);

    // The next control reads the disk and needs no network at all.
    network.created.clear();
    // There is no wait after this, so the visible tiles found on the disk have to be in memory by
    // the time `make_map` returns.
    auto next = make_map();
    EXPECT_TRUE(network.created.isEmpty());
    EXPECT_EQ(next->tile_count(), 4);
}

TEST_F(MapTest, ColumnsPastTheEdgeWrapAndRowsOutsideTheWorldAreNeverAsked) {
    // West of -180 and north of the world's top edge at once.
    auto map = make_map({360, 280}, 3, {-179.9, 84.9});
    // The centre is about (0.6, 10) in world pixels, so the view reaches to about -179 and -130:
    // column -1 and row -1. The signature keeps these raw numbers, while the requests wrap column
    // -1 to 7 (8 columns at zoom 3) and leave row -1 out.
    EXPECT_EQ(map->last_tile_signature(), "3/-1/-1/0/0");
    EXPECT_EQ(network.tile_keys(), QStringList({"3/7/0", "3/0/0"}));
    ASSERT_TRUE(settle(*map));
    // Column -1 shows the world's last column.
    EXPECT_EQ(shown_at_tile(*map, -1, 0), TileServer::tile_color(3, 7, 0));
    EXPECT_EQ(shown_at_tile(*map, 0, 0), TileServer::tile_color(3, 0, 0));
}

TEST_F(MapTest, CacheFilesAreUsedOnlyWhileFresh) {
    settings.cache_seconds = 7200;
    QImage own(256, 256, QImage::Format_RGB32);
    // Magenta differs from the colours expected after a download or a failure, so seeing it proves
    // the picture came from the file.
    own.fill(Qt::magenta);
    QByteArray own_png;
    {
        QBuffer buffer(&own_png);
        buffer.open(QIODevice::WriteOnly);
        own.save(&buffer, "PNG");
    }
    // A file is fresh while its age is below `cache_seconds`: 7199 is used, 7200 is not. A stale
    // file whose download fails is not shown, yet stays on the disk unchanged. A fresh file that
    // does not decode counts as missing and is overwritten by the download.
    const struct {
        const char* name;
        qint64 age;
        QByteArray content;
        TileServer::Answer answer;
        bool downloaded;
        QColor shown;
        QByteArray file_after;
    } rows[] = {
        {"a second inside the limit", 7199, own_png, TileServer::Answer::Png, false,
         QColor(Qt::magenta), own_png},
        {"exactly at the limit", 7200, own_png, TileServer::Answer::Png, true,
         TileServer::tile_color(3, 1, 2), TileServer::png_tile(3, 1, 2)},
        {"stale, and its download fails", 90000, own_png, TileServer::Answer::NotFound, true,
         kBackground, own_png},
        {"fresh but not an image", 0, "not a png", TileServer::Answer::Png, true,
         TileServer::tile_color(3, 1, 2), TileServer::png_tile(3, 1, 2)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        network.created.clear();
        tiles.answer_tile("3/1/2", row.answer);
        const QString path = tile_file("3/1/2");
        QDir().mkpath(QFileInfo(path).path());
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(row.content);
        }
        // The block above has closed the file by now, so no later flush can renew the time set
        // here.
        set_age(path, clock.utc_now(), row.age);

        auto map = make_map();
        EXPECT_EQ(network.tile_keys().contains("3/1/2"), row.downloaded);
        ASSERT_TRUE(settle(*map));
        EXPECT_EQ(shown_at_tile(*map, 1, 2), row.shown);
        QFile after(path);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), row.file_after);
    }
}

TEST_F(MapTest, FailedTilesStayBlankAndReturnOnlyWhenTheRangeIsProcessedAgain) {
    const struct {
        const char* name;
        TileServer::Answer answer;
    } rows[] = {
        {"404 with an image body", TileServer::Answer::NotFound},
        {"JPEG body", TileServer::Answer::Jpeg},
        {"no answer", TileServer::Answer::Drop},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        network.created.clear();
        tiles.answer_tile("3/1/2", row.answer);
        auto map = make_map();
        ASSERT_TRUE(settle(*map));
        EXPECT_FALSE(map->has_tile("3/1/2"));
        EXPECT_TRUE(map->has_tile("3/2/2"));
        EXPECT_FALSE(QFile::exists(tile_file("3/1/2")));
        EXPECT_EQ(shown_at_tile(*map, 1, 2), kBackground);

        // A small drag stays within the range: nothing is asked again.
        const QPoint from(200, 200);
        // Moving 30 px right shifts the view's left edge from about 319 to 289 and its right edge
        // from 679 to 649, still columns 1 and 2. The range is unchanged, so the failed tile is
        // not retried.
        QTest::mousePress(map.get(), Qt::LeftButton, {}, from);
        QTest::mouseMove(map.get(), from + QPoint(30, 0));
        QTest::mouseMove(map.get(), from);
        QTest::mouseRelease(map.get(), Qt::LeftButton, {}, from);
        map->update();
        EXPECT_EQ(network.tile_keys().count("3/1/2"), 1);

        // Leaving the zoom and returning changes the range twice, and the second change asks for
        // the missing tile once more.
        click(*map, "zoom_out");
        click(*map, "zoom_in");
        EXPECT_EQ(network.tile_keys().count("3/1/2"), 2);
        ASSERT_TRUE(settle(*map));
    }
}

TEST_F(MapTest, DownloadsInFlightAreNotRepeatedAndDieWithTheirControl) {
    // Held answers keep all four downloads in flight for as long as the test needs them.
    tiles.answer_all(TileServer::Answer::Hold);
    auto map = make_map();
    ASSERT_TRUE(tiles.wait_for_requests(4));
    // The ride screen reconfigures on every update; keys in flight are skipped.
    map->configure(true, {}, {}, QPointF(-92.2896, 34.7465));
    map->configure(true, {}, {}, QPointF(-92.2896, 34.7465));
    EXPECT_EQ(network.created.size(), 4);
    EXPECT_EQ(map->loading_count(), 4);

    map.reset();
    // The server's held count falls to zero only once the destroyed control's connections are
    // gone.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tiles.service().held_count() == 0; }, 5000));
    // The server answering late reaches no one.
    while (tiles.service().answer_held(LoopbackResponse::raw(200, TileServer::png_tile(3, 1, 2))))
        ;
    // Gives any reply still queued a chance to be handled before the disk is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(files_below(cache_root()), QStringList());
}

TEST_F(MapTest, TheUrlTemplateFillsEveryPlaceholderAndOnlyWebAddressesAreFetched) {
    const QString base = tiles.service().base_url();
    // Qt's network manager can itself open file: and data: addresses, so an empty record shows
    // that the map refused them before making a request. The second row repeats each placeholder,
    // in the path and in the query.
    const struct {
        QString url_template;
        QString first_url;  // empty: nothing may be fetched
    } rows[] = {
        {base + "/t/{z}/{x}/{y}.png", base + "/t/3/1/2.png"},
        {base + "/t/{z}/{x}/{y}.png?k={z}-{x}-{y}", base + "/t/3/1/2.png?k=3-1-2"},
        {"file:///etc/{z}/{x}/{y}.png", ""},
        {"data:image/png;base64,{z}", ""},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url_template.toStdString());
        network.created.clear();
        settings.tile_url = row.url_template;
        auto map = make_map();
        if (row.first_url.isEmpty()) {
            EXPECT_TRUE(network.created.isEmpty());
            EXPECT_EQ(map->loading_count(), 0);
        } else {
            // The first request is the top left tile, 3/1/2, as the range is asked row by row.
            ASSERT_FALSE(network.created.isEmpty());
            EXPECT_EQ(network.created.first().url().toString(), row.first_url);
        }
        ASSERT_TRUE(settle(*map));
    }
}

TEST_F(MapTest, TheProviderNamesTheCacheDirectoryAndCannotEscapeIt) {
    const struct {
        const char* provider;
        // Letters become lower case and both dots and slashes become underscores; an empty
        // provider gets "map". Left as it is, ".." would put tiles beside the cache directory
        // instead of in it.
        const char* space;
    } rows[] = {{"", "map"}, {"..", "__"}, {"OSM/Dark", "osm_dark"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.provider);
        settings.provider = row.provider;
        auto map = make_map();
        ASSERT_TRUE(settle(*map));
        EXPECT_TRUE(QFile::exists(tile_file("3/1/2", row.space)));
    }
    // The search starts one level above the cache root to catch such strays, and the slash in the
    // prefix keeps a sibling like "map_tiles2" from passing.
    for (const QString& file : files_below(dir.path()))
        EXPECT_TRUE(file.startsWith(cache_root() + "/")) << file.toStdString();
}

TEST_F(MapTest, ATooSmallOrHiddenControlLoadsNothingUntilItCan) {
    auto hidden = make_map({360, 280}, 3, {-92.2896, 34.7465}, /*show=*/false);
    auto narrow = make_map({1, 280});
    EXPECT_TRUE(network.created.isEmpty());
    EXPECT_EQ(narrow->last_tile_signature(), "");

    narrow->resize(360, 280);
    EXPECT_EQ(narrow->last_tile_signature(), "3/1/2/2/3");
    EXPECT_EQ(network.created.size(), 4);
    // The downloads have to be on the disk before the hidden control is shown, because its tiles
    // are counted with no wait.
    ASSERT_TRUE(settle(*narrow));

    hidden->show();
    EXPECT_EQ(hidden->tile_count(), 4);  // from the disk the narrow one filled
}

TEST_F(MapTest, AnUnwritableCacheCostsOnlyTheDiskCopy) {
    // A regular file where the cache directory should be.
    QFile blocker(cache_root());
    // With a file of that name in place, no directory can be created there, so every store to the
    // disk fails.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    auto map = make_map();
    ASSERT_TRUE(settle(*map));
    EXPECT_EQ(map->tile_count(), 4);
    EXPECT_EQ(shown_at_tile(*map, 1, 2), TileServer::tile_color(3, 1, 2));
}

TEST_F(MapTest, TilesJustOutsideTheViewComeAheadFromTheDiskButAreNeverDownloaded) {
    // The view is 3/1/2 to 3/2/3; the ring around it is columns 0 to 3, rows 1 to 4.
    QStringList ring;
    for (int row = 1; row <= 4; ++row) {
        for (int column = 0; column <= 3; ++column) {
            const QString key = QStringLiteral("3/%1/%2").arg(column).arg(row);
            if (key == "3/3/4") continue;  // not on the disk
            ASSERT_TRUE(TileCache::store(tile_file(key), TileServer::png_tile(3, column, row)));
            // Of the 16 tiles, four are in view and one is left off the disk, which leaves 11 to
            // wait for. The four in view are stored too, so nothing at all needs the network.
            if (column < 1 || column > 2 || row < 2 || row > 3) ring.append(key);
        }
    }
    auto map = make_map();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(ring.begin(), ring.end(),
                               [&](const QString& key) { return map->has_tile(key); });
        },
        5000));
    // A little more time for an unwanted request or load of 3/3/4 to show itself.
    QTest::qWait(20);
    EXPECT_FALSE(map->has_tile("3/3/4"));
    EXPECT_TRUE(network.created.isEmpty()) << network.tile_keys().join(' ').toStdString();
}

TEST_F(MapTest, AStaleTileThatARegionHoldsIsShownAndNotDownloaded) {
    settings.cache_seconds = 7200;
    // Tile 3/1/2 is pinned; 3/2/2 beside it is not.
    const PinnedArea area{.space = "openstreetmap",
                          .west = -134.0,
                          .south = 41.0,
                          .east = -91.0,
                          .north = 66.0,
                          .min_zoom = 3,
                          .max_zoom = 3};
    ASSERT_EQ(area_tiles(area, 3).count(), 1);
    ASSERT_TRUE(area_tiles(area, 3).contains(1, 2));
    set_pinned_areas(cache_root(), {area});
    for (const char* key : {"3/1/2", "3/2/2"}) {
        const QStringList n = QString(key).split('/');
        ASSERT_TRUE(
            TileCache::store(tile_file(key), TileServer::png_tile(3, n[1].toInt(), n[2].toInt())));
        // Both files are far past the 7200 second limit, so the pin is the only thing that sets
        // the two tiles apart.
        set_age(tile_file(key), clock.utc_now(), 90000);
    }
    tiles.answer_all(TileServer::Answer::Drop);  // no coverage

    auto map = make_map();
    // The pinned tile is drawn from its stale file with no request. Its neighbour is asked for,
    // gets no answer and stays blank although its file is there.
    EXPECT_FALSE(network.tile_keys().contains("3/1/2"));
    EXPECT_TRUE(network.tile_keys().contains("3/2/2"));
    ASSERT_TRUE(settle(*map));
    EXPECT_EQ(shown_at_tile(*map, 1, 2), TileServer::tile_color(3, 1, 2));
    EXPECT_EQ(shown_at_tile(*map, 2, 2), kBackground);
    set_pinned_areas(cache_root(), {});
}
