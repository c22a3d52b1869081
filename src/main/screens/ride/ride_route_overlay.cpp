/*
 * Lays a transparent widget over the map that frames the whole ride and paints a dot for each mark
 * with a usable position. The constructor hands the route to the map, installs an event filter on
 * it and fits the view. From then on the map's own resize, mouse and touch events drive the
 * overlay, while the map still receives them. Painting and tap detection share position_in_map(),
 * so a mark is hit where it is drawn.
 */
#include "main/screens/ride/ride_route_overlay.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

#include "main/screens/ride/ride_gpx.h"
#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "platform/colors.h"
#include "records/ride_view.h"

namespace kelvaro {

namespace {

constexpr double kFitMargin = 28.0;
constexpr double kMarkRadius = 9.0;
// A finger covers more than the drawn dot.
constexpr double kTapReach = 24.0;
// Movement beyond this between press and release is a pan, not a tap.
constexpr double kTapSlop = 10.0;

// Gives x as longitude and y as latitude, the latitude clamped for the projection. On false,
// lonlat is left untouched.
bool position_of(const Value& item, QPointF* lonlat) {
    const Map* record = item.map_ptr();
    double latitude = 0.0, longitude = 0.0;
    if (!record || !record_position(*record, &latitude, &longitude)) return false;
    *lonlat = QPointF(longitude, clamp_lat(latitude));
    return true;
}

}  // namespace

// The lower zoom limit is clamped first and then serves as the floor for the upper one, which
// relies on min_zoom_ being declared before max_zoom_. A request for 5 to 3 becomes 5 to 5, so the
// range is never inverted.
RideRouteOverlay::RideRouteOverlay(MapCanvas* map, List points, List marks, int min_zoom,
                                   int max_zoom, MarkTapped tapped)
    : QWidget(map),
      map_(map),
      points_(std::move(points)),
      marks_(std::move(marks)),
      min_zoom_(std::clamp(min_zoom, 0, kMaxTileZoom)),
      max_zoom_(std::clamp(max_zoom, min_zoom_, kMaxTileZoom)),
      tapped_(std::move(tapped)) {
    setObjectName(QStringLiteral("ride_marks"));
    // The overlay gets no mouse events itself, which is why taps are picked up by the filter on
    // the map.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    QStringList kinds;
    for (const Value& mark : marks_)
        if (const Map* record = mark.map_ptr()) kinds << RideView::mark_kind(*record);
    setAccessibleName(tr("Ride marks"));
    // The marks are only painted, so their kinds are listed here for screen readers.
    setAccessibleDescription(kinds.isEmpty() ? tr("No marks on this ride")
                                             : kinds.join(QStringLiteral(", ")));
    map->installEventFilter(this);
    map->configure(false, points_);
    setGeometry(map->rect());
    fit();
}

void RideRouteOverlay::fit() {
    if (!map_) return;
    double left = 0, right = 0, top = 0, bottom = 0;
    bool any = false;
    for (const List* list : {&points_, &marks_}) {
        for (const Value& item : *list) {
            QPointF lonlat;
            if (!position_of(item, &lonlat)) continue;
            // Bounds are gathered in zoom-independent units, so each zoom can be tried below by
            // scaling the same box instead of projecting every point again.
            const QPointF unit = lonlat_to_unit(lonlat);
            if (!any) {
                left = right = unit.x();
                top = bottom = unit.y();
                any = true;
            }
            left = std::min(left, unit.x());
            right = std::max(right, unit.x());
            top = std::min(top, unit.y());
            bottom = std::max(bottom, unit.y());
        }
    }
    // With no usable position the map keeps its view, and no fitted view is recorded.
    if (!any) return;
    // A map 360 wide leaves 360 - 2 * 28 = 304 for the ride. The floor of 1 keeps the room
    // positive while the map is still tiny.
    const double room_x = std::max(1.0, map_->width() - 2 * kFitMargin);
    const double room_y = std::max(1.0, map_->height() - 2 * kFitMargin);
    int zoom = max_zoom_;
    // Steps down from the closest zoom until the box fits both ways. A single point has no extent
    // and stays at max_zoom_; a ride too large even for min_zoom_ is centred there and runs off
    // the edges.
    while (zoom > min_zoom_ && ((right - left) * world_scale(zoom) > room_x ||
                                (bottom - top) * world_scale(zoom) > room_y))
        --zoom;
    const QPointF middle((left + right) / 2.0, (top + bottom) / 2.0);
    map_->zoom = zoom;
    map_->configure(false, points_, {}, world_to_lonlat(middle * world_scale(zoom), zoom));
    // The centre is read back from the map because the resize check compares against the value the
    // map holds.
    fitted_center_ = map_->center;
    fitted_zoom_ = zoom;
}

QPointF RideRouteOverlay::position_in_map(const Map& mark) const {
    QPointF lonlat;
    // An unusable mark is placed far outside the map, beyond both the paint test and the reach of
    // a tap.
    if (!map_ || !position_of(Value(mark), &lonlat)) return {-1e9, -1e9};
    // This offset puts the map's centre coordinate at the middle of the widget.
    const QPointF origin = QPointF(map_->width() / 2.0, map_->height() / 2.0) -
                           lonlat_to_world(map_->center, map_->zoom);
    return lonlat_to_world(lonlat, map_->zoom) + origin;
}

bool RideRouteOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched != map_) return false;
    switch (event->type()) {
        case QEvent::Resize:
            setGeometry(map_->rect());
            // Until the rider moves the map, it keeps showing the whole ride at every size.
            if (map_->center == fitted_center_ && map_->zoom == fitted_zoom_) fit();
            break;
        case QEvent::MouseButtonPress:
            press_at_ = static_cast<QMouseEvent*>(event)->position();
            pressed_ = true;
            break;
        case QEvent::MouseButtonRelease:
            if (pressed_) {
                const QPointF at = static_cast<QMouseEvent*>(event)->position();
                pressed_ = false;
                if (QLineF(press_at_, at).length() <= kTapSlop) tap_at(at);
            }
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchEnd: {
            const auto* touch = static_cast<QTouchEvent*>(event);
            // An event with any number of touch points but one drops the pending tap.
            if (touch->points().size() != 1) {
                pressed_ = false;
                break;
            }
            const QPointF at = touch->points().front().position();
            if (event->type() == QEvent::TouchBegin) {
                press_at_ = at;
                pressed_ = true;
            } else if (pressed_) {
                pressed_ = false;
                if (QLineF(press_at_, at).length() <= kTapSlop) tap_at(at);
            }
            break;
        }
        default:
            break;
    }
    return false;  // the map pans and zooms as always
}

