/*
 * Drives the ride recorder through a RecorderRig, in Demo or Device mode, and checks the live ride
 * map, the store's file and queue, and the signals sent. Time has two separate sources: `on_frame`
 * moves the ride clock, while the rig's manual clock gives time stamps and the ages of fixes and
 * saves. Neither moves the other, so a test advances the one its rule depends on. Device fixes go
 * in through `deliver`, mostly along one meridian so that distances can be set to the metre. Saves
 * are confirmed through the event loop, so the tests of recording health call `settle` before they
 * read a save's age.
 */
#include "ride_recorder/ride_recorder.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <QThread>
#include <cmath>
#include <csignal>
#include <numbers>
#include <optional>

#include "platform/geo.h"
#include "ride_recorder/recorder_rig.h"

using namespace kelvaro;
using kelvaro::testing::Mode;
using kelvaro::testing::RecorderRig;

namespace {

// A fix with harmless defaults: `{34.7}` sets the latitude alone, and a test names just the fields
// it is about. The longitude matches the one the tests pass to `latitude_north_of`, so fixes built
// from both lie due north of each other.
struct At {
    double latitude;
    double longitude = -92.3;
    // An empty optional stands for a value the receiver did not report, which is not the same as
    // zero.
    std::optional<double> altitude_m = 200.0;
    std::optional<double> accuracy_m = 5.0;
    std::optional<double> speed_mps = 3.0;
};

void deliver(RecorderRig& rig, const At& at) {
    // The counter is shared by every rig in the process, so no two fixes carry the same id, even
    // across tests.
    static int next_id = 0;
    SimulatedFix fix;
    fix.id = QStringLiteral("fix-%1").arg(++next_id);
    fix.latitude = at.latitude;
    fix.longitude = at.longitude;
    fix.altitude_m = at.altitude_m;
    fix.accuracy_m = at.accuracy_m;
    fix.speed_mps = at.speed_mps;
    // The time comes from the rig's clock, which `on_frame` does not move. Fixes delivered without
    // `advance_ms` between them share one time stamp, however much riding lies between them.
    fix.time_ms = rig.clock.unix_time_ms();
    rig.plugin.deliver(fix);
}

// The northernmost latitude at most `metres` north of `latitude` along a meridian.
double latitude_north_of(double latitude, double longitude, double metres) {
    // The arc length turned into degrees is a first guess. Rounding can leave it a few
    // representable values off on either side, which matters when a test stands exactly on a limit
    // such as 500.0 m.
    double lat = latitude + metres / kEarthRadiusM * 180.0 / std::numbers::pi;
    // Steps down one double at a time until the distance no longer exceeds `metres`. Stepping
    // towards 0 means south here, so this holds for northern latitudes.
    while (haversine_m(latitude, longitude, lat, longitude) > metres)
        lat = std::nextafter(lat, 0.0);
    // Steps up again while the next double still fits. The order matters: the result is then
    // within the limit, and its next neighbour is beyond it.
    while (haversine_m(latitude, longitude, std::nextafter(lat, 90.0), longitude) <= metres)
        lat = std::nextafter(lat, 90.0);
    return lat;
}

}  // namespace

