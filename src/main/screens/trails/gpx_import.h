#pragma once
// A GPX file as a trail of the phone: its tracks (or its route) become one `TrailRow` whose
// lines are the file's segments, and the routes a track file holds beside its tracks, kept under
// the store's "imported_trails" and listed in "saved_trails" like any trail the rider saved.

#include <QString>
#include <optional>

#include "core/value.h"
#include "gpx/gpx_file.h"

namespace kelvaro {

class OfflineStore;

// Ids of imported trails start with this; they live on the phone only.
inline const QString kImportedTrailPrefix = QStringLiteral("gpx-");

// The trail row for a read, named `name`; none when no segment has two usable points. Each
// segment is thinned to the points a map can show (within 1 m of the recorded line). The file's
// waypoints become the trail's "marks" ("id", "kind" from the name, "severity", "description",
// "latitude", "longitude"), as a ride keeps its own.
std::optional<Map> trail_from_gpx(const GpxRead& read, const QString& id, const QString& name);
// The imported trails the rider keeps saved, oldest first.
List phone_trails(const OfflineStore& store);

}  // namespace kelvaro
