/*
 * Turns a GPX read into points that each have a time offset and, where one can be told, a speed.
 * The steps depend on each other: a route is first filled with points along its legs, then the
 * points are paced into offsets, and speeds are worked out last from positions and offsets. Pacing
 * fixes the timed points first and fits the untimed runs around them, so it needs the timed
 * offsets in place before it starts on the gaps.
 */
#include "android_location/sources/gpx_replay_track.h"

#include <algorithm>
#include <cmath>

#include "platform/geo.h"

namespace kelvaro {

namespace {

double metres_between(const GpxPoint& a, const GpxPoint& b) {
    return haversine_m(a.latitude, a.longitude, b.latitude, b.longitude);
}

// The route as a receiver following it would see it: a point every few metres along each leg.
QList<GpxPoint> walk_route(const QList<GpxPoint>& route) {
    QList<GpxPoint> walked;
    walked.reserve(route.size());
    for (qsizetype i = 0; i < route.size(); ++i) {
        const GpxPoint& to = route[i];
        // A point that starts a segment is not joined to the one before it, so the gap between two
        // segments gets no made-up points.
        if (i > 0 && !to.starts_segment) {
            const GpxPoint& from = route[i - 1];
            // Rounding up keeps each step at or under kRouteStepM: a 100 m leg gives ceil(100 /
            // 24) = 5 steps of 20 m, so 4 points are added before `to`. Two points at the same
            // place give 0 steps and nothing is added.
            const int steps = int(std::ceil(metres_between(from, to) / kRouteStepM));
            for (int k = 1; k < steps; ++k) {
                const double f = double(k) / steps;
                GpxPoint p;
                p.latitude = from.latitude + (to.latitude - from.latitude) * f;
                p.longitude = from.longitude + (to.longitude - from.longitude) * f;
                // Elevation is interpolated only when both ends have one; otherwise the added
                // point carries none.
                if (from.elevation_m && to.elevation_m)
                    p.elevation_m = *from.elevation_m + (*to.elevation_m - *from.elevation_m) * f;
                walked.append(p);
            }
        }
        walked.append(to);
    }
    return walked;
}

// Running distance from the first point. Gaps between segments count too, so untimed points beyond
// a gap are given time to cross it.
QList<double> distances_along(const QList<GpxPoint>& points) {
    QList<double> along(points.size(), 0.0);
    for (qsizetype i = 1; i < points.size(); ++i)
        along[i] = along[i - 1] + metres_between(points[i - 1], points[i]);
    return along;
}

// Offsets of the timed points, from the first of them; points before it come at the steady
// pace, so it lies where that pace brings it.
void place_timed(const QList<GpxPoint>& points, const QList<double>& along, qsizetype first,
                 QList<double>& offsets) {
    // With the first timed point 80 m along the track, base is 80 / 8 = 10 s, which is where
    // place_untimed's steady pace for the points before it arrives as well.
    const double base = along[first] / kSteadyRidingMps;
    const qint64 t0 = *points[first].time_ms;
    double previous = base;
    for (qsizetype i = first; i < points.size(); ++i) {
        if (!points[i].time_ms) continue;
        // Recorded times of 0, 10, 7 and 12 s become 0, 10, 10 and 12 s after base: a step
        // backwards repeats the latest offset.
        previous = std::max(previous, base + double(*points[i].time_ms - t0) / 1000.0);
        offsets[i] = previous;
    }
}

// The untimed points of [begin, end), between the timed points begin - 1 and end where they
// exist.
void place_untimed(const QList<double>& along, qsizetype begin, qsizetype end,
                   QList<double>& offsets) {
    // Here a is -1 when the run opens the track, and b equals the size when the run closes it.
    // Neither may be used as an index until `bracketed` has been checked.
    const qsizetype a = begin - 1;
    const qsizetype b = end;
    const bool bracketed = a >= 0 && b < along.size();
    const double span_s = bracketed ? offsets[b] - offsets[a] : 0.0;
    const double span_m = bracketed ? along[b] - along[a] : 0.0;
    for (qsizetype k = begin; k < end; ++k) {
        if (a < 0) {
            offsets[k] = along[k] / kSteadyRidingMps;
        } else if (span_s > 0.0 && span_m > 0.0) {
            // Time is shared out by distance: between offsets 10 and 30 s that lie 100 m apart, a
            // point 25 m in gets 15 s.
            offsets[k] = offsets[a] + span_s * (along[k] - along[a]) / span_m;
        } else if (span_s > 0.0) {
            // The timed neighbours are no distance apart, so dividing by span_m is impossible and
            // time is shared by index: two points between 10 and 40 s get 20 and 30 s.
            offsets[k] = offsets[a] + span_s * double(k - a) / double(b - a);
        } else {
            // Reached after the last timed point, or when the timed neighbours share one offset.
            // In the second case the result can pass offsets[b], which pace() evens out at its
            // end.
            offsets[k] = offsets[a] + (along[k] - along[a]) / kSteadyRidingMps;
        }
    }
}

QList<double> pace(const QList<GpxPoint>& points) {
    const QList<double> along = distances_along(points);
    QList<double> offsets(points.size(), 0.0);
    const auto first_timed = std::find_if(points.begin(), points.end(),
                                          [](const GpxPoint& p) { return p.time_ms.has_value(); });
    if (first_timed != points.end())
        place_timed(points, along, first_timed - points.begin(), offsets);
    for (qsizetype i = 0; i < points.size();) {
        if (points[i].time_ms) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < points.size() && !points[end].time_ms) ++end;
        place_untimed(along, i, end, offsets);
        i = end;
    }
    // Lifts a timed point that an untimed one has overtaken. If two timed points both lie at 10 s
    // and an untimed one 16 m past the first gets 12 s, the second is raised to 12 s.
    for (qsizetype i = 1; i < offsets.size(); ++i)
        offsets[i] = std::max(offsets[i], offsets[i - 1]);
    return offsets;
}

// Metres per second from point a to point b, when both lie in one segment and time passes.
std::optional<double> speed_between(const QList<GpxPoint>& points, const QList<double>& offsets,
                                    qsizetype a, qsizetype b) {
    if (a < 0 || b >= points.size()) return std::nullopt;
    // The check begins after a, because a itself may open the segment; only a break between a and
    // b rules the pair out.
    for (qsizetype k = a + 1; k <= b; ++k) {
        if (points[k].starts_segment) return std::nullopt;
    }
    const double seconds = offsets[b] - offsets[a];
    if (seconds <= 0.0) return std::nullopt;
    return metres_between(points[a], points[b]) / seconds;
}

// Only positions and offsets feed the calculation, so a speed filled in for one point does not
// affect the next. A point with no usable neighbour keeps no speed.
void fill_speeds(QList<GpxPoint>& points, const QList<double>& offsets) {
    for (qsizetype i = 0; i < points.size(); ++i) {
        // A recorded speed is kept even when it is 0, since the test is for presence and not for
        // value.
        if (points[i].speed_mps) continue;
        for (const std::optional<double> v :
             {speed_between(points, offsets, i - 1, i), speed_between(points, offsets, i, i + 1),
              speed_between(points, offsets, i - 1, i + 1)}) {
            if (v && (!points[i].speed_mps || *v < *points[i].speed_mps)) points[i].speed_mps = v;
        }
    }
}

}  // namespace

ReplayTrack prepare_replay(GpxRead read) {
    ReplayTrack track;
    track.kind = read.kind;
    track.name = read.name;
    track.skipped = read.skipped;
    track.error = read.error;
    // Walking comes before pacing because offsets are matched to points by index, and the added
    // points need offsets too.
    track.points = read.kind == GpxKind::Route ? walk_route(read.points) : std::move(read.points);
    track.offsets = pace(track.points);
    fill_speeds(track.points, track.offsets);
    return track;
}

}  // namespace kelvaro