// A thousandth of a degree of latitude is 111.19 m, and equal points must give exactly 0.
// Antipodes are the delicate case: the term under the root reaches 1 there, and if rounding took
// it above 1, the arcsine would be NaN and fail the comparison.
TEST(Haversine, KnownDistances) {
    struct Case {
        double lat1, lon1, lat2, lon2, metres, tolerance;
    } cases[] = {
        {34.7465, -92.2896, 34.7475, -92.2896, 111.19, 0.005},
        {0.0, 0.0, 0.0, 1.0, 111194.93, 0.005},
        {34.7465, -92.2896, 34.7465, -92.2896, 0.0, 0.0},
        {0.0, 0.0, 0.0, 180.0, std::numbers::pi * kEarthRadiusM, 1e-6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(haversine_m(c.lat1, c.lon1, c.lat2, c.lon2), c.metres, c.tolerance);
}

TEST(RideRecorder, DemoRideStartsOnTheTrackAndIsStoredAndQueued) {
    RecorderRig rig(Mode::Demo);
    EXPECT_TRUE(rig.recorder->is_demo_location());
    EXPECT_EQ(rig.recorder->location_label(), QString::fromUtf8("GPS • DEMO"));
    rig.recorder->start();
    const Map ride = rig.recorder->ride;
    // Comparing lists checks the order of the keys as well as their names, so adding, dropping or
    // moving a key fails here.
    EXPECT_EQ(ride.keys(), QStringList({"id", "name", "status", "started_at", "ended_at",
                                        "distance_m", "duration_s", "paused_s", "speed_mps",
                                        "max_speed_mps", "elevation_gain_m", "points", "waypoints",
                                        "segment_starts", "gps_gaps", "dropped_fixes"}));
    EXPECT_EQ(ride.text(u"name"), "Trail Ride");
    EXPECT_EQ(ride.text(u"status"), "RECORDING");
    EXPECT_EQ(ride.text(u"started_at"), "2026-12-30T05:00:00");
    EXPECT_EQ(ride.text(u"id").size(), 36);

    const Map first = rig.last_point();
    EXPECT_EQ(first.keys(), QStringList({"client_id", "longitude", "latitude", "recorded_at",
                                         "speed_mps", "altitude_m", "accuracy_m"}));
    EXPECT_DOUBLE_EQ(first.real(u"longitude"), -92.2896);
    EXPECT_DOUBLE_EQ(first.real(u"latitude"), 34.749);
    EXPECT_DOUBLE_EQ(first.real(u"altitude_m"), 185.0);
    EXPECT_EQ(first.real(u"accuracy_m"), 6.0);
    // A demo point writes its time with a "T", as `started_at` does. A device point has a space
    // there instead.
    EXPECT_EQ(first.text(u"recorded_at"), "2026-12-30T05:00:00");
    EXPECT_EQ(ride.real(u"max_speed_mps"), first.real(u"speed_mps"));

    // One live map, shared with the store; the queued copy was taken before the first point.
    EXPECT_TRUE(rig.store->data.map(u"rides").map(ride.text(u"id")).same(ride));
    ASSERT_EQ(rig.pending_kinds(), QStringList{"create_ride"});
    const Map queued = rig.store->data.list(u"pending").at(0).to_map().map(u"payload");
    EXPECT_TRUE(queued.list(u"points").empty());
    EXPECT_EQ(rig.started, 1);

    // Starting while a ride is active changes nothing: the same map stays in place, no second
    // signal is sent and no second `create_ride` is queued.
    rig.recorder->start();
    EXPECT_TRUE(rig.recorder->ride.same(ride));
    EXPECT_EQ(rig.started, 1);
    EXPECT_EQ(rig.pending_kinds().size(), 1);
}

// The point set by `start` counts as the first, so four frames of 0.7 s leave one point and the
// fifth, at 3.5 s, adds the second.
TEST(RideRecorder, DemoSamplesFollowTheFirstFrameAtOrPastEachThreeSeconds) {
    RecorderRig rig(Mode::Demo);
    rig.recorder->start();
    for (int i = 0; i < 4; ++i) rig.recorder->on_frame(0.7);  // 2.8 s
    EXPECT_EQ(rig.points().size(), 1);
    rig.recorder->on_frame(0.7);  // 3.5 s: sample, and the 0.5 s excess is dropped
    EXPECT_EQ(rig.points().size(), 2);
    // This tells a reset timer from one that carries its excess. With the 0.5 s carried over, the
    // sampler would stand at 3.3 s after these four frames and a third point would already exist.
    for (int i = 0; i < 4; ++i) rig.recorder->on_frame(0.7);  // 6.3 s, 2.8 s on the sampler
    EXPECT_EQ(rig.points().size(), 2);
    rig.recorder->on_frame(0.7);
    EXPECT_EQ(rig.points().size(), 3);

    const double t = 7.0;  // running time of the third sample
    // Ten frames of 0.7 s make 7 s of riding. The altitude follows the ride clock, swinging 12 m
    // either way around the 185 m it has at the start.
    EXPECT_DOUBLE_EQ(rig.last_point().real(u"altitude_m"), 185.0 + std::sin(t / 9.0) * 12.0);
    EXPECT_GT(rig.recorder->ride.real(u"distance_m"), 0.0);
    EXPECT_EQ(rig.file().map(u"rides").map(rig.recorder->ride.text(u"id")).list(u"points").size(),
              3);
}

TEST(RideRecorder, DemoTrackMovesAtTheSpeedsItReports) {
    RecorderRig rig(Mode::Demo);
    rig.recorder->start();
    for (int i = 0; i < 2400; ++i) rig.recorder->on_frame(0.5);  // 20 minutes
    const List points = rig.points();
    // 1200 s at one sample every 3 s give 400 points, and the one from `start` makes 401. Frames
    // of 0.5 s are exact in binary, so each sample falls on every sixth frame without drift.
    ASSERT_EQ(points.size(), 401);
    // A chord is never longer than the path the speeds tell of, and over the ride the two agree
    // (the chords cut the tight turns a little).
    double moved_in_all = 0.0;
    double told_in_all = 0.0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        const Map a = points.at(i - 1).to_map();
        const Map b = points.at(i).to_map();
        const double moved = haversine_m(a.real(u"latitude"), a.real(u"longitude"),
                                         b.real(u"latitude"), b.real(u"longitude"));
        // The path between two samples is taken as their mean speed times the 3 s between them: 3
        // and 5 m/s would tell of 12 m.
        const double told = (a.real(u"speed_mps") + b.real(u"speed_mps")) / 2.0 * 3.0;
        // The mean of the two end speeds only approximates the speed in between, hence the one per
        // cent of slack.
        EXPECT_LE(moved, told * 1.01) << "point " << i;
        moved_in_all += moved;
        told_in_all += told;
    }
    EXPECT_NEAR(moved_in_all, told_in_all, told_in_all * 0.03);
    const Map ride = rig.recorder->ride;
    // An average above the top speed would mean that distance, clock and speed do not describe the
    // same ride.
    EXPECT_LE(ride.real(u"distance_m") / ride.real(u"duration_s"), ride.real(u"max_speed_mps"));
}

// The ride clock stands at 35 s while the last sampled point is from 33 s, so this checks where a
// mark falls between samples.
TEST(RideRecorder, DemoTrackPositionAtThirtyFiveSeconds) {
    RecorderRig rig(Mode::Demo);
    rig.recorder->start();
    for (int i = 0; i < 70; ++i) rig.recorder->on_frame(0.5);
    ASSERT_TRUE(rig.recorder->mark("MUD"));
    const Map mark = rig.recorder->ride.list(u"waypoints").at(0).to_map();
    // 5e-7 degrees of latitude is about 6 cm on the ground.
    EXPECT_NEAR(mark.real(u"longitude"), -92.285328, 5e-7);
    EXPECT_NEAR(mark.real(u"latitude"), 34.747851, 5e-7);
    EXPECT_EQ(rig.recorder->ride.integer(u"duration_s"), 35);
}

// Durations are cut down to whole seconds, so 2.9 s reads 2. Publishing does not simply follow a
// change of that number: the frame from 10.1 to 10.2 s publishes although the second stays 10,
// while the one from 10.6 to 10.7 s does not.
TEST(RideRecorder, RideClockCadenceAndPause) {
    struct Case {
        double running;
        bool published;
        qint64 duration;
    } cases[] = {{2.9, false, 2}, {10.2, true, 10}, {10.7, false, 10}, {11.0, true, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.running);
        RecorderRig rig(Mode::Device);
        rig.recorder->start();
        // One long frame brings the clock to 0.1 s before the moment in question. The count is
        // taken after it, so it covers the last short frame alone.
        rig.recorder->on_frame(c.running - 0.1);
        const int before = rig.updated;
        rig.recorder->on_frame(0.1);
        EXPECT_EQ(rig.updated - before, c.published ? 1 : 0);
        EXPECT_EQ(rig.recorder->ride.integer(u"duration_s"), c.duration);
    }

    RecorderRig rig(Mode::Device);
    rig.recorder->start();
    rig.recorder->on_frame(2.9);
    rig.recorder->toggle_pause();
    EXPECT_EQ(rig.recorder->ride.text(u"status"), "PAUSED");
    EXPECT_EQ(rig.file().map(u"rides").map(rig.recorder->ride.text(u"id")).text(u"status"),
              "PAUSED");
    const int before = rig.updated;
    rig.recorder->on_frame(600.0);
    deliver(rig, {34.7});  // fixes are ignored while paused
    EXPECT_EQ(rig.updated, before);
    // Paused time is counted apart from the ride clock, and reaches the store.
    EXPECT_EQ(rig.recorder->ride.integer(u"duration_s"), 2);
    EXPECT_EQ(rig.recorder->ride.integer(u"paused_s"), 600);
    EXPECT_TRUE(rig.points().empty());
    EXPECT_TRUE(rig.plugin.updates_running);  // the source keeps running

    rig.recorder->toggle_pause();
    EXPECT_EQ(rig.recorder->ride.text(u"status"), "RECORDING");
    EXPECT_EQ(rig.updated, before + 1);
    // 2.9 s before the pause and 0.2 s after it make 3.1 s. The fraction has to survive the pause:
    // if it were dropped, the clock would still read less than 3.
    rig.recorder->on_frame(0.2);
    EXPECT_EQ(rig.recorder->ride.integer(u"duration_s"), 3);
    EXPECT_EQ(rig.recorder->ride.integer(u"paused_s"), 600);
    rig.recorder->finish();
    EXPECT_EQ(rig.file().map(u"rides").map(rig.recorder->ride.text(u"id")).integer(u"paused_s"),
              600);
}

TEST(RideRecorder, RideClockReachesTheFileWithTheNextSave) {
    // The ride map is live in the store: any save, not only the ride's own, writes its clock.
    RecorderRig rig(Mode::Device);
    rig.recorder->start();
    const QString id = rig.recorder->ride.text(u"id");
    rig.recorder->on_frame(12.4);
    rig.store->save_trail("trail-1");
    EXPECT_EQ(rig.file().map(u"rides").map(id).integer(u"duration_s"), 12);
    rig.recorder->on_frame(0.4);  // same whole second
    rig.store->save_trail("trail-1");
    EXPECT_EQ(rig.file().map(u"rides").map(id).integer(u"duration_s"), 12);
    rig.recorder->on_frame(0.3);
    // The clock is now at 12.4 + 0.4 + 0.3 = 13.1 s. Queueing an operation writes the store too,
    // so the ride's new second reaches the file without a save of the ride itself.
    rig.store->queue_operation("save_trail", Map{{"trail_id", "trail-1"}, {"saved", false}});
    EXPECT_EQ(rig.file().map(u"rides").map(id).integer(u"duration_s"), 13);
}

// The limit belongs to the accepted side: 100.0 m passes and 100.1 m does not. A fix that reports
// no accuracy is accepted.
TEST(RideRecorder, DeviceFixesPassTheAccuracyRule) {
    struct Case {
        std::optional<double> accuracy;
        bool accepted;
    } cases[] = {{100.0, true}, {100.1, false}, {std::nullopt, true}, {3.0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accuracy.value_or(-1));
        RecorderRig rig(Mode::Device);
        rig.recorder->start();
        const int before = rig.updated;
        deliver(rig, {.latitude = 34.7, .accuracy_m = c.accuracy});
        EXPECT_EQ(rig.points().size(), c.accepted ? 1 : 0);
        // A refused fix must not publish an update either, although it is counted elsewhere.
        EXPECT_EQ(rig.updated - before, c.accepted ? 1 : 0);
    }
}

TEST(RideRecorder, MissingSpeedAndAccuracyCountAsZeroAMissingAltitudeStaysMissing) {
    RecorderRig rig(Mode::Device);
    rig.recorder->start();
    deliver(rig, {.latitude = 34.7,
                  .altitude_m = std::nullopt,
                  .accuracy_m = std::nullopt,
                  .speed_mps = std::nullopt});
    const Map point = rig.last_point();
    EXPECT_EQ(point.value(u"speed_mps"), Value(0.0));
    EXPECT_TRUE(point.value(u"altitude_m").is_null());  // 0 m is a real altitude
    EXPECT_EQ(point.value(u"accuracy_m"), Value(0.0));
    // The time is that of the fix, written with a space between date and time.
    EXPECT_EQ(point.text(u"recorded_at"), "2026-12-30 05:00:00");
}

// Unwraps a list of values so that it can be compared with a plain list of point numbers.
QList<qint64> integers(const List& list) {
    QList<qint64> out;
    for (const Value& v : list) out << v.to_int();
    return out;
}

// The cases pin two limits, both exclusive: a segment breaks when the step is over 500 m, or when
// it is over 200 m and took more than 60 s. So 500.0 m in 3 s and 200.1 m in 60.0 s are still
// ridden, while 200.1 m in 60.5 s is a gap.
TEST(RideRecorder, GapRuleBoundaries) {
    // A first fix, a second `metres` north after `seconds` of riding, and a third 10 m beyond
    // the second 3 s later, which confirms a jump.
    struct Case {
        double metres, seconds;
        bool breaks;
    } cases[] = {
        {500.0, 3.0, false},   {500.1, 3.0, true},   {499.9, 600.0, true},
        {200.0, 600.0, false}, {200.1, 60.0, false}, {200.1, 60.5, true},
        {199.9, 61.0, false},  {200.1, 59.9, false}, {500.1, 100.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.metres << " m after " << c.seconds << " s");
        RecorderRig rig(Mode::Device);
        rig.recorder->start();
        const double a = 34.7;
        // The largest latitude that does not exceed the distance is needed here: a 500.0 m step
        // rounded up by a hair would fall on the wrong side of the limit.
        const double b = latitude_north_of(a, -92.3, c.metres);
        deliver(rig, {a});
        rig.recorder->on_frame(c.seconds);
        deliver(rig, {b});
        rig.recorder->on_frame(3.0);
        deliver(rig, {latitude_north_of(b, -92.3, 10.0)});
        const Map ride = rig.recorder->ride;
        ASSERT_EQ(rig.points().size(), 3);
        // `segment_starts` holds indexes into the points. The first segment starts at 0, so {0, 1}
        // means that the second point opens a new one.
        EXPECT_EQ(integers(ride.list(u"segment_starts")),
                  c.breaks ? QList<qint64>({0, 1}) : QList<qint64>({0}));
        // Across the break neither distance nor climb nor speed.
        EXPECT_NEAR(ride.real(u"distance_m"), c.breaks ? 10.0 : c.metres + 10.0, 1e-6);
        const List gaps = ride.list(u"gps_gaps");
        ASSERT_EQ(gaps.size(), c.breaks ? 1 : 0);
        if (c.breaks) {
            // `point` is the index of the first point after the gap.
            EXPECT_EQ(gaps.at(0).to_map().integer(u"point"), 1);
            EXPECT_NEAR(gaps.at(0).to_map().real(u"metres"), c.metres, 1e-6);
            // The seconds come from the ride clock, as the rig's clock stands still in this test.
            // They run to the far fix itself, not to the one that confirmed it 3 s later.
            EXPECT_NEAR(gaps.at(0).to_map().real(u"seconds"), c.seconds, 1e-9);
        }
        EXPECT_EQ(rig.file().map(u"rides").map(ride.text(u"id")), ride);
    }
}

// The counted range is closed below and open above: a rise of 3.0 m counts and one of 2.9 m does
// not, 99.9 m counts and 100.0 m does not. The last case climbs from -20 to -5.5 m, so altitudes
// below sea level must work as differences like others.
TEST(RideRecorder, OnlyClimbsBelowAHundredMetresCount) {
    struct Case {
        double from, to, gain;
    } cases[] = {{185.0, 284.9, 99.9}, {185.0, 285.0, 0.0}, {185.0, 150.0, 0.0},
                 {185.0, 185.0, 0.0},  {185.0, 187.9, 0.0}, {185.0, 188.0, 3.0},
                 {-20.0, -5.5, 14.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        RecorderRig rig(Mode::Device);
        rig.recorder->start();
        deliver(rig, {.latitude = 34.7, .altitude_m = c.from});
        // The second fix is about 11 m further on, far below the gap limits, so the altitude alone
        // decides the result.
        deliver(rig, {.latitude = 34.7001, .altitude_m = c.to});
        EXPECT_NEAR(rig.recorder->ride.real(u"elevation_gain_m"), c.gain, 1e-9);
    }
}

// The far fixes carry speeds such as 90 m/s, and some an altitude of 260 m. That 60 m rise is
// small enough to count as a climb, so a far fix that leaked into the ride's figures would show in
// the gain or the top speed, not just in the distance.
TEST(RideRecorder, FarFixesAreOutliersUnlessTheNextOneAgrees) {
    // Fixes along a meridian, `north` metres from the first; the ride clock runs `after` seconds
    // before each. A pause before a fix stops the clock for ten minutes of riding on a trailer.
    struct Step {
        // The cases fill these by position, so the order of the fields is part of the tables
        // below: {2020, 3, 90, 260} is 2020 m north, after 3 s, at 90 m/s and 260 m up.
        double north;
        double after = 3.0;
        double speed = 3.0;
        double altitude = 200.0;
        bool paused_before = false;
    };
    struct Case {
        const char* name;
        QList<Step> steps;
        QList<double> kept;  // north of each accepted point
        // Indexes into the kept points, not into the steps: a dropped fix takes no number.
        QList<qint64> starts;
        // The distance is the sum within segments. In the tunnel case that is 20 m before the gap
        // and three steps of 20 m after it, 80 m in all.
        double distance, gain, max_speed;
        qint64 jumps_dropped;
    } cases[] = {
        {"an isolated outlier",
         {{0}, {20}, {2020, 3, 90, 260}, {40}, {60}},
         {0, 20, 40, 60},
         {0},
         60,
         0,
         3,
         1},
        {"two outliers apart from each other",
         {{0}, {20}, {2020, 3, 90}, {5020, 3, 90}, {40}},
         {0, 20, 40},
         {0},
         40,
         0,
         3,
         2},
        // The way through is not ridden ground: neither its length nor its climb counts.
        {"2 km through a tunnel",
         {{0}, {20}, {2020, 120, 90, 260}, {2040}, {2060}, {2080}},
         {0, 20, 2020, 2040, 2060, 2080},
         {0, 2},
         80,
         0,
         3,
         0},
        {"12 km in a moment",
         {{0}, {20}, {12020, 3, 90, 260}, {12040, 3, 4}, {12060}},
         {0, 20, 12020, 12040, 12060},
         {0, 2},
         60,
         0,
         4,
         0},
        {"600 m after ten seconds",
         {{0}, {20}, {620, 10, 60}, {640}, {660}},
         {0, 20, 620, 640, 660},
         {0, 2},
         60,
         0,
         3,
         0},
        {"2 km on a trailer while paused",
         {{0}, {20}, {2020, 0, 25, 260, true}, {2040}, {2060}},
         {0, 20, 2020, 2040, 2060},
         {0, 2},
         60,
         0,
         3,
         0},
        {"a pause ends a segment",
         {{0}, {20}, {40, 3, 3, 200, true}, {60}},
         {0, 20, 40, 60},
         {0, 2},
         40,
         0,
         3,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig(Mode::Device);
        rig.recorder->start();
        for (const Step& step : c.steps) {
            if (step.paused_before) {
                rig.recorder->toggle_pause();
                rig.recorder->on_frame(600.0);
                rig.recorder->toggle_pause();
            }
            // In the trailer case this is 0, so no ride time passes between the end of the pause
            // and the fix, and the new segment cannot come from the rule about slow gaps.
            rig.recorder->on_frame(step.after);
            deliver(rig, {.latitude = latitude_north_of(34.7, -92.3, step.north),
                          .altitude_m = step.altitude,
                          .speed_mps = step.speed});
        }
        QList<double> kept;
        for (const Value& point : rig.points()) {
            // `latitude_north_of` stays a hair below the distance asked for, so 20 m may come back
            // as 19.999…; rounding lets the lists be compared exactly.
            kept << std::round(haversine_m(34.7, -92.3, point.to_map().real(u"latitude"), -92.3));
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(integers(rig.recorder->ride.list(u"segment_starts")), c.starts);
        EXPECT_EQ(rig.recorder->ride.map(u"dropped_fixes").integer(u"jump"), c.jumps_dropped);
        EXPECT_NEAR(rig.recorder->ride.real(u"distance_m"), c.distance, 1e-6);
        EXPECT_NEAR(rig.recorder->ride.real(u"elevation_gain_m"), c.gain, 1e-9);
        // Neither a dropped fix nor the first point after a break raises the top speed. In the 12
        // km case 90 m/s is left out, but the 4 m/s of the fix after it counts.
        EXPECT_EQ(rig.recorder->ride.real(u"max_speed_mps"), c.max_speed);
        EXPECT_EQ(rig.recorder->ride.real(u"speed_mps"), c.steps.last().speed);
        // What the rider sees is what the store holds.
        EXPECT_EQ(rig.file().map(u"rides").map(rig.recorder->ride.text(u"id")), rig.recorder->ride);
    }
}

// The last fix is 2980 m from the one before, so it waits for a second fix to agree with it, and
// none comes before the ride ends.
TEST(RideRecorder, AHeldBackFixIsKeptWhenItIsTheRidesLastWord) {
    RecorderRig rig(Mode::Device);
    rig.recorder->start();
    deliver(rig, {34.7});
    rig.recorder->on_frame(3.0);
    deliver(rig, {latitude_north_of(34.7, -92.3, 20.0)});
    rig.recorder->on_frame(300.0);
    deliver(rig, {latitude_north_of(34.7, -92.3, 3000.0)});
    EXPECT_EQ(rig.points().size(), 2);
    // `finish` has to settle the waiting fix before it closes the ride. The fix is kept as the
    // start of a new segment with its gap recorded, so the distance stays at the 20 m ridden
    // before it.
    const Map ride = rig.recorder->finish();
    ASSERT_EQ(ride.list(u"points").size(), 3);
    EXPECT_EQ(integers(ride.list(u"segment_starts")), QList<qint64>({0, 2}));
    EXPECT_NEAR(ride.real(u"distance_m"), 20.0, 1e-6);
    EXPECT_EQ(ride.list(u"gps_gaps").size(), 1);
    EXPECT_EQ(rig.file().map(u"rides").map(ride.text(u"id")), ride);
}

// Six fixes go in: two become points, and four are dropped for three reasons. Each must raise its
// own count and no other.
TEST(RideRecorder, DroppedFixesAreCountedByReason) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RecorderRig rig(Mode::Device);
    rig.recorder->start();
    deliver(rig, {34.7});
    deliver(rig, {.latitude = 34.7001, .accuracy_m = 100.1});
    // Comparisons with NaN are false, so a range check that asks whether a value is too small or
    // too large lets it through. It has to be refused as being off the globe.
    deliver(rig, {.latitude = nan});
    deliver(rig, {.latitude = 34.7, .longitude = 200.0});
    // This one is held back, not dropped at once. It counts as a jump when the next fix turns up
    // about 22 m from the first point.
    deliver(rig, {latitude_north_of(34.7, -92.3, 900.0)});
    deliver(rig, {34.7002});  // disagrees with the far one
    EXPECT_EQ(rig.points().size(), 2);
    const RecordingHealth h = rig.recorder->health();
    EXPECT_EQ(h.dropped_accuracy, 1);
    EXPECT_EQ(h.dropped_off_globe, 2);
    EXPECT_EQ(h.dropped_jump, 1);
    // The counts are in the ride's own map as well as in the health report, so they are stored and
    // queued along with the ride.
    const Map dropped = rig.recorder->ride.map(u"dropped_fixes");
    EXPECT_EQ(dropped.integer(u"accuracy"), 1);
    EXPECT_EQ(dropped.integer(u"off_globe"), 2);
    EXPECT_EQ(dropped.integer(u"jump"), 1);
    for (const Value& p : rig.points()) EXPECT_NE(p.to_map().real(u"latitude"), 0.0);
}

// What the store's writer has on the disk, and its word of it, has reached the recorder.
void settle(RecorderRig& rig) {
    rig.store->flush();
    // This has to follow the flush: the writer's confirmation arrives as an event, and until the
    // loop has run the recorder still takes the save as unconfirmed.
    QCoreApplication::processEvents();
}

// Just the rig's clock moves here, so the ages are measured on the phone's time and not on the
// ride clock. The limit for a save is exclusive: at 5.000 s all is well, at 5.001 s it worries.
TEST(RideRecorder, HealthWorriesAboutAnOldFixOrAnOldSave) {
    RecorderRig rig(Mode::Device);
    rig.recorder->start();
    deliver(rig, {.latitude = 34.7, .accuracy_m = 4.0});
    settle(rig);
    RecordingHealth h = rig.recorder->health();
    EXPECT_EQ(h.fix_age_s, 0.0);
    EXPECT_EQ(h.accuracy_m, 4.0);
    EXPECT_FALSE(h.worrying);
    rig.clock.advance_ms(5000);
    EXPECT_FALSE(rig.recorder->health().worrying);  // a save exactly 5 s old
    rig.clock.advance_ms(1);
    EXPECT_TRUE(rig.recorder->health().worrying);
    deliver(rig, {34.7001});  // saved again
    settle(rig);
    h = rig.recorder->health();
    EXPECT_FALSE(h.worrying);
    // A source gone quiet: no new point, no new save.
    rig.clock.advance_ms(10001);
    h = rig.recorder->health();
    EXPECT_NEAR(*h.fix_age_s, 10.001, 1e-9);
    EXPECT_TRUE(h.worrying);
}

// Every write to a file that would grow it fails (EFBIG) while one of these lives. Nothing
// the test checks is printed meanwhile: its output may be a file too.
class DiskRefusal {
public:
    // The limit holds for the whole process, so it reaches the store's writer thread too.
    DiskRefusal() {
        // This must come before the limit is set. The default action of SIGXFSZ ends the process;
        // with the signal ignored, the write returns an error that the store can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        // Lowering the soft limit alone leaves the hard one in place, so `end` can raise it again
        // without privileges.
        small.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~DiskRefusal() { end(); }
    // Tests call this before their checks, and the destructor calls it again. The second call sets
    // the same saved limit, and a test that leaves early still gets it back.
    void end() { setrlimit(RLIMIT_FSIZE, &saved_); }

private:
    rlimit saved_{};
};

TEST(RideRecorder, ASaveCountsOnlyOnceTheStoresWriterHasItOnTheDisk) {
    RecorderRig rig(Mode::Device);
    rig.recorder->start();
    deliver(rig, {.latitude = 34.7, .accuracy_m = 4.0});
    // Handed over, not yet confirmed: the writer's word comes through the event loop.
    RecordingHealth h = rig.recorder->health();
    // The age is empty, not zero, until a first save has been confirmed, so a ride that was never
    // saved cannot pass for one saved just now.
    EXPECT_FALSE(h.save_age_s);
    EXPECT_TRUE(h.unsaved);
    settle(rig);
    h = rig.recorder->health();
    EXPECT_EQ(h.save_age_s, 0.0);
    EXPECT_FALSE(h.unsaved);

    // A disk that refuses the ride's writes: fixes still come, the save grows old.
    DiskRefusal refusal;
    for (int i = 1; i <= 6; ++i) {
        rig.clock.advance_ms(1000);
        // Each step is about 11 m, so the fixes are accepted as ordinary riding and each gives the
        // store something new to write.
        deliver(rig, {34.7 + 0.0001 * i});
        settle(rig);
    }
    h = rig.recorder->health();
    // The report is taken while the disk refuses and checked once the limit is lifted, since a
    // failing check has to print. After six rounds of one second the last confirmed save is 6.0 s
    // old, the last fix 0.
    refusal.end();
    EXPECT_EQ(h.fix_age_s, 0.0);
    EXPECT_EQ(h.save_age_s, 6.0);
    EXPECT_TRUE(h.worrying);
    // Once the disk takes them again (the writer retries on its own), the newest save counts.
    for (int i = 0; i < 100 && rig.recorder->health().save_age_s != 0.0; ++i) {
        QThread::msleep(50);
        QCoreApplication::processEvents();
    }
    h = rig.recorder->health();
    EXPECT_EQ(h.save_age_s, 0.0);
    EXPECT_FALSE(h.worrying);
}

// With no confirmed save there is no save age to compare, yet the same five seconds apply from the
// start of the ride. The refusal begins before `start`, so not even the first write gets through.
TEST(RideRecorder, ARideNeverConfirmedOnTheDiskWorriesAfterFiveSeconds) {
    RecorderRig rig(Mode::Device);
    DiskRefusal refusal;
    rig.recorder->start();
    deliver(rig, {.latitude = 34.7, .accuracy_m = 4.0});
    settle(rig);
    rig.clock.advance_ms(5000);
    // A fresh fix at 5 s keeps the fix's age at 1 ms in the second report, so the worry there can
    // come from the missing save alone.
    deliver(rig, {34.7001});
    settle(rig);
    const RecordingHealth at_five = rig.recorder->health();
    rig.clock.advance_ms(1);
    const RecordingHealth after = rig.recorder->health();
    refusal.end();
    EXPECT_TRUE(at_five.unsaved);
    EXPECT_FALSE(at_five.save_age_s);
    EXPECT_FALSE(at_five.worrying);
    EXPECT_TRUE(after.worrying);
}

// A climb is measured from the last point that had an altitude, across those without one. In 200,
// none, none, 150, 160 the drop moves the base to 150 and adds nothing, so the gain is 10.
TEST(RideRecorder, AFixWithoutAltitudeMakesNoClimb) {
    struct Case {
        QList<std::optional<double>> altitudes;
        double gain;
    } cases[] = {
        {{200.0, std::nullopt, 210.0}, 10.0},  // not a drop to 0 and a 210 m "climb"
        {{20.0, std::nullopt, 30.0}, 10.0},    // not 20 + 30
        {{std::nullopt, 200.0, 210.0}, 10.0},
        {{200.0, std::nullopt, std::nullopt, 150.0, 160.0}, 10.0},
        {{std::nullopt, std::nullopt}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.altitudes.size());
        RecorderRig rig(Mode::Device);
        rig.recorder->start();
        for (qsizetype i = 0; i < c.altitudes.size(); ++i)
            deliver(rig, {.latitude = 34.7 + 0.0001 * i, .altitude_m = c.altitudes[i]});
        EXPECT_NEAR(rig.recorder->ride.real(u"elevation_gain_m"), c.gain, 1e-9);
        const List points = rig.points();
        ASSERT_EQ(points.size(), c.altitudes.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            // Points without an altitude are kept in their place with a null, neither skipped nor
            // filled in from a neighbour.
            EXPECT_EQ(points.at(i).to_map().value(u"altitude_m"),
                      c.altitudes[i] ? Value(*c.altitudes[i]) : Value());
        }
    }
}

TEST(RideRecorder, DeviceRideFollowsTheLocationSource) {
    RecorderRig rig(Mode::Device);
    EXPECT_FALSE(rig.recorder->is_demo_location());
    EXPECT_EQ(rig.recorder->location_label(), QString::fromUtf8("GPS • WAITING"));
    emit rig.plugin.location_error("GPS provider disabled");
    EXPECT_EQ(rig.errors, QStringList{"GPS provider disabled"});

    deliver(rig, {.latitude = 34.71, .altitude_m = 190.0, .accuracy_m = 7.0, .speed_mps = 2.5});
    EXPECT_TRUE(rig.points().empty());  // no ride yet
    // The label follows the source and not the ride: the first fix turns it to DEVICE although no
    // ride has started.
    EXPECT_EQ(rig.recorder->location_label(), QString::fromUtf8("GPS • DEVICE"));

    rig.clock.advance_ms(10000);
    rig.recorder->start();
    EXPECT_EQ(rig.plugin.last_interval_ms, 3000);
    EXPECT_EQ(rig.plugin.last_min_distance_m, 5.0);
    // A fix 10 s old is fresh: the ride opens with it, as it was taken.
    ASSERT_EQ(rig.points().size(), 1);
    const Map first = rig.last_point();
    EXPECT_EQ(first.real(u"latitude"), 34.71);
    EXPECT_EQ(first.real(u"altitude_m"), 190.0);
    EXPECT_EQ(first.real(u"accuracy_m"), 7.0);
    EXPECT_EQ(first.text(u"recorded_at"),
              rig.recorder->ride.list(u"points").at(0).to_map().text(u"recorded_at"));
    // The ride began at 05:00:10 on the rig's clock, but the point keeps the time at which the fix
    // was taken.
    EXPECT_EQ(first.text(u"recorded_at"), "2026-12-30 05:00:00");
    rig.recorder->finish();

    // One 10.001 s old may be from home: the ride waits for the next.
    rig.clock.advance_ms(10001);
    rig.recorder->start();
    EXPECT_TRUE(rig.points().empty());
    EXPECT_EQ(rig.recorder->location_label(), QString::fromUtf8("GPS • DEVICE"));
    deliver(rig, {.latitude = 34.72});
    ASSERT_EQ(rig.points().size(), 1);
    EXPECT_EQ(rig.last_point().real(u"latitude"), 34.72);

    rig.recorder->finish();
    EXPECT_EQ(rig.plugin.calls.last(), "stopLocationUpdates");
}

// The ride clock runs without any fix, and an empty ride is still completed and returned.
TEST(RideRecorder, DeviceRideWithoutAFixFinishesEmpty) {
    RecorderRig rig(Mode::Device);
    rig.recorder->start();
    rig.recorder->on_frame(30.0);
    const Map ride = rig.recorder->finish();
    EXPECT_TRUE(ride.list(u"points").empty());
    EXPECT_EQ(ride.real(u"distance_m"), 0.0);
    EXPECT_EQ(ride.text(u"status"), "COMPLETED");
    EXPECT_EQ(ride.integer(u"duration_s"), 30);
}

// A demo mark goes into the ride and the reports but is not queued for sending; a device mark is
// queued as a `trail_report`. A device ride without a fix refuses the mark, since it has no
// position to give it.
TEST(RideRecorder, MarksDependOnModeAndFix) {
    struct Case {
        const char* name;
        Mode mode;
        bool fix;
        bool placed;
        QStringList queued;
    } cases[] = {
        {"demo", Mode::Demo, false, true, {"create_ride"}},
        {"device without a fix", Mode::Device, false, false, {"create_ride"}},
        {"device with a fix", Mode::Device, true, true, {"create_ride", "trail_report"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecorderRig rig(c.mode);
        EXPECT_FALSE(rig.recorder->mark("ROCKS"));  // no ride
        rig.recorder->start();
        if (c.fix) deliver(rig, {.latitude = 34.72, .longitude = -92.28});
        rig.recorder->toggle_pause();  // marks may be placed while paused
        const int before = rig.updated;
        EXPECT_EQ(rig.recorder->mark("WASHOUT", 3, "Deep rut"), c.placed);
        EXPECT_EQ(rig.pending_kinds(), c.queued);
        const List waypoints = rig.recorder->ride.list(u"waypoints");
        const List reports = rig.store->data.list(u"reports");
        if (!c.placed) {
            // Exactly one error is expected after two refused calls: the earlier `mark`, made
            // before any ride, returns false without a message.
            EXPECT_EQ(rig.errors,
                      QStringList{"Waiting for a GPS fix before placing a trail mark."});
            EXPECT_TRUE(waypoints.empty());
            EXPECT_TRUE(reports.empty());
            EXPECT_EQ(rig.updated, before);
            continue;
        }
        ASSERT_EQ(waypoints.size(), 1);
        const Map mark = waypoints.at(0).to_map();
        EXPECT_EQ(mark.keys(), QStringList({"id", "kind", "severity", "description", "latitude",
                                            "longitude", "recorded_at", "ride_id"}));
        EXPECT_EQ(mark.text(u"kind"), "WASHOUT");
        EXPECT_EQ(mark.value(u"severity"), Value(3));
        EXPECT_EQ(mark.text(u"description"), "Deep rut");
        EXPECT_EQ(mark.text(u"ride_id"), rig.recorder->ride.text(u"id"));
        // The position is checked where the test chose it; in demo mode it comes from the
        // simulated track.
        if (c.fix) {
            EXPECT_EQ(mark.real(u"latitude"), 34.72);
        }
        // The waypoint and the report are one shared map, so a change made through either shows in
        // both.
        EXPECT_TRUE(reports.at(0).to_map().same(mark));
        EXPECT_EQ(rig.updated, before + 1);
        EXPECT_EQ(rig.points().size(), 1);  // marks add no points
        EXPECT_EQ(rig.file().list(u"reports").size(), 1);
    }
}

TEST(RideRecorder, FinishQueuesTheWholeRideAndLeavesItClosed) {
    RecorderRig rig(Mode::Demo);
    // Without a ride `finish` returns an empty map and sends no signal, so a caller has to allow
    // for that.
    EXPECT_TRUE(rig.recorder->finish().empty());  // before any ride
    EXPECT_EQ(rig.finished, 0);

    rig.recorder->start();
    rig.recorder->on_frame(3.0);
    rig.recorder->mark("GATE");
    // `ended_at` is read from this clock. The 3 s given to `on_frame` above moved the ride clock
    // alone and would have left the end equal to the start.
    rig.clock.advance_ms(3000);
    const Map ride = rig.recorder->finish();
    EXPECT_TRUE(ride.same(rig.recorder->ride));
    EXPECT_FALSE(rig.recorder->active);
    EXPECT_EQ(ride.text(u"status"), "COMPLETED");
    EXPECT_EQ(ride.text(u"ended_at"), "2026-12-30T05:00:03");
    EXPECT_EQ(rig.finished, 1);
    EXPECT_EQ(rig.pending_kinds(), QStringList({"create_ride", "finish_ride"}));
    const Map queued = rig.store->data.list(u"pending").at(1).to_map().map(u"payload");
    EXPECT_EQ(queued, ride);
    // `finish` returns the live map, but the queue holds an equal copy, so a later change to the
    // ride cannot alter what is waiting to be sent.
    EXPECT_FALSE(queued.same(ride));

    // Closed: nothing more changes, is written or published.
    rig.store->flush();
    // The flush before this read matters: a write still under way from `finish` would otherwise
    // look like a change made by the calls below.
    const QByteArray on_disk = *read_whole_file(rig.store->path());
    const int updates = rig.updated;
    rig.recorder->toggle_pause();
    EXPECT_FALSE(rig.recorder->mark("GATE"));
    rig.recorder->on_frame(5.0);
    // A second `finish` hands back the same closed ride. It must not queue another `finish_ride`,
    // which the comparison of the file's bytes would show.
    EXPECT_TRUE(rig.recorder->finish().same(ride));
    rig.store->flush();
    EXPECT_EQ(*read_whole_file(rig.store->path()), on_disk);
    EXPECT_EQ(ride.text(u"status"), "COMPLETED");
    EXPECT_EQ(ride.list(u"waypoints").size(), 1);
    EXPECT_EQ(rig.updated, updates);
    EXPECT_EQ(rig.finished, 1);
}
