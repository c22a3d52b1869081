// RideTrack's rules for speed and climb, fed fixes directly.
#include "ride_recorder/ride_track.h"

#include <gtest/gtest.h>

#include <numbers>

#include "platform/geo.h"

using namespace kelvaro;

namespace {

// A fix `metres` north of 46°N 7°E at `second` seconds.
TrackFix north(double metres, double second, std::optional<double> speed = std::nullopt,
               std::optional<double> altitude = std::nullopt) {
    TrackFix f;
    // Metres over the earth's radius give an angle in radians, then degrees. Moving along a
    // meridian needs no correction for latitude, as a move in longitude would.
    f.latitude = 46.0 + metres / kEarthRadiusM * 180.0 / std::numbers::pi;
    f.longitude = 7.0;
    f.speed_mps = speed;
    f.altitude_m = altitude;
    f.accuracy_m = 5.0;
    f.clock_s = second;
    f.time_ms = qint64(1700000000000 + second * 1000.0);
    return f;
}

}  // namespace

// The expected tops pin both tolerances. 16 against 8 is exactly twice and counts; 17 is 9 m/s off
// and more than twice, so the positions' 8 stands. 3 against 7.9 is under half but 4.9 m/s off, so
// it counts.
TEST(RideTrack, ReportedSpeedCountsOnlyWhenThePositionsAgree) {
    struct Case {
        double moving_mps;               // what the positions show
        std::optional<double> reported;  // what the receiver says
        double top;
    } cases[] = {
        {8.0, 8.0, 8.0},
        {5.0, 670.0, 5.0},  // a logger's glitch
        {8.0, 16.0, 16.0},  // within twice
        {8.0, 17.0, 8.0},   // neither twice nor 5 m/s
        {7.9, 3.0, 3.0},    // within 5 m/s
        {12.0, std::nullopt, 12.0},
        {69.9, 69.9, 69.9},
        {80.0, 80.0, 0.0},  // faster than any machine on the ground
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.moving_mps << " m/s reported as " << c.reported.value_or(-1));
        RideTrack track;
        // Seven fixes over six seconds take the track past its opening seconds, which set no top
        // speed.
        for (int s = 0; s <= 6; ++s) track.add(north(c.moving_mps * s, s, c.reported));
        EXPECT_NEAR(track.max_speed_mps(), c.top, 1e-6);
        EXPECT_LE(track.speed_mps(), RideTrack::kMaxSpeedMps);
    }
}

TEST(RideTrack, TheFirstSecondsOfASegmentSetNoTopSpeed) {
    RideTrack track;
    track.add(north(0, 0, 30.0));
    track.add(north(10, 1, 30.0));
    track.add(north(20, 2, 30.0));
    EXPECT_EQ(track.max_speed_mps(), 0.0);
    EXPECT_EQ(track.speed_mps(), 30.0);  // shown all the same
    // The positions show 10 m/s, so a report of 9 agrees with them and becomes the top; the
    // earlier 30s leave no trace in it.
    track.add(north(30, 3, 9.0));
    EXPECT_NEAR(track.max_speed_mps(), 9.0, 1e-9);
}

// Climb counts from a reference height once the rise reaches 3 m. On the noisy way up, 204 adds 4
// to the reference 200, 206 is 2 above and waits, and 209 adds 5, giving 9. Going down, the
// reference follows to 189, so 195 adds 6.
TEST(RideTrack, ClimbKeepsToADeadBandOfThreeMetres) {
    struct Case {
        const char* name;
        QList<double> altitudes;
        double gain;
    } cases[] = {
        {"noise within the band", {200, 202, 200, 202.9, 200.1, 202}, 0.0},
        {"a climb in small steps", {200, 201, 202, 203, 204, 205, 206}, 6.0},
        {"noise on the way up", {200, 202, 201, 204, 203, 206, 205, 209}, 9.0},
        {"down and up again", {200, 190, 189, 191, 195}, 6.0},
        {"a glitch of 100 m", {200, 300, 200, 203}, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RideTrack track;
        for (qsizetype i = 0; i < c.altitudes.size(); ++i)
            track.add(north(10.0 * i, 3.0 * i, std::nullopt, c.altitudes[i]));
        EXPECT_NEAR(track.elevation_gain_m(), c.gain, 1e-9);
    }
}
