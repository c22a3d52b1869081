#pragma once
// What the map's layers share: the background, the pens and the cull margin; private to
// map_canvas.

#include <QColor>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <cmath>

namespace kelvaro {

// Shows wherever no tile is drawn.
inline const QColor kBackground(0x15, 0x1b, 0x17);

// Lines are stroked only where they can reach the view: the widest pen is 9 pixels.
inline constexpr double kCullMargin = 8.0;

// Bevel joins stroke about a third faster than round ones and look the same on vertices a few
// pixels apart; the round caps keep line ends and the joins between pieces smooth.
inline QPen line_pen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
}

inline void dot(QPainter& painter, QPointF at, double radius, const QColor& color) {
    painter.setBrush(color);
    painter.drawEllipse(at, radius, radius);
}

inline bool is_finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Whether a bounding box meets `area`; unlike QRectF::intersects, also for a box of zero width
// or height (a straight horizontal or vertical segment).
inline bool box_touches(const QRectF& box, const QRectF& area) {
    return box.right() >= area.left() && box.left() <= area.right() && box.bottom() >= area.top() &&
           box.top() <= area.bottom();
}

}  // namespace kelvaro
