/*
 * Draws marks as small circles with a glyph over a map and reports which one the rider taps. The
 * overlay is a child of the map that lets the mouse through, so it learns of presses, touches and
 * resizes through an event filter on the map and leaves every event to it. Given a whole route, it
 * also hands the points and trails to the map and picks a zoom and centre to show them. Painting
 * and tapping both place marks through position_in_map(), so what is drawn and what answers a tap
 * agree.
 */
#include "main/shell/route_overlay.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>
#include <algorithm>
#include <cmath>

#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "platform/colors.h"
#include "records/point_view.h"
#include "records/ride_view.h"

namespace kelvaro {

namespace {

constexpr double kFitMargin = 28.0;
constexpr double kMarkRadius = 9.0;
// A finger covers more than the drawn dot.
constexpr double kTapReach = 24.0;
// Movement beyond this between press and release is a pan, not a tap.
constexpr double kTapSlop = 10.0;

// On false, `lonlat` is left untouched. On true, x is longitude and y the clamped latitude.
bool position_of(const Value& item, QPointF* lonlat) {
    const Map* record = item.map_ptr();
    double latitude = 0.0, longitude = 0.0;
    if (!record || !record_position(*record, &latitude, &longitude)) return false;
    *lonlat = QPointF(longitude, clamp_lat(latitude));
    return true;
}

// Gathers the positions the view has to take in: track points, marks and trail vertices. An empty
// result makes fit() leave the map alone.
std::vector<QPointF> extent_of(const RouteOverlay::Route& route) {
    std::vector<QPointF> out;
    for (const List* list : {&route.points, &route.marks}) {
        for (const Value& item : *list) {
            QPointF lonlat;
            if (position_of(item, &lonlat)) out.push_back(lonlat);
        }
    }
    for (const Value& trail : route.trails) {
        if (const Map* record = trail.map_ptr()) {
            for (const QPointF& lonlat : trail_vertices(*record))
                out.emplace_back(lonlat.x(), clamp_lat(lonlat.y()));
        }
    }
    return out;
}

}  // namespace

// Flattens all parts into one list, so the breaks between lines are lost: enough to measure an
// extent, not to draw. Vertices are longitude first: [10.5, 46.2, 300] gives (10.5, 46.2), while
// [200, 50] is dropped as out of range.
std::vector<QPointF> trail_vertices(const Map& trail) {
    std::vector<QPointF> out;
    for (const Value& part : trail.list(u"geometry_parts")) {
        const List* line = part.list_ptr();
        if (!line) continue;
        for (const Value& vertex : *line) {
            const List* p = vertex.list_ptr();
            if (!p || p->size() < 2 || !p->at(0).is_number() || !p->at(1).is_number()) continue;
            const double lon = p->at(0).to_real(), lat = p->at(1).to_real();
            if (std::isfinite(lon) && std::isfinite(lat) && std::abs(lon) <= 180.0 &&
                std::abs(lat) <= 90.0)
                out.emplace_back(lon, lat);
        }
    }
    return out;
}

// For marks alone: `extent_` is not filled, so fit() does nothing and the map keeps its own view.
RouteOverlay::RouteOverlay(MapCanvas* map, List marks, MarkTapped tapped)
    : QWidget(map), map_(map), route_{{}, {}, std::move(marks)}, tapped_(std::move(tapped)) {
    setObjectName(QStringLiteral("route_marks"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    QStringList kinds;
    for (const Value& mark : route_.marks)
        if (const Map* record = mark.map_ptr()) kinds << RideView::mark_kind(*record);
    setAccessibleName(tr("Marks"));
    setAccessibleDescription(kinds.isEmpty() ? tr("No marks") : kinds.join(QStringLiteral(", ")));
    map->installEventFilter(this);
    // The filter reports only later resizes, so the first size is taken here.
    setGeometry(map->rect());
}

RouteOverlay::RouteOverlay(MapCanvas* map, Route route, int min_zoom, int max_zoom,
                           MarkTapped tapped)
    : RouteOverlay(map, route.marks, std::move(tapped)) {
    // The delegated constructor got a copy of the marks, so `route` is still whole here.
    route_ = std::move(route);
    min_zoom_ = std::clamp(min_zoom, 0, kMaxTileZoom);
    // Clamped against the already clamped minimum, so the range cannot be inverted: a maximum
    // below the minimum becomes the minimum.
    max_zoom_ = std::clamp(max_zoom, min_zoom_, kMaxTileZoom);
    extent_ = extent_of(route_);
    // Done before fit(), which returns early when no position is usable; the map has its route
    // either way.
    map->configure(false, route_.points, route_.trails);
    fit();
}

// Walks down from `max_zoom_` until the bounding box of the extent fits both ways. A single point
// has no span and stays at `max_zoom_`; an extent too large even for `min_zoom_` is shown at
// `min_zoom_`.
void RouteOverlay::fit() {
    if (!map_ || extent_.empty()) return;
    const QPointF first = lonlat_to_unit(extent_.front());
    double left = first.x(), right = first.x(), top = first.y(), bottom = first.y();
    for (const QPointF& lonlat : extent_) {
        const QPointF unit = lonlat_to_unit(lonlat);
        left = std::min(left, unit.x());
        right = std::max(right, unit.x());
        top = std::min(top, unit.y());
        bottom = std::max(bottom, unit.y());
    }
    // A map 400 wide leaves 400 - 56 = 344. One with no size yet would give a negative room, hence
    // the floor of 1.
    const double room_x = std::max(1.0, map_->width() - 2 * kFitMargin);
    const double room_y = std::max(1.0, map_->height() - 2 * kFitMargin);
    int zoom = max_zoom_;
    while (zoom > min_zoom_ && ((right - left) * world_scale(zoom) > room_x ||
                                (bottom - top) * world_scale(zoom) > room_y))
        --zoom;
    // The middle is taken in projected units, not degrees, so the box has equal space above and
    // below.
    const QPointF middle((left + right) / 2.0, (top + bottom) / 2.0);
    map_->zoom = zoom;
    map_->configure(false, route_.points, route_.trails,
                    world_to_lonlat(middle * world_scale(zoom), zoom));
    // Read back from the map, since the resize check compares it exactly with the map's own
    // centre.
    fitted_center_ = map_->center;
    fitted_zoom_ = zoom;
}

RouteOverlay::MarkStyle RouteOverlay::mark_style(const QString& kind) {
    static const QHash<QString, MarkStyle> kStyles{
        {QStringLiteral("HAZARD"), {QStringLiteral("!"), COLORS.red}},
        {QStringLiteral("DEEP WATER"), {QStringLiteral("\u2248"), COLORS.blue}},
        {QStringLiteral("MUD"), {QStringLiteral("~"), COLORS.orange}},
        {QStringLiteral("TREE DOWN"), {QStringLiteral("T"), COLORS.orange}},
        {QStringLiteral("TRAIL CLOSED"), {QStringLiteral("\u00d7"), COLORS.red}},
        {QStringLiteral("WASHOUT"), {QStringLiteral("\u222a"), COLORS.orange}},
        {QStringLiteral("BROKEN BRIDGE"), {QStringLiteral("\u2229"), COLORS.red}},
        {QStringLiteral("FUEL"), {QStringLiteral("F"), COLORS.blue}},
        {QStringLiteral("CAMP"), {QStringLiteral("\u25b2"), COLORS.green}},
        {QStringLiteral("SCENIC SPOT"), {QStringLiteral("\u2605"), COLORS.green}},
        {QStringLiteral("PARKING"), {QStringLiteral("P"), COLORS.blue}},
        {QStringLiteral("OTHER"), {QStringLiteral("\u2022"), COLORS.muted}},
    };
    // Case and outer spaces do not matter: " fuel " finds FUEL. An unknown kind is drawn as OTHER.
    const auto found = kStyles.constFind(kind.trimmed().toUpper());
    return found != kStyles.constEnd() ? *found : kStyles.value(QStringLiteral("OTHER"));
}

QString RouteOverlay::mark_text(const Map& mark) {
    const QString description = mark.text(u"description").trimmed();
    return RideView::mark_kind(mark) +
           (description.isEmpty() ? QString() : QStringLiteral(": ") + description);
}

QPointF RouteOverlay::position_in_map(const Map& mark) const {
    QPointF lonlat;
    // Far outside the map, so a mark without a position fails both the visibility check in
    // paintEvent() and the reach check in tap_at().
    if (!map_ || !position_of(Value(mark), &lonlat)) return {-1e9, -1e9};
    // Shifts world pixels so that the map's centre lands mid-widget. On a 400 x 300 map centred on
    // world (1000, 500) the origin is (-800, -350), and a mark at world (1010, 520) appears at
    // (210, 170).
    const QPointF origin = QPointF(map_->width() / 2.0, map_->height() / 2.0) -
                           lonlat_to_world(map_->center, map_->zoom);
    return lonlat_to_world(lonlat, map_->zoom) + origin;
}

bool RouteOverlay::eventFilter(QObject* watched, QEvent* event) {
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
                // Cleared first because a tap runs the caller's code; no member is touched after
                // that.
                pressed_ = false;
                if (QLineF(press_at_, at).length() <= kTapSlop) tap_at(at);
            }
            break;
        case QEvent::TouchBegin:
        case QEvent::TouchEnd: {
            const auto* touch = static_cast<QTouchEvent*>(event);
            // A tap is one finger; any other count drops the pending one.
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

void RouteOverlay::tap_at(QPointF position) {
    const Map* nearest = nullptr;
    double best = kTapReach;
    for (const Value& item : route_.marks) {
        const Map* mark = item.map_ptr();
        if (!mark) continue;
        const double distance = QLineF(position_in_map(*mark), position).length();
        // With `<=` a mark exactly at the reach still counts, and a tie goes to the later mark,
        // which is painted on top.
        if (distance <= best) {
            best = distance;
            nearest = mark;
        }
    }
    if (nearest && tapped_) tapped_(*nearest);
}

void RouteOverlay::paintEvent(QPaintEvent*) {
    if (!map_ || route_.marks.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = painter.font();
    font.setPixelSize(12);
    font.setBold(true);
    painter.setFont(font);
    for (const Value& item : route_.marks) {
        const Map* mark = item.map_ptr();
        if (!mark) continue;
        const QPointF at = position_in_map(*mark);
        // A mark centred just outside can still show its edge: radius 9 plus half the 2 px outline
        // is 10, within the 20 allowed.
        if (!rect().adjusted(-20, -20, 20, 20).contains(at.toPoint())) continue;
        const MarkStyle style = mark_style(RideView::mark_kind(*mark));
        painter.setPen(QPen(COLORS.bg, 2.0));
        painter.setBrush(style.colour);
        painter.drawEllipse(at, kMarkRadius, kMarkRadius);
        painter.setPen(COLORS.bg);
        painter.drawText(
            QRectF(at.x() - kMarkRadius, at.y() - kMarkRadius, 2 * kMarkRadius, 2 * kMarkRadius),
            Qt::AlignCenter, style.glyph);
    }
}

}  // namespace kelvaro
