#pragma once
// ElevationProfile: a ride's altitude plotted against the distance ridden, painted with
// QPainter. A point without an altitude breaks the line: the gap shows where the receiver had
// no height instead of a dive to sea level.

#include <QWidget>
#include <vector>

#include "core/value.h"

namespace kelvaro {

struct ProfilePoint {
    double distance_m = 0.0;
    double altitude_m = 0.0;
};

// Stretches of consecutive points that have an altitude, with the distance along the whole
// track (gaps included), and the track's length. Points without a usable position are passed
// over.
struct ProfileRuns {
    std::vector<std::vector<ProfilePoint>> runs;
    double total_m = 0.0;
};
ProfileRuns profile_runs(const List& ride_points);

class ElevationProfile : public QWidget {
    Q_OBJECT
public:
    explicit ElevationProfile(const List& ride_points, QWidget* parent = nullptr);

    const std::vector<std::vector<ProfilePoint>>& runs() const { return runs_; }
    // Where the line is drawn inside the widget.
    QRectF plot_area() const;
    QSize sizeHint() const override { return {360, 150}; }
    QSize minimumSizeHint() const override { return {200, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::vector<ProfilePoint>> runs_;
    double total_m_ = 0.0;
    double low_m_ = 0.0;
    double high_m_ = 0.0;
};

}  // namespace kelvaro
