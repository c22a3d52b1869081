/*
 * Runs RegionDownload against a local tile server and checks three things: the files on disk, the
 * progress counts and the requests the server saw. The expected tile keys come from area_tiles,
 * and the expected bytes are recomputed from each tile's coordinates. A test sets the server's
 * answers, attaches its spies, calls start() and then waits, so that the Qt event loop can run the
 * transfer. Where the case needs it, the answers change midway, once a first request or a waiting
 * state has been seen.
 */
#include "offline_regions/region_download.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "map_canvas/tile_cache.h"
#include "platform/files.h"
#include "support/tile_server.h"

using namespace kelvaro;

namespace {

// Zooms 12-13 of a patch near Little Rock, some twenty tiles.
PinnedArea small_area() {
    return {.space = "kelvaro-dev",
            .west = -92.33,
            .south = 34.70,
            .east = -92.24,
            .north = 34.78,
            .min_zoom = 12,
            .max_zoom = 13};
}

// googletest builds a new fixture for every test, so each starts with an empty cache directory and
// a server with no requests logged. The exact request counts below rely on that.
struct DownloadFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(tiles.listen());
    }

    // Builds a new job on each call, so a test can change its copy without touching another. The
    // 50 ms retry delay lets repeated attempts finish well inside the waits of 5 and 10 seconds.
    RegionDownloadJob job() const {
        RegionDownloadJob j;
        j.area = small_area();
        j.url_template = tiles.url_template();
        j.cache_root = dir.filePath(QStringLiteral("map_tiles"));
        j.retry_ms = 50;
        return j;
    }

    // Asks TileCache for the path instead of spelling it out, so the tests look where the map's
    // cache would look.
    QString tile_path(int z, qint64 x, qint64 y) const {
        return TileCache(job().cache_root).tile_path(small_area().space, z, x, y);
    }

    // Every tile of the area, as "z/x/y".
    QStringList area_keys() const {
        QStringList keys;
        const PinnedArea area = small_area();
        for (int z = area.min_zoom; z <= area.max_zoom; ++z) {
            const TileSpan span = area_tiles(area, z);
            // Both ends of a span are inclusive. Keys run by zoom, then row, then column, so the
            // first keys lie at zoom 12 and the last one is the bottom right tile of zoom 13.
            for (qint64 y = span.first_row; y <= span.last_row; ++y)
                for (qint64 x = span.first_column; x <= span.last_column; ++x)
                    keys << QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y);
        }
        return keys;
    }

    // The count comes first because QSignalSpy::wait() only notices a new emission: a signal that
    // arrived earlier would otherwise cost the full ten seconds and fail.
    static bool run_until_complete(QSignalSpy& done) {
        return done.count() > 0 || done.wait(10000);
    }

    QTemporaryDir dir;
    TileServer tiles;
};

}  // namespace

TEST_F(DownloadFixture, WritesEveryTileOfTheAreaAsServedOnce) {
    const QStringList keys = area_keys();
    // Guards against an empty or tiny area, for which the loop below would prove next to nothing.
    ASSERT_GE(keys.size(), 8);
    RegionDownload download(job());
    QSignalSpy done(&download, &RegionDownload::completed);
    download.start();
    ASSERT_TRUE(run_until_complete(done));

    const RegionProgress progress = download.progress();
    EXPECT_EQ(progress.total, keys.size());
    EXPECT_EQ(progress.done, keys.size());
    EXPECT_EQ(progress.failed, 0);
    qint64 bytes = 0;
    for (const QString& key : keys) {
        const QStringList p = key.split('/');
        const QByteArray served =
            TileServer::png_tile(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong());
        EXPECT_EQ(read_whole_file(tile_path(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong())),
                  served)
            << key.toStdString();
        EXPECT_EQ(tiles.request_count(key), 1) << key.toStdString();
        bytes += served.size();
    }
    EXPECT_EQ(progress.bytes, bytes);
    // Each key was asked for once, so an equal total also rules out requests for tiles outside the
    // area.
    EXPECT_EQ(tiles.requested_keys().size(), keys.size());
    // The map's own headers.
    for (const LoopbackRequest& request : tiles.service().requests()) {
        EXPECT_TRUE(request.header("User-Agent").startsWith("Kelvaro/1.0 (+"));
        EXPECT_FALSE(request.header("X-Requested-With").isEmpty());
    }
}

TEST_F(DownloadFixture, KeepsAFewRequestsInFlight) {
    // Held requests get no answer, so no slot is freed and the number in flight can only stay or
    // grow.
    tiles.answer_all(TileServer::Answer::Hold);
    RegionDownloadJob j = job();
    j.parallel = 3;
    RegionDownload download(j);
    download.start();
    ASSERT_TRUE(tiles.wait_for_requests(3));
    // Gives a fourth request time to show up; checked at once, the count of three would hold even
    // without a limit.
    QTest::qWait(200);
    EXPECT_EQ(tiles.requested_keys().size(), 3);
    EXPECT_EQ(tiles.service().held_count(), 3);
}

TEST_F(DownloadFixture, FreshTilesOnTheDiskAreNotFetchedAgainStaleOnesAre) {
    const QStringList keys = area_keys();
    // As a download cut short leaves them: the first five tiles written, one of them stale.
    for (int i = 0; i < 5; ++i) {
        const QStringList p = keys[i].split('/');
        const QString path = tile_path(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong());
        ASSERT_TRUE(write_file_atomically(
            path, TileServer::png_tile(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong())));
    }
    {
        const QStringList p = keys[4].split('/');
        QFile stale(tile_path(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong()));
        ASSERT_TRUE(stale.open(QIODevice::ReadWrite));
        // Only the age changes: the content stays a valid tile, so a second fetch of it can only
        // come from the modification time. setFileTime needs the file open, hence the open()
        // above.
        ASSERT_TRUE(stale.setFileTime(QDateTime::currentDateTime().addDays(-30),
                                      QFileDevice::FileModificationTime));
    }
    RegionDownload download(job());
    QSignalSpy done(&download, &RegionDownload::completed);
    download.start();
    ASSERT_TRUE(run_until_complete(done));
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(tiles.request_count(keys[i]), i < 4 ? 0 : 1) << keys[i].toStdString();
    // Tiles found fresh count as done as well: four fewer are fetched, yet done reaches the full
    // number.
    EXPECT_EQ(download.progress().done, keys.size());
}

