#pragma once
// Writing GPX 1.1 as it goes: waypoints, then one track, each point written to the device as it
// is handed over, so a long track never sits in memory as text. A point that `starts_segment`
// opens a new <trkseg> (the first always opens one). Times are UTC with "Z", with milliseconds
// when they have any; <ele> only where a point has an elevation; speed goes in Garmin's
// TrackPointExtension (v2), which readers of GPX 1.1 widely know.

#include <QString>
#include <QXmlStreamWriter>
#include <optional>

#include "gpx/gpx_file.h"

class QIODevice;

namespace kelvaro {

class GpxWriter {
public:
    // Starts the document with its metadata: the name and the time (Unix ms) it describes.
    GpxWriter(QIODevice& out, const QString& name, std::optional<qint64> time_ms);

    // Waypoints come before the track, as GPX 1.1 orders them.
    void waypoint(const GpxWaypoint& mark);
    void point(const GpxPoint& point);
    // Closes the document; false when the device refused a write.
    bool finish();

private:
    void begin_track();
    void coordinates(double latitude, double longitude);
    void time(qint64 time_ms);

    QXmlStreamWriter xml_;
    QString name_;
    bool in_track_ = false;
    bool segment_has_points_ = false;
};

}  // namespace kelvaro
