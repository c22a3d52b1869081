#pragma once
// A simulated device that replays the points of a GPX file as fixes of the native plugin, at
// their recorded pace (optionally faster), driven by frame time. It lets device mode run on a
// desktop:
//
//   KELVARO_SIMULATED_GPX=track.gpx [KELVARO_SIMULATED_GPX_SPEED=10] kelvaro
//
// The composition root hands the replay to NativeLocation as its plugin, with
// `runs_on_android` set. It is a plugin of location only: it offers no biometric prompt, share
// sheet, picker or notification sync, and says so to whoever asks, so a desktop ride in device
// mode never waits for an answer that cannot come. A file is read on a worker thread, so even one
// of hundreds of thousands of points does not hold up the first window; the replay starts at the
// first frame after it is read. The replay clock runs only while updates run, so stopping and
// starting again resumes where the track was left; at its end the track stays put. While the app is
// in the background fixes are held for `drainBufferedLocations`, as the real plugin does.
//
// Tracks replay their points as recorded; points without a time are paced from the track. A
// file with routes and no track is ridden along its routes at a steady pace, a fix every few
// metres. Each fix's speed is the point's <speed>, else one told from the track around it.

#include <QList>
#include <QString>
#include <future>
#include <memory>

#include "android_location/kelvaro_location.h"
#include "android_location/plugin_fix.h"
#include "android_location/sources/gpx_replay_track.h"
#include "gpx/gpx_file.h"

namespace kelvaro {

class Clock;
class FrameLoop;

struct GpxReplayOptions {
    double speed_factor = 1.0;  // 10: ten seconds of the track per second of frames
    double accuracy_m = 5.0;
    // Stamps each fix with the moment the replay reached it (now, less the part of the frame
    // since); default system_clock().
    Clock* clock = nullptr;
};

class GpxReplayLocation final : public KelvaroLocation {
    Q_OBJECT
public:
    using Options = GpxReplayOptions;

    // A document already read: ready at once.
    GpxReplayLocation(FrameLoop& loop, GpxRead read, Options options = {},
                      QObject* parent = nullptr);
    // Reads the file at `path` on a worker thread.
    GpxReplayLocation(FrameLoop& loop, const QString& path, Options options = {},
                      QObject* parent = nullptr);
    // Waits for a read still running.
    ~GpxReplayLocation() override;

    // Interval and minimum distance are taken as they come: the track keeps its own pace.
    bool startLocationUpdates(qint64 interval_ms, double min_distance_m) override;
    void stopLocationUpdates() override;
    QString drainBufferedLocations() override;
    // None of the phone's other services is here.
    bool biometricAvailable() override { return false; }
    void authenticate(const QString& title, const QString& subtitle) override;
    void shareText(const QString& subject, const QString& text) override;
    QString exportDirectory() override { return {}; }
    bool shareFile(const QString&, const QString&, const QString&) override { return false; }
    QString consumeLaunchUrl() override { return {}; }
    void pickProfilePhoto() override;
    void pickGpxDocument() override;
    void configureNotificationSync(const QString&, const QString&) override {}
    QString getNotificationRefreshToken() override { return {}; }
    void clearNotificationSync() override {}
    void showNotification(const QString&, const QString&, const QString&) override {}

    bool track_ready() const { return !loading_.valid(); }
    // Blocks until the file is read and takes it in (scripted runs and tests).
    void wait_for_track();
    qsizetype point_count() const { return track_.points.size(); }
    qsizetype delivered_count() const { return next_; }
    GpxKind kind() const { return track_.kind; }
    bool finished() const { return track_ready() && next_ >= track_.points.size(); }
    // The fix a point becomes, with "gpx-<index>" as id.
    PluginFix fix_at(qsizetype index) const;
    // Fixes held while the app is in the background, for the next drain.
    qsizetype buffered_count() const { return buffered_.size(); }

private:
    void connect_to(FrameLoop& loop);
    void take_in(ReplayTrack track);
    void on_frame(double seconds);
    void hand_over(const PluginFix& fix);

    FrameLoop& loop_;
    QString source_;
    std::future<ReplayTrack> loading_;
    ReplayTrack track_;
    Options options_;
    double replay_seconds_ = 0.0;
    qsizetype next_ = 0;
    bool running_ = false;
    bool in_background_ = false;
    QList<PluginFix> buffered_;
};

// The replay named by KELVARO_SIMULATED_GPX (speed from KELVARO_SIMULATED_GPX_SPEED), or null
// when it is unset or the file holds no usable point; the latter gives one warning, and the app
// then keeps to the demo track. Only the file's first usable point is read before this returns.
std::unique_ptr<GpxReplayLocation> make_simulated_location_from_environment(FrameLoop& loop);

}  // namespace kelvaro
