#include "records/point_view.h"

#include <cmath>

namespace kelvaro {

Map PointView::make(const QString& client_id, const PointFix& fix) {
    return Map{
        {QStringLiteral("client_id"), client_id},
        {QStringLiteral("longitude"), fix.longitude},
        {QStringLiteral("latitude"), fix.latitude},
        {QStringLiteral("recorded_at"), fix.recorded_at},
        {QStringLiteral("speed_mps"), fix.speed_mps},
        {QStringLiteral("altitude_m"), fix.altitude_m ? Value(*fix.altitude_m) : Value()},
        {QStringLiteral("accuracy_m"), fix.accuracy_m},
    };
}

std::optional<double> PointView::number(QStringView key) const {
    const Value value = point_.value(key);
    if (!value.is_number()) return std::nullopt;
    const double v = value.to_real();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace kelvaro
