#include "android_location/gpx_replay.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "android_location/geo.h"
#include "android_location/log_capture.h"
#include "android_location/native_location.h"
#include "android_location/qt_print.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/frame_loop.h"

using namespace kelvaro;
using kelvaro::testing::LogCapture;

namespace {

QByteArray gpx(const QByteArray& points) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>)" +
           points + "</trkseg></trk></gpx>";
}

const QByteArray kThreePoints = gpx(R"(
  <trkpt lat="34.7465" lon="-92.2896"><ele>185.0</ele><time>2026-05-01T10:00:00Z</time></trkpt>
  <trkpt lat="34.7475" lon="-92.2896"><ele>187.5</ele><time>2026-05-01T10:00:02Z</time>
    <extensions><power>120</power></extensions></trkpt>
  <trkpt lat="34.7485" lon="-92.2896"><time>2026-05-01T10:00:05.500Z</time><speed>7.25</speed></trkpt>
)");

struct Replay {
    FrameLoop loop;
    ManualClock clock{QDateTime(QDate(2026, 12, 30), QTime(5, 0), Qt::UTC)};
    std::unique_ptr<GpxReplayLocation> plugin;
    std::unique_ptr<NativeLocation> location;
    QStringList ids;

    explicit Replay(const QByteArray& document, double speed_factor = 1.0) {
        GpxReplayLocation::Options options;
        options.speed_factor = speed_factor;
        options.clock = &clock;
        plugin = std::make_unique<GpxReplayLocation>(loop, *parse_gpx(document), options);
        NativeLocation::Options where;
        where.runs_on_android = true;
        where.plugin = plugin.get();
        where.clock = &clock;
        location = std::make_unique<NativeLocation>(where);
        QObject::connect(&loop, &FrameLoop::frame, location.get(), &NativeLocation::on_frame);
        QObject::connect(&loop, &FrameLoop::came_to_foreground, location.get(),
                         &NativeLocation::on_foreground);
        QObject::connect(location.get(), &NativeLocation::location_updated,
                         [this](const Map& fix) { ids << fix.text(u"point_id"); });
    }
};

}  // namespace

TEST(GpxReplay, ParsesTrackPointsWithWhatTheyCarry) {
    QString error;
    const auto points = parse_gpx(kThreePoints, &error);
    ASSERT_TRUE(points) << error.toStdString();
    ASSERT_EQ(points->size(), 3);
    EXPECT_EQ((*points)[1].latitude, 34.7475);
    EXPECT_EQ((*points)[1].longitude, -92.2896);
    EXPECT_EQ((*points)[1].elevation_m, 187.5);
    EXPECT_FALSE((*points)[2].elevation_m);
    EXPECT_EQ((*points)[2].speed_mps, 7.25);
    EXPECT_EQ((*points)[2].time->toMSecsSinceEpoch() - (*points)[0].time->toMSecsSinceEpoch(),
              5500);
}

