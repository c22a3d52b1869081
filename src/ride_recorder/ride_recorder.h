#pragma once
// RideRecorder: records one ride at a time as a breadcrumb track. It runs the ride's lifecycle,
// keeps the ride clock from frame time, turns location fixes (device mode) or the built-in demo
// track (demo mode, chosen once at start-up when no device location exists) into ride points,
// sums distance and elevation gain, and places trail marks. Every change is written through
// OfflineStore at once; the ride map is the same map in `ride`, in the store and in every event.
//
// `RideRecord` keys, in order: "id", "name", "status" ("RECORDING", "PAUSED", "COMPLETED"),
// "started_at", "ended_at", "distance_m", "duration_s", "speed_mps", "max_speed_mps",
// "elevation_gain_m", "points" (`RidePoint`: "client_id", "longitude", "latitude", "recorded_at",
// "speed_mps", "altitude_m", "accuracy_m") and "waypoints" (`Waypoint`: "id", "kind", "severity",
// "description", "latitude", "longitude", "recorded_at", "ride_id").

#include <QObject>
#include <QString>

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
        double altitude_m = 0.0;
        double accuracy_m = 0.0;
        QString recorded_at;
    };

    void on_fix(const Map& fix);
    // The point at the current location: the last device fix, or the demo track now.
    Sample current_sample() const;
    void add_point(const Sample& sample);

    OfflineStore& store_;
    NativeLocation& location_;
    Clock* clock_;
    double elapsed_timer_ = 0.0;
    double sample_timer_ = 0.0;
    bool using_demo_ = true;
};

}  // namespace kelvaro
