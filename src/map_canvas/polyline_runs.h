#pragma once
// A polyline in screen pixels, reduced to what a redraw has to stroke: vertices within three
// pixels of the last kept one are dropped (the pens are 4 to 9 pixels wide, so nothing visible
// changes) and the line is cut into runs of segments that touch the view. Private to
// map_canvas; reused between redraws so that a frame allocates nothing.

#include <QPointF>
#include <QRectF>
#include <vector>

class QPainter;

namespace kelvaro {

// Vertices nearer than this to the last kept one are dropped: the pens are 4 to 9 pixels
// wide, and a GPS track at a low zoom puts many vertices into one pixel.
inline constexpr double kMinStepSquared = 3.0 * 3.0;
// Long polylines are stroked in pieces: the stroker's cost grows faster than their length,
// and round caps join the pieces seamlessly.
inline constexpr int kPiece = 32;

class PolylineRuns {
public:
    // Starts a new line; segments are kept when their bounding box meets `view`.
    void begin(QRectF view);
    void add(QPointF p);
    // Ends the line. The last vertex is always kept, even when it was near the previous one.
    void finish();

    // Vertices kept in the whole line, visible or not: the line is drawn from two on.
    int kept() const { return kept_; }
    bool has_runs() const { return !starts_.empty(); }
    void draw(QPainter& painter) const;

private:
    void keep(QPointF p);

    QRectF view_;
    std::vector<QPointF> points_;
    std::vector<int> starts_;  // index into points_ of each run's first vertex
    QPointF last_;
    QPointF pending_;
    bool has_last_ = false;
    bool has_pending_ = false;
    bool in_run_ = false;
    int kept_ = 0;
};

}  // namespace kelvaro
