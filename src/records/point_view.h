#pragma once
// PointView: one recorded point of a ride, as the store keeps it in a ride's "points" and the
// replay sends it. A view holds the point's map itself (a shared handle, no copy), so writes
// reach the store's document.
//
// Keys: "client_id" (text), "longitude" and "latitude" (reals), "recorded_at" (text),
// "speed_mps" (real), "altitude_m" (real, or null when the fix had none), "accuracy_m" (real).
// A missing or mistyped quantity reads as nullopt, a missing coordinate as 0.0.

#include <QString>
#include <optional>

#include "core/value.h"

namespace kelvaro {

struct PointFix {
    double latitude = 0.0;
    double longitude = 0.0;
    QString recorded_at;
    double speed_mps = 0.0;
    std::optional<double> altitude_m;
    double accuracy_m = 0.0;
};

// The latitude and longitude of a stored point or mark, when both are finite and in range.
bool record_position(const Map& record, double* latitude, double* longitude);

class PointView {
public:
    explicit PointView(Map point) : point_(std::move(point)) {}

    // A new point in the store's key order (the order every stored point has, which lets the
    // writer pack a ride's points).
    static Map make(const QString& client_id, const PointFix& fix);

    const Map& map() const { return point_; }
    QString client_id() const { return point_.text(u"client_id"); }
    double latitude() const { return point_.real(u"latitude"); }
    double longitude() const { return point_.real(u"longitude"); }
    QString recorded_at() const { return point_.text(u"recorded_at"); }
    std::optional<double> speed_mps() const { return number(u"speed_mps"); }
    std::optional<double> altitude_m() const { return number(u"altitude_m"); }
    std::optional<double> accuracy_m() const { return number(u"accuracy_m"); }

private:
    // A finite number stored under `key`; nullopt otherwise.
    std::optional<double> number(QStringView key) const;

    Map point_;
};

}  // namespace kelvaro
