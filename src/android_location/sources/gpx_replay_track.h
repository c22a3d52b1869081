#pragma once
// A GPX read made ready for replay by the simulated device (private to the module).

#include <QList>
#include <QString>

#include "gpx/gpx_file.h"

namespace kelvaro {

// Steady riding pace for points that carry no time, and for walking a route.
inline constexpr double kSteadyRidingMps = 8.0;
// A route is walked in steps this long, as a receiver on it would report.
inline constexpr double kRouteStepM = 24.0;

struct ReplayTrack {
    // Routes walked in short steps; every point's speed is filled in where it can be told.
    QList<GpxPoint> points;
    QList<double> offsets;  // seconds of track time from the first point, never decreasing
    GpxKind kind = GpxKind::Track;
    QString name;
    qsizetype skipped = 0;
    QString error;
};

// Times: a point's own time; points without one are paced at the speed of the timed points
// around them (by distance), or at the steady pace where no timed neighbours bracket them.
// Time running backwards stands still. Speeds: the point's <speed>, else the slowest of the
// segments before it, after it and across it (within its segment), so that one misplaced point
// makes no spike.
ReplayTrack prepare_replay(GpxRead read);

}  // namespace kelvaro
