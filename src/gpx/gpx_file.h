#pragma once
// Reading GPX 1.0 and 1.1 documents as riders have them: the points of their tracks, or of their
// routes when they hold no track (a track file's routes come apart), with what each point
// carries. Shared by the simulated device's
// replay and by anything that imports a GPX file.
//
// Reading is defensive by type: a point whose latitude or longitude is missing, unreadable, out
// of range or 0,0 (what receivers write without a fix) is skipped and counted; an unreadable
// <ele>, <time> or <speed> counts as missing. Times without a zone are UTC, as GPX defines them.
// Only GPX elements (no namespace, or the root's) count; <extensions> are skipped. Waypoints
// (<wpt>) are read with their name, description, type and time, by the same position rules.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QIODevice;

namespace kelvaro {

struct GpxPoint {
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<double> elevation_m;
    std::optional<qint64> time_ms;    // Unix milliseconds
    std::optional<double> speed_mps;  // <speed> (GPX 1.0), when not negative
    bool starts_segment = false;      // first usable point of its <trkseg> or <rte>
};

// A <wpt>: a place the file marks (a ride's mark, a gate, a water crossing).
struct GpxWaypoint {
    double latitude = 0.0;
    double longitude = 0.0;
    std::optional<qint64> time_ms;
    QString name;
    QString description;
    QString type;  // GPX's classification of the waypoint
};

enum class GpxKind { Track, Route };

struct GpxRead {
    // The usable points of every track in document order, or, in a file without any, of every
    // route. Capacity is trimmed to the count.
    QList<GpxPoint> points;
    GpxKind kind = GpxKind::Track;
    // A track file's routes beside its tracks (the plan of the ride), each route starting a
    // segment; empty when the file has no track, its routes being `points` then.
    QList<GpxPoint> routes;
    // The file's usable waypoints in document order.
    QList<GpxWaypoint> waypoints;
    // The first track's (route's) <name>, else the file's own (<metadata><name> in 1.1).
    QString name;
    qsizetype skipped = 0;  // points of that kind left out for their position
    // Why reading stopped or found nothing (not GPX, malformed XML, no usable point); empty once
    // the whole document was read. Points read before a fault in the XML are kept.
    QString error;
    // Where the XML broke off, when it did: its line, and whether the file simply ended there
    // (a logger that died, a copy cut short) rather than holding something that is not XML.
    qint64 error_line = 0;
    bool ends_early = false;
    // Reading was stopped by its progress callback; what was read is not the file.
    bool cancelled = false;

    bool usable() const { return !points.isEmpty(); }
};

// Told now and then (every few hundred points) how many bytes of the file are read, of how
// many; answering false stops reading, the read then `cancelled`. May be called on any thread
// the read runs on.
using GpxProgress = std::function<bool(qint64 read, qint64 total)>;

GpxRead parse_gpx(const QByteArray& document);
// Streams the file: its bytes are never held whole.
GpxRead read_gpx_file(const QString& path, const GpxProgress& progress = {});
// Reads only as far as the first usable point, so it answers at once even for a huge file;
// true exactly when `read_gpx_file` would return a usable read of the same bytes.
bool gpx_file_has_points(const QString& path, QString* why = nullptr);

}  // namespace kelvaro
