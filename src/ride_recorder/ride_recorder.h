#pragma once
// RideRecorder: records one ride at a time as a breadcrumb track. It runs the ride's lifecycle,
// keeps the ride clock from frame time, turns location fixes (device mode) or the built-in demo
// track (demo mode, chosen once at start-up when no device location exists) into ride points,
// sums distance and elevation gain, and places trail marks. Every change is written through
// OfflineStore at once; the ride map is the same map in `ride`, in the store and in every event.
//
// Device fixes pass through RideTrack (ride_track.h), which splits the ride into segments where
// the receiver lost the rider, keeps speeds physical and climb out of altimeter noise. A device
// ride starts from the last fix only when it is at most 10 s old; else it waits for a fresh one.
// A fix without coordinates is dropped (with one warning a ride), never read as 0°, 0°. A fix
// without altitude is stored with a null "altitude_m" (0 m is a real altitude at the coast).
//
// `RideRecord` keys, in order: "id", "name", "status" ("RECORDING", "PAUSED", "COMPLETED"),
// "started_at", "ended_at", "distance_m", "duration_s" (the ride clock, which stands still while
// paused: the moving time), "paused_s" (the time spent paused), "speed_mps", "max_speed_mps",
// "elevation_gain_m", "points" (`RidePoint`: "client_id", "longitude", "latitude", "recorded_at",
// "speed_mps" (as the receiver reported it), "altitude_m", "accuracy_m"), "waypoints"
// (`Waypoint`: "id", "kind", "severity", "description", "latitude", "longitude", "recorded_at",
// "ride_id"), and the recording's own account: "segment_starts" (the index in "points" of the
// first point of each segment, 0 first), "gps_gaps" (one map per gap the receiver left: "point",
// the index of the point after it, "seconds", "metres") and "dropped_fixes" ("accuracy", "jump",
// "off_globe": counts). A ride without "segment_starts" is one segment.

#include <QObject>
#include <QString>
#include <deque>
#include <optional>
#include <utility>

#include "core/value.h"
#include "ride_recorder/ride_track.h"

namespace kelvaro {

class Clock;
class NativeLocation;
class OfflineStore;

struct RideRecorderOptions {
    Clock* clock = nullptr;  // default: system_clock()
};

// What the ride screen and the detail tell a rider about how well the ride is being kept.
struct RecordingHealth {
    std::optional<double> fix_age_s;   // since the last device fix came
    std::optional<double> accuracy_m;  // of that fix
    qsizetype dropped_accuracy = 0, dropped_jump = 0, dropped_off_globe = 0;
    qsizetype gaps = 0;
    double gap_seconds = 0.0;
    // Since the ride, as it was then, was last confirmed on the disk by the store's writer.
    std::optional<double> save_age_s;
    bool unsaved = false;    // nothing of this ride is confirmed on the disk yet
    QString source_problem;  // why the location source gives nothing, when known
    // The last fix older than 10 s, or the last save older than 5 s (or none confirmed 5 s after
    // the ride was first handed over), while recording.
    bool worrying = false;
};
// Read from a stored ride: what it keeps of its recording (no fix or save ages).
RecordingHealth stored_health(const Map& ride);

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
    // Device mode only; demo rides are always in health.
    RecordingHealth health() const;
    bool is_demo_location() const { return using_demo_; }
    void on_frame(double seconds);

signals:
    void ride_updated(const Map& ride);
    void ride_started(const Map& ride);
    void ride_finished(const Map& ride);
    void recorder_error(const QString& message);

private:
    void on_fix(const Map& fix);
    TrackFix fix_of(const Map& fix);
    // The demo track now.
    TrackFix demo_sample() const;
    void add_demo_point(const TrackFix& sample);
    void add_device_fix(const TrackFix& sample);
    void append_point(const TrackFix& fix);
    void take_track(const QList<TrackPoint>& points);
    void write_figures();
    void save_and_publish();
    void count_pause(double seconds);
    // The ride was just handed to the store: it counts as saved once the store's writer says
    // that write is on the disk.
    void handed_to_store();
    void on_written(quint64 write);

    OfflineStore& store_;
    NativeLocation& location_;
    Clock* clock_;
    double elapsed_timer_ = 0.0;
    double paused_timer_ = 0.0;
    double sample_timer_ = 0.0;
    bool using_demo_ = true;
    RideTrack track_;
    std::optional<double> demo_altitude_m_;
    std::optional<qint64> last_fix_ms_;  // wall clock when the last device fix came
    std::optional<double> last_accuracy_m_;
    std::optional<qint64> last_save_ms_;  // when the ride last handed over, and on disk now, was
    // Hand-overs not yet confirmed on the disk: the store's write number, and when.
    std::deque<std::pair<quint64, qint64>> unconfirmed_;
    quint64 confirmed_write_ = 0;
    bool warned_no_coordinates_ = false;
    qsizetype off_globe_before_ = 0;  // the location bridge's count when the ride started
    qsizetype off_globe_dropped() const;
};

}  // namespace kelvaro
