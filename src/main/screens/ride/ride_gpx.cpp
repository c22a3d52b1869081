/*
 * Turns a stored ride into a GPX file in two steps: ride_gpx copies what the file needs out of the
 * ride's Map into a RideGpx, and write_ride_gpx streams that to disk without touching the Map
 * again. The split lets reading and writing run on different threads, as the ride detail's export
 * does; export_ride_gpx does both in one call. Marks and points without a usable position are left
 * out.
 */
#include "main/screens/ride/ride_gpx.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>
#include <cmath>
#include <optional>
#include <utility>

#include "core/utc_time.h"
#include "platform/clock.h"
#include "records/ride_view.h"

namespace kelvaro {

namespace {

QString mark_description(const Map& mark, const QString& kind) {
    const QString note = mark.text(u"description").trimmed();
    return note.isEmpty() ? kind : kind + QStringLiteral(": ") + note;
}

}  // namespace

RideGpx ride_gpx(const Map& ride) {
    RideGpx out;
    out.name = ride.text(u"name", QCoreApplication::translate("RideDetailScreens", "Trail Ride"));
    out.start_ms = utc_ms_of(ride.text(u"started_at"));
    for (const Value& item : ride.list(u"waypoints")) {
        const Map* mark = item.map_ptr();
        GpxWaypoint waypoint;
        if (!mark || !record_position(*mark, &waypoint.latitude, &waypoint.longitude)) continue;
        waypoint.time_ms = utc_ms_of(mark->text(u"recorded_at"));
        waypoint.name = RideView::mark_kind(*mark);
        waypoint.description = mark_description(*mark, waypoint.name);
        waypoint.type = QStringLiteral("Severity %1").arg(mark->integer(u"severity", 1));
        out.marks.append(waypoint);
    }
    const List points = ride.list(u"points");
    // Segment starts are indices into the stored points, so the loop below counts each point, even
    // those it skips.
    QSet<qint64> starts;
    for (const Value& start : ride.list(u"segment_starts"))
        if (start.is_int()) starts.insert(start.to_int());
    out.points.reserve(points.size());
    bool starts_segment = false;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const Map* record = points.at(i).map_ptr();
        GpxPoint point;
        // A segment's first point may be unusable: the next one starts it instead.
        starts_segment = starts_segment || starts.contains(i);
        if (!record || !record_position(*record, &point.latitude, &point.longitude)) continue;
        // Takes the pending start and clears it. With a start at 5 and no position in point 5,
        // point 6 gets the flag and point 7 does not.
        point.starts_segment = std::exchange(starts_segment, false);
        const PointView view(*record);
        point.elevation_m = view.altitude_m();
        point.time_ms = utc_ms_of(view.recorded_at());
        point.speed_mps = view.speed_mps();
        out.points.append(point);
    }
    return out;
}

bool write_ride_gpx(const RideGpx& gpx, const QString& path, QString* error) {
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // export leaves an earlier file there as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error) *error = file.errorString();
        return false;
    }
    GpxWriter writer(file, gpx.name, gpx.start_ms);
    for (const GpxWaypoint& mark : gpx.marks) writer.waypoint(mark);
    for (const GpxPoint& point : gpx.points) writer.point(point);
    if (!writer.finish() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

bool export_ride_gpx(const Map& ride, const QString& path, QString* error) {
    return write_ride_gpx(ride_gpx(ride), path, error);
}

// A run of other characters becomes one dash, with none at either end: "Ridge / loop!" gives
// Ridge-loop.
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
    // Cut before the date is added, so a long name never costs the file its date.
    stem = stem.left(60);
    if (stem.isEmpty()) stem = QCoreApplication::translate("RideDetailScreens", "Trail-Ride");
    if (const auto start = utc_ms_of(ride.text(u"started_at"))) {
        const QDateTime local =
            clock.to_local(QDateTime::fromMSecsSinceEpoch(*start, QTimeZone::utc()));
        stem += u'-' + local.toString(QStringLiteral("yyyy-MM-dd"));
    }
    return stem + QStringLiteral(".gpx");
}

}  // namespace kelvaro
