#pragma once
// A recorded ride as a GPX 1.1 file: its track (one segment) and its marks as waypoints, the
// kind as name and description.

#include <QString>
#include <optional>

#include "core/value.h"

namespace kelvaro {

class Clock;

// Writes the ride to `path`, replacing it whole only once every byte is written; false, with
// the reason in `error`, when the file could not be written.
bool export_ride_gpx(const Map& ride, const QString& path, QString* error = nullptr);
// "River-loop-2026-05-01.gpx": the ride's name made safe for any file system, and its start
// date on the phone's wall clock.
QString ride_gpx_file_name(const Map& ride, const Clock& clock);
// The latitude and longitude of a stored point or mark, when both are finite and in range.
bool record_position(const Map& record, double* latitude, double* longitude);
// A stored time ("YYYY-MM-DDTHH:MM:SS" or with a space; UTC) as Unix ms.
std::optional<qint64> record_time_ms(const QString& text);

}  // namespace kelvaro
