// Offline regions through their door, with a real store file, a real tile cache and a tile
// server on loopback.

#include "offline_regions/offline_regions.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <csignal>

#include "core/json.h"
#include "map_canvas/tile_cache.h"
#include "offline_store/offline_store.h"
#include "platform/files.h"
#include "region_fixture.h"
#include "support/tile_server.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

// A trail row as the map screen keeps it: one line through the given points.
Map trail(const QString& id, std::initializer_list<QPointF> points) {
    List line;
    for (QPointF p : points) line.append(List{p.x(), p.y()});
    // The same line stands in the row twice, as geometry and as the first entry of geometry_parts;
    // the row file test at the end relies on this.
    return Map{{"id", id}, {"name", id}, {"geometry", line}, {"geometry_parts", List{line}}};
}

Map riding_area(const QString& id, QPointF at) {
    return Map{
        {"id", id}, {"name", id}, {"location", Map{{"longitude", at.x()}, {"latitude", at.y()}}}};
}

// Each test gets its own directory, tile server and clock. Tests steer the map source by assigning
// url and provider, and stand in for an app restart by calling open() again on the same directory.
class RegionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tiles.listen());
        url = tiles.url_template();
        open();
    }
    void TearDown() override {
        // The regions go first so that they start no more work; removals still running on the
        // thread pool must then finish before the temporary directory is deleted.
        regions.reset();
        OfflineRegions::wait_for_removals();
    }

    void open() {
        // The regions hold a reference to the store, so they are destroyed before it. Both are
        // then built anew from what is on the disk.
        regions.reset();
        store.reset();
        store = std::make_unique<OfflineStore>(OfflineStore::Options{store_file(), &clock});
        OfflineRegionsOptions options = region_options(dir.path(), url);
        options.clock = &clock;
        // The callback reads provider and url at each call, so a test can change the source
        // without reopening.
        options.source = [this] { return RegionSource{provider, url, 3600}; };
        regions = std::make_unique<OfflineRegions>(*store, options);
    }

    QString store_file() const { return dir.filePath("kelvaro_offline.json"); }
    // The store file once everything is folded into it.
    qint64 store_size() {
        // The size is read from the disk, so changes still held in memory must be written out
        // first.
        store->save_store();
        store->flush();
        return QFileInfo(store_file()).size();
    }
    QString tiles_root() const { return dir.filePath("map_tiles"); }

    QStringList tile_files() const {
        QStringList files;
        QDirIterator it(tiles_root(), {"*.png"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) files << it.next();
        // QDirIterator promises no order, so sorting makes two listings of the same files equal.
        files.sort();
        return files;
    }

    bool wait_ready(const QString& id) {
        // qWaitFor keeps processing events, which lets downloads and signals on this thread go on
        // while the test waits. An unknown id counts as not ready and ends in false after 15
        // seconds.
        return QTest::qWaitFor(
            [&] {
                const std::optional<Map> r = regions->region(id);
                return r && r->text(u"status") == u"READY";
            },
            15000);
    }

    // Members are destroyed in reverse order, so the regions go before the store they refer to,
    // and the directory goes last.
    QTemporaryDir dir;
    TileServer tiles;
    QString url;
    QString provider = "kelvaro-dev";
    ManualClock clock{QDateTime::currentDateTimeUtc()};
    std::unique_ptr<OfflineStore> store;
    std::unique_ptr<OfflineRegions> regions;
};

}  // namespace

