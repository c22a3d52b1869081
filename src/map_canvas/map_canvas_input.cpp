// The input side of MapCanvas: mouse, wheel, touch, pinch and magnify turned into panning,
// zoom steps (a double click or double tap zooms in about its point) and taps on riding areas
// and trail vertices.

#include <QGuiApplication>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPushButton>
#include <QStyleHints>
#include <QTouchEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "map_canvas/frame_gate.h"
#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/map_records.h"

namespace kelvaro {

namespace {

constexpr double kMouseTapPath = 10.0;
constexpr double kTouchTapDistance = 14.0;
// How near the first a second tap must land to make a double tap.
constexpr double kDoubleTapDistance = 40.0;
constexpr double kAreaHitRadius = 24.0;
constexpr double kVertexHitRadius = 18.0;
constexpr double kPinchInRatio = 1.16;
constexpr double kPinchOutRatio = 0.86;
// angleDelta units of one wheel notch; touchpads send fractions of it.
constexpr int kWheelNotch = 120;

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

bool is_frame_work(QEvent::Type type) {
    switch (type) {
        case QEvent::Paint:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchUpdate:
        case QEvent::NativeGesture:
        case QEvent::MetaCall:
            return true;
        default:
            return false;
    }
}

}  // namespace

bool MapCanvas::event(QEvent* event) {
    // The map's frame work, on a core shared with the pool, goes first: input that moves the
    // map, the pool's results arriving, and the paint. Taps are left out: a tap's receiver
    // may open a dialog, and the pool keeps going meanwhile.
    const bool frame_work = is_frame_work(event->type());
    if (frame_work) frame_gate().close();
    const bool handled = dispatch_event(event);
    if (frame_work) frame_gate().open();
    return handled;
}

bool MapCanvas::dispatch_event(QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
            // The zoom buttons take no touches, so Qt hands theirs to the map; declined here,
            // they come back to the button as the mouse click that presses it.
            if (touch_begins_on_button(static_cast<QTouchEvent*>(event))) {
                event->ignore();
                return false;
            }
            [[fallthrough]];
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            event->accept();
            touch_event(static_cast<QTouchEvent*>(event));
            return true;
        case QEvent::TouchCancel:
            // The system took the touches away: no tap, no pinch left behind.
            touches_.clear();
            touch_starts_.clear();
            pinch_distance_ = 0.0;
            pinch_active_ = false;
            event->accept();
            return true;
        case QEvent::NativeGesture:
            event->accept();
            magnify(static_cast<QNativeGestureEvent*>(event));
            return true;
        default:
            return QWidget::event(event);
    }
}

bool MapCanvas::touch_begins_on_button(const QTouchEvent* event) const {
    for (const QEventPoint& point : event->points()) {
        const QWidget* child = childAt(point.position().toPoint());
        if (child && (child == zoom_in_ || child == zoom_out_ || child == locate_)) return true;
    }
    return false;
}

void MapCanvas::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    mouse_drag_distance_ = 0.0;
    last_mouse_position_ = event->position();
}

void MapCanvas::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (!dragging_) return;
    const QPointF motion = event->position() - last_mouse_position_;
    last_mouse_position_ = event->position();
    mouse_drag_distance_ += std::hypot(motion.x(), motion.y());
    pan(motion);
}

void MapCanvas::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() != Qt::LeftButton || !dragging_) return;
    dragging_ = false;
    // The whole path counts, so a drag out and back again is no tap.
    if (mouse_drag_distance_ < kMouseTapPath) activate_map_item_at(event->position());
}

void MapCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    // Takes the place of the second press: its release is no tap.
    if (event->button() == Qt::LeftButton) change_zoom_at(1, event->position());
}

void MapCanvas::wheelEvent(QWheelEvent* event) {
    event->accept();
    const int delta = event->angleDelta().y();
    if (delta == 0) return;
    if ((delta > 0) != (wheel_remainder_ > 0)) wheel_remainder_ = 0;
    wheel_remainder_ += delta;
    const int steps = wheel_remainder_ / kWheelNotch;
    wheel_remainder_ -= steps * kWheelNotch;
    for (int i = 0; i < std::abs(steps); ++i) change_zoom(steps > 0 ? 1 : -1);
}

void MapCanvas::magnify(QNativeGestureEvent* event) {
    if (event->gestureType() != Qt::ZoomNativeGesture) return;
    // Qt reports the change of scale; the gesture's factor is one more than that.
    const double factor = 1.0 + event->value();
    change_zoom_at(factor > 1.0 ? 1 : -1, event->position());
}

void MapCanvas::touch_event(QTouchEvent* event) {
    const QPointer<MapCanvas> alive(this);
    for (const QEventPoint& point : event->points()) {
        switch (point.state()) {
            case QEventPoint::Pressed:
                finger_pressed(point.id(), point.position());
                break;
            case QEventPoint::Updated:
                finger_dragged(point.id(), point.position());
                break;
            case QEventPoint::Released:
                finger_released(point.id(), point.position());
                // A tap's subscriber may rebuild the screen and discard this control.
                if (!alive) return;
                break;
            default:
                break;
        }
    }
}

