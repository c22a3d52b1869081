/*
 * Thins a line's vertices by distance and gathers the segments near the view as runs in one shared
 * array for draw() to stroke. Each line needs begin(), add() per vertex, then finish(), or a
 * held-back last vertex is lost.
 */
#include "map_canvas/polyline_runs.h"

#include <QPainter>
#include <algorithm>

namespace kelvaro {

void PolylineRuns::begin(QRectF view) {
    view_ = view;
    points_.clear();
    starts_.clear();
    has_last_ = has_pending_ = in_run_ = false;
    kept_ = 0;
}

void PolylineRuns::add(QPointF p) {
    if (has_last_) {
        const QPointF d = p - last_;
        // A step of (2, 2) gives 8 and is held back; (3, 0) gives 9 and is kept.
        if (d.x() * d.x() + d.y() * d.y() < kMinStepSquared) {
            pending_ = p;
            has_pending_ = true;
            return;
        }
    }
    keep(p);
}

void PolylineRuns::finish() {
    if (has_pending_) keep(pending_);
}

void PolylineRuns::keep(QPointF p) {
    // Any kept vertex replaces the one held back before it, so finish() adds only a dropped tail.
    has_pending_ = false;
    ++kept_;
    if (!has_last_) {
        has_last_ = true;
        last_ = p;
        return;
    }
    const QRectF box(QPointF(std::min(last_.x(), p.x()), std::min(last_.y(), p.y())),
                     QPointF(std::max(last_.x(), p.x()), std::max(last_.y(), p.y())));
    // intersects() is false for a zero-width box, so compare the edges directly.
    const bool visible = box.right() >= view_.left() && box.left() <= view_.right() &&
                         box.bottom() >= view_.top() && box.top() <= view_.bottom();
    if (visible) {
        if (!in_run_) {
            starts_.push_back(int(points_.size()));
            points_.push_back(last_);
            in_run_ = true;
        }
        points_.push_back(p);
    } else {
        in_run_ = false;
    }
    // Advances past unseen segments too, so the next run opens at the right vertex.
    last_ = p;
}

void PolylineRuns::draw(QPainter& painter) const {
    for (size_t i = 0; i < starts_.size(); ++i) {
        const int start = starts_[i];
        const int end = i + 1 < starts_.size() ? starts_[i + 1] : int(points_.size());
        // Pieces share their end vertex, so no segment is skipped: 40 vertices go out as 0..31 and
        // 31..39.
        for (int from = start; from < end - 1; from += kPiece - 1)
            painter.drawPolyline(points_.data() + from, std::min(kPiece, end - from));
    }
}

}  // namespace kelvaro
