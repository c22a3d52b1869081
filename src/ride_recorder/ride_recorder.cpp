#include "ride_recorder/ride_recorder.h"

#include <cmath>
#include <utility>

#include "android_location/native_location.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/geo.h"
#include "records/point_view.h"

namespace kelvaro {

namespace {

// The demo track weaves around a centre that drifts east; one "lap" parameter per 35 s.
constexpr double kDemoCenterLongitude = -92.2896;
constexpr double kDemoCenterLatitude = 34.7465;
constexpr double kDemoSampleSeconds = 3.0;
constexpr double kDemoAccuracyM = 6.0;

// Device fixes beyond these are noise: a vague fix, or a jump no rider makes between two fixes.
constexpr double kMaxAccuracyM = 100.0;
constexpr double kMaxSegmentM = 500.0;
// A climb this steep between two points is an altimeter glitch, not a hill.
constexpr double kMaxClimbM = 100.0;
// Faster than any machine covers ground: a gap that would need more was not ridden.
constexpr double kMaxGapSpeedMps = 70.0;

constexpr qint64 kRideIntervalMs = 3000;
constexpr double kRideMinDistanceM = 5.0;

// Null where the source measured none; 0.0 would read as sea level.
std::optional<double> altitude_of(const Map& fix) {
    const Value altitude = fix.value(u"altitude_m");
    if (!altitude.is_number()) return std::nullopt;
    return altitude.to_real();
}

struct Position {
    double latitude;
    double longitude;
};

double metres_between(Position a, Position b) {
    return haversine_m(a.latitude, a.longitude, b.latitude, b.longitude);
}

Position position_of(const Map& point) {
    return {point.real(u"latitude"), point.real(u"longitude")};
}

}  // namespace

RideRecorder::RideRecorder(OfflineStore& store, NativeLocation& location, Options options,
                           QObject* parent)
    : QObject(parent),
      store_(store),
      location_(location),
      clock_(options.clock ? options.clock : &system_clock()),
      using_demo_(!location.is_available()) {
    connect(&location_, &NativeLocation::location_updated, this, &RideRecorder::on_fix);
    connect(&location_, &NativeLocation::location_error, this, &RideRecorder::recorder_error);
}

void RideRecorder::start() {
    if (active) return;
    active = true;
    paused = false;
    elapsed_timer_ = 0.0;
    sample_timer_ = 0.0;
    far_fix_.reset();
    climb_base_m_.reset();
    last_point_clock_s_ = 0.0;
    ride = Map{
        {QStringLiteral("id"), store_.new_uuid()},
        {QStringLiteral("name"), QStringLiteral("Trail Ride")},
        {QStringLiteral("status"), QStringLiteral("RECORDING")},
        {QStringLiteral("started_at"), clock_->utc_timestamp()},
        {QStringLiteral("ended_at"), QString()},
        {QStringLiteral("distance_m"), 0.0},
        {QStringLiteral("duration_s"), 0},
        {QStringLiteral("speed_mps"), 0.0},
        {QStringLiteral("max_speed_mps"), 0.0},
        {QStringLiteral("elevation_gain_m"), 0.0},
        {QStringLiteral("points"), List()},
        {QStringLiteral("waypoints"), List()},
    };
    store_.create_ride(ride);
    // Fixes the source hands over at once are recorded as they come: the ride is active.
    if (!using_demo_) location_.start_updates(kRideIntervalMs, kRideMinDistanceM);
    if (using_demo_ || location_.has_location()) add_point(current_sample());
    emit ride_started(ride);
}

void RideRecorder::toggle_pause() {
    if (!active) return;
    paused = !paused;
    ride.insert(QStringLiteral("status"),
                paused ? QStringLiteral("PAUSED") : QStringLiteral("RECORDING"));
    store_.update_ride(ride);
    emit ride_updated(ride);
}

Map RideRecorder::finish() {
    if (!active) return ride;
    active = false;
    paused = false;
    if (!using_demo_) location_.stop_updates();
    ride.insert(QStringLiteral("status"), QStringLiteral("COMPLETED"));
    ride.insert(QStringLiteral("ended_at"), clock_->utc_timestamp());
    store_.finish_ride(ride);
    emit ride_finished(ride);
    return ride;
}

void RideRecorder::on_frame(double seconds) {
    if (!active || paused) return;
    elapsed_timer_ += seconds;
    sample_timer_ += seconds;
    const qint64 duration = qint64(elapsed_timer_);
    if (ride.integer(u"duration_s") != duration) {
        ride.insert(QStringLiteral("duration_s"), duration);
        // Not saved now, but the store reuses a ride's bytes until told it changed: the next
        // save, whoever makes it, must carry the new time.
        store_.mark_ride_changed(ride.text(u"id"));
    }
    if (using_demo_ && sample_timer_ >= kDemoSampleSeconds) {
        // The excess is dropped: samples follow the first frame at or past each 3 seconds.
        sample_timer_ = 0.0;
        add_point(current_sample());
        return;
    }
    // Live statistics refresh during the first half of each running second only.
    if (qint64(std::floor(elapsed_timer_ * 2.0)) % 2 == 0) emit ride_updated(ride);
}

void RideRecorder::on_fix(const Map& fix) {
    if (!active || paused || using_demo_) return;
    Sample s;
    s.longitude = fix.real(u"longitude");
    s.latitude = fix.real(u"latitude");
    s.speed_mps = fix.real(u"speed_mps");
    s.altitude_m = altitude_of(fix);
    s.accuracy_m = fix.real(u"accuracy_m");
    s.recorded_at = fix.text(u"recorded_at");
    if (s.recorded_at.isEmpty()) s.recorded_at = clock_->utc_timestamp();
    s.ride_clock_s = elapsed_timer_;
    add_point(s);
}

RideRecorder::Sample RideRecorder::current_sample() const {
    Sample s;
    s.recorded_at = clock_->utc_timestamp();
    s.ride_clock_s = elapsed_timer_;
    if (!using_demo_ && location_.has_location()) {
        // The last fix's own speed, altitude and accuracy go with its position; it is not a new
        // fix, so the point is stamped now.
        const Map fix = location_.get_last_location();
        s.longitude = fix.real(u"longitude");
        s.latitude = fix.real(u"latitude");
        s.speed_mps = fix.real(u"speed_mps");
        s.altitude_m = altitude_of(fix);
        s.accuracy_m = fix.real(u"accuracy_m");
        return s;
    }
    const double t = elapsed_timer_ / 35.0;
    s.longitude = kDemoCenterLongitude + std::sin(1.3 * t) * 0.0035 + 0.0009 * t;
    s.latitude = kDemoCenterLatitude + std::cos(t) * 0.0025;
    s.speed_mps = 4.2 + std::sin(elapsed_timer_) * 1.8;
    s.altitude_m = 185.0 + std::sin(elapsed_timer_ / 9.0) * 12.0;
    s.accuracy_m = kDemoAccuracyM;
    return s;
}

void RideRecorder::add_point(const Sample& s) {
    if (!using_demo_ && s.accuracy_m > kMaxAccuracyM) return;
    const List points = ride.list(u"points");
    if (points.empty()) {
        accept(s, 0.0, false);
        save_and_publish();
        return;
    }
    // Measured against the last accepted point: a dropped one leaves no trace.
    const Position last = position_of(points.at(points.size() - 1).to_map());
    const auto at = [](const Sample& x) { return Position{x.latitude, x.longitude}; };
    const double segment = metres_between(last, at(s));
    if (using_demo_ || segment <= kMaxSegmentM) {
        far_fix_.reset();  // the fix held back before this one was an outlier
        accept(s, segment, false);
        save_and_publish();
        return;
    }
    // A fix far off is an outlier, unless the next one agrees with it: then the device has moved.
    if (far_fix_ && metres_between(at(*far_fix_), at(s)) <= kMaxSegmentM) {
        const Sample first = *std::exchange(far_fix_, std::nullopt);
        accept(first, metres_between(last, at(first)), true);
        accept(s, metres_between(at(first), at(s)), false);
        save_and_publish();
        return;
    }
    far_fix_ = s;
}

void RideRecorder::accept(const Sample& s, double segment_m, bool after_gap) {
    // A gap is ridden only if the ride clock, which stands still while paused, allows it.
    const double seconds = s.ride_clock_s - last_point_clock_s_;
    const bool counts = !after_gap || segment_m <= kMaxGapSpeedMps * seconds;
    double distance = ride.real(u"distance_m");
    double gain = ride.real(u"elevation_gain_m");
    if (counts) {
        distance += segment_m;
        if (s.altitude_m && climb_base_m_) {
            const double climb = *s.altitude_m - *climb_base_m_;
            if (climb > 0.0 && climb < kMaxClimbM) gain += climb;
        }
    }
    if (s.altitude_m) climb_base_m_ = s.altitude_m;
    last_point_clock_s_ = s.ride_clock_s;
    ride.insert(QStringLiteral("distance_m"), distance);
    ride.insert(QStringLiteral("elevation_gain_m"), gain);
    ride.insert(QStringLiteral("speed_mps"), s.speed_mps);
    if (!after_gap) {
        ride.insert(QStringLiteral("max_speed_mps"),
                    std::max(ride.real(u"max_speed_mps"), s.speed_mps));
    }
    ride.list(u"points").append(PointView::make(
        store_.new_uuid(),
        {s.latitude, s.longitude, s.recorded_at, s.speed_mps, s.altitude_m, s.accuracy_m}));
}

void RideRecorder::save_and_publish() {
    store_.update_ride(ride);
    emit ride_updated(ride);
}

bool RideRecorder::mark(const QString& kind, qint64 severity, const QString& description) {
    if (!active) return false;
    if (!using_demo_ && !location_.has_location()) {
        emit recorder_error(QStringLiteral("Waiting for a GPS fix before placing a trail mark."));
        return false;
    }
    const Sample here = current_sample();
    const Map waypoint{
        {QStringLiteral("id"), store_.new_uuid()},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("severity"), severity},
        {QStringLiteral("description"), description},
        {QStringLiteral("latitude"), here.latitude},
        {QStringLiteral("longitude"), here.longitude},
        {QStringLiteral("recorded_at"), clock_->utc_timestamp()},
        {QStringLiteral("ride_id"), ride.text(u"id")},
    };
    ride.list(u"waypoints").append(waypoint);
    // A demo mark stays on the phone: it marks no real trail.
    store_.add_report(waypoint, !using_demo_);
    store_.update_ride(ride);
    emit ride_updated(ride);
    return true;
}

QString RideRecorder::location_label() const {
    if (using_demo_) return QStringLiteral("GPS \u2022 DEMO");
    return location_.has_location() ? QStringLiteral("GPS \u2022 DEVICE")
                                    : QStringLiteral("GPS \u2022 WAITING");
}

}  // namespace kelvaro
