/*
 * Takes trail lines from rows to painted strokes in steps that must run in order: read_trail_row
 * gathers longitudes and latitudes, project_trails turns them into unit Mercator, trail_level
 * scales and thins them for one zoom and cuts them into boxed pieces, and stroke_trails draws the
 * pieces near an area. Parts and pieces point into a shared vector by index and count, so it may
 * grow while they are made. A source must be projected just once, as a second pass would take unit
 * positions for degrees; trail_level leaves it unchanged, so it can serve several zooms.
 */
#include "map_canvas/trail_geometry.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "map_canvas/frame_gate.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/map_records.h"
#include "map_canvas/map_style.h"
#include "map_canvas/polyline_runs.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

const QColor kTrailCasing(0x18, 0x20, 0x17);

QColor trail_color(const Map& row) {
    const QString* text = row.find(u"color") ? row.find(u"color")->text_ptr() : nullptr;
    if (text) {
        const QColor color = QColor::fromString(*text);
        if (color.isValid()) return color;
    }
    return COLORS.green;
}

// Needs at least one point, as the first is read before the loop.
QRectF bounds_of(const QPointF* points, quint32 count) {
    double left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    for (quint32 i = 1; i < count; ++i) {
        left = std::min(left, points[i].x());
        right = std::max(right, points[i].x());
        top = std::min(top, points[i].y());
        bottom = std::max(bottom, points[i].y());
    }
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

}  // namespace

void read_trail_row(const Value& value, TrailSource& source) {
    const Map* row = value.map_ptr();
    if (!row) return;
    const QColor color = trail_color(*row);
    const bool dashed = row->boolean(u"dashed");
    for_each_trail_part(*row, [&](const Value& part) {
        const List* entries = part.list_ptr();
        if (!entries || entries->size() < 2) return;
        const auto first = quint32(source.points.size());
        for (const Value& entry : *entries) {
            // What coordinate_lonlat reads, without its bounds checks per entry.
            const List* coordinate = entry.list_ptr();
            if (!coordinate || coordinate->size() < 2) continue;
            auto it = coordinate->begin();
            // Read into a local first: the order in which call arguments are evaluated is not
            // fixed, and the iterator moves on for the latitude.
            const double longitude = it->to_real();
            source.points.emplace_back(longitude, (++it)->to_real());
        }
        const auto count = quint32(source.points.size()) - first;
        // Entries that are no coordinates were skipped, so a list of three may leave one point; it
        // is taken out again, and the next part starts at the same index.
        if (count >= 2)
            source.parts.push_back({color, first, count, dashed});
        else
            source.points.resize(first);
    });
}

// Fills new vectors, because dropping a point shifts the indices after it: if two points before a
// part are dropped, its first goes from 10 to 8.
void project_trails(TrailSource& source) {
    std::vector<QPointF> points;
    points.reserve(source.points.size());
    std::vector<TrailSource::Part> parts;
    for (const TrailSource::Part& part : source.parts) {
        frame_gate().pass();
        const auto first = quint32(points.size());
        for (quint32 i = part.first; i < part.first + part.count; ++i) {
            const QPointF p = lonlat_to_unit(source.points[i]);
            if (std::isfinite(p.x()) && std::isfinite(p.y())) points.push_back(p);
        }
        const auto count = quint32(points.size()) - first;
        if (count >= 2)
            parts.push_back({part.color, first, count, part.dashed});
        else
            points.resize(first);
    }
    source.points = std::move(points);
    source.parts = std::move(parts);
}

TrailLevel trail_level(const TrailSource& unit, int zoom) {
    TrailLevel level;
    level.zoom = zoom;
    const double scale = world_scale(zoom);
    level.points.reserve(unit.points.size());
    for (const TrailSource::Part& part : unit.parts) {
        frame_gate().pass();
        // The same reduction as a redraw's polylines: a vertex within three pixels of the last
        // one kept is dropped, except the part's last.
        const auto first = quint32(level.points.size());
        // Remembers the newest dropped vertex, so that the line still ends where the trail does.
        bool pending = false;
        QPointF pending_point;
        for (quint32 i = part.first; i < part.first + part.count; ++i) {
            const QPointF p = unit.points[i] * scale;
            if (level.points.size() > first) {
                // Measured from the last vertex kept, not from the previous one, so that many tiny
                // steps add up until one is kept.
                const QPointF d = p - level.points.back();
                if (d.x() * d.x() + d.y() * d.y() < kMinStepSquared) {
                    pending = true;
                    pending_point = p;
                    continue;
                }
            }
            level.points.push_back(p);
            pending = false;
        }
        // A part that shrinks below the step at a low zoom still keeps its first and last vertex,
        // and so two points.
        if (pending) level.points.push_back(pending_point);
        const auto count = quint32(level.points.size()) - first;
        if (count < 2) {
            level.points.resize(first);
            continue;
        }
        TrailLevel::Part out{part.color, bounds_of(&level.points[first], count),
                             quint32(level.pieces.size()), 0, part.dashed};
        // Steps by one less than the piece length, so neighbouring pieces share a vertex and the
        // line has no gap. Were kPiece 4, ten points would give pieces starting at 0, 3 and 6,
        // each of four points.
        for (quint32 from = first; from + 1 < first + count; from += kPiece - 1) {
            const quint32 n = std::min<quint32>(kPiece, first + count - from);
            level.pieces.push_back({from, n, bounds_of(&level.points[from], n)});
        }
        out.piece_count = quint32(level.pieces.size()) - out.first_piece;
        level.parts.push_back(out);
    }
    return level;
}

void stroke_trails(QPainter& painter, const TrailLevel& level, const QRectF& area) {
    // The boxes enclose vertices, not the pen's width, so the area is widened to catch lines that
    // run just outside it but whose stroke reaches in.
    const QRectF cull = area.adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
    const QPen casing = line_pen(kTrailCasing, 8.0);
    auto stroke = [&](const TrailLevel::Part& part) {
        for (quint32 i = part.first_piece; i < part.first_piece + part.piece_count; ++i) {
            const TrailLevel::Piece& piece = level.pieces[i];
            if (box_touches(piece.box, cull))
                painter.drawPolyline(&level.points[piece.first], int(piece.count));
        }
    };
    for (const TrailLevel::Part& part : level.parts) {
        if (!box_touches(part.box, cull)) continue;
        frame_gate().pass();
        painter.setPen(casing);
        // The casing goes down for all pieces before the line does; taking turns would let one
        // piece's casing cover the end of the line before it.
        stroke(part);
        QPen line = line_pen(part.color, 4.0);
        if (part.dashed) {
            // Caps that stick out would eat into the gaps. Qt measures dashes in pen widths, so a
            // width of 4 gives dashes of 8 and gaps of 6.
            line.setCapStyle(Qt::FlatCap);
            line.setDashPattern({2.0, 1.5});
        }
        painter.setPen(line);
        stroke(part);
    }
}

}  // namespace kelvaro
