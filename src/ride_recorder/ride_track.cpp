#include "ride_recorder/ride_track.h"

#include <algorithm>
#include <cmath>

#include "platform/geo.h"

namespace kelvaro {

namespace {

// Position speed is told over at least this much of the segment's recent past, so that the
// metre-scale wander of a fix once a second does not read as speed.
constexpr double kSpeedWindowS = 3.0;
// Reported and position speeds agree within either of these.
constexpr double kSpeedFactor = 2.0;
constexpr double kSpeedSlackMps = 5.0;
// A single step this steep is an altimeter glitch.
constexpr double kGlitchClimbM = 100.0;

double metres_between(const TrackFix& a, const TrackFix& b) {
    return haversine_m(a.latitude, a.longitude, b.latitude, b.longitude);
}

bool on_the_globe(const TrackFix& fix) {
    return std::isfinite(fix.latitude) && std::isfinite(fix.longitude) &&
           std::fabs(fix.latitude) <= 90.0 && std::fabs(fix.longitude) <= 180.0;
}

bool speeds_agree(double reported, double positions) {
    if (std::fabs(reported - positions) <= kSpeedSlackMps) return true;
    return reported <= positions * kSpeedFactor && positions <= reported * kSpeedFactor;
}

}  // namespace

double seconds_between(const TrackFix& a, const TrackFix& b) {
    const double clock = b.clock_s - a.clock_s;
    if (!a.time_ms || !b.time_ms) return clock;
    return std::max(clock, double(*b.time_ms - *a.time_ms) / 1000.0);
}

QList<TrackPoint> RideTrack::add(const TrackFix& fix) {
    if (!on_the_globe(fix)) {
        ++dropped_[int(TrackDrop::OffGlobe)];
        return {};
    }
    if (fix.accuracy_m > kMaxAccuracyM) {
        ++dropped_[int(TrackDrop::Accuracy)];
        return {};
    }
    if (!last_) return {start_segment(fix, std::nullopt)};
    // Measured against the last point: a dropped fix leaves no trace.
    const double metres = metres_between(*last_, fix);
    if (metres > kMaxJumpM) {
        if (held_ && metres_between(*held_, fix) <= kMaxJumpM) {
            // The next fix agrees: the receiver has really moved.
            const TrackFix first = *std::exchange(held_, std::nullopt);
            const TrackGap gap{seconds_between(*last_, first), metres_between(*last_, first)};
            const TrackPoint head = start_segment(first, gap);
            return {head, continue_segment(fix, metres_between(first, fix))};
        }
        if (held_) ++dropped_[int(TrackDrop::Jump)];
        held_ = fix;
        return {};
    }
    if (held_) {
        ++dropped_[int(TrackDrop::Jump)];
        held_.reset();
    }
    if (break_pending_) return {start_segment(fix, std::nullopt)};
    const double silence = seconds_between(*last_, fix);
    if (silence > kSilenceS && metres > kSilenceJumpM)
        return {start_segment(fix, TrackGap{silence, metres})};
    return {continue_segment(fix, metres)};
}

QList<TrackPoint> RideTrack::finish() {
    if (!held_ || !last_) return {};
    const TrackFix last = *std::exchange(held_, std::nullopt);
    return {
        start_segment(last, TrackGap{seconds_between(*last_, last), metres_between(*last_, last)})};
}

TrackPoint RideTrack::start_segment(const TrackFix& fix, std::optional<TrackGap> gap) {
    break_pending_ = false;
    last_ = fix;
    recent_ = {fix};
    anchor_m_ = fix.altitude_m;
    altitude_m_ = fix.altitude_m;
    rising_ = false;
    // Nothing to check a reported speed against yet: it is shown, but sets no record.
    speed_mps_ = fix.speed_mps && *fix.speed_mps <= kMaxSpeedMps ? *fix.speed_mps : 0.0;
    return {fix, true, gap};
}

TrackPoint RideTrack::continue_segment(const TrackFix& fix, double metres) {
    distance_m_ += metres;
    climb_to(fix.altitude_m);
    take_speed(fix);
    last_ = fix;
    return {fix, false, std::nullopt};
}

void RideTrack::climb_to(std::optional<double> altitude_m) {
    if (!altitude_m) return;  // the next climb is measured from the last altitude known
    const double at = *altitude_m;
    const bool glitch = altitude_m_ && at - *altitude_m_ >= kGlitchClimbM;
    altitude_m_ = at;
    if (!anchor_m_ || glitch) {
        anchor_m_ = at;
        rising_ = false;
        return;
    }
    // The anchor follows the high while rising and the low while falling; only a turn by the
    // whole band changes the direction.
    if (at - *anchor_m_ >= kClimbBandM || (rising_ && at > *anchor_m_)) {
        gain_m_ += at - *anchor_m_;
        anchor_m_ = at;
        rising_ = true;
    } else if (*anchor_m_ - at >= kClimbBandM || (!rising_ && at < *anchor_m_)) {
        anchor_m_ = at;
        rising_ = false;
    }
}

std::optional<double> RideTrack::positions_speed(const TrackFix& fix) const {
    // The straight line from the newest recent point at least the window back; a segment that
    // does not reach that far yet has no speed to check against.
    for (qsizetype i = recent_.size() - 1; i >= 0; --i) {
        const double seconds = seconds_between(recent_[i], fix);
        if (seconds >= kSpeedWindowS) return metres_between(recent_[i], fix) / seconds;
    }
    return std::nullopt;
}

void RideTrack::take_speed(const TrackFix& fix) {
    const std::optional<double> positions = positions_speed(fix);
    recent_.append(fix);
    // Keep what the window may still reach back to, and one more.
    while (recent_.size() > 2 && seconds_between(recent_[1], fix) >= kSpeedWindowS)
        recent_.removeFirst();
    std::optional<double> speed;
    if (positions) {
        speed =
            fix.speed_mps && speeds_agree(*fix.speed_mps, *positions) ? *fix.speed_mps : *positions;
    } else if (fix.speed_mps) {
        speed = *fix.speed_mps;  // no time between the fixes: unchecked, shown but no record
    }
    speed_mps_ = speed && *speed <= kMaxSpeedMps ? *speed : 0.0;
    if (positions && speed && *speed <= kMaxSpeedMps)
        max_speed_mps_ = std::max(max_speed_mps_, *speed);
}

}  // namespace kelvaro
