/*
 * Turns a stored ride record into a GPX file and builds a file name for it. The export walks the
 * marks first and the track points second, and both loops use the same position and time readers.
 * An entry without a usable position is skipped, while a missing time, height or speed only leaves
 * that value empty. A write failure fails the whole export. The file name takes its date from the
 * ride's start through the same time reader.
 */
#include "main/ride_gpx.h"

#include <QDateTime>
#include <QSaveFile>
#include <QTimeZone>
#include <cmath>
#include <optional>

#include "gpx/gpx_writer.h"
#include "platform/clock.h"

namespace kelvaro {

namespace {

std::optional<double> finite_number(const Map& record, QStringView key) {
    const Value value = record.value(key);
    if (!value.is_number() || !std::isfinite(value.to_real())) return std::nullopt;
    return value.to_real();
}

QString mark_description(const Map& mark, const QString& kind) {
    const QString note = mark.text(u"description").trimmed();
    return note.isEmpty() ? kind : kind + QStringLiteral(": ") + note;
}

}  // namespace

// The outputs are written only on success. The limits themselves, 90 and 180, are accepted.
bool record_position(const Map& record, double* latitude, double* longitude) {
    const auto lat = finite_number(record, u"latitude");
    const auto lon = finite_number(record, u"longitude");
    if (!lat || !lon || std::abs(*lat) > 90.0 || std::abs(*lon) > 180.0) return false;
    *latitude = *lat;
    *longitude = *lon;
    return true;
}

std::optional<qint64> record_time_ms(const QString& text) {
    QString iso = text.trimmed().left(19);
    if (iso.size() < 19) return std::nullopt;
    iso[10] = u'T';
    QDateTime time = QDateTime::fromString(iso, Qt::ISODate);
    if (!time.isValid()) return std::nullopt;
    // The text was parsed without a zone, and setting UTC now keeps the clock reading: "2026-05-01
    // 08:30:00.250" was cut to 19 characters and becomes 08:30:00 UTC.
    time.setTimeZone(QTimeZone::utc());
    return time.toMSecsSinceEpoch();
}

bool export_ride_gpx(const Map& ride, const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    const QString name = ride.text(u"name", QStringLiteral("Trail Ride"));
    GpxWriter gpx(file, name, record_time_ms(ride.text(u"started_at")));
    for (const Value& item : ride.list(u"waypoints")) {
        const Map* mark = item.map_ptr();
        GpxWaypoint waypoint;
        if (!mark || !record_position(*mark, &waypoint.latitude, &waypoint.longitude)) continue;
        waypoint.time_ms = record_time_ms(mark->text(u"recorded_at"));
        waypoint.name = mark->text(u"kind", QStringLiteral("OTHER"));
        waypoint.description = mark_description(*mark, waypoint.name);
        gpx.waypoint(waypoint);
    }
    for (const Value& item : ride.list(u"points")) {
        const Map* record = item.map_ptr();
        GpxPoint point;
        if (!record || !record_position(*record, &point.latitude, &point.longitude)) continue;
        point.elevation_m = finite_number(*record, u"altitude_m");
        point.time_ms = record_time_ms(record->text(u"recorded_at"));
        point.speed_mps = finite_number(*record, u"speed_mps");
        gpx.point(point);
    }
    // When finish fails, commit is not called, so a file already at the path stays as it was.
    if (!gpx.finish() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

// Runs of other characters collapse into one dash, and none is kept at either end: "(Mud) run #2"
// gives "Mud-run-2".
QString ride_gpx_file_name(const Map& ride, const Clock& clock) {
    QString stem;
    for (const QChar c : ride.text(u"name").simplified()) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_') {
            stem += c;
        } else if (!stem.isEmpty() && !stem.endsWith(u'-')) {
            stem += u'-';
        }
    }
    while (stem.endsWith(u'-')) stem.chop(1);
    // Cut before the date is added, so a long name cannot push the date out.
    stem = stem.left(60);
    if (stem.isEmpty()) stem = QStringLiteral("Trail-Ride");
    if (const auto start = record_time_ms(ride.text(u"started_at"))) {
        // A start at 02:00 UTC on 2 May is still 1 May on a phone five hours behind UTC, and the
        // name carries that local date.
        const QDateTime local =
            clock.to_local(QDateTime::fromMSecsSinceEpoch(*start, QTimeZone::utc()));
        stem += u'-' + local.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return stem + QStringLiteral(".gpx");
}

}  // namespace kelvaro
