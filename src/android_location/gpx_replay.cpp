#include "android_location/gpx_replay.h"

#include <QXmlStreamReader>
#include <cmath>

#include "android_location/geo.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/frame_loop.h"
#include "platform/log.h"

namespace kelvaro {

namespace {

std::optional<double> number_in(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Reads the children of the <trkpt> the reader stands on; unknown children (extensions) are
// skipped whole.
void read_point_children(QXmlStreamReader& xml, GpxPoint& point) {
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"ele") {
            point.elevation_m = number_in(xml.readElementText());
        } else if (name == u"time") {
            const QDateTime t =
                QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODateWithMs);
            if (t.isValid()) point.time = t.toUTC();
        } else if (name == u"speed") {
            const std::optional<double> v = number_in(xml.readElementText());
            if (v && *v >= 0.0) point.speed_mps = v;
        } else {
            xml.skipCurrentElement();
        }
    }
}

}  // namespace

std::optional<QList<GpxPoint>> parse_gpx(const QByteArray& document, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<QList<GpxPoint>> {
        if (error) *error = why;
        return std::nullopt;
    };
    QXmlStreamReader xml(document);
    if (!xml.readNextStartElement()) {
        return fail(xml.hasError()
                        ? QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString())
                        : QStringLiteral("the file is empty"));
    }
    if (xml.name() != u"gpx") return fail(QStringLiteral("the document is not GPX"));

    QList<GpxPoint> points;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"trkpt") continue;
        const qint64 line = xml.lineNumber();
        const std::optional<double> lat =
            number_in(xml.attributes().value(QStringLiteral("lat")).toString());
        const std::optional<double> lon =
            number_in(xml.attributes().value(QStringLiteral("lon")).toString());
        if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0)
            return fail(QStringLiteral("line %1: a track point without a valid lat/lon").arg(line));
        GpxPoint point;
        point.latitude = *lat;
        point.longitude = *lon;
        read_point_children(xml, point);
        points.append(point);
    }
    if (xml.hasError())
        return fail(QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString()));
    if (points.isEmpty()) return fail(QStringLiteral("it holds no track points"));
    return points;
}

GpxReplayLocation::GpxReplayLocation(FrameLoop& loop, QList<GpxPoint> points, Options options,
                                     QObject* parent)
    : SimulatedKelvaroLocation(parent), loop_(loop), points_(std::move(points)), options_(options) {
    if (!options_.clock) options_.clock = &system_clock();
    if (!std::isfinite(options_.speed_factor) || options_.speed_factor <= 0.0)
        options_.speed_factor = 1.0;

    // Track time from the first timed point; a point without a time follows the one before by
    // a second, and time running backwards stands still.
    std::optional<QDateTime> anchor_time;
    double anchor_offset = 0.0;
    double previous = 0.0;
    offsets_.reserve(points_.size());
    for (qsizetype i = 0; i < points_.size(); ++i) {
        double offset = i == 0 ? 0.0 : previous + 1.0;
        if (const std::optional<QDateTime>& t = points_[i].time) {
            if (!anchor_time) {
                anchor_time = *t;
                anchor_offset = offset;
            } else {
                offset = anchor_offset + double(anchor_time->msecsTo(*t)) / 1000.0;
            }
        }
        offset = std::max(offset, previous);
        offsets_.append(offset);
        previous = offset;
    }

    connect(&loop_, &FrameLoop::frame, this, &GpxReplayLocation::on_frame);
    connect(&loop_, &FrameLoop::went_to_background, this, [this] { in_background_ = true; });
    connect(&loop_, &FrameLoop::came_to_foreground, this, [this] {
        in_background_ = false;
        // The bridge drains on the return to the foreground; whatever it left goes out by event
        // on the next frame, still ahead of anything newer.
        loop_.on_next_frame([self = QPointer<GpxReplayLocation>(this)] {
            if (!self) return;
            for (const SimulatedFix& fix : self->take_buffered()) self->deliver(fix);
        });
    });
}

SimulatedFix GpxReplayLocation::fix_at(qsizetype index) const {
    const GpxPoint& p = points_[index];
    SimulatedFix fix;
    fix.id = QStringLiteral("gpx-%1").arg(index);
    fix.latitude = p.latitude;
    fix.longitude = p.longitude;
    fix.altitude_m = p.elevation_m;
    fix.accuracy_m = options_.accuracy_m;
    fix.speed_mps = p.speed_mps;
    if (!fix.speed_mps && index > 0) {
        const GpxPoint& q = points_[index - 1];
        const double seconds = offsets_[index] - offsets_[index - 1];
        if (seconds > 0.0)
            fix.speed_mps = haversine_m(q.latitude, q.longitude, p.latitude, p.longitude) / seconds;
    }
    return fix;
}

void GpxReplayLocation::on_frame(double seconds) {
    if (!updates_running || finished()) return;
    replay_seconds_ += seconds * options_.speed_factor;
    while (!finished() && offsets_[next_] <= replay_seconds_ + 1e-9) {
        SimulatedFix fix = fix_at(next_++);
        fix.time_ms = options_.clock->unix_time_ms();
        hand_over(fix);
        // A subscriber may have stopped updates; the rest of the track waits for a new start.
        if (!updates_running) break;
    }
    if (finished()) log_info(QStringLiteral("The simulated GPX track has ended."));
}

void GpxReplayLocation::hand_over(const SimulatedFix& fix) {
    if (in_background_ || buffered_count() > 0) {
        buffer(fix);
        return;
    }
    deliver(fix);
}

std::unique_ptr<GpxReplayLocation> make_simulated_location_from_environment(FrameLoop& loop) {
    const QString path = qEnvironmentVariable("KELVARO_SIMULATED_GPX");
    if (path.isEmpty()) return nullptr;

    GpxReplayLocation::Options options;
    const QString speed = qEnvironmentVariable("KELVARO_SIMULATED_GPX_SPEED");
    if (!speed.isEmpty()) {
        const std::optional<double> factor = number_in(speed);
        if (factor && *factor > 0.0) {
            options.speed_factor = *factor;
        } else {
            log_warning(QStringLiteral("KELVARO_SIMULATED_GPX_SPEED \"%1\" is not a positive "
                                       "number; the track plays at its recorded pace.")
                            .arg(speed));
        }
    }

    QString why;
    std::optional<QList<GpxPoint>> points;
    if (const std::optional<QByteArray> bytes = read_whole_file(path)) {
        points = parse_gpx(*bytes, &why);
    } else {
        why = QStringLiteral("it cannot be read");
    }
    if (!points) {
        log_warning(QStringLiteral("KELVARO_SIMULATED_GPX: %1 is not a usable GPX track (%2); "
                                   "rides follow the demo track.")
                        .arg(path, why));
        return nullptr;
    }
    log_info(QStringLiteral("Simulated device: replaying %1 track points from %2 at %3x.")
                 .arg(points->size())
                 .arg(path)
                 .arg(options.speed_factor));
    return std::make_unique<GpxReplayLocation>(loop, std::move(*points), options);
}

}  // namespace kelvaro
