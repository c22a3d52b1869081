#pragma once
// The rectangles a region can be chosen from, in degrees, as QRectF with left the west edge
// and top the south edge.

#include <QPointF>
#include <QRectF>
#include <optional>

#include "core/value.h"

namespace kelvaro {

// A square of `km` a side around the point.
QRectF bounds_around(QPointF lonlat, double km = 10.0);
// The trail's lines with a kilometre around them; nothing without a usable vertex.
std::optional<QRectF> trail_bounds(const Map& trail);
// The zoom at which the rectangle fills a phone's map panel, for the chooser's first zoom.
int zoom_for(const QRectF& bounds);

}  // namespace kelvaro
