// The ride track of MapCanvas. The recorder's points are projected once and reduced once per
// zoom, carried on as points come. The line is stroked in pieces fixed from its start: every
// piece whose vertices are all final goes once into small transparent cells, one set for the
// casing and one for the line, and only the last, still growing, pieces are stroked at each
// redraw, between the two sets, so the casing stays under the line all along. A segment break
// is a non-finite vertex in the line: no stroke crosses it.

#include <QPainter>
#include <QSet>
#include <algorithm>
#include <limits>

#include "map_canvas/frame_gate.h"
#include "map_canvas/map_canvas.h"
#include "map_canvas/map_canvas_pool.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/map_style.h"
#include "map_canvas/polyline_runs.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

const QColor kRideCasing(0x10, 0x13, 0x11);
const QColor kRideLine(0x9c, 0xe6, 0x4e);

// A point that breaks the line between two segments.
const QPointF kBreak(std::numeric_limits<double>::quiet_NaN(),
                     std::numeric_limits<double>::quiet_NaN());

QRectF bounds_of(const std::vector<QPointF>& points, size_t first, size_t end) {
    while (first + 1 < end && !is_finite(points[first])) ++first;
    QRectF box(points[first], points[first]);
    for (size_t i = first + 1; i < end; ++i) {
        if (!is_finite(points[i])) continue;
        box.setLeft(std::min(box.left(), points[i].x()));
        box.setRight(std::max(box.right(), points[i].x()));
        box.setTop(std::min(box.top(), points[i].y()));
        box.setBottom(std::max(box.bottom(), points[i].y()));
    }
    return box;
}

// The runs of the line between its breaks.
void draw_unbroken(QPainter& painter, const QPointF* points, int count) {
    int start = 0;
    for (int i = 0; i <= count; ++i) {
        if (i < count && is_finite(points[i])) continue;
        if (i - start >= 2) painter.drawPolyline(points + start, i - start);
        start = i + 1;
    }
}

}  // namespace

void MapCanvas::follow_ride_points() {
    RideTrack& track = ride_;
    if (track.list.same(ride_points) && track.count == ride_points.size()) return;
    // The recorder hands over its points again with more at the end: when the entries read
    // last time are still the same records in the same places, only the new ones are read.
    const qsizetype count = ride_points.size();
    const bool grown = count >= track.count && track.count > 0 && ride_points.at(0).map_ptr() &&
                       ride_points.at(track.count - 1).map_ptr() &&
                       ride_points.at(0).map_ptr()->same(track.first) &&
                       ride_points.at(track.count - 1).map_ptr()->same(track.last);
    if (!grown) {
        track = RideTrack{};
        track.epoch = ++ride_epochs_;
        ride_placeholder_ = {};
    }
    QSet<qint64> starts;
    for (const Value& start : ride_segment_starts)
        if (start.is_int() && start.to_int() >= track.count) starts.insert(start.to_int());
    for (qsizetype i = track.count; i < count; ++i) {
        if (i > 0 && starts.contains(i) && !track.unit.empty()) track.unit.push_back(kBreak);
        const Map* point = ride_points.at(i).map_ptr();
        if (!point) continue;
        const QPointF p = lonlat_to_unit({point->real(u"longitude"), point->real(u"latitude")});
        if (is_finite(p)) track.unit.push_back(p);
    }
    track.list = ride_points;
    track.count = count;
    if (count > 0) {
        const Map* first = ride_points.at(0).map_ptr();
        const Map* last = ride_points.at(count - 1).map_ptr();
        track.first = first ? *first : Map();
        track.last = last ? *last : Map();
    }
}

void MapCanvas::reduce_ride() {
    RideTrack& track = ride_;
    if (track.zoom != zoom || track.reduced > track.unit.size() || track.ratio != composed_ratio_) {
        track.zoom = zoom;
        track.ratio = composed_ratio_;
        track.reduced = 0;
        track.kept.clear();
        track.line.clear();
        track.pieces.clear();
        track.cells.clear();
        track.committed = 0;
        track.has_pending = false;
    }
    if (track.reduced == track.unit.size()) return;
    // The polyline's own reduction, done once per zoom and carried on as points come.
    const size_t unchanged = track.kept.size();  // the line is the same up to here
    const double scale = world_scale(zoom);
    for (; track.reduced < track.unit.size(); ++track.reduced) {
        const QPointF p = track.unit[track.reduced] * scale;
        if (!is_finite(p)) {
            // The segment's last point is kept even when near the one before.
            if (track.has_pending) track.kept.push_back(track.pending);
            track.kept.push_back(kBreak);
            track.has_pending = false;
            continue;
        }
        if (!track.kept.empty() && is_finite(track.kept.back())) {
            const QPointF d = p - track.kept.back();
            if (d.x() * d.x() + d.y() * d.y() < kMinStepSquared) {
                track.pending = p;
                track.has_pending = true;
                continue;
            }
        }
        track.kept.push_back(p);
        track.has_pending = false;
    }

    const size_t from = unchanged > 0 ? unchanged - 1 : 0;
    track.line.resize(unchanged);
    track.line.insert(track.line.end(), track.kept.begin() + qsizetype(unchanged),
                      track.kept.end());
    if (track.has_pending) track.line.push_back(track.pending);

    // Pieces before `from` end at or before it and stay as they are: all that was committed.
    const size_t step = kPiece - 1;
    track.pieces.resize(std::min(track.pieces.size(), from / step));
    for (size_t first = track.pieces.size() * step; first + 1 < track.line.size(); first += step) {
        const size_t end = std::min(first + kPiece, track.line.size());
        track.pieces.push_back(
            {quint32(first), quint32(end - first), bounds_of(track.line, first, end)});
    }
}

