#pragma once
// ElevationProfile: a ride's altitude plotted against the distance ridden, painted with
// QPainter. A point without an altitude breaks the line: the gap shows where the receiver had
// no height instead of a dive to sea level. Each segment of the ride is a line of its own, and
// each GPS gap between them is marked where it fell, with how long it lasted.

#include <QWidget>

class QPainter;
#include <vector>

#include "core/value.h"

namespace kelvaro {

struct ProfilePoint {
    double distance_m = 0.0;
    double altitude_m = 0.0;
};

struct ProfileGap {
    double distance_m = 0.0;  // where along the ridden distance it fell
    double seconds = 0.0;
};

// Stretches of consecutive points of one segment that have an altitude, with the distance
// ridden (nothing across a segment break), and the ride's length. Points without a usable
// position are passed over. The ride's "segment_starts" and "gps_gaps" are read when it has them.
struct ProfileRuns {
    std::vector<std::vector<ProfilePoint>> runs;
    std::vector<ProfileGap> gaps;
    double total_m = 0.0;
};
ProfileRuns profile_runs(const List& ride_points, const List& segment_starts = {},
                         const List& gps_gaps = {});

class ElevationProfile : public QWidget {
    Q_OBJECT
public:
    explicit ElevationProfile(const Map& ride, QWidget* parent = nullptr);

    const std::vector<std::vector<ProfilePoint>>& runs() const { return runs_; }
    const std::vector<ProfileGap>& gaps() const { return gaps_; }
    // Where the line is drawn inside the widget.
    QRectF plot_area() const;
    QSize sizeHint() const override { return {360, 150}; }
    QSize minimumSizeHint() const override { return {200, 120}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paint_gaps(QPainter& painter, const QRectF& area, double length) const;

    std::vector<std::vector<ProfilePoint>> runs_;
    std::vector<ProfileGap> gaps_;
    double total_m_ = 0.0;
    double low_m_ = 0.0;
    double high_m_ = 0.0;
};

}  // namespace kelvaro