TEST(GpxReplay, UnreadableValuesInsideAPointCountAsMissing) {
    const auto points = parse_gpx(gpx(R"(<trkpt lat=" 1.5 " lon="2"><ele>high</ele>
        <time>yesterday</time><speed>-3</speed></trkpt>)"));
    ASSERT_TRUE(points);
    EXPECT_EQ((*points)[0].latitude, 1.5);
    EXPECT_FALSE((*points)[0].elevation_m || (*points)[0].time || (*points)[0].speed_mps);
}

TEST(GpxReplay, RejectsDocumentsThatAreNotUsableTracks) {
    const QByteArray cases[] = {
        "",
        "not xml at all",
        gpx(R"(<trkpt lat="1" lon="2">)"),  // unclosed
        R"(<kml><trkpt lat="1" lon="2"/></kml>)",
        gpx(R"(<trkpt lon="2"/>)"),
        gpx(R"(<trkpt lat="91" lon="2"/>)"),
        gpx(R"(<trkpt lat="1" lon="east"/>)"),
        gpx(R"(<trkpt lat="nan" lon="2"/>)"),
        gpx(""),
        gpx(R"(<rtept lat="1" lon="2"/>)"),
    };
    for (const QByteArray& document : cases) {
        SCOPED_TRACE(document.toStdString());
        QString error;
        EXPECT_FALSE(parse_gpx(document, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

TEST(GpxReplay, DeliversFixesAtTheRecordedPaceWhileUpdatesRun) {
    for (double factor : {1.0, 2.0}) {
        SCOPED_TRACE(factor);
        Replay replay(kThreePoints, factor);
        replay.loop.advance_by(10.0, 0.1);
        EXPECT_TRUE(replay.ids.isEmpty());  // the track waits for updates

        // Frame time below is track time over the factor.
        replay.location->start_updates();
        replay.loop.advance(0.05 / factor);
        EXPECT_EQ(replay.ids, QStringList{"gpx-0"});
        replay.loop.advance_by(1.9 / factor, 0.05);
        EXPECT_EQ(replay.ids.size(), 1);
        replay.loop.advance_by(0.1 / factor, 0.05);
        EXPECT_EQ(replay.ids.size(), 2);

        // Stopped, the track waits where it was.
        replay.location->stop_updates();
        replay.loop.advance_by(10.0, 0.1);
        EXPECT_EQ(replay.ids.size(), 2);
        replay.location->start_updates();
        replay.loop.advance_by(3.3 / factor, 0.05);
        EXPECT_EQ(replay.ids.size(), 2);
        replay.loop.advance_by(0.2 / factor, 0.05);
        EXPECT_EQ(replay.ids, QStringList({"gpx-0", "gpx-1", "gpx-2"}));
        EXPECT_TRUE(replay.plugin->finished());
    }
}

TEST(GpxReplay, FixesCarryTheTrackAndASpeedFromTheSegment) {
    Replay replay(kThreePoints);
    replay.location->start_updates();
    replay.loop.advance_by(2.0, 0.1);
    const Map fix = replay.location->get_last_location();
    EXPECT_EQ(fix.text(u"point_id"), "gpx-1");
    EXPECT_EQ(fix.real(u"latitude"), 34.7475);
    EXPECT_EQ(fix.real(u"altitude_m"), 187.5);
    EXPECT_EQ(fix.real(u"accuracy_m"), 5.0);
    EXPECT_NEAR(fix.real(u"speed_mps"), haversine_m(34.7465, -92.2896, 34.7475, -92.2896) / 2.0,
                1e-9);
    EXPECT_EQ(fix.text(u"recorded_at"), "2026-12-30 05:00:00");
    EXPECT_EQ(replay.plugin->fix_at(2).speed_mps, 7.25);
    EXPECT_FALSE(replay.plugin->fix_at(0).speed_mps);
}

TEST(GpxReplay, PointsWithoutTimesComeASecondApart) {
    Replay replay(gpx(R"(<trkpt lat="1" lon="1"/><trkpt lat="1.001" lon="1"/>
                         <trkpt lat="1.002" lon="1"/>)"));
    replay.location->start_updates();
    replay.loop.advance_by(1.95, 0.05);
    EXPECT_EQ(replay.ids.size(), 2);
    replay.loop.advance(0.05);
    EXPECT_EQ(replay.ids.size(), 3);
}

TEST(GpxReplay, FixesMadeInTheBackgroundAreDrainedInOrderOnReturn) {
    Replay replay(kThreePoints, 10.0);
    replay.location->start_updates();
    replay.loop.advance(0.05);
    replay.loop.notify_background();
    replay.loop.advance_by(1.0, 0.05);
    EXPECT_EQ(replay.ids, QStringList{"gpx-0"});
    EXPECT_EQ(replay.plugin->buffered_count(), 2);

    replay.loop.notify_foreground();
    replay.loop.advance(0.05);
    EXPECT_EQ(replay.ids, QStringList({"gpx-0", "gpx-1", "gpx-2"}));
    EXPECT_EQ(replay.plugin->buffered_count(), 0);
}

TEST(GpxReplay, EnvironmentChoosesTheTrackOrWarnsOnceAndFallsBack) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.gpx");
    const QString bad = dir.filePath("bad.gpx");
    ASSERT_TRUE(write_file_atomically(good, kThreePoints));
    ASSERT_TRUE(write_file_atomically(bad, gpx(R"(<trkpt lat="1" lon="2">)")));
    FrameLoop loop;

    qunsetenv("KELVARO_SIMULATED_GPX");
    EXPECT_EQ(make_simulated_location_from_environment(loop), nullptr);

    struct Case {
        QString path;
        bool usable;
    } cases[] = {{good, true}, {bad, false}, {dir.filePath("missing.gpx"), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LogCapture log;
        qputenv("KELVARO_SIMULATED_GPX", c.path.toUtf8());
        const auto replay = make_simulated_location_from_environment(loop);
        EXPECT_EQ(replay != nullptr, c.usable);
        if (c.usable) {
            EXPECT_EQ(replay->point_count(), 3);
            EXPECT_TRUE(log.warnings.isEmpty());
        } else {
            ASSERT_EQ(log.warnings.size(), 1);
            EXPECT_TRUE(log.warnings[0].contains(c.path));
            EXPECT_TRUE(log.warnings[0].contains("demo track"));
        }
    }

    qputenv("KELVARO_SIMULATED_GPX", good.toUtf8());
    qputenv("KELVARO_SIMULATED_GPX_SPEED", "fast");
    LogCapture log;
    EXPECT_NE(make_simulated_location_from_environment(loop), nullptr);
    EXPECT_EQ(log.warnings.size(), 1);
    qunsetenv("KELVARO_SIMULATED_GPX");
    qunsetenv("KELVARO_SIMULATED_GPX_SPEED");
}
