#include "main/screens/trails/gpx_import.h"

#include <QCoreApplication>
#include <QPointF>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "main/kit/widget_kit.h"
#include "offline_store/offline_store.h"
#include "platform/geo.h"

namespace kelvaro {

namespace {

// A line drawn within a metre of every recorded point looks the same at any map zoom.
constexpr double kToleranceM = 1.0;

// Douglas-Peucker runs over windows of this many points: a long gently weaving track would
// otherwise split near one end at every step and cost the square of its length.
constexpr qsizetype kWindow = 512;

// Indices of `lonlat` kept within kToleranceM of the line, in local metres around its first
// point; the first and last always stay.
std::vector<qsizetype> thinned(const std::vector<QPointF>& lonlat) {
    const qsizetype n = qsizetype(lonlat.size());
    const double metres_per_degree = kEarthRadiusM * std::numbers::pi / 180.0;
    const double shrink = std::cos(lonlat.front().y() * std::numbers::pi / 180.0);
    std::vector<QPointF> xy(lonlat.size());
    for (size_t i = 0; i < lonlat.size(); ++i)
        xy[i] = QPointF((lonlat[i].x() - lonlat.front().x()) * metres_per_degree * shrink,
                        (lonlat[i].y() - lonlat.front().y()) * metres_per_degree);
    std::vector<bool> keep(lonlat.size(), false);
    std::vector<std::pair<qsizetype, qsizetype>> spans;
    for (qsizetype start = 0; start < n - 1; start += kWindow) {
        const qsizetype end = std::min(n - 1, start + kWindow);
        keep[size_t(start)] = keep[size_t(end)] = true;
        spans.push_back({start, end});
    }
    if (n == 1) keep.front() = true;
    while (!spans.empty()) {
        const auto [first, last] = spans.back();
        spans.pop_back();
        const QPointF a = xy[size_t(first)];
        const QPointF ab = xy[size_t(last)] - a;
        const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
        double worst = -1.0;
        qsizetype at = -1;
        for (qsizetype i = first + 1; i < last; ++i) {
            // To the segment, not the line through it: a track that doubles back beyond an end
            // lies far from what is drawn however near the line's extension it runs.
            const QPointF ap = xy[size_t(i)] - a;
            const double t =
                length2 > 0.0 ? std::clamp((ap.x() * ab.x() + ap.y() * ab.y()) / length2, 0.0, 1.0)
                              : 0.0;
            const double d = std::hypot(ap.x() - t * ab.x(), ap.y() - t * ab.y());
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (at >= 0 && worst > kToleranceM) {
            keep[size_t(at)] = true;
            spans.push_back({first, at});
            spans.push_back({at, last});
        }
    }
    std::vector<qsizetype> kept;
    for (qsizetype i = 0; i < n; ++i)
        if (keep[size_t(i)]) kept.push_back(i);
    return kept;
}

// Our own export writes a mark's severity as "Severity N"; anything else is the file's own type.
int severity_of(const QString& type) {
    static const QRegularExpression ours(QStringLiteral("^Severity ([1-9])$"));
    const QRegularExpressionMatch match = ours.match(type);
    return match.hasMatch() ? match.captured(1).toInt() : 1;
}

// A description that only repeats the name (as loggers and our own export write it) adds nothing.
QString note_of(const QString& description, const QString& kind) {
    if (description == kind) return QString();
    const QString repeated = kind + QStringLiteral(": ");
    return description.startsWith(repeated) ? description.mid(repeated.size()) : description;
}

List marks_of(const QList<GpxWaypoint>& waypoints, const QString& trail_id) {
    List marks;
    for (qsizetype i = 0; i < waypoints.size(); ++i) {
        const GpxWaypoint& w = waypoints.at(i);
        const bool typed = !w.type.isEmpty() && !w.type.startsWith(u"Severity ");
        const QString kind =
            !w.name.isEmpty()
                ? w.name
                : (typed ? w.type : QCoreApplication::translate("SavedTrailScreens", "WAYPOINT"));
        marks.append(Map{{"id", QStringLiteral("%1-mark-%2").arg(trail_id).arg(i + 1)},
                         {"kind", kind},
                         {"severity", severity_of(w.type)},
                         {"description", note_of(w.description, kind)},
                         {"latitude", w.latitude},
                         {"longitude", w.longitude}});
    }
    return marks;
}

}  // namespace

std::optional<Map> trail_from_gpx(const GpxRead& read, const QString& id, const QString& name) {
    // Segments as the file splits them: a route is one, a track one per <trkseg>; routes beside
    // a track (the plan) are kept as lines of their own after it.
    std::vector<std::vector<QPointF>> segments;
    for (const QList<GpxPoint>* points : {&read.points, &read.routes}) {
        bool first = true;
        for (const GpxPoint& p : *points) {
            if (std::exchange(first, false) || p.starts_segment) segments.emplace_back();
            segments.back().emplace_back(p.longitude, p.latitude);
        }
    }
    List parts;
    double length_m = 0.0;
    for (const auto& segment : segments) {
        if (segment.size() < 2) continue;
        for (size_t i = 1; i < segment.size(); ++i)
            length_m +=
                haversine_m(segment[i - 1].y(), segment[i - 1].x(), segment[i].y(), segment[i].x());
        const std::vector<qsizetype> kept = thinned(segment);
        List line;
        line.reserve(qsizetype(kept.size()));
        for (const qsizetype i : kept)
            line.append(List{segment[size_t(i)].x(), segment[size_t(i)].y()});
        parts.append(line);
    }
    if (parts.empty()) return std::nullopt;
    return Map{
        {"id", id},
        {"name", name},
        {"number", ""},
        {"park", QCoreApplication::translate("SavedTrailScreens", "Imported GPX")},
        {"distance", WidgetKit::_distance(length_m)},
        {"length_m", length_m},
        {"difficulty", "UNKNOWN"},
        {"status", "UNKNOWN"},
        {"verification", "UNVERIFIED"},
        {"vehicle_types", List{}},
        {"vehicles", QCoreApplication::translate("SavedTrailScreens",
                                                 "None supplied \u2014 check local rules")},
        {"color", "#54a9c9"},
        {"source", Map{{"name", QCoreApplication::translate("SavedTrailScreens", "GPX file")},
                       {"source_url", ""}}},
        {"geometry", parts.at(0)},
        {"geometry_parts", parts},
        {"marks", marks_of(read.waypoints, id)},
        {"access_notes",
         QCoreApplication::translate("SavedTrailScreens",
                                     "Imported from a GPX file on this phone. Access is not "
                                     "verified: confirm the rules with the land manager.")},
        {"seasonal_restrictions", ""},
        {"width_limit_cm", Value()},
        {"is_official", false},
        {"is_demo", false},
    };
}

GpxImport import_gpx_file(const QString& path, const QString& id, const QString& name,
                          const GpxProgress& progress) {
    const GpxRead read = read_gpx_file(path, progress);
    GpxImport out;
    out.error = read.error;
    out.error_line = read.error_line;
    out.ends_early = read.ends_early;
    out.points = read.points.size();
    out.cancelled = read.cancelled;
    if (!read.cancelled) out.trail = trail_from_gpx(read, id, name);
    return out;
}

List phone_trails(const OfflineStore& store) {
    List out;
    const List saved = store.data.list(u"saved_trails");
    for (const Value& item : store.data.list(u"imported_trails")) {
        const Map* trail = item.map_ptr();
        if (!trail) continue;
        const QString id = trail->value(u"id").as_text();
        const bool kept = std::any_of(saved.begin(), saved.end(), [&](const Value& entry) {
            return entry.is_text() && entry.as_text() == id;
        });
        if (kept && !trail->list(u"geometry_parts").empty()) out.append(item);
    }
    return out;
}

}  // namespace kelvaro
