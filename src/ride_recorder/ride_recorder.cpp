#include "ride_recorder/ride_recorder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>

#include "android_location/native_location.h"
#include "core/utc_time.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/geo.h"
#include "platform/log.h"
#include "records/point_view.h"

namespace kelvaro {

namespace {

// The demo track weaves around a centre that drifts east; one "lap" parameter per 35 s.
constexpr double kDemoCenterLongitude = -92.2896;
constexpr double kDemoCenterLatitude = 34.7465;
constexpr double kDemoSampleSeconds = 3.0;
constexpr double kDemoAccuracyM = 6.0;

// A climb this steep between two demo points would be a glitch, not a hill.
constexpr double kMaxClimbM = 100.0;
// A device ride starts from the last fix only when it is this fresh.
constexpr double kFreshFixS = 10.0;
// The ride screen worries when the last fix or the last save is older than these.
constexpr double kStaleFixS = 10.0;
constexpr double kStaleSaveS = 5.0;

constexpr qint64 kRideIntervalMs = 3000;
constexpr double kRideMinDistanceM = 5.0;

// Null where the source measured none; 0.0 would read as sea level.
std::optional<double> number_of(const Map& fix, QStringView key) {
    const Value value = fix.value(key);
    if (!value.is_number() || !std::isfinite(value.to_real())) return std::nullopt;
    return value.to_real();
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
    connect(&store_, &OfflineStore::written, this, &RideRecorder::on_written);
}

void RideRecorder::handed_to_store() {
    const quint64 write = store_.last_write();
    const qint64 now = clock_->unix_time_ms();
    if (write <= confirmed_write_) {
        last_save_ms_ = now;  // nothing new to write: what the store holds is on the disk
        return;
    }
    // A disk that refuses every write leaves these waiting; the newest few say enough.
    constexpr size_t kMostWaiting = 64;
    if (unconfirmed_.size() == kMostWaiting) unconfirmed_.pop_front();
    unconfirmed_.emplace_back(write, now);
}

void RideRecorder::on_written(quint64 write) {
    confirmed_write_ = std::max(confirmed_write_, write);
    while (!unconfirmed_.empty() && unconfirmed_.front().first <= write) {
        last_save_ms_ = unconfirmed_.front().second;
        unconfirmed_.pop_front();
    }
}

void RideRecorder::start() {
    if (active) return;
    active = true;
    paused = false;
    elapsed_timer_ = 0.0;
    paused_timer_ = 0.0;
    sample_timer_ = 0.0;
    track_ = RideTrack();
    demo_altitude_m_.reset();
    last_fix_ms_.reset();
    last_accuracy_m_.reset();
    last_save_ms_.reset();
    unconfirmed_.clear();
    warned_no_coordinates_ = false;
    off_globe_before_ = location_.off_globe_dropped();
    ride = Map{
        {QStringLiteral("id"), store_.new_uuid()},
        {QStringLiteral("name"), QStringLiteral("Trail Ride")},
        {QStringLiteral("status"), QStringLiteral("RECORDING")},
        {QStringLiteral("started_at"), clock_->utc_timestamp()},
        {QStringLiteral("ended_at"), QString()},
        {QStringLiteral("distance_m"), 0.0},
        {QStringLiteral("duration_s"), 0},
        {QStringLiteral("paused_s"), 0},
        {QStringLiteral("speed_mps"), 0.0},
        {QStringLiteral("max_speed_mps"), 0.0},
        {QStringLiteral("elevation_gain_m"), 0.0},
        {QStringLiteral("points"), List()},
        {QStringLiteral("waypoints"), List()},
        {QStringLiteral("segment_starts"), List()},
        {QStringLiteral("gps_gaps"), List()},
        {QStringLiteral("dropped_fixes"), Map{{QStringLiteral("accuracy"), 0},
                                              {QStringLiteral("jump"), 0},
                                              {QStringLiteral("off_globe"), 0}}},
    };
    store_.create_ride(ride);
    handed_to_store();
    // Fixes the source hands over at once are recorded as they come: the ride is active.
    if (!using_demo_) location_.start_updates(kRideIntervalMs, kRideMinDistanceM);
    if (using_demo_) {
        add_demo_point(demo_sample());
    } else if (location_.has_location() && ride.list(u"points").empty()) {
        // A stale last fix may be from home: the ride waits for a fresh one instead.
        const Map last = location_.get_last_location();
        const std::optional<qint64> at = utc_ms_of(last.text(u"recorded_at"));
        const qint64 now = clock_->unix_time_ms();
        if (at && std::abs(now - *at) <= qint64(kFreshFixS * 1000.0)) on_fix(last);
    }
    emit ride_started(ride);
}

void RideRecorder::toggle_pause() {
    if (!active) return;
    paused = !paused;
    // What comes after a pause is a stretch of its own: the machine may have been carried.
    if (!paused) track_.break_segment();
    ride.insert(QStringLiteral("status"),
                paused ? QStringLiteral("PAUSED") : QStringLiteral("RECORDING"));
    save_and_publish();
}

void RideRecorder::count_pause(double seconds) {
    paused_timer_ += seconds;
    const qint64 paused_s = qint64(paused_timer_);
    if (ride.integer(u"paused_s") == paused_s) return;
    ride.insert(QStringLiteral("paused_s"), paused_s);
    store_.mark_ride_changed(ride.text(u"id"));
}

Map RideRecorder::finish() {
    if (!active) return ride;
    active = false;
    paused = false;
    if (!using_demo_) {
        location_.stop_updates();
        take_track(track_.finish());
    }
    ride.insert(QStringLiteral("status"), QStringLiteral("COMPLETED"));
    ride.insert(QStringLiteral("ended_at"), clock_->utc_timestamp());
    store_.finish_ride(ride);
    handed_to_store();
    emit ride_finished(ride);
    return ride;
}

void RideRecorder::on_frame(double seconds) {
    if (!active) return;
    if (paused) {
        count_pause(seconds);
        return;
    }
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
        add_demo_point(demo_sample());
        return;
    }
    // Live statistics refresh during the first half of each running second only.
    if (qint64(std::floor(elapsed_timer_ * 2.0)) % 2 == 0) emit ride_updated(ride);
}

void RideRecorder::on_fix(const Map& fix) {
    if (!active || paused || using_demo_) return;
    last_fix_ms_ = clock_->unix_time_ms();
    last_accuracy_m_ = number_of(fix, u"accuracy_m");
    add_device_fix(fix_of(fix));
}

TrackFix RideRecorder::fix_of(const Map& fix) {
    TrackFix f;
    const std::optional<double> latitude = number_of(fix, u"latitude");
    const std::optional<double> longitude = number_of(fix, u"longitude");
    if (!latitude || !longitude) {
        if (!std::exchange(warned_no_coordinates_, true))
            log_warning(
                QStringLiteral("Dropped a location fix without coordinates; later ones "
                               "this ride are dropped without a word."));
        f.latitude = f.longitude = std::numeric_limits<double>::quiet_NaN();
    } else {
        f.latitude = *latitude;
        f.longitude = *longitude;
    }
    f.speed_mps = number_of(fix, u"speed_mps");
    f.altitude_m = number_of(fix, u"altitude_m");
    f.accuracy_m = number_of(fix, u"accuracy_m").value_or(0.0);
    f.recorded_at = fix.text(u"recorded_at");
    if (f.recorded_at.isEmpty()) f.recorded_at = clock_->utc_timestamp();
    f.time_ms = utc_ms_of(f.recorded_at);
    f.clock_s = elapsed_timer_;
    return f;
}

TrackFix RideRecorder::demo_sample() const {
    TrackFix s;
    s.recorded_at = clock_->utc_timestamp();
    s.clock_s = elapsed_timer_;
    const double t = elapsed_timer_ / 35.0;
    s.longitude = kDemoCenterLongitude + std::sin(1.3 * t) * 0.0035 + 0.0009 * t;
    s.latitude = kDemoCenterLatitude + std::cos(t) * 0.0025;
    // The speed the track itself moves at (its derivative, in degrees per second of running
    // time), so the ride's average never exceeds its top speed.
    const double east = (1.3 * std::cos(1.3 * t) * 0.0035 + 0.0009) / 35.0;
    const double north = -std::sin(t) * 0.0025 / 35.0;
    constexpr double kMetresPerDegree = kEarthRadiusM * std::numbers::pi / 180.0;
    const double cos_latitude = std::cos(s.latitude * std::numbers::pi / 180.0);
    s.speed_mps = kMetresPerDegree * std::hypot(east * cos_latitude, north);
    s.altitude_m = 185.0 + std::sin(elapsed_timer_ / 9.0) * 12.0;
    s.accuracy_m = kDemoAccuracyM;
    return s;
}

void RideRecorder::add_demo_point(const TrackFix& s) {
    // The demo track is smooth and trusted: every sample is a point of one segment.
    const List points = ride.list(u"points");
    if (!points.empty()) {
        const Map last = points.at(points.size() - 1).to_map();
        const double metres =
            haversine_m(last.real(u"latitude"), last.real(u"longitude"), s.latitude, s.longitude);
        ride.insert(QStringLiteral("distance_m"), ride.real(u"distance_m") + metres);
        const double climb = *s.altitude_m - demo_altitude_m_.value_or(*s.altitude_m);
        if (climb > 0.0 && climb < kMaxClimbM)
            ride.insert(QStringLiteral("elevation_gain_m"), ride.real(u"elevation_gain_m") + climb);
    } else {
        ride.list(u"segment_starts").append(Value(qint64(0)));
    }
    demo_altitude_m_ = s.altitude_m;
    ride.insert(QStringLiteral("speed_mps"), *s.speed_mps);
    ride.insert(QStringLiteral("max_speed_mps"),
                std::max(ride.real(u"max_speed_mps"), *s.speed_mps));
    append_point(s);
    save_and_publish();
}

void RideRecorder::add_device_fix(const TrackFix& fix) {
    const QList<TrackPoint> points = track_.add(fix);
    if (!points.isEmpty()) {
        take_track(points);
        return;
    }
    // A dropped or held-back fix adds nothing to see; its count goes with the next save.
    write_figures();
    store_.mark_ride_changed(ride.text(u"id"));
}

void RideRecorder::take_track(const QList<TrackPoint>& points) {
    if (points.isEmpty()) return;
    for (const TrackPoint& p : points) {
        const qsizetype index = ride.list(u"points").size();
        if (p.starts_segment) ride.list(u"segment_starts").append(Value(qint64(index)));
        if (p.gap) {
            ride.list(u"gps_gaps")
                .append(Map{{QStringLiteral("point"), qint64(index)},
                            {QStringLiteral("seconds"), p.gap->seconds},
                            {QStringLiteral("metres"), p.gap->metres}});
        }
        append_point(p.fix);
    }
    write_figures();
    save_and_publish();
}

void RideRecorder::write_figures() {
    ride.insert(QStringLiteral("distance_m"), track_.distance_m());
    ride.insert(QStringLiteral("elevation_gain_m"), track_.elevation_gain_m());
    ride.insert(QStringLiteral("speed_mps"), track_.speed_mps());
    ride.insert(QStringLiteral("max_speed_mps"), track_.max_speed_mps());
    ride.insert(QStringLiteral("dropped_fixes"),
                Map{{QStringLiteral("accuracy"), qint64(track_.dropped(TrackDrop::Accuracy))},
                    {QStringLiteral("jump"), qint64(track_.dropped(TrackDrop::Jump))},
                    {QStringLiteral("off_globe"), qint64(off_globe_dropped())}});
}

qsizetype RideRecorder::off_globe_dropped() const {
    return track_.dropped(TrackDrop::OffGlobe) + location_.off_globe_dropped() - off_globe_before_;
}

void RideRecorder::append_point(const TrackFix& s) {
    ride.list(u"points").append(PointView::make(
        store_.new_uuid(), {s.latitude, s.longitude, s.recorded_at, s.speed_mps.value_or(0.0),
                            s.altitude_m, s.accuracy_m}));
}

void RideRecorder::save_and_publish() {
    store_.update_ride(ride);
    handed_to_store();
    emit ride_updated(ride);
}

bool RideRecorder::mark(const QString& kind, qint64 severity, const QString& description) {
    if (!active) return false;
    if (!using_demo_ && !location_.has_location()) {
        emit recorder_error(QStringLiteral("Waiting for a GPS fix before placing a trail mark."));
        return false;
    }
    double latitude = 0.0, longitude = 0.0;
    if (using_demo_) {
        const TrackFix here = demo_sample();
        latitude = here.latitude;
        longitude = here.longitude;
    } else {
        const Map fix = location_.get_last_location();
        latitude = fix.real(u"latitude");
        longitude = fix.real(u"longitude");
    }
    const Map waypoint{
        {QStringLiteral("id"), store_.new_uuid()},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("severity"), severity},
        {QStringLiteral("description"), description},
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("recorded_at"), clock_->utc_timestamp()},
        {QStringLiteral("ride_id"), ride.text(u"id")},
    };
    ride.list(u"waypoints").append(waypoint);
    // A demo mark stays on the phone: it marks no real trail.
    store_.add_report(waypoint, !using_demo_);
    save_and_publish();
    return true;
}

