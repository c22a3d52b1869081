#pragma once
// RouteOverlay: fits a MapCanvas to a whole ride or trail and draws its marks over it. It lies
// over the map and lets every input through to it; a tap (a press and release that did not pan
// the map) near a mark is reported with that mark. A mark is a map with "latitude", "longitude"
// and "kind" (a ride's waypoint, an imported trail's mark).

#include <QColor>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/value.h"

namespace kelvaro {

class MapCanvas;

// The usable vertices of a trail's "geometry_parts" ([longitude, latitude] pairs), as lon/lat.
std::vector<QPointF> trail_vertices(const Map& trail);

class RouteOverlay : public QWidget {
    Q_OBJECT
public:
    using MarkTapped = std::function<void(const Map& mark)>;

    // What the map shows: a ride's points, or trails (their "geometry_parts"), and the marks.
    struct Route {
        List points;
        List trails;
        List marks;
    };

    // Shows `route` on `map` (not active mode) and becomes its child; zoom is kept within
    // [min_zoom, max_zoom].
    RouteOverlay(MapCanvas* map, Route route, int min_zoom, int max_zoom, MarkTapped tapped);
    // Draws `marks` over whatever `map` shows, leaving its lines and view as they are.
    RouteOverlay(MapCanvas* map, List marks, MarkTapped tapped);

    // How a mark of `kind` is drawn: a disc of its colour with a glyph of its own, so a hazard,
    // deep water and a camp read apart at a glance; any other kind as "OTHER".
    struct MarkStyle {
        QString glyph;
        QColor colour;
    };
    static MarkStyle mark_style(const QString& kind);
    // What a tap on `mark` tells: its kind, and its description after a colon when it has one.
    static QString mark_text(const Map& mark);
    // Where a mark's position lies in the map's pixels now.
    QPointF position_in_map(const Map& mark) const;
    // Centre and zoom that show every point, trail vertex and mark in the map's current size.
    void fit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tap_at(QPointF position);

    QPointer<MapCanvas> map_;
    Route route_;
    int min_zoom_ = 0;
    int max_zoom_ = 0;
    MarkTapped tapped_;
    std::vector<QPointF> extent_;  // every position to fit, in lon/lat
    QPointF press_at_;
    bool pressed_ = false;
    QPointF fitted_center_;
    int fitted_zoom_ = -1;
};

}  // namespace kelvaro
