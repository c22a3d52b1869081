#include "ride_recorder/ride_recorder.h"

#include <cmath>

#include "android_location/geo.h"
#include "android_location/native_location.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"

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

constexpr qint64 kRideIntervalMs = 3000;
constexpr double kRideMinDistanceM = 5.0;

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
    s.altitude_m = fix.real(u"altitude_m");
    s.accuracy_m = fix.real(u"accuracy_m");
    s.recorded_at = fix.text(u"recorded_at");
    if (s.recorded_at.isEmpty()) s.recorded_at = clock_->utc_timestamp();
    add_point(s);
}

RideRecorder::Sample RideRecorder::current_sample() const {
    Sample s;
    s.recorded_at = clock_->utc_timestamp();
    if (!using_demo_ && location_.has_location()) {
        // The last fix's own speed, altitude and accuracy go with its position; it is not a new
        // fix, so the point is stamped now.
        const Map fix = location_.get_last_location();
        s.longitude = fix.real(u"longitude");
        s.latitude = fix.real(u"latitude");
        s.speed_mps = fix.real(u"speed_mps");
        s.altitude_m = fix.real(u"altitude_m");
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
    List points = ride.list(u"points");
    double distance = ride.real(u"distance_m");
    double gain = ride.real(u"elevation_gain_m");
    if (!points.empty()) {
        // Measured against the last accepted point: a dropped one leaves no trace.
        const Map last = points.at(points.size() - 1).to_map();
        const double segment =
            haversine_m(last.real(u"latitude"), last.real(u"longitude"), s.latitude, s.longitude);
        if (!using_demo_ && segment > kMaxSegmentM) return;
        distance += segment;
        const double climb = s.altitude_m - last.real(u"altitude_m");
        if (climb > 0.0 && climb < kMaxClimbM) gain += climb;
    }
    ride.insert(QStringLiteral("distance_m"), distance);
    ride.insert(QStringLiteral("elevation_gain_m"), gain);
    ride.insert(QStringLiteral("speed_mps"), s.speed_mps);
    ride.insert(QStringLiteral("max_speed_mps"),
                std::max(ride.real(u"max_speed_mps"), s.speed_mps));
    points.append(Map{
        {QStringLiteral("client_id"), store_.new_uuid()},
        {QStringLiteral("longitude"), s.longitude},
        {QStringLiteral("latitude"), s.latitude},
        {QStringLiteral("recorded_at"), s.recorded_at},
        {QStringLiteral("speed_mps"), s.speed_mps},
        {QStringLiteral("altitude_m"), s.altitude_m},
        {QStringLiteral("accuracy_m"), s.accuracy_m},
    });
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