namespace {

constexpr double kRideCell = 64.0;
// Cells a redraw strokes itself; more go to the pool.
constexpr size_t kCellsAtOnce = 6;

quint64 cell_key(qint64 column, qint64 row) {
    return (quint64(column + (qint64(1) << 31)) << 32) | quint32(row + (qint64(1) << 31));
}

QRectF cell_reach(qint64 column, qint64 row) {
    return QRectF(kRideCell * double(column), kRideCell * double(row), kRideCell, kRideCell)
        .adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
}

}  // namespace

void MapCanvas::stroke_ride_cell(const std::vector<QPointF>& line,
                                 const std::vector<RideTrack::Piece>& pieces, qreal ratio,
                                 RideTrack::Cell& cell, size_t first, size_t end) {
    // Only the runs of segments that reach the cell: a segment that does not lies farther
    // from it than a pen reaches, so leaving it out changes no pixel of the cell.
    const QRectF reach = cell_reach(cell.column, cell.row);
    auto for_each_run = [&](auto&& draw) {
        for (size_t p = first; p < end; ++p) {
            const RideTrack::Piece& piece = pieces[p];
            if (!box_touches(piece.box, reach)) continue;
            const QPointF* points = &line[piece.first];
            quint32 start = 0;
            bool in_run = false;
            for (quint32 i = 1; i < piece.count; ++i) {
                const QRectF segment(QPointF(std::min(points[i - 1].x(), points[i].x()),
                                             std::min(points[i - 1].y(), points[i].y())),
                                     QPointF(std::max(points[i - 1].x(), points[i].x()),
                                             std::max(points[i - 1].y(), points[i].y())));
                const bool touches =
                    is_finite(points[i - 1]) && is_finite(points[i]) && box_touches(segment, reach);
                if (touches && !in_run) start = i - 1;
                if (!touches && in_run) draw(points + start, int(i - start));
                in_run = touches;
            }
            if (in_run) draw(points + start, int(piece.count - start));
        }
    };
    bool reaches = false;
    for_each_run([&](const QPointF*, int) { reaches = true; });
    if (!reaches) return;
    auto stroke = [&](QImage& image, const QPen& pen) {
        if (image.isNull()) {
            const int pixels = int(kRideCell * ratio);
            image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
        }
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(-kRideCell * double(cell.column), -kRideCell * double(cell.row));
        painter.setPen(pen);
        for_each_run([&](const QPointF* from, int count) { painter.drawPolyline(from, count); });
    };
    stroke(cell.casing, line_pen(kRideCasing, 9.0));
    stroke(cell.line, line_pen(kRideLine, 5.0));
}

void MapCanvas::commit_ride_pieces() {
    RideTrack& track = ride_;
    for (; track.committed < track.pieces.size(); ++track.committed) {
        const RideTrack::Piece& piece = track.pieces[track.committed];
        // Final once all its vertices are kept: a pending last point may still move.
        if (piece.count < quint32(kPiece) || piece.first + piece.count > track.kept.size()) break;
        for (RideTrack::Cell& cell : track.cells)
            stroke_ride_cell(track.line, track.pieces, track.ratio, cell, track.committed,
                             track.committed + 1);
    }
}

void MapCanvas::start_ride_cells(std::vector<RideTrack::Cell> cells) {
    struct Shape {
        std::vector<QPointF> line;
        std::vector<RideTrack::Piece> pieces;
    };
    const RideTrack& track = ride_;
    auto shape = std::make_shared<const Shape>(Shape{track.line, track.pieces});
    ride_job_ = true;
    run_in_pool(
        [shape, ratio = track.ratio, committed = track.committed, cells = std::move(cells)] {
            std::vector<RideTrack::Cell> stroked = cells;
            for (RideTrack::Cell& cell : stroked) {
                frame_gate().pass();
                stroke_ride_cell(shape->line, shape->pieces, ratio, cell, 0, committed);
            }
            return stroked;
        },
        [this, epoch = track.epoch,
         built = track.committed](const std::vector<RideTrack::Cell>& stroked) {
            ride_job_ = false;
            RideTrack& now = ride_;
            if (epoch == now.epoch) {
                for (RideTrack::Cell cell : stroked) {
                    const quint64 key = cell_key(cell.column, cell.row);
                    if (now.cells.contains(key)) continue;
                    // Pieces that became final meanwhile.
                    stroke_ride_cell(now.line, now.pieces, now.ratio, cell, built, now.committed);
                    now.cells.insert(key, std::move(cell));
                }
            }
            update();
        });
}

