#pragma once
// RouteThumbnail: a ride's route as a small line drawing, its shape at a glance in a list row.

#include <QPointF>
#include <QWidget>
#include <optional>
#include <vector>

#include "core/value.h"

namespace kelvaro {

class RouteThumbnail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSide = 56;
    // At most this many points are drawn: a row never pays for a long ride's every point.
    static constexpr qsizetype kMaxPoints = 160;

    // Holds the ride (a shared handle); its points are read at the first paint, so a long
    // history builds the points of the rows that are seen only.
    explicit RouteThumbnail(Map ride, QWidget* parent = nullptr);

    // The drawn route in [0, 1] x [0, 1], north up, the longer side filling it; empty for a
    // ride without two distinct positions.
    const std::vector<QPointF>& shape() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Map ride_;
    mutable std::optional<std::vector<QPointF>> shape_;
};

}  // namespace kelvaro
