#pragma once
// RideRecorder: records one ride at a time as a breadcrumb track. It runs the ride's lifecycle,
// keeps the ride clock from frame time, turns location fixes (device mode) or the built-in demo
// track (demo mode, chosen once at start-up when no device location exists) into ride points,
// sums distance and elevation gain, and places trail marks. Every change is written through
// OfflineStore at once; the ride map is the same map in `ride`, in the store and in every event.
//
// Device fixes more than 500 m from the last accepted point are held back: a single one is an
// outlier and is dropped, but when the next fix lies within 500 m of it the device has really
// moved (a tunnel, a pocket, a pause in updates), and both are accepted. The gap between the
// two stretches counts toward "distance_m" (and its climb toward "elevation_gain_m") only when
// the ride clock between them could have carried the rider across it at riding speed; a
// machine trailered while the ride is paused adds nothing. The first point after a gap never
// sets "max_speed_mps": its source may have told its speed across the gap. A fix without
// altitude is stored with a null "altitude_m" (0 m is a real altitude at the coast) and makes
// no climb; the next climb is measured from the last point that had one.
//
// `RideRecord` keys, in order: "id", "name", "status" ("RECORDING", "PAUSED", "COMPLETED"),
// "started_at", "ended_at", "distance_m", "duration_s", "speed_mps", "max_speed_mps",
// "elevation_gain_m", "points" (`RidePoint`: "client_id", "longitude", "latitude", "recorded_at",
// "speed_mps", "altitude_m", "accuracy_m") and "waypoints" (`Waypoint`: "id", "kind", "severity",
// "description", "latitude", "longitude", "recorded_at", "ride_id").

#include <QObject>
#include <QString>
#include <optional>

#include "core/value.h"

namespace kelvaro {

class Clock;
class NativeLocation;
class OfflineStore;

struct RideRecorderOptions {
    Clock* clock = nullptr;  // default: system_clock()
};

class RideRecorder : public QObject {
    Q_OBJECT
public:
    using Options = RideRecorderOptions;

    // Asks `location` once whether a device source exists; both must outlive the recorder.
    RideRecorder(OfflineStore& store, NativeLocation& location, Options options = {},
                 QObject* parent = nullptr);

    bool active = false;
    bool paused = false;
    Map ride;  // the current ride; after a finish, the finished one until the next start

    void start();
    void toggle_pause();
    // The ride, finished now when one was active; else `ride` as it was, with nothing published.
    Map finish();
    // False (nothing stored) without an active ride, or in device mode before the first fix.
    bool mark(const QString& kind, qint64 severity = 1, const QString& description = {});
    QString location_label() const;
    bool is_demo_location() const { return using_demo_; }
    void on_frame(double seconds);

signals:
    void ride_updated(const Map& ride);
    void ride_started(const Map& ride);
    void ride_finished(const Map& ride);
    void recorder_error(const QString& message);

private:
    struct Sample {
        double longitude = 0.0;
        double latitude = 0.0;
        double speed_mps = 0.0;
        std::optional<double> altitude_m;
        double accuracy_m = 0.0;
        QString recorded_at;
        double ride_clock_s = 0.0;  // running time of the ride when the sample was taken
    };

    void on_fix(const Map& fix);
    // The point at the current location: the last device fix, or the demo track now.
    Sample current_sample() const;
    void add_point(const Sample& sample);
    // Accepts a sample `segment_m` from the last accepted point; saving and publishing are the
    // caller's.
    void accept(const Sample& sample, double segment_m, bool after_gap);
    void save_and_publish();

    OfflineStore& store_;
    NativeLocation& location_;
    Clock* clock_;
    double elapsed_timer_ = 0.0;
    double sample_timer_ = 0.0;
    bool using_demo_ = true;
    std::optional<Sample> far_fix_;       // a fix far from the last accepted point, held back
    std::optional<double> climb_base_m_;  // altitude of the last accepted point that had one
    double last_point_clock_s_ = 0.0;
};

}  // namespace kelvaro
