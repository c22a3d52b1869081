#pragma once
// A recorded ride as a GPX 1.1 file: its track, one <trkseg> per segment of the ride, and its
// marks as waypoints, the kind as name and description and the severity as type.

#include <QList>
#include <QString>
#include <optional>

#include "core/value.h"
#include "gpx/gpx_writer.h"
#include "records/point_view.h"

namespace kelvaro {

class Clock;

// What a GPX file of a ride holds, read from the ride once (on the app thread), so the file
// can be written on any thread while the ride goes on changing.
struct RideGpx {
    QString name;
    std::optional<qint64> start_ms;
    QList<GpxWaypoint> marks;
    QList<GpxPoint> points;
};
RideGpx ride_gpx(const Map& ride);
// Writes it to `path`, replacing the file whole only once every byte is written; false, with
// the reason in `error`, when the file could not be written.
bool write_ride_gpx(const RideGpx& gpx, const QString& path, QString* error = nullptr);
// Both at once.
bool export_ride_gpx(const Map& ride, const QString& path, QString* error = nullptr);
// "River-loop-2026-05-01.gpx": the ride's name made safe for any file system, and its start
// date on the phone's wall clock.
QString ride_gpx_file_name(const Map& ride, const Clock& clock);

}  // namespace kelvaro