void MapCanvas::finger_pressed(int id, QPointF position) {
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [id](const Finger& f) { return f.id == id; });
    if (it != touches_.end())
        it->position = position;
    else
        touches_.push_back({id, position});
    touch_starts_.insert(id, position);
    if (touches_.size() == 2) {
        pinch_active_ = true;
        begin_pinch();
    }
}

void MapCanvas::finger_released(int id, QPointF position) {
    const QPointF start = touch_starts_.value(id, position);
    const bool single = touches_.size() == 1;
    std::erase_if(touches_, [id](const Finger& f) { return f.id == id; });
    touch_starts_.remove(id);
    const bool tap = single && !pinch_active_ && distance(start, position) < kTouchTapDistance;
    if (touches_.size() < 2) pinch_distance_ = 0.0;
    if (touches_.empty()) pinch_active_ = false;
    if (!tap) return;
    const bool second =
        last_tap_at_ && distance(*last_tap_at_, position) < kDoubleTapDistance &&
        last_tap_timer_.elapsed() <= QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (second) {
        last_tap_at_.reset();
        change_zoom_at(1, position);
        return;
    }
    last_tap_at_ = position;
    last_tap_timer_.start();
    // Last, because a subscriber of the tap may discard this control.
    activate_map_item_at(position);
}

void MapCanvas::finger_dragged(int id, QPointF position) {
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [id](const Finger& f) { return f.id == id; });
    QPointF previous = position;
    if (it != touches_.end()) {
        previous = it->position;
        it->position = position;
    } else {
        touches_.push_back({id, position});
    }
    if (touches_.size() >= 2)
        handle_pinch();
    else
        pan(position - previous);
}

void MapCanvas::begin_pinch() {
    const QPointF a = touches_[0].position;
    const QPointF b = touches_[1].position;
    pinch_distance_ = distance(a, b);
    pinch_centroid_ = (a + b) / 2.0;
}

void MapCanvas::handle_pinch() {
    const QPointF a = touches_[0].position;
    const QPointF b = touches_[1].position;
    const double d = distance(a, b);
    const QPointF m = (a + b) / 2.0;
    if (pinch_distance_ <= 0.0) {
        pinch_distance_ = d;
        pinch_centroid_ = m;
        return;
    }
    // Two fingers moving together drag the map.
    pan(m - pinch_centroid_);
    const double ratio = d / pinch_distance_;
    if (ratio >= kPinchInRatio) {
        change_zoom_at(1, m);
        pinch_distance_ = d;
    } else if (ratio <= kPinchOutRatio) {
        change_zoom_at(-1, m);
        pinch_distance_ = d;
    }
    pinch_centroid_ = m;
}

void MapCanvas::pan(QPointF motion) {
    // The rider moved the map away: it no longer follows them.
    if (!motion.isNull()) following = false;
    center = world_to_lonlat(lonlat_to_world(center, zoom) - motion, zoom);
    refresh_visible_tiles();
    update();
}

void MapCanvas::change_zoom(int step) {
    change_zoom_at(step, QPointF(width(), height()) / 2.0);
}

void MapCanvas::change_zoom_at(int step, QPointF focal) {
    const MapSettings s = settings();
    const int next = int(std::clamp<qint64>(qint64(zoom) + step, s.min_zoom, s.max_zoom));
    if (next == zoom) return;
    const QPointF offset = focal - QPointF(width(), height()) / 2.0;
    if (offset.isNull()) {
        zoom = next;  // about the middle: the centre stays exactly where it is
    } else {
        const QPointF focus = world_to_lonlat(lonlat_to_world(center, zoom) + offset, zoom);
        zoom = next;
        center = world_to_lonlat(lonlat_to_world(focus, zoom) - offset, zoom);
    }
    last_tile_signature_.clear();
    refresh_visible_tiles();
    update();
}

void MapCanvas::activate_map_item_at(QPointF position) {
    const QPointF origin = screen_origin();

    const Map* best_area = nullptr;
    double best = kAreaHitRadius;
    for (const Value& value : area_rows) {
        const std::optional<QPointF> where = area_lonlat(value);
        if (!where) continue;
        const QPointF p = lonlat_to_world(*where, zoom) + origin;
        // <=: of equally near areas the later row wins.
        if (const double d = distance(position, p); d <= best) {
            best_area = value.map_ptr();
            best = d;
        }
    }
    if (best_area) {
        // A copy of the handle: the subscriber may replace area_rows or discard this control.
        const Map selected = *best_area;
        emit area_selected(selected);
        return;
    }

    const Map* best_trail = nullptr;
    best = kVertexHitRadius;
    for (const Value& value : trail_rows) {
        const Map* row = value.map_ptr();
        if (!row) continue;
        for_each_trail_part(*row, [&](const Value& part) {
            const List* entries = part.list_ptr();
            if (!entries) return;
            for (const Value& entry : *entries) {
                const std::optional<QPointF> vertex = coordinate_lonlat(entry);
                if (!vertex) continue;
                const QPointF p = lonlat_to_world(*vertex, zoom) + origin;
                if (const double d = distance(position, p); d <= best) {
                    best_trail = row;
                    best = d;
                }
            }
        });
    }
    if (best_trail) {
        const Map selected = *best_trail;
        emit trail_selected(selected);
    }
}

}  // namespace kelvaro