TEST_F(DownloadFixture, RefusedTilesAreCountedAndNotWritten) {
    const QStringList keys = area_keys();
    tiles.answer_tile(keys[0], TileServer::Answer::NotFound);
    tiles.answer_tile(keys[1], TileServer::Answer::Jpeg);
    RegionDownload download(job());
    QSignalSpy done(&download, &RegionDownload::completed);
    download.start();
    ASSERT_TRUE(run_until_complete(done));
    EXPECT_EQ(download.progress().failed, 2);
    // done includes the failed tiles, so it reaches the total even when two of them were refused.
    EXPECT_EQ(download.progress().done, keys.size());
    for (int i = 0; i < 2; ++i) {
        const QStringList p = keys[i].split('/');
        EXPECT_FALSE(QFile::exists(tile_path(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong())));
        // A missing tile or one in the wrong format is final after one request, unlike a busy
        // answer, which is retried.
        EXPECT_EQ(tiles.request_count(keys[i]), 1);
    }
}

TEST_F(DownloadFixture, ABusyServerIsAskedAgainAFewTimesBeforeATileCountsAsFailed) {
    const QStringList keys = area_keys();
    tiles.answer_tile(keys[0], TileServer::Answer::Busy);
    tiles.answer_tile(keys[1], TileServer::Answer::Busy);
    RegionDownload download(job());
    QSignalSpy done(&download, &RegionDownload::completed);
    download.start();
    // The switch to Png must wait until this tile has met Busy at least once; otherwise it might
    // succeed at the first try and no retry would be tested.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tiles.request_count(keys[1]) > 0; }, 5000));
    tiles.answer_tile(keys[1], TileServer::Answer::Png);
    ASSERT_TRUE(run_until_complete(done));

    EXPECT_EQ(download.progress().failed, 1);
    EXPECT_EQ(download.progress().done, keys.size());
    // The first request plus three retries, after which the tile counts as failed.
    EXPECT_EQ(tiles.request_count(keys[0]), 4);
    const QStringList p = keys[1].split('/');
    EXPECT_TRUE(QFile::exists(tile_path(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong())));
}

TEST_F(DownloadFixture, ALostConnectionHoldsTheDownloadAndItCarriesOnLater) {
    tiles.answer_all(TileServer::Answer::Drop);
    RegionDownload download(job());
    QSignalSpy progressed(&download, &RegionDownload::progressed);
    QSignalSpy done(&download, &RegionDownload::completed);
    download.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return download.progress().waiting_for_connection; }, 5000));
    // A dropped connection settles no tile: it is neither done nor failed, and the tile stays to
    // be fetched.
    EXPECT_EQ(download.progress().done, 0);
    // Nothing calls resume() here; the download has to find out by itself that the server answers
    // again.
    tiles.answer_all(TileServer::Answer::Png);
    ASSERT_TRUE(run_until_complete(done));
    EXPECT_EQ(download.progress().failed, 0);
    EXPECT_EQ(download.progress().done, area_keys().size());
    EXPECT_FALSE(download.progress().waiting_for_connection);
}

TEST_F(DownloadFixture, APauseStartsNoNewRequestUntilResumed) {
    RegionDownloadJob j = job();
    // One request at a time keeps most of the area still to fetch when the pause comes.
    j.parallel = 1;
    RegionDownload download(j);
    QSignalSpy done(&download, &RegionDownload::completed);
    download.start();
    ASSERT_TRUE(tiles.wait_for_requests(1));
    download.pause();
    QTest::qWait(300);
    const qsizetype while_paused = tiles.requested_keys().size();
    EXPECT_LE(while_paused, 2);  // the one in flight, and one started before the pause arrived
    EXPECT_TRUE(done.isEmpty());
    download.resume();
    ASSERT_TRUE(run_until_complete(done));
    EXPECT_EQ(tiles.requested_keys().size(), area_keys().size());
}

TEST_F(DownloadFixture, DestroyedMidwayLeavesOnlyWholeTiles) {
    const QStringList keys = area_keys();
    // The held tile keeps the download from completing, so the end of the inner scope destroys it
    // with a request still open.
    tiles.answer_tile(keys.last(), TileServer::Answer::Hold);
    auto files_on_disk = [&] {
        return std::count_if(keys.begin(), keys.end(), [&](const QString& key) {
            const QStringList p = key.split('/');
            return QFile::exists(tile_path(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong()));
        });
    };
    {
        RegionDownload download(job());
        download.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return files_on_disk() == keys.size() - 1; }, 5000));
    }
    EXPECT_EQ(files_on_disk(), keys.size() - 1);
    for (const QString& key : keys.first(keys.size() - 1)) {
        const QStringList p = key.split('/');
        EXPECT_EQ(read_whole_file(tile_path(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong())),
                  TileServer::png_tile(p[0].toInt(), p[1].toLongLong(), p[2].toLongLong()));
    }
    // Nothing but tiles: no temporary file is left behind.
    const QStringList left = QDir(job().cache_root + "/kelvaro-dev/13").entryList(QDir::Files);
    EXPECT_TRUE(left.isEmpty());
}
