#pragma once
// Trail lines prepared for drawing away from the GUI thread. The rows are read once on the GUI
// thread (they are shared containers); their points are then projected once into unit Web
// Mercator, so that each zoom level only scales them, and reduced per zoom to what its pens
// can show, cut into short pieces with bounding boxes so that a tile strokes only the pieces
// that reach it. Private to map_canvas.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <vector>

#include "core/value.h"

class QPainter;

namespace kelvaro {

struct TrailSource {
    struct Part {
        QColor color;
        quint32 first = 0;
        quint32 count = 0;
        bool dashed = false;  // the row's "dashed": a trail the rider's machine may not ride
    };
    // (longitude, latitude) as read; unit Mercator (0..1 from the world's west and north
    // edges) after project_trails.
    std::vector<QPointF> points;
    std::vector<Part> parts;  // in drawing order, each with at least two points
};

// Adds the parts of one row that drawing strokes, in order: nothing when the row is no map;
// each part a list of at least two entries, its positions the entries that are lists of at
// least two entries.
void read_trail_row(const Value& row, TrailSource& source);
// Drops the points that do not project to finite positions, and the parts left with fewer
// than two.
void project_trails(TrailSource& source);

struct TrailLevel {
    struct Piece {
        quint32 first = 0;
        quint32 count = 0;
        QRectF box;
    };
    struct Part {
        QColor color;
        QRectF box;
        quint32 first_piece = 0;
        quint32 piece_count = 0;
        bool dashed = false;
    };
    int zoom = 0;
    std::vector<QPointF> points;  // world pixels of `zoom`
    std::vector<Piece> pieces;
    std::vector<Part> parts;
};

TrailLevel trail_level(const TrailSource& unit, int zoom);

// Strokes every part that reaches `area` (world pixels; the painter maps world pixels to its
// device): each part's casing, then its line, so a later trail's casing covers an earlier
// trail's line where they cross.
void stroke_trails(QPainter& painter, const TrailLevel& level, const QRectF& area);

}  // namespace kelvaro
