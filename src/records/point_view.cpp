/*
 * Builds the stored form of a recorded point and reads its numbers back with checks. Position and
 * optional quantities share one reader, which accepts only finite numbers, so a missing value
 * stays distinct from a measured zero.
 */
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

namespace {

std::optional<double> finite_in(const Map& record, QStringView key) {
    const Value value = record.value(key);
    // The type is tested before conversion, so a number stored as text reads as nullopt.
    if (!value.is_number()) return std::nullopt;
    const double v = value.to_real();
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

}  // namespace

bool record_position(const Map& record, double* latitude, double* longitude) {
    const auto lat = finite_in(record, u"latitude");
    const auto lon = finite_in(record, u"longitude");
    // Both coordinates are checked before either output is written; on false the caller's
    // variables keep their old values.
    if (!lat || !lon || std::abs(*lat) > 90.0 || std::abs(*lon) > 180.0) return false;
    *latitude = *lat;
    *longitude = *lon;
    return true;
}

std::optional<double> PointView::number(QStringView key) const {
    return finite_in(point_, key);
}

}  // namespace kelvaro
