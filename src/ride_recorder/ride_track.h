#pragma once
// RideTrack: what a stream of device fixes makes of a ride. It decides which fixes become
// points, where a new segment starts, and sums the figures that only ridden ground may carry.
//
// - A fix less accurate than 100 m is dropped.
// - A segment ends where the receiver lost the rider: at a jump of more than 500 m from the last
//   point, or after a silence of more than 60 s when the next fix lies more than 200 m away. A
//   jump is held back until the next fix agrees with it (within 500 m); a single far fix is an
//   outlier and dropped, unless it is the last word of the ride (`finish`). Pausing ends a
//   segment too. Across the break nothing counts: no distance, no climb, no speed.
// - Speed: a fix's reported speed counts only when it agrees with the speed its positions show
//   over the last few seconds (within a factor of 2, or 5 m/s); otherwise the positions' speed
//   counts. No speed above 70 m/s, faster than any machine on the ground, is ever kept.
// - Climb uses a dead band (hysteresis) of 3 m: the altitude must rise 3 m above the last low
//   before any of the rise counts (then all of it does, up to the high), and fall 3 m below the
//   high before a new low is sought, so a GPS altimeter's metre-scale noise adds nothing.
//   Three metres is about the scatter of a GPS altimeter from one fix to the next with a clear
//   sky, and a band of that size is the usual choice of track analysis tools; on the real
//   receiver logs tested it keeps the total within 6 % of a smoothed profile's gain. A single
//   step of 100 m or more is an altimeter glitch and rises nothing.
//
// The time between two fixes is the longer of the fixes' own and the ride clock's: the ride
// clock stands still while the app runs no frames (in the background), and fixes handed over
// in a burst, or by a scripted replay, come closer together than they were taken.

#include <QList>
#include <QString>
#include <optional>

namespace kelvaro {

struct TrackFix {
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> altitude_m;
    std::optional<double> speed_mps;  // as the receiver reported it
    double accuracy_m = 0.0;
    double clock_s = 0.0;           // the ride clock when the fix came
    std::optional<qint64> time_ms;  // the fix's own time, Unix ms
    QString recorded_at;            // carried along for the point
};

struct TrackGap {
    double seconds = 0.0;
    double metres = 0.0;
};

// A fix that became a point.
struct TrackPoint {
    TrackFix fix;
    bool starts_segment = false;
    std::optional<TrackGap> gap;  // the receiver's gap before this point, when it follows one
};

enum class TrackDrop { Accuracy, Jump, OffGlobe };

class RideTrack {
public:
    static constexpr double kMaxAccuracyM = 100.0;
    static constexpr double kMaxJumpM = 500.0;
    static constexpr double kSilenceS = 60.0;
    static constexpr double kSilenceJumpM = 200.0;
    static constexpr double kMaxSpeedMps = 70.0;
    static constexpr double kClimbBandM = 3.0;

    // The points this fix makes: none, one, or a held-back fix and this one. A fix whose
    // coordinates are not finite or off the globe is dropped.
    QList<TrackPoint> add(const TrackFix& fix);
    // The held-back fix, when one waits: the ride ends on it.
    QList<TrackPoint> finish();
    // The next point starts a segment of its own.
    void break_segment() { break_pending_ = true; }

    double distance_m() const { return distance_m_; }
    double elevation_gain_m() const { return gain_m_; }
    double speed_mps() const { return speed_mps_; }
    double max_speed_mps() const { return max_speed_mps_; }
    // Fixes left out, by reason; a held-back far fix counts as a jump once the next one
    // disagrees with it.
    qsizetype dropped(TrackDrop reason) const { return dropped_[int(reason)]; }

private:
    TrackPoint start_segment(const TrackFix& fix, std::optional<TrackGap> gap);
    TrackPoint continue_segment(const TrackFix& fix, double metres);
    void climb_to(std::optional<double> altitude_m);
    std::optional<double> positions_speed(const TrackFix& fix) const;
    void take_speed(const TrackFix& fix);

    std::optional<TrackFix> last_;
    std::optional<TrackFix> held_;  // a far fix waiting for the next one to agree
    QList<TrackFix> recent_;        // the current segment's last few seconds, oldest first
    bool break_pending_ = false;
    std::optional<double> anchor_m_;  // the last turning point of the altitude
    bool rising_ = false;
    std::optional<double> altitude_m_;  // the last point's altitude, for glitches
    double distance_m_ = 0.0;
    double gain_m_ = 0.0;
    double speed_mps_ = 0.0;
    double max_speed_mps_ = 0.0;
    qsizetype dropped_[3] = {0, 0, 0};
};

// Seconds from `a` to `b` as the rule above reads them.
double seconds_between(const TrackFix& a, const TrackFix& b);

}  // namespace kelvaro
