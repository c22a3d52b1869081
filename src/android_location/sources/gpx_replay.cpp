/*
 * Plays a GPX track as if it were the phone's location plugin, driven by the frame loop. The track
 * is either given already read or read from a path by a worker, whose result is taken in on a
 * later frame. While updates are running, each frame advances a replay clock and hands over the
 * points it has reached. Fixes leave by signal in the foreground and are buffered in the
 * background, until they are drained or sent on the first frame after the return. The other plugin
 * services answer that a simulated device lacks them.
 */
#include "android_location/sources/gpx_replay.h"

#include <sys/resource.h>

#include <QPointer>
#include <chrono>
#include <cmath>
#include <utility>

#include "platform/clock.h"
#include "platform/frame_loop.h"
#include "platform/log.h"

namespace kelvaro {

namespace {

// On Linux (and Android) a thread's nice value is its own; 10 leaves it a tenth of a busy core.
constexpr int kReaderNiceness = 10;

std::optional<double> positive_number_in(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v <= 0.0) return std::nullopt;
    return v;
}

}  // namespace

GpxReplayLocation::GpxReplayLocation(FrameLoop& loop, GpxRead read, Options options,
                                     QObject* parent)
    : KelvaroLocation(parent), loop_(loop), source_(read.name), options_(options) {
    connect_to(loop);
    // `source_` has copied the name by now, so `read` can be moved from.
    take_in(prepare_replay(std::move(read)));
}

GpxReplayLocation::GpxReplayLocation(FrameLoop& loop, const QString& path, Options options,
                                     QObject* parent)
    : KelvaroLocation(parent), loop_(loop), source_(path), options_(options) {
    connect_to(loop);
    // The worker touches nothing but the file and what it builds. It yields to the app thread:
    // the first frames matter more than when the track starts.
    loading_ = std::async(std::launch::async, [path] {
        setpriority(PRIO_PROCESS, 0, kReaderNiceness);
        return prepare_replay(read_gpx_file(path));
    });
}

GpxReplayLocation::~GpxReplayLocation() {
    // The future is valid only until its track is taken in, so this waits just when the worker's
    // result was never collected.
    if (loading_.valid()) loading_.wait();
}

void GpxReplayLocation::connect_to(FrameLoop& loop) {
    if (!options_.clock) options_.clock = &system_clock();
    // on_frame divides by this factor, so zero, negative and non-finite values fall back to the
    // recorded pace.
    if (!std::isfinite(options_.speed_factor) || options_.speed_factor <= 0.0)
        options_.speed_factor = 1.0;
    connect(&loop, &FrameLoop::frame, this, &GpxReplayLocation::on_frame);
    connect(&loop, &FrameLoop::went_to_background, this, [this] { in_background_ = true; });
    connect(&loop, &FrameLoop::came_to_foreground, this, [this] {
        in_background_ = false;
        // The bridge drains on the return to the foreground; whatever it left goes out by event
        // on the next frame, still ahead of anything newer.
        loop_.on_next_frame([self = QPointer<GpxReplayLocation>(this)] {
            if (!self) return;
            // The buffer is emptied before the first fix goes out, so a drain made by a subscriber
            // cannot return the same fixes again.
            for (const PluginFix& fix : std::exchange(self->buffered_, {})) deliver_fix(*self, fix);
        });
    });
}

void GpxReplayLocation::wait_for_track() {
    // Blocks until the worker is done. get() leaves the future invalid, so neither a second call
    // nor on_frame takes the track in twice.
    if (loading_.valid()) take_in(loading_.get());
}

void GpxReplayLocation::take_in(ReplayTrack track) {
    track_ = std::move(track);
    const QString what = source_.isEmpty() ? QStringLiteral("the GPX track") : source_;
    if (track_.points.isEmpty()) {
        log_warning(QStringLiteral("Simulated device: %1 is not a usable GPX track (%2); it "
                                   "gives no fixes.")
                        .arg(what, track_.error));
        return;
    }
    if (track_.skipped > 0) {
        log_warning(QStringLiteral("Simulated device: %1 point(s) of %2 without a usable "
                                   "position were skipped.")
                        .arg(track_.skipped)
                        .arg(what));
    }
    if (!track_.error.isEmpty()) {
        log_warning(QStringLiteral("Simulated device: %1 breaks off (%2); what came before "
                                   "is replayed.")
                        .arg(what, track_.error));
    }
    log_info(
        QStringLiteral("Simulated device: %1 %2 points of %3 ready.")
            .arg(track_.points.size())
            .arg(track_.kind == GpxKind::Route ? QStringLiteral("route") : QStringLiteral("track"))
            .arg(what));
}

