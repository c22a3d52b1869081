// The ride track of MapCanvas. The recorder's points are projected once and reduced once per
// zoom, carried on as points come; the track is stroked into transparent tiles of the view's
// grid, and a ride update strokes again only the tiles its new stretch reaches.

#include <QPainter>
#include <algorithm>

#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/map_style.h"
#include "map_canvas/polyline_runs.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

const QColor kRideCasing(0x10, 0x13, 0x11);
const QColor kRideLine(0x9c, 0xe6, 0x4e);

QRectF bounds_of(const std::vector<QPointF>& points, size_t first, size_t end) {
    QRectF box(points[first], points[first]);
    for (size_t i = first + 1; i < end; ++i) {
        box.setLeft(std::min(box.left(), points[i].x()));
        box.setRight(std::max(box.right(), points[i].x()));
        box.setTop(std::min(box.top(), points[i].y()));
        box.setBottom(std::max(box.bottom(), points[i].y()));
    }
    return box;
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
    if (!grown) track = RideTrack{};
    for (qsizetype i = track.count; i < count; ++i) {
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
        track.tiles.clear();
        track.has_pending = false;
    }
    if (track.reduced == track.unit.size()) return;
    // The polyline's own reduction, done once per zoom and carried on as points come.
    const size_t unchanged = track.kept.size();  // the line is the same up to here
    const double scale = world_scale(zoom);
    for (; track.reduced < track.unit.size(); ++track.reduced) {
        const QPointF p = track.unit[track.reduced] * scale;
        if (!track.kept.empty()) {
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

    // What the old line drew beyond `unchanged` (its last point) is drawn again.
    const size_t from = unchanged > 0 ? unchanged - 1 : 0;
    QRectF dirty =
        track.line.size() > from ? bounds_of(track.line, from, track.line.size()) : QRectF();
    track.line.resize(unchanged);
    track.line.insert(track.line.end(), track.kept.begin() + qsizetype(unchanged),
                      track.kept.end());
    if (track.has_pending) track.line.push_back(track.pending);
    const QRectF grown = bounds_of(track.line, from, track.line.size());
    dirty = dirty.isNull() ? grown : dirty.united(grown);

    // Pieces of the stroke, fixed from the line's start, so that a tile stroked again gets
    // the same pixels as one stroked from scratch.
    const size_t step = kPiece - 1;
    track.pieces.resize(std::min(track.pieces.size(), from / step));
    for (size_t first = track.pieces.size() * step; first + 1 < track.line.size(); first += step) {
        const size_t end = std::min(first + kPiece, track.line.size());
        track.pieces.push_back(
            {quint32(first), quint32(end - first), bounds_of(track.line, first, end)});
    }

    const QRectF reach = dirty.adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
    for (auto it = track.tiles.begin(); it != track.tiles.end();) {
        const QRectF cell(TILE_SIZE * double(it->column), TILE_SIZE * double(it->row), TILE_SIZE,
                          TILE_SIZE);
        if (box_touches(cell, reach))
            it = track.tiles.erase(it);
        else
            ++it;
    }
}

QImage MapCanvas::stroke_ride_tile(qint64 column, qint64 row) const {
    const RideTrack& track = ride_;
    const QPointF corner(TILE_SIZE * double(column), TILE_SIZE * double(row));
    const QRectF cull = QRectF(corner, QSizeF(TILE_SIZE, TILE_SIZE))
                            .adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
    const bool reached =
        std::any_of(track.pieces.begin(), track.pieces.end(),
                    [&](const RideTrack::Piece& p) { return box_touches(p.box, cull); });
    if (!reached) return {};
    const int pixels = int(TILE_SIZE * track.ratio);
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(track.ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-corner);
    for (const QPen& pen : {line_pen(kRideCasing, 9.0), line_pen(kRideLine, 5.0)}) {
        painter.setPen(pen);
        for (const RideTrack::Piece& piece : track.pieces)
            if (box_touches(piece.box, cull))
                painter.drawPolyline(&track.line[piece.first], int(piece.count));
    }
    return image;
}

void MapCanvas::draw_ride(QPainter& painter, QPointF origin) {
    follow_ride_points();
    if (ride_.unit.empty()) return;
    reduce_ride();
    RideTrack& track = ride_;
    if (track.line.size() >= 2) {
        const TileRange range = visible_tile_range(lonlat_to_world(center, zoom), size(), zoom);
        const QPointF corner(std::round(origin.x()), std::round(origin.y()));
        for (qint64 row = range.first_row; row <= range.last_row; ++row) {
            for (qint64 column = range.first_column; column <= range.last_column; ++column) {
                const quint64 id = TileId{0, zoom, column, row}.packed();
                auto it = track.tiles.find(id);
                if (it == track.tiles.end())
                    it = track.tiles.insert(id, {column, row, stroke_ride_tile(column, row)});
                if (it->image.isNull()) continue;
                painter.drawImage(
                    corner + QPointF(TILE_SIZE * double(column), TILE_SIZE * double(row)),
                    it->image);
            }
        }
        // Tiles the view left are stroked again if it comes back.
        const qsizetype in_view =
            (range.last_row - range.first_row + 1) * (range.last_column - range.first_column + 1);
        if (track.tiles.size() > 2 * in_view) {
            for (auto it = track.tiles.begin(); it != track.tiles.end();) {
                const bool seen = it->row >= range.first_row && it->row <= range.last_row &&
                                  it->column >= range.first_column &&
                                  it->column <= range.last_column;
                it = seen ? std::next(it) : track.tiles.erase(it);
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