void MapCanvas::draw_ride_placeholder(QPainter& painter, QPointF corner) const {
    if (ride_placeholder_.zoom < 0) return;
    const double factor = std::ldexp(1.0, zoom - ride_placeholder_.zoom);
    painter.save();
    painter.translate(corner);
    painter.scale(factor, factor);
    for (QImage RideTrack::Cell::*layer : {&RideTrack::Cell::casing, &RideTrack::Cell::line})
        for (const RideTrack::Cell& cell : ride_placeholder_.cells)
            if (!(cell.*layer).isNull())
                painter.drawImage(
                    QPointF(kRideCell * double(cell.column), kRideCell * double(cell.row)),
                    cell.*layer);
    painter.restore();
}

QRect MapCanvas::ride_cell_range(QPointF corner) const {
    const QRectF view(-corner, QSizeF(size()));
    return QRect(
        QPoint(int(std::floor(view.left() / kRideCell)), int(std::floor(view.top() / kRideCell))),
        QPoint(int(std::floor(view.right() / kRideCell)),
               int(std::floor(view.bottom() / kRideCell))));
}

bool MapCanvas::prepare_ride_cells() {
    follow_ride_points();
    if (ride_.unit.empty()) return true;
    reduce_ride();
    RideTrack& track = ride_;
    if (track.line.size() < 2) return true;
    commit_ride_pieces();
    const QPointF origin = screen_origin();
    const QRect range = ride_cell_range(QPointF(std::round(origin.x()), std::round(origin.y())));
    std::vector<RideTrack::Cell> missing;
    for (qint64 row = range.top(); row <= range.bottom(); ++row)
        for (qint64 column = range.left(); column <= range.right(); ++column)
            if (!track.cells.contains(cell_key(column, row)))
                missing.push_back({column, row, {}, {}});
    // A pan brings a few cells, stroked at once; a new zoom brings a view of them, stroked
    // on the pool while the old zoom's stand in.
    if (missing.size() <= kCellsAtOnce || track.committed == 0) {
        for (RideTrack::Cell& cell : missing) {
            stroke_ride_cell(track.line, track.pieces, track.ratio, cell, 0, track.committed);
            track.cells.insert(cell_key(cell.column, cell.row), std::move(cell));
        }
        ride_placeholder_ = {};
        return true;
    }
    if (!ride_job_) start_ride_cells(std::move(missing));
    return false;
}

void MapCanvas::draw_ride(QPainter& painter, QPointF origin) {
    const bool complete = prepare_ride_cells();
    RideTrack& track = ride_;
    if (track.unit.empty()) return;
    if (track.line.size() >= 2) {
        const QPointF corner(std::round(origin.x()), std::round(origin.y()));
        const QRectF view(-corner, QSizeF(size()));
        const QRect range = ride_cell_range(corner);
        const qint64 first_column = range.left(), last_column = range.right();
        const qint64 first_row = range.top(), last_row = range.bottom();
        // Pointers only once no cell is added any more.
        shown_cells_.clear();
        if (complete) {
            for (qint64 row = first_row; row <= last_row; ++row) {
                for (qint64 column = first_column; column <= last_column; ++column) {
                    const RideTrack::Cell& cell = *track.cells.constFind(cell_key(column, row));
                    if (!cell.casing.isNull()) shown_cells_.push_back(&cell);
                }
            }
        } else {
            draw_ride_placeholder(painter, corner);
        }
        const QRectF reach = view.adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
        auto draw_layer = [&](QImage RideTrack::Cell::*layer, const QPen& pen) {
            for (const RideTrack::Cell* cell : shown_cells_)
                painter.drawImage(corner + QPointF(kRideCell * double(cell->column),
                                                   kRideCell * double(cell->row)),
                                  cell->*layer);
            painter.save();
            painter.translate(corner);
            painter.setPen(pen);
            for (size_t i = track.committed; i < track.pieces.size(); ++i)
                if (box_touches(track.pieces[i].box, reach))
                    draw_unbroken(painter, &track.line[track.pieces[i].first],
                                  int(track.pieces[i].count));
            painter.restore();
        };
        if (complete) {
            draw_layer(&RideTrack::Cell::casing, line_pen(kRideCasing, 9.0));
            draw_layer(&RideTrack::Cell::line, line_pen(kRideLine, 5.0));
        }

        // Cells the view left are stroked again if it comes back.
        const qsizetype in_view = (last_row - first_row + 1) * (last_column - first_column + 1);
        if (track.cells.size() > 2 * in_view) {
            for (auto it = track.cells.begin(); it != track.cells.end();) {
                const bool seen = it->row >= first_row && it->row <= last_row &&
                                  it->column >= first_column && it->column <= last_column;
                it = seen ? std::next(it) : track.cells.erase(it);
            }
        }
    }
    const double scale = world_scale(zoom);
    painter.setPen(Qt::NoPen);
    dot(painter, track.unit.front() * scale + origin, 7.0, COLORS.orange);
    const QPointF last = track.unit.back() * scale + origin;
    dot(painter, last, 8.0, COLORS.green);
    dot(painter, last, 3.0, Qt::white);
}

}  // namespace kelvaro