QString RideRecorder::location_label() const {
    if (using_demo_) return QStringLiteral("GPS \u2022 DEMO");
    return location_.has_location() ? QStringLiteral("GPS \u2022 DEVICE")
                                    : QStringLiteral("GPS \u2022 WAITING");
}

RecordingHealth RideRecorder::health() const {
    RecordingHealth h = stored_health(ride);
    if (using_demo_ || !active) return h;
    const qint64 now = clock_->unix_time_ms();
    if (last_fix_ms_) h.fix_age_s = double(now - *last_fix_ms_) / 1000.0;
    h.accuracy_m = last_accuracy_m_;
    h.source_problem = location_.source_problem();
    h.dropped_accuracy = track_.dropped(TrackDrop::Accuracy);
    h.dropped_jump = track_.dropped(TrackDrop::Jump);
    h.dropped_off_globe = off_globe_dropped();
    if (last_save_ms_) h.save_age_s = double(now - *last_save_ms_) / 1000.0;
    h.unsaved = !last_save_ms_;
    // Unsaved since the ride was first handed over, as long as nothing of it is on the disk.
    const std::optional<double> unsaved_s =
        h.unsaved && !unconfirmed_.empty()
            ? std::optional<double>(double(now - unconfirmed_.front().second) / 1000.0)
            : std::nullopt;
    const std::optional<double> stale_s = h.save_age_s ? h.save_age_s : unsaved_s;
    // Before the first fix the ride is waiting, which the location label already says.
    h.worrying = !h.source_problem.isEmpty() || (h.fix_age_s && *h.fix_age_s > kStaleFixS) ||
                 (stale_s && *stale_s > kStaleSaveS && !paused);
    return h;
}

RecordingHealth stored_health(const Map& ride) {
    RecordingHealth h;
    const Map dropped = ride.map(u"dropped_fixes");
    h.dropped_accuracy = dropped.integer(u"accuracy");
    h.dropped_jump = dropped.integer(u"jump");
    h.dropped_off_globe = dropped.integer(u"off_globe");
    for (const Value& gap : ride.list(u"gps_gaps")) {
        const Map* g = gap.map_ptr();
        if (!g) continue;
        ++h.gaps;
        const double seconds = g->real(u"seconds");
        if (std::isfinite(seconds) && seconds > 0.0) h.gap_seconds += seconds;
    }
    return h;
}

}  // namespace kelvaro