// The id comes from the point's index ("gpx-0" for the first), so two points at one place still
// differ. The time stays 0 here; on_frame fills it in.
PluginFix GpxReplayLocation::fix_at(qsizetype index) const {
    const GpxPoint& p = track_.points[index];
    PluginFix fix;
    fix.id = QStringLiteral("gpx-%1").arg(index);
    fix.latitude = p.latitude;
    fix.longitude = p.longitude;
    fix.altitude_m = p.elevation_m;
    fix.accuracy_m = options_.accuracy_m;
    fix.speed_mps = p.speed_mps;
    return fix;
}

void GpxReplayLocation::on_frame(double seconds) {
    if (loading_.valid()) {
        // A zero wait only asks whether the worker is done. Frames that pass before then do not
        // advance the replay clock, so a slow read skips no points.
        if (loading_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        take_in(loading_.get());
    }
    // The clock stands still while updates are stopped, so a new start resumes where the track was
    // left.
    if (!running_ || finished()) return;
    replay_seconds_ += seconds * options_.speed_factor;
    // One long frame can reach several points. The small tolerance keeps rounding in the summed
    // frame times from delaying a point by a frame.
    while (!finished() && track_.offsets[next_] <= replay_seconds_ + 1e-9) {
        // Taken when the track reached it, within this frame: fixes keep the track's spacing.
        const double late_s = (replay_seconds_ - track_.offsets[next_]) / options_.speed_factor;
        PluginFix fix = fix_at(next_++);
        // At factor 2, with the clock at 10.5 s and the point at 10.0 s, the fix is 0.25 s late in
        // real time and is stamped 250 ms before now.
        fix.time_ms = options_.clock->unix_time_ms() - qint64(std::llround(late_s * 1000.0));
        hand_over(fix);
        // A subscriber may have stopped updates; the rest of the track waits for a new start.
        if (!running_) break;
    }
    if (finished()) log_info(QStringLiteral("The simulated GPX track has ended."));
}

void GpxReplayLocation::hand_over(const PluginFix& fix) {
    // A buffer that still holds fixes takes newer ones too, even in the foreground; sending them
    // straight out would overtake the older ones.
    if (in_background_ || !buffered_.isEmpty()) {
        buffered_.append(fix);
        return;
    }
    deliver_fix(*this, fix);
}

// Both arguments are ignored, as the track sets the pace. Starting does not rewind, and it may
// come before the track has loaded.
bool GpxReplayLocation::startLocationUpdates(qint64, double) {
    running_ = true;
    return true;
}

void GpxReplayLocation::stopLocationUpdates() {
    running_ = false;
}

// Draining empties the buffer, so a second call in a row gives "[]".
QString GpxReplayLocation::drainBufferedLocations() {
    return buffered_fixes_text(std::exchange(buffered_, {}));
}

// The refusal is emitted from inside the call, so a directly connected subscriber hears it before
// this returns.
void GpxReplayLocation::authenticate(const QString&, const QString&) {
    emit biometric_result(false, QStringLiteral("A simulated device has no biometric unlock."));
}

void GpxReplayLocation::shareText(const QString&, const QString&) {
    log_warning(QStringLiteral("A simulated device has no share sheet; nothing was shared."));
}

void GpxReplayLocation::pickProfilePhoto() {
    emit photo_error(QStringLiteral("A simulated device has no photo picker."));
}

void GpxReplayLocation::pickGpxDocument() {
    emit document_error(QStringLiteral("A simulated device has no document picker."));
}

std::unique_ptr<GpxReplayLocation> make_simulated_location_from_environment(FrameLoop& loop) {
    const QString path = qEnvironmentVariable("KELVARO_SIMULATED_GPX");
    if (path.isEmpty()) return nullptr;

    GpxReplayLocation::Options options;
    const QString speed = qEnvironmentVariable("KELVARO_SIMULATED_GPX_SPEED");
    if (!speed.isEmpty()) {
        if (const std::optional<double> factor = positive_number_in(speed)) {
            options.speed_factor = *factor;
        } else {
            log_warning(QStringLiteral("KELVARO_SIMULATED_GPX_SPEED \"%1\" is not a positive "
                                       "number; the track plays at its recorded pace.")
                            .arg(speed));
        }
    }

    QString why;
    // Checked up front because the constructor used below learns of a bad file only when its
    // worker has finished, too late to return null.
    if (!gpx_file_has_points(path, &why)) {
        log_warning(QStringLiteral("KELVARO_SIMULATED_GPX: %1 is not a usable GPX track (%2); "
                                   "rides follow the demo track.")
                        .arg(path, why));
        return nullptr;
    }
    // One multi-argument call: a "%1" inside the path must not take the factor's place.
    log_info(QStringLiteral("Simulated device: replaying %1 at %2x.")
                 .arg(path, QString::number(options.speed_factor)));
    return std::make_unique<GpxReplayLocation>(loop, path, options);
}

}  // namespace kelvaro
