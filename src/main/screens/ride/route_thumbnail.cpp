/*
 * Draws a ride's recorded points as a small route line with a dot at its start. The first paint
 * asks for the shape, which thins and flattens the points, fits them into a unit square and keeps
 * the result for later paints. Painting then only scales that square to the widget's pixels.
 */
#include "main/screens/ride/route_thumbnail.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "platform/colors.h"

namespace kelvaro {

namespace {

// Every n-th usable point, and the last, as (east, north) on a local flat projection.
std::vector<QPointF> projected(const List& points) {
    std::vector<QPointF> out;
    constexpr qsizetype kMax = RouteThumbnail::kMaxPoints - 1;  // the last comes on top
    // Rounded up to stay within the limit: 318 points give stride 2, so 159 points plus the last
    // make 160. Rounding down would give stride 1 for 317 points and draw them all.
    const qsizetype stride = std::max<qsizetype>(1, (points.size() + kMax - 1) / kMax);
    double cos_latitude = 0.0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (i % stride != 0 && i != points.size() - 1) continue;
        const Map* point = points.at(i).map_ptr();
        if (!point) continue;
        const double latitude = point->real(u"latitude");
        const double longitude = point->real(u"longitude");
        if (!std::isfinite(latitude) || !std::isfinite(longitude)) continue;
        // One factor, from the first usable point, serves the whole route; a degree of longitude
        // shrinks with latitude, and without it the shape would look stretched east to west.
        if (out.empty()) cos_latitude = std::cos(latitude * std::numbers::pi / 180.0);
        out.emplace_back(longitude * cos_latitude, latitude);
    }
    return out;
}

// The route fitted into the unit square, centred on its shorter side, so a ride along one road
// is a line through the middle.
std::vector<QPointF> fitted(const std::vector<QPointF>& flat) {
    if (flat.size() < 2) return {};
    auto [min_x, max_x] = std::minmax_element(flat.begin(), flat.end(),
                                              [](QPointF a, QPointF b) { return a.x() < b.x(); });
    auto [min_y, max_y] = std::minmax_element(flat.begin(), flat.end(),
                                              [](QPointF a, QPointF b) { return a.y() < b.y(); });
    const double left = min_x->x();
    const double bottom = min_y->y();
    const double width = max_x->x() - left;
    const double height = max_y->y() - bottom;
    const double span = std::max(width, height);
    // All points coincide, and the divisions by the span below would fail.
    if (!(span > 0.0)) return {};
    const double pad_x = (span - width) / 2.0;
    const double pad_y = (span - height) / 2.0;
    std::vector<QPointF> shape;
    shape.reserve(flat.size());
    // The y axis is flipped because widget coordinates grow downwards. With width 4 and height 2,
    // pad_y is 1 and y runs from 0.75 in the south to 0.25 in the north.
    for (const QPointF& p : flat)
        shape.emplace_back((p.x() - left + pad_x) / span, 1.0 - (p.y() - bottom + pad_y) / span);
    return shape;
}

}  // namespace

RouteThumbnail::RouteThumbnail(Map ride, QWidget* parent)
    : QWidget(parent), ride_(std::move(ride)) {
    setObjectName(QStringLiteral("route_thumbnail"));
    setAccessibleName(QCoreApplication::translate("RouteThumbnail", "Route of the ride"));
    setFixedSize(kSide, kSide);
    // Clicks pass through to the widget beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

const std::vector<QPointF>& RouteThumbnail::shape() const {
    // An empty result is cached too, so a ride with nothing to draw is not worked through again at
    // each repaint.
    if (!shape_) shape_ = fitted(projected(std::as_const(ride_).list(u"points")));
    return *shape_;
}

void RouteThumbnail::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(COLORS.surface_2);
    painter.drawRoundedRect(rect(), 8, 8);
    const std::vector<QPointF>& shape = this->shape();
    if (shape.empty()) return;
    const double inset = 8.0;
    const double side = kSide - 2.0 * inset;
    QPainterPath path;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const QPointF at(inset + shape[i].x() * side, inset + shape[i].y() * side);
        if (i == 0)
            path.moveTo(at);
        else
            path.lineTo(at);
    }
    // With the background brush still set, the open path would be filled as an area.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(COLORS.orange, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    // Where it started.
    painter.setPen(Qt::NoPen);
    painter.setBrush(COLORS.green);
    painter.drawEllipse(path.elementAt(0), 3.0, 3.0);
}

}  // namespace kelvaro