TEST_F(RegionsTest, OnlyASourceMadeForBulkDownloadsIsUsed) {
    // The refused host is matched without regard to case and with its subdomains, and a template
    // that is not fetched over the web is refused as well.
    const struct {
        const char* url;
        bool allowed;
    } rows[] = {
        {"", false},
        {"https://tile.openstreetmap.org/{z}/{x}/{y}.png", false},
        {"https://a.tile.openstreetmap.org/{z}/{x}/{y}.png", false},
        {"https://TILE.OpenStreetMap.org/{z}/{x}/{y}.png", false},
        {"file:///sdcard/{z}/{x}/{y}.png", false},
        {"https://tiles.example.org/{z}/{x}/{y}.png", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        url = row.url;
        EXPECT_EQ(regions->source_refusal().isEmpty(), row.allowed);
        // Only refused sources go through add(); the allowed row stops at source_refusal(), so the
        // test sends nothing to that host.
        if (!row.allowed) {
            EXPECT_EQ(regions->refusal(test_area()),
                      "This map source does not allow offline downloads");
            EXPECT_TRUE(regions->add("No", test_area()).isEmpty());
        }
    }
    // A refused add() leaves no row behind and asks for no tile.
    EXPECT_TRUE(regions->regions().empty());
    EXPECT_TRUE(tiles.requested_keys().isEmpty());
}

TEST_F(RegionsTest, ARegionDownloadsItsTilesPinsThemAndKeepsItsRowsOutOfTheStore) {
    const qint64 before = store_size();
    // The spy must be connected before add(), or a region that became ready early would go
    // uncounted.
    QSignalSpy ready(regions.get(), &OfflineRegions::region_ready);
    const QString id = regions->add("  Little Rock  ", test_area());
    ASSERT_FALSE(id.isEmpty());
    // 120 trails of 500 vertices inside, and one outside that is not kept.
    List trails, areas;
    for (int i = 0; i < 120; ++i) {
        List line;
        // 120 trails of 500 points make 60,000 points, so the 10 KiB allowed below for the store's
        // growth can only hold if the rows are kept elsewhere.
        for (int v = 0; v < 500; ++v) line.append(List{-92.32 + v * 0.0001, 34.72 + i * 0.0003});
        trails.append(Map{{"id", QString::number(i)}, {"geometry_parts", List{line}}});
    }
    trails.append(trail("far", {{-100.0, 40.0}, {-100.1, 40.1}}));
    areas.append(riding_area("in", {-92.3, 34.74}));
    areas.append(riding_area("out", {-80.0, 34.74}));
    // Rows arrive after add(), while the region may still be downloading. Those outside the area
    // are dropped, which leaves 120 of 121 trails and one of two riding areas.
    regions->set_rows(id, trails, areas);
    ASSERT_TRUE(wait_ready(id));
    ASSERT_EQ(ready.count(), 1);
    EXPECT_EQ(ready[0][1].toLongLong(), 0);

    const Map region = *regions->region(id);
    EXPECT_EQ(region.text(u"name"), "Little Rock");
    EXPECT_EQ(region.integer(u"tiles_done"), area_tile_count(test_area()));
    EXPECT_EQ(region.integer(u"tile_count"), area_tile_count(test_area()));
    EXPECT_EQ(region.integer(u"progress"), 100);
    EXPECT_EQ(region.integer(u"trail_count"), 120);
    EXPECT_EQ(region.integer(u"area_count"), 1);
    EXPECT_EQ(tile_files().size(), area_tile_count(test_area()));
    EXPECT_EQ(tiles.requested_keys().size(), area_tile_count(test_area()));
    EXPECT_LE(store_size() - before, 10 * 1024);
    EXPECT_EQ(regions->status_of(region), "READY");
    // The same saved row gives two answers: status_of() works out the age from the clock when it
    // is called, so nothing has to be written for a region to go out of date.
    clock.set_utc(clock.utc_now().addSecs(3600));
    EXPECT_EQ(regions->status_of(region), "OUT OF DATE");

    // Pinned: the cache's trim leaves them all.
    TileCache::trim(tiles_root(), 1);
    EXPECT_EQ(tile_files().size(), area_tile_count(test_area()));

    // A new run reads the same region, and its rows from their file.
    open();
    ASSERT_TRUE(regions->region(id));
    // The point is the first vertex of trail 0, and each later trail starts 0.0003 degrees further
    // north, so the nearest-first order puts trail 0 in front.
    const RegionRows rows = regions->saved_rows_at({-92.32, 34.72});
    ASSERT_EQ(rows.trails.size(), 120);
    EXPECT_EQ(rows.trails.at(0).to_map().text(u"id"), "0");  // the nearest
    EXPECT_TRUE(rows.trails.at(0).to_map().boolean(u"saved_offline"));
    ASSERT_EQ(rows.areas.size(), 1);
    EXPECT_TRUE(regions->saved_rows_at({-92.0, 34.72}).trails.empty());
}

TEST_F(RegionsTest, ARegionPastTheBudgetIsRefusedWithItsFigures) {
    // 1 << 20 is 1048576 bytes. At 25000 bytes a tile that holds 41 tiles, and at the 1000 bytes a
    // tile measured further down it holds 1048, so the same area is first refused and then
    // accepted.
    regions->set_budget_bytes(1 << 20);
    EXPECT_EQ(regions->budget_bytes(), 1 << 20);
    // No tile in the cache yet: some 25 kB a tile is assumed.
    const RegionEstimate e = regions->estimate(test_area());
    EXPECT_EQ(e.tiles, area_tile_count(test_area()));
    EXPECT_EQ(e.bytes, e.tiles * 25000);
    // The message divides by 1048576, so this budget reads as exactly 1.0 MB.
    EXPECT_EQ(regions->refusal(test_area()),
              QStringLiteral("This region needs about %1 MB, but only 1.0 MB of the 1.0 MB "
                             "offline budget is free")
                  .arg(QString::number(e.bytes / 1048576.0, 'f', 1)));
    EXPECT_TRUE(regions->add("Too big", test_area()).isEmpty());

    // With tiles in the cache, their average size is the measure.
    ASSERT_TRUE(TileCache::store(TileCache(tiles_root()).tile_path("kelvaro-dev", 1, 0, 0),
                                 QByteArray(1000, 'x')));
    // The one cached tile is at zoom 1, outside the region's zooms, yet its 1000 bytes set the
    // average for the estimate.
    EXPECT_EQ(regions->estimate(test_area()).bytes, e.tiles * 1000);
    EXPECT_FALSE(regions->add("Fits now", test_area()).isEmpty());
    // The budget setting survives a restart.
    open();
    EXPECT_EQ(regions->budget_bytes(), 1 << 20);
}

TEST_F(RegionsTest, DeletingARegionFreesOnlyTheTilesNoOtherRegionHolds) {
    PinnedArea west = test_area(), east = test_area();
    // Only the longitudes differ, and East begins inside West, so the tiles of the overlap are
    // held by both regions.
    east.west = -92.29;
    east.east = -92.21;
    const QString a = regions->add("West", west);
    const QString b = regions->add("East", east);
    ASSERT_TRUE(wait_ready(a));
    ASSERT_TRUE(wait_ready(b));
    const qsizetype all = tile_files().size();

    regions->remove(a);
    // remove() leaves the deletion of the files to the thread pool, so they can be checked only
    // after this wait.
    OfflineRegions::wait_for_removals();
    EXPECT_FALSE(regions->region(a));
    const QString space = "kelvaro-dev";
    const TileCache cache(tiles_root());
    qsizetype kept = 0;
    for (int z = 12; z <= 15; ++z) {
        const TileSpan span = area_tiles(west, z);
        for (qint64 y = span.first_row; y <= span.last_row; ++y)
            for (qint64 x = span.first_column; x <= span.last_column; ++x) {
                // Of West's tiles, exactly those that East also covers must still be there.
                const bool shared = area_tiles(east, z).contains(x, y);
                EXPECT_EQ(QFile::exists(cache.tile_path(space, z, x, y)), shared);
                kept += shared;
            }
    }
    // Without a shared tile the loop above would pass and prove nothing about sharing.
    EXPECT_GT(kept, 0);
    // The total equals East's own count, so the tiles that East alone holds were left untouched
    // too.
    EXPECT_EQ(tile_files().size(), area_tile_count(east));
    EXPECT_LT(tile_files().size(), all);

    regions->remove(b);
    OfflineRegions::wait_for_removals();
    EXPECT_TRUE(tile_files().isEmpty());
    EXPECT_TRUE(regions->regions().empty());
}

TEST_F(RegionsTest, ARegionSavedAgainWhileTheOldOneIsBeingDeletedKeepsItsTiles) {
    const QString old = regions->add("Old", test_area());
    ASSERT_TRUE(wait_ready(old));
    const qsizetype all = tile_files().size();
    ASSERT_EQ(all, area_tile_count(test_area()));

    // The deletion waits behind a busy pool while the same area is saved again.
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // With a single thread, the job that waits on the semaphore keeps any later job in the queue,
    // so the deletion cannot start before the release.
    pool->setMaxThreadCount(1);
    QSemaphore release;
    pool->start([&] { release.acquire(); });
    // A failed assertion below must not leave the pool blocked: its destructor would wait.
    auto unblock = qScopeGuard([&] {
        // On the normal path the waiting job has taken the permit by the end of the test, so the
        // guard adds another one that nobody takes. When an assertion fails early, this is the
        // release that frees the thread.
        if (release.available() == 0) release.release();
    });
    regions->remove(old);
    const QString again = regions->add("Again", test_area());
    // The second save has to become ready while the deletion is still queued.
    ASSERT_TRUE(wait_ready(again));
    // The release has to come before the wait, which would otherwise never end.
    release.release();
    OfflineRegions::wait_for_removals();
    // The global pool is shared with the other tests in this process, so its thread count is put
    // back.
    pool->setMaxThreadCount(threads);

    // The deletion ran after the new region had claimed the same tiles. It must go by the regions
    // that exist when it runs, not by those that existed when it was queued.
    EXPECT_EQ(tile_files().size(), all);
}

TEST_F(RegionsTest, AnOlderRegionReadsAsBeforeAndBecomesARealOne) {
    // As the save-metadata action of earlier versions left it, with trails of 200 vertices.
    auto long_trail = [](const QString& id, QPointF from) {
        List line;
        // 200 vertices a trail make the rows heavy enough that moving them out of the store
        // shrinks it, even though the region gains its new fields.
        for (int v = 0; v < 200; ++v) line.append(List{from.x() + v * 1e-5, from.y()});
        return Map{{"id", id}, {"geometry_parts", List{line}}};
    };
    store->add_region(
        Map{{"id", "old"},
            {"name", "Current trail metadata"},
            {"status", "READY"},
            {"size", "2 trails"},
            {"updated", "2026-01-01"},
            {"progress", 100},
            {"trails", List{long_trail("t1", {-92.3, 34.74}), long_trail("t2", {-92.26, 34.76})}}});
    open();
    const Map old = regions->regions().at(0).to_map();
    // The stored status says READY, but a row without an area has no tiles to be ready, so
    // status_of() gives METADATA instead.
    EXPECT_EQ(regions->status_of(old), "METADATA");
    EXPECT_EQ(old.text(u"size"), "2 trails");
    EXPECT_FALSE(OfflineRegions::area_of(old));
    const qint64 with_trails = store_size();

    // Passing an existing id turns that row into a full region in place; no second row appears.
    ASSERT_EQ(regions->add("Old one", test_area(), "old"), "old");
    ASSERT_EQ(regions->regions().size(), 1);
    ASSERT_TRUE(wait_ready("old"));
    // The trails have moved from the store into the region's own file, from which saved_rows_at()
    // then reads them.
    EXPECT_FALSE(regions->region("old")->contains(u"trails"));
    EXPECT_LT(store_size(), with_trails);
    const RegionRows rows = regions->saved_rows_at({-92.26, 34.76});
    ASSERT_EQ(rows.trails.size(), 2);
    EXPECT_EQ(rows.trails.at(0).to_map().text(u"id"), "t2");
}

TEST_F(RegionsTest, ALookupThatFindsNothingKeepsTheRowsAlreadySaved) {
    // A failed lookup answers empty lists, like a region without trails.
    store->add_region(Map{{"id", "old"},
                          {"name", "Current trail metadata"},
                          {"status", "READY"},
                          {"trails", List{trail("t1", {{-92.3, 34.74}, {-92.29, 34.75}})}}});
    open();
    ASSERT_EQ(regions->add("Old one", test_area(), "old"), "old");
    ASSERT_TRUE(wait_ready("old"));

    // Empty lists neither replace the saved trail nor set rows_saved, so a failed lookup is not
    // taken for a finished one.
    regions->set_rows("old", {}, {});
    EXPECT_FALSE(regions->region("old")->boolean(u"rows_saved"));
    EXPECT_EQ(regions->saved_rows_at({-92.3, 34.74}).trails.size(), 1);

    regions->set_rows("old", List{trail("t2", {{-92.26, 34.76}, {-92.25, 34.76}})},
                      List{riding_area("a1", {-92.27, 34.75})});
    EXPECT_TRUE(regions->region("old")->boolean(u"rows_saved"));
    const RegionRows rows = regions->saved_rows_at({-92.3, 34.74});
    // A lookup that does find rows adds to the saved ones: t1 from the old region stays beside the
    // new t2, again with the nearest first.
    ASSERT_EQ(rows.trails.size(), 2);
    EXPECT_EQ(rows.trails.at(0).to_map().text(u"id"), "t1");
    EXPECT_EQ(rows.trails.at(1).to_map().text(u"id"), "t2");
    EXPECT_EQ(rows.areas.size(), 1);
}

TEST_F(RegionsTest, AnOlderRegionKeepsItsTrailsWhenTheirFileCannotBeWritten) {
    store->add_region(Map{{"id", "old"},
                          {"status", "READY"},
                          {"trails", List{trail("t1", {{-92.3, 34.74}, {-92.29, 34.75}})}}});
    open();
    // A file where the rows' directory should be.
    QFile blocker(dir.filePath("map_regions"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // An empty id reports the failure. The trails may leave the store only once their file is
    // written, or this would lose the one copy.
    EXPECT_TRUE(regions->add("Old one", test_area(), "old").isEmpty());
    // Reopening reads the store from its file, which shows that the old row is intact on the disk
    // and not just in memory.
    open();
    const std::optional<Map> old = regions->region("old");
    ASSERT_TRUE(old);
    EXPECT_EQ(old->list(u"trails").size(), 1);
    EXPECT_FALSE(OfflineRegions::area_of(*old));
}

TEST_F(RegionsTest, ARegionWaitsWhileTheServiceNamesAnotherMap) {
    // Held answers keep the download unfinished, so the region can be paused in the middle.
    tiles.answer_all(TileServer::Answer::Hold);
    const QString a = regions->add("First", test_area());
    ASSERT_TRUE(tiles.wait_for_requests(1));
    regions->pause(a);

    // Another map's tiles would land among this one's.
    provider = "another-map";
    tiles.answer_all(TileServer::Answer::Png);
    regions->resume(a);
    // Neither resuming nor news of a changed source may start the download while the provider's
    // name differs, even though the url is still the same.
    regions->source_changed();
    // That nothing starts cannot be waited for as an event, so the test allows a fixed time for it
    // to go wrong.
    QTest::qWait(300);
    EXPECT_EQ(regions->progress(a), nullptr);
    // Requests of the paused download may still reach the server, but none wrote a tile.
    EXPECT_TRUE(tile_files().isEmpty());
    // The resumed region is marked DOWNLOADING but has no progress object: it is waiting, and
    // source_changed() below sets it going once the name fits again.
    EXPECT_EQ(regions->region(a)->text(u"status"), "DOWNLOADING");

    provider = "kelvaro-dev";
    regions->source_changed();
    ASSERT_TRUE(wait_ready(a));
}

TEST_F(RegionsTest, APausedRegionWaitsAndOthersGoFirst) {
    tiles.answer_all(TileServer::Answer::Hold);
    const QString a = regions->add("First", test_area());
    // Once a request has reached the server the download is truly running, so the pause stops
    // active work and not a queued region.
    ASSERT_TRUE(tiles.wait_for_requests(1));
    regions->pause(a);
    EXPECT_EQ(regions->region(a)->text(u"status"), "PAUSED");
    EXPECT_EQ(regions->progress(a), nullptr);
    tiles.answer_all(TileServer::Answer::Png);
    PinnedArea other = test_area();
    other.min_zoom = other.max_zoom = 12;
    const QString b = regions->add("Second", other);
    ASSERT_TRUE(wait_ready(b));
    // The end of another download must not wake a paused region; only resume() does.
    EXPECT_EQ(regions->region(a)->text(u"status"), "PAUSED");
    regions->resume(a);
    ASSERT_TRUE(wait_ready(a));
}

TEST_F(RegionsTest, KilledMidDownloadItResumesWithoutFetchingWhatIsOnTheDisk) {
    // From here the child process alone downloads into this directory, so the tiles counted below
    // are its work.
    regions.reset();
    // Slow enough to be killed midway.
    tiles.service().set_fallback([](const LoopbackRequest& request) {
        // The path starts with a slash, so p[0] is empty and zoom, column and row are p[2] to
        // p[4]; chopped(4) cuts ".png", which turns "1625.png" into 1625.
        const QStringList p = request.path.split('/');
        LoopbackResponse answer = LoopbackResponse::raw(
            200,
            TileServer::png_tile(p[2].toInt(), p[3].toLongLong(), p[4].chopped(4).toLongLong()),
            "image/png");
        return answer.after(20);
    });
    QProcess child;
    child.start(REGION_CHILD, {dir.path(), url});
    ASSERT_TRUE(child.waitForStarted());
    // Twenty tiles show that the download is well under way. SIGKILL then lets no destructor or
    // final save run, so only what had already reached the disk survives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tile_files().size() >= 20; }, 15000));
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished());
    QTest::qWait(200);  // the dead child's last requests, still in the server's sockets
    const QStringList before = tile_files();
    // Had the child finished, there would be nothing left to resume.
    ASSERT_LT(before.size(), area_tile_count(test_area()));
    QHash<QString, QByteArray> bytes;
    for (const QString& file : before) bytes.insert(file, *read_whole_file(file));
    // Forgetting the child's requests leaves only those of the resumed run for the checks below.
    tiles.service().clear_requests();

    open();  // the next launch
    const Map region = regions->regions().at(0).to_map();
    const QString id = region.text(u"id");
    // The region was on the disk before the kill, and it carries on after open() without a call to
    // resume().
    EXPECT_EQ(region.text(u"status"), "DOWNLOADING");
    ASSERT_TRUE(wait_ready(id));
    EXPECT_EQ(tile_files().size(), area_tile_count(test_area()));
    // Nothing on the disk before was fetched again, and it is as it was.
    const TileCache cache(tiles_root());
    for (const LoopbackRequest& request : tiles.service().requests()) {
        const QStringList p = request.path.split('/');
        const QString path = cache.tile_path("kelvaro-dev", p[2].toInt(), p[3].toLongLong(),
                                             p[4].chopped(4).toLongLong());
        EXPECT_FALSE(bytes.contains(path)) << request.line().toStdString();
    }
    // The count must match exactly: each missing tile is asked for once, with no repeats.
    EXPECT_EQ(tiles.service().requests().size(), area_tile_count(test_area()) - before.size());
    for (auto it = bytes.begin(); it != bytes.end(); ++it)
        EXPECT_EQ(read_whole_file(it.key()), it.value());
}

TEST(RegionFiles, ATrailsFirstLineIsKeptOnceAndSharedAgainWhenRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const Map row = trail("t", {{-92.3, 34.7}, {-92.2, 34.8}});
    ASSERT_TRUE(write_region_rows(dir.path(), "r", {List{row}, List{}}));
    const QByteArray text = *read_whole_file(region_rows_path(dir.path(), "r"));
    // The closing quote and colon matter, since geometry_parts is in the file and must not match.
    EXPECT_FALSE(text.contains("\"geometry\":"));
    EXPECT_EQ(text.count("-92.3"), 1);
    const std::optional<RegionRows> read = read_region_rows(dir.path(), "r");
    ASSERT_TRUE(read);
    const Map back = read->trails.at(0).to_map();
    // The reader rebuilds geometry from the first part, so the row comes back equal to the one
    // written.
    for (const char16_t* key : {u"id", u"name", u"geometry", u"geometry_parts"})
        EXPECT_EQ(back.value(key), row.value(key));
    // An id from a foreign file never names a path outside the directory.
    EXPECT_EQ(QFileInfo(region_rows_path(dir.path(), "../../etc/x")).absolutePath(),
              QFileInfo(dir.path() + "/x").absolutePath());
    // A missing file gives no value, unlike the damaged one below, which still gives its readable
    // rows.
    EXPECT_FALSE(read_region_rows(dir.path(), "missing"));

    // A damaged file: what is no object is left out.
    ASSERT_TRUE(write_file_atomically(region_rows_path(dir.path(), "bad"),
                                      R"({"trails": [1, "x", null, {"id": "t"}], "areas": [[]]})"));
    const std::optional<RegionRows> damaged = read_region_rows(dir.path(), "bad");
    ASSERT_TRUE(damaged);
    // Of four entries only the object is left, and the array inside areas is no object either, so
    // that list ends up empty.
    ASSERT_EQ(damaged->trails.size(), 1);
    EXPECT_EQ(damaged->trails.at(0).to_map().text(u"id"), "t");
    EXPECT_TRUE(damaged->areas.empty());
}