void RideRouteOverlay::tap_at(QPointF position) {
    const Map* nearest = nullptr;
    double best = kTapReach;
    for (const Value& item : marks_) {
        const Map* mark = item.map_ptr();
        if (!mark) continue;
        const double distance = QLineF(position_in_map(*mark), position).length();
        // Starting from kTapReach makes it the outer limit. On equal distances the later mark
        // wins, which is also the one painted on top.
        if (distance <= best) {
            best = distance;
            nearest = mark;
        }
    }
    if (nearest && tapped_) tapped_(*nearest);
}

void RideRouteOverlay::paintEvent(QPaintEvent*) {
    if (!map_ || marks_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Value& item : marks_) {
        const Map* mark = item.map_ptr();
        if (!mark) continue;
        const QPointF at = position_in_map(*mark);
        // The 20 pixel allowance is wider than a dot with its outline, so a dot whose centre lies
        // just outside is still drawn in part.
        if (!rect().adjusted(-20, -20, 20, 20).contains(at.toPoint())) continue;
        painter.setPen(QPen(COLORS.bg, 2.0));
        painter.setBrush(COLORS.red);
        painter.drawEllipse(at, kMarkRadius, kMarkRadius);
        painter.setBrush(COLORS.text);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(at, 3.0, 3.0);
    }
}

}  // namespace kelvaro
