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
// A file read and made into a trail, off the GUI thread: what the import needs of the read.
struct GpxImport {
    std::optional<Map> trail;  // from the points read, even when the file broke off
    QString error;             // as GpxRead's
    qint64 error_line = 0;
    bool ends_early = false;
    qsizetype points = 0;  // points read
    bool cancelled = false;
};
// Reads the file at `path` (reporting through `progress`, which may stop it) and makes the
// trail `id` named `name` of it. Touches nothing shared: safe on any thread.
GpxImport import_gpx_file(const QString& path, const QString& id, const QString& name,
                          const GpxProgress& progress);

// The imported trails the rider keeps saved, oldest first.
List phone_trails(const OfflineStore& store);

}  // namespace kelvaro
