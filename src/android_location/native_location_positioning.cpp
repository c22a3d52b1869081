// NativeLocation's location side off Android: fixes from a Qt Positioning source go through the
// same repeat-dropping, normalisation and publication as the plugin's.
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <cmath>

#include "android_location/native_location.h"
#include "platform/log.h"

namespace kelvaro {

namespace {

Value attribute_or_null(const QGeoPositionInfo& position, QGeoPositionInfo::Attribute attribute) {
    if (!position.hasAttribute(attribute)) return nullptr;
    const double v = position.attribute(attribute);
    return std::isfinite(v) ? Value(v) : Value(nullptr);
}

QString error_text(QGeoPositionInfoSource::Error error) {
    switch (error) {
        case QGeoPositionInfoSource::AccessError:
            return QStringLiteral("access to the position source was refused");
        case QGeoPositionInfoSource::ClosedError:
            return QStringLiteral("the position source closed");
        case QGeoPositionInfoSource::UpdateTimeoutError:
            return QStringLiteral("no fix within the update interval");
        default:
            return QStringLiteral("the position source failed");
    }
}

}  // namespace

void NativeLocation::connect_positioning() {
    positioning_ = options_.positioning;
    available_ = true;
    source_problem_ = options_.positioning_problem;
    // Queued: some sources report a fix from inside startUpdates, and fixes, like the plugin's,
    // must reach subscribers between frames, never in the middle of the caller's own step.
    connect(positioning_, &QGeoPositionInfoSource::positionUpdated, this,
            &NativeLocation::take_in_position, Qt::QueuedConnection);
    connect(positioning_, &QGeoPositionInfoSource::errorOccurred, this,
            [this](QGeoPositionInfoSource::Error error) {
                const QString message =
                    QStringLiteral("Linux positioning failed: %1").arg(error_text(error));
                log_warning(message);
                // Under a roof or in a canyon the receiver loses its fix for a while: that is
                // weather, not a fault to put in front of the rider.
                if (error != QGeoPositionInfoSource::UpdateTimeoutError) {
                    source_problem_ = message;
                    emit location_error(message);
                }
            });
}

void NativeLocation::start_positioning() {
    // Qt's NMEA source paces itself by the receiver's epochs; given an interval it holds fixes
    // back on a timer of its own and then reports a time-out, so it keeps the receiver's rate.
    const bool nmea = qobject_cast<QNmeaPositionInfoSource*>(positioning_);
    positioning_->setUpdateInterval(nmea ? 0 : int(std::llround(poll_seconds_ * 1000.0)));
    positioning_->startUpdates();
}

void NativeLocation::stop_positioning() {
    positioning_->stopUpdates();
}

void NativeLocation::take_in_position(const QGeoPositionInfo& position) {
    const QGeoCoordinate at = position.coordinate();
    if (!position.isValid() || !at.isValid()) return;
    const QDateTime time = position.timestamp();
    const qint64 time_ms = time.isValid() ? time.toMSecsSinceEpoch() : 0;
    Map source;
    // A receiver that repeats an epoch repeats its time: same id, dropped as a repeat.
    source.insert(QStringLiteral("id"), time_ms > 0 ? QString::number(time_ms) : QString());
    source.insert(QStringLiteral("latitude"), at.latitude());
    source.insert(QStringLiteral("longitude"), at.longitude());
    source.insert(QStringLiteral("altitude_m"),
                  std::isfinite(at.altitude()) ? Value(at.altitude()) : Value(nullptr));
    source.insert(QStringLiteral("speed_mps"),
                  attribute_or_null(position, QGeoPositionInfo::GroundSpeed));
    source.insert(QStringLiteral("accuracy_m"),
                  attribute_or_null(position, QGeoPositionInfo::HorizontalAccuracy));
    source.insert(QStringLiteral("recorded_at_ms"), time_ms);
    take_in(source);
}

}  // namespace kelvaro
