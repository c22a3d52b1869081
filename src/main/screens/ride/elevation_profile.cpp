/*
 * Turns a recorded ride into an altitude-over-distance chart. profile_runs walks the points once
 * and yields unbroken runs of altitude, the GPS gaps placed by distance, and the total length. The
 * widget does this in its constructor, along with the altitude range and the description for
 * screen readers, so later changes to the ride do not reach it. Painting then just maps the kept
 * metres to pixels: gaps first, the altitude line over them.
 */
#include "main/screens/ride/elevation_profile.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "main/kit/measures.h"
#include "main/kit/widget_kit.h"
#include "main/screens/ride/recording_health.h"
#include "main/screens/ride/ride_gpx.h"
#include "platform/colors.h"
#include "platform/geo.h"

namespace kelvaro {

namespace {

// A flat ride is not drawn as mountains: the scale spans at least this much height.
constexpr double kMinimumSpanM = 10.0;
// Room at the left for the altitude labels; plot_area and the label rectangle in paintEvent both
// rely on it.
constexpr int kLabelWidth = 56;
constexpr int kMargin = 8;

QString altitude_text(double metres) {
    return Measures::current().altitude(metres);
}

}  // namespace

// Starts and gaps refer to points by their position in ride_points. A run ends at a segment start
// or at a point without altitude, so the chart does not draw a line across a stretch it knows
// nothing about.
ProfileRuns profile_runs(const List& ride_points, const List& segment_starts,
                         const List& gps_gaps) {
    ProfileRuns out;
    auto& runs = out.runs;
    QSet<qint64> starts;
    for (const Value& start : segment_starts)
        if (start.is_int()) starts.insert(start.to_int());
    // Keyed by point position for lookup in the walk below. A gap without a position is stored
    // under -1, which matches no point. If two gaps name the same point, the later one wins.
    QHash<qint64, double> gap_seconds;
    for (const Value& gap : gps_gaps) {
        const Map* g = gap.map_ptr();
        const double seconds = g ? g->real(u"seconds") : 0.0;
        if (g && std::isfinite(seconds)) gap_seconds.insert(g->integer(u"point", -1), seconds);
    }
    double distance = 0.0;
    bool have_last = false;
    double last_lat = 0.0, last_lon = 0.0;
    bool in_run = false;
    bool breaks = false;  // a segment starts at or before this point, since the last usable one
    for (qsizetype i = 0; i < ride_points.size(); ++i) {
        const Map* point = ride_points.at(i).map_ptr();
        // A start at position 0 has nothing before it to break. The flag stays set across unusable
        // points, so a segment whose first point has no position still breaks at its first usable
        // one.
        breaks = breaks || (i > 0 && starts.contains(i));
        // Done before the position check, so a gap at an unusable point is kept, and before this
        // point's leg is added. With 500 m so far and this point 80 m further on, the gap sits at
        // 500 m, where the signal was lost.
        if (gap_seconds.contains(i)) out.gaps.push_back({distance, gap_seconds.value(i)});
        double lat = 0.0, lon = 0.0;
        if (!point || !record_position(*point, &lat, &lon)) continue;
        if (breaks) in_run = false;
        // The way between two segments is not counted. If a segment ends at 100 m and the next
        // starts 300 m away, the distance stays 100 m and the new run begins there.
        if (have_last && !breaks) distance += haversine_m(last_lat, last_lon, lat, lon);
        breaks = false;
        last_lat = lat;
        last_lon = lon;
        have_last = true;
        const Value altitude = point->value(u"altitude_m");
        // The point's leg has already been added, so a missing altitude shortens no distance; it
        // just ends the run.
        if (!altitude.is_number() || !std::isfinite(altitude.to_real())) {
            in_run = false;
            continue;
        }
        // A run is created together with its first point, so no run is ever empty. Painting relies
        // on this, both for the "No altitude" text and for taking the first point of a line.
        if (!in_run) runs.emplace_back();
        in_run = true;
        runs.back().push_back({distance, altitude.to_real()});
    }
    out.total_m = distance;
    return out;
}

ElevationProfile::ElevationProfile(const Map& ride, QWidget* parent) : QWidget(parent) {
    ProfileRuns read =
        profile_runs(ride.list(u"points"), ride.list(u"segment_starts"), ride.list(u"gps_gaps"));
    runs_ = std::move(read.runs);
    gaps_ = std::move(read.gaps);
    total_m_ = read.total_m;
    setObjectName(QStringLiteral("elevation_profile"));
    setMinimumHeight(120);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The first altitude sets both limits. Starting from zero instead would stretch the range of a
    // ride between 800 and 900 m down to sea level.
    bool first = true;
    for (const auto& run : runs_) {
        for (const ProfilePoint& p : run) {
            low_m_ = first ? p.altitude_m : std::min(low_m_, p.altitude_m);
            high_m_ = first ? p.altitude_m : std::max(high_m_, p.altitude_m);
            first = false;
        }
    }
    setAccessibleName(tr("Elevation profile"));
    QString description = runs_.empty() ? tr("No altitude recorded on this ride")
                                        : tr("Altitude from %1 to %2 over %3")
                                              .arg(altitude_text(low_m_), altitude_text(high_m_),
                                                   WidgetKit::_distance(total_m_));
    for (const ProfileGap& gap : gaps_) {
        description += tr("; GPS gap of %1 at %2")
                           .arg(gap_length(gap.seconds), WidgetKit::_distance(gap.distance_m));
    }
    setAccessibleDescription(description);
}

// Leaves a column for the altitude labels at the left and a strip for the total distance below. A
// width of 300 gives 300 - 56 - 8 = 236. The floor of 1 keeps the area from turning inside out in
// a tiny widget.
QRectF ElevationProfile::plot_area() const {
    return QRectF(kLabelWidth, kMargin, std::max(1, width() - kLabelWidth - kMargin),
                  std::max(1, height() - 2 * kMargin - kFontSmall - 4));
}

void ElevationProfile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), COLORS.surface);
    const QRectF area = plot_area();
    painter.setPen(QPen(COLORS.line, 1));
    painter.drawLine(area.bottomLeft(), area.bottomRight());
    QFont small = font();
    small.setPixelSize(kFontSmall);
    painter.setFont(small);
    painter.setPen(COLORS.muted);
    if (runs_.empty()) {
        painter.drawText(rect(), Qt::AlignCenter, tr("No altitude recorded"));
        return;
    }
    double low = low_m_, high = high_m_;
    // The range is widened around its middle: 200 to 204 m is drawn as 197 to 207 m, and the
    // labels show these widened limits. It also keeps high - low above zero for the division
    // below.
    if (high - low < kMinimumSpanM) {
        const double middle = (high + low) / 2.0;
        low = middle - kMinimumSpanM / 2.0;
        high = middle + kMinimumSpanM / 2.0;
    }
    const QRectF labels(0, area.top() - kFontSmall / 2.0, kLabelWidth - 6,
                        area.height() + kFontSmall);
    painter.drawText(labels, Qt::AlignRight | Qt::AlignTop, altitude_text(high));
    painter.drawText(labels, Qt::AlignRight | Qt::AlignBottom, altitude_text(low));
    painter.drawText(QRectF(area.left(), area.bottom() + 2, area.width(), kFontSmall + 4),
                     Qt::AlignRight | Qt::AlignTop, WidgetKit::_distance(total_m_));

    // A ride that never moved has length 0; at least 1 m avoids dividing by it.
    const double length = std::max(total_m_, 1.0);
    // Pixels count downwards, so height is subtracted from the bottom edge. On a scale of 197 to
    // 207 m, an altitude of 202 m lands halfway up.
    const auto at = [&](const ProfilePoint& p) {
        return QPointF(area.left() + area.width() * (p.distance_m / length),
                       area.bottom() - area.height() * ((p.altitude_m - low) / (high - low)));
    };
    painter.setRenderHint(QPainter::Antialiasing);
    paint_gaps(painter, area, length);
    painter.setPen(QPen(COLORS.green, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    std::vector<QPointF> line;
    for (const auto& run : runs_) {
        line.clear();
        line.reserve(run.size());
        for (const ProfilePoint& p : run) line.push_back(at(p));
        // A polyline needs two points, so a lone one is drawn as a dot, made round by the pen's
        // cap.
        if (line.size() == 1) {
            painter.drawPoint(line.front());
        } else {
            painter.drawPolyline(line.data(), int(line.size()));
        }
    }
}

void ElevationProfile::paint_gaps(QPainter& painter, const QRectF& area, double length) const {
    // A dashed line where the receiver lost the rider, its length beside it where there is room
    // (the summary under the profile lists every gap).
    double free_from = area.left();
    // profile_runs adds gaps in order of distance, so one limit, the end of the last text drawn,
    // is enough to detect overlaps.
    for (const ProfileGap& gap : gaps_) {
        const double x = area.left() + area.width() * (gap.distance_m / length);
        painter.setPen(QPen(COLORS.orange, 1.5, Qt::DashLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        const QString text = gap_length(gap.seconds);
        const double width = painter.fontMetrics().horizontalAdvance(text) + 4;
        // The text goes right of its line unless it would reach the edge. With the edge at 292, a
        // line at 270 and a width of 40, 313 is too far, so the text starts at 227. If that runs
        // into an earlier text it is left out, but the dashed line stays.
        const double left = x + 3 + width < area.right() ? x + 3 : x - width - 3;
        if (left < free_from) continue;
        painter.drawText(QRectF(left, area.top(), width, kFontSmall + 4),
                         Qt::AlignLeft | Qt::AlignTop, text);
        free_from = left + width + 4;
    }
}

}  // namespace kelvaro
