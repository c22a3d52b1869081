#include "android_location/sources/gpx_replay.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "android_location/log_capture.h"
#include "android_location/native_location.h"
#include "android_location/qt_print.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/frame_loop.h"
#include "platform/geo.h"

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
    QList<double> arrivals;  // frame time at which each fix arrived
    QList<Map> fixes;

    explicit Replay(const QByteArray& document, double speed_factor = 1.0)
        : Replay(parse_gpx(document), speed_factor) {}
    Replay(GpxRead read, double speed_factor) {
        GpxReplayLocation::Options options;
        options.speed_factor = speed_factor;
        options.clock = &clock;
        plugin = std::make_unique<GpxReplayLocation>(loop, std::move(read), options);
        NativeLocation::Options where;
        where.runs_on_android = true;
        where.plugin = plugin.get();
        where.clock = &clock;
        location = std::make_unique<NativeLocation>(where);
        QObject::connect(&loop, &FrameLoop::frame, location.get(), &NativeLocation::on_frame);
        QObject::connect(&loop, &FrameLoop::came_to_foreground, location.get(),
                         &NativeLocation::on_foreground);
        QObject::connect(location.get(), &NativeLocation::location_updated, [this](const Map& fix) {
            ids << fix.text(u"point_id");
            arrivals << loop.frame_time();
            fixes << fix;
        });
    }

    // Plays the whole track in frames of `step` seconds.
    void play(double step = 0.05) {
        location->start_updates();
        for (int guard = 0; !plugin->finished() && guard < 1000000; ++guard) loop.advance(step);
    }
};

double path_metres(const QList<Map>& fixes) {
    double metres = 0.0;
    for (qsizetype i = 1; i < fixes.size(); ++i) {
        metres += haversine_m(fixes[i - 1].real(u"latitude"), fixes[i - 1].real(u"longitude"),
                              fixes[i].real(u"latitude"), fixes[i].real(u"longitude"));
    }
    return metres;
}

}  // namespace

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

TEST(GpxReplay, FixesCarryTheTrackAndASpeedFromTheSegments) {
    Replay replay(kThreePoints);
    replay.location->start_updates();
    replay.loop.advance_by(2.0, 0.1);
    const Map fix = replay.location->get_last_location();
    EXPECT_EQ(fix.text(u"point_id"), "gpx-1");
    EXPECT_EQ(fix.real(u"latitude"), 34.7475);
    EXPECT_EQ(fix.real(u"altitude_m"), 187.5);
    EXPECT_EQ(fix.real(u"accuracy_m"), 5.0);
    EXPECT_EQ(fix.text(u"recorded_at"), "2026-12-30 05:00:00");
    const double metres = haversine_m(34.7465, -92.2896, 34.7475, -92.2896);
    // The slowest of the segments before, after and across the point.
    EXPECT_NEAR(fix.real(u"speed_mps"), metres / 3.5, 1e-6);
    EXPECT_NEAR(*replay.plugin->fix_at(0).speed_mps, metres / 2.0, 1e-6);
    EXPECT_EQ(replay.plugin->fix_at(2).speed_mps, 7.25);  // its own <speed>
}

