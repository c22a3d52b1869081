#pragma once
// RideRouteOverlay: fits a MapCanvas to a whole ride and draws the ride's marks over it. It
// lies over the map and lets every input through to it; a tap (a press and release that did
// not pan the map) near a mark is reported with that mark.

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/value.h"

namespace kelvaro {

class MapCanvas;

class RideRouteOverlay : public QWidget {
    Q_OBJECT
public:
    using MarkTapped = std::function<void(const Map& mark)>;

    // Shows `points` on `map` (not active mode) and becomes its child; zoom is kept within
    // [min_zoom, max_zoom].
    RideRouteOverlay(MapCanvas* map, List points, List marks, int min_zoom, int max_zoom,
                     MarkTapped tapped);

    // Where a mark's position lies in the map's pixels now.
    QPointF position_in_map(const Map& mark) const;
    // Centre and zoom that show every point and mark of the ride in the map's current size.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tap_at(QPointF position);

    QPointer<MapCanvas> map_;
    List points_;
    List marks_;
    int min_zoom_;
    int max_zoom_;
    MarkTapped tapped_;
    QPointF press_at_;
    bool pressed_ = false;
    bool fitted_by_us_ = true;  // the view is still the fitted one: a resize fits it again
    QPointF fitted_center_;
    int fitted_zoom_ = -1;
};

}  // namespace kelvaro
