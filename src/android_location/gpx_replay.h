#pragma once
// A simulated device that replays the track points of a GPX file as fixes of the native plugin,
// at their recorded pace (optionally faster), driven by frame time. It lets device mode run on
// a desktop:
//
//   KELVARO_SIMULATED_GPX=track.gpx [KELVARO_SIMULATED_GPX_SPEED=10] kelvaro
//
// The composition root hands the replay to NativeLocation as its plugin, with
// `runs_on_android` set. The replay clock runs only while updates run, so stopping and starting
// again resumes where the track was left; at its end the track stays put. While the app is in
// the background fixes are held for `drainBufferedLocations`, as the real plugin does.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

#include "android_location/simulated_device.h"

namespace kelvaro {

class Clock;
class FrameLoop;

struct GpxPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> elevation_m;
    std::optional<QDateTime> time;
    std::optional<double> speed_mps;
};

// The <trkpt> points of a GPX document, in order; nullopt with `error` set when the document is
// not well-formed XML, not GPX, has a track point without a valid position, or has none at all.
// Unreadable <ele>, <time> or <speed> values count as missing.
std::optional<QList<GpxPoint>> parse_gpx(const QByteArray& document, QString* error = nullptr);

struct GpxReplayOptions {
    double speed_factor = 1.0;  // 10: ten seconds of the track per second of frames
    double accuracy_m = 5.0;
    Clock* clock = nullptr;  // stamps each fix as it is delivered; default system_clock()
};

class GpxReplayLocation final : public SimulatedKelvaroLocation {
    Q_OBJECT
public:
    using Options = GpxReplayOptions;

    GpxReplayLocation(FrameLoop& loop, QList<GpxPoint> points, Options options = {},
                      QObject* parent = nullptr);

    // Interval and minimum distance are recorded only: the track keeps its own pace.

    qsizetype point_count() const { return points_.size(); }
    qsizetype delivered_count() const { return next_; }
    bool finished() const { return next_ >= points_.size(); }
    // The fix a track point becomes: "gpx-<index>" as id, the speed from <speed> or else from
    // the segment before it.
    SimulatedFix fix_at(qsizetype index) const;

private:
    void on_frame(double seconds);
    void hand_over(const SimulatedFix& fix);

    FrameLoop& loop_;
    QList<GpxPoint> points_;
    QList<double> offsets_;  // seconds of track time from the first point
    Options options_;
    double replay_seconds_ = 0.0;
    qsizetype next_ = 0;
    bool in_background_ = false;
};

// The replay named by KELVARO_SIMULATED_GPX (speed from KELVARO_SIMULATED_GPX_SPEED), or null
// when it is unset or the file cannot be used; the latter gives one warning, and the app then
// keeps to the demo track.
std::unique_ptr<GpxReplayLocation> make_simulated_location_from_environment(FrameLoop& loop);

}  // namespace kelvaro