TEST(GpxReplay, OneMisplacedPointMakesNoSpeedSpike) {
    // 5 m a second, one point thrown 150 m aside, and one that jumps ahead and stays there.
    Replay replay(gpx(R"(
      <trkpt lat="45.00000" lon="14"><time>2026-05-01T10:00:00Z</time></trkpt>
      <trkpt lat="45.00005" lon="14"><time>2026-05-01T10:00:01Z</time></trkpt>
      <trkpt lat="45.00010" lon="14.002"><time>2026-05-01T10:00:02Z</time></trkpt>
      <trkpt lat="45.00015" lon="14"><time>2026-05-01T10:00:03Z</time></trkpt>
      <trkpt lat="45.00020" lon="14"><time>2026-05-01T10:00:04Z</time></trkpt>
      <trkpt lat="45.00170" lon="14"><time>2026-05-01T10:00:05Z</time></trkpt>
      <trkpt lat="45.00175" lon="14"><time>2026-05-01T10:00:06Z</time></trkpt>
      <trkpt lat="45.00180" lon="14"><time>2026-05-01T10:00:07Z</time></trkpt>)"));
    for (qsizetype i = 0; i < replay.plugin->point_count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(*replay.plugin->fix_at(i).speed_mps, 6.0);
    }
}

TEST(GpxReplay, PointsWithoutTimesArePacedFromTheTrack) {
    // Points 0.001 degrees of latitude (111.19 m) apart; "t" marks the ones with a time.
    const double leg = haversine_m(45.0, 14.0, 45.001, 14.0);
    const double steady = leg / 8.0;
    struct Case {
        const char* name;
        QList<std::optional<int>> times;  // seconds after 10:00:00
        QList<double> arrivals;
        QList<double> speeds;
    } cases[] = {
        {"no times at all", {{}, {}, {}}, {0, steady, 2 * steady}, {8, 8, 8}},
        {"between two timed points",
         {0, {}, {}, 30},
         {0, 10, 20, 30},
         {leg / 10, leg / 10, leg / 10, leg / 10}},
        {"after the last timed point", {0, 10, {}, {}}, {0, 10, 10 + steady, 10 + 2 * steady}, {}},
        {"before the first timed point",
         {{}, {}, 0, 10},
         {0, steady, 2 * steady, 2 * steady + 10},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray points;
        for (qsizetype i = 0; i < c.times.size(); ++i) {
            points += QStringLiteral(R"(<trkpt lat="%1" lon="14">)").arg(45.0 + 0.001 * i).toUtf8();
            if (const std::optional<int>& t = c.times[i]) {
                points += QDateTime(QDate(2026, 5, 1), QTime(10, 0).addSecs(*t), Qt::UTC)
                              .toString(Qt::ISODate)
                              .prepend("<time>")
                              .append("</time>")
                              .toUtf8();
            }
            points += "</trkpt>";
        }
        Replay replay(gpx(points));
        replay.play();
        ASSERT_EQ(replay.arrivals.size(), c.arrivals.size());
        for (qsizetype i = 0; i < c.arrivals.size(); ++i) {
            // The first frame is 0.05 s in; each fix comes with the first frame at or past it.
            EXPECT_NEAR(replay.arrivals[i] - 0.05, c.arrivals[i], 0.0501) << i;
            if (!c.speeds.isEmpty()) {
                EXPECT_NEAR(replay.fixes[i].real(u"speed_mps"), c.speeds[i], 1e-6) << i;
            }
        }
    }
}

TEST(GpxReplay, ARealFileWithoutTimesRidesAtASteadyPace) {
    Replay replay(read_gpx_file(QStringLiteral(KELVARO_FIXTURE_DIR "/mousehole_to_paul.gpx")),
                  10.0);
    replay.play(0.1);
    ASSERT_EQ(replay.fixes.size(), 111);
    double fastest = 0.0;
    for (const Map& fix : replay.fixes) fastest = std::max(fastest, fix.real(u"speed_mps"));
    EXPECT_LE(fastest, 8.0 + 1e-9);
    EXPECT_GT(fastest, 7.9);
    EXPECT_NEAR(replay.arrivals.last(), path_metres(replay.fixes) / 8.0 / 10.0, 0.11);
}

TEST(GpxReplay, ARouteIsRiddenAlongItsLegs) {
    const GpxRead route = read_gpx_file(QStringLiteral(KELVARO_FIXTURE_DIR "/trek.gpx"));
    ASSERT_EQ(route.kind, GpxKind::Route);
    double length = 0.0;
    for (qsizetype i = 1; i < route.points.size(); ++i) {
        length += haversine_m(route.points[i - 1].latitude, route.points[i - 1].longitude,
                              route.points[i].latitude, route.points[i].longitude);
    }
    Replay replay(route, 20.0);
    EXPECT_EQ(replay.plugin->kind(), GpxKind::Route);
    replay.play(0.1);
    ASSERT_GT(replay.fixes.size(), route.points.size());
    EXPECT_EQ(replay.fixes.first().real(u"latitude"), route.points.first().latitude);
    EXPECT_EQ(replay.fixes.last().real(u"longitude"), route.points.last().longitude);
    for (qsizetype i = 1; i < replay.fixes.size(); ++i) {
        const Map& a = replay.fixes[i - 1];
        const Map& b = replay.fixes[i];
        ASSERT_LE(haversine_m(a.real(u"latitude"), a.real(u"longitude"), b.real(u"latitude"),
                              b.real(u"longitude")),
                  24.0 + 1e-6)
            << i;
        ASSERT_TRUE(b.value(u"altitude_m").is_number()) << i;
        // Never above the steady pace; less where the route turns.
        ASSERT_LE(b.real(u"speed_mps"), 8.0 + 1e-6) << i;
    }
    EXPECT_NEAR(path_metres(replay.fixes), length, 0.5);
    EXPECT_NEAR(replay.arrivals.last(), length / 8.0 / 20.0, 0.11);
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
    // A "%1" in the name must reach the log as it stands.
    const QString good = dir.filePath("good %1.gpx");
    const QString bad = dir.filePath("bad.gpx");
    const QString skipping = dir.filePath("skipping.gpx");
    ASSERT_TRUE(write_file_atomically(good, kThreePoints));
    ASSERT_TRUE(write_file_atomically(bad, gpx(R"(<trkpt lat="1" lon="2">)")));
    ASSERT_TRUE(write_file_atomically(
        skipping, gpx(R"(<trkpt lat="undefined" lon="undefined"/><trkpt lat="1" lon="2"/>
                         <trkpt lat="0" lon="0"/><trkpt lat="1.001" lon="2"/>)")));
    FrameLoop loop;

    qunsetenv("KELVARO_SIMULATED_GPX");
    EXPECT_EQ(make_simulated_location_from_environment(loop), nullptr);

    struct Case {
        QString path;
        bool usable;
        qsizetype points;
        QString warning;  // the one warning, when any
    } cases[] = {
        {good, true, 3, {}},
        {skipping, true, 2, "2 point(s)"},
        {bad, false, 0, "demo track"},
        {dir.filePath("missing.gpx"), false, 0, "demo track"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        LogCapture log;
        qputenv("KELVARO_SIMULATED_GPX", c.path.toUtf8());
        const auto replay = make_simulated_location_from_environment(loop);
        ASSERT_EQ(replay != nullptr, c.usable);
        if (replay) {
            replay->wait_for_track();
            EXPECT_EQ(replay->point_count(), c.points);
        }
        if (c.usable) {
            const QStringList replaying = log.infos.filter("replaying");
            ASSERT_EQ(replaying.size(), 1);
            EXPECT_TRUE(replaying[0].contains(c.path + " at 1x.")) << replaying[0].toStdString();
        }
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join("\n").toStdString();
        } else {
            ASSERT_EQ(log.warnings.size(), 1);
            EXPECT_TRUE(log.warnings[0].contains(c.path));
            EXPECT_TRUE(log.warnings[0].contains(c.warning)) << log.warnings[0].toStdString();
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

// Only the start of the file is read before the app goes on: a large one whose end is broken
// still makes a replay, which then plays what came before the break.
TEST(GpxReplay, ALargeFileIsReadOffTheAppThread) {
    QTemporaryDir dir;
    const QString path = dir.filePath("large.gpx");
    constexpr int kPoints = 50000;
    QByteArray points;
    points.reserve(kPoints * 80);
    const QDateTime start(QDate(2026, 5, 1), QTime(10, 0), Qt::UTC);
    for (int i = 0; i < kPoints; ++i) {
        points += QStringLiteral(R"(<trkpt lat="%1" lon="14"><time>%2</time></trkpt>)")
                      .arg(45.0 + 0.00003 * i, 0, 'f', 6)
                      .arg(start.addSecs(i).toString(Qt::ISODate))
                      .toUtf8();
    }
    ASSERT_TRUE(write_file_atomically(path, gpx(points).chopped(30)));

    FrameLoop loop;
    LogCapture log;
    qputenv("KELVARO_SIMULATED_GPX", path.toUtf8());
    const auto replay = make_simulated_location_from_environment(loop);
    qunsetenv("KELVARO_SIMULATED_GPX");
    ASSERT_NE(replay, nullptr);
    replay->startLocationUpdates(1000, 5.0);
    replay->wait_for_track();
    EXPECT_EQ(replay->point_count(), kPoints - 1);
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_TRUE(log.warnings[0].contains("breaks off")) << log.warnings[0].toStdString();
    loop.advance(0.05);
    EXPECT_EQ(replay->delivered_count(), 1);
}

// The replay is a plugin of location only: every other service says at once that it is not
// there, so a desktop ride in device mode never waits on a picker that cannot open.
TEST(GpxReplay, ServicesOtherThanLocationAnswerThatTheyAreAbsent) {
    Replay replay(kThreePoints);
    NativeLocation& location = *replay.location;
    QStringList answers;
    QObject::connect(&location, &NativeLocation::photo_error,
                     [&](const QString&) { answers << "photo_error"; });
    QObject::connect(&location, &NativeLocation::document_error,
                     [&](const QString&) { answers << "document_error"; });
    QObject::connect(&location, &NativeLocation::biometric_result,
                     [&](bool success, const QString&) { answers << (success ? "yes" : "no"); });

    location.pick_profile_photo();
    EXPECT_TRUE(location.pick_gpx_document());
    location.authenticate();
    EXPECT_EQ(answers, (QStringList{"photo_error", "document_error", "no"}));

    EXPECT_FALSE(location.biometric_available());
    EXPECT_EQ(location.share_directory(), "");
    EXPECT_FALSE(location.share_file("/tmp/ride.gpx", "application/gpx+xml", "Ride"));
    EXPECT_EQ(location.consume_launch_url(), "");
    location.configure_notification_sync("http://127.0.0.1:9", "refresh");
    EXPECT_EQ(location.get_notification_refresh_token(), "");
}
