/*
 * Converts a ride's distance and time into miles and hours, and applies that share to a vehicle's
 * running totals or takes it back. The share can be stored as a map and read again, so the amount
 * removed later is the amount recorded, not one recomputed from the ride.
 */
#include "records/machine_share.h"

#include <algorithm>
#include <cmath>

#include "records/ride_view.h"
#include "records/vehicle_view.h"

namespace kelvaro {

namespace {

constexpr double kMetresPerMile = 1609.344;
constexpr double kSecondsPerHour = 3600.0;

bool sound(double figure) {
    return std::isfinite(figure) && figure >= 0.0;
}

}  // namespace

Map MachineShare::to_map() const {
    return Map{{"vehicle_id", vehicle_id}, {"miles", miles}, {"hours", hours}};
}

MachineShare MachineShare::of_map(const Map& share) {
    MachineShare read{share.value(u"vehicle_id").as_text(), share.real(u"miles"),
                      share.real(u"hours")};
    // One bad figure discards the whole share, including its vehicle id, so `empty()` is true for
    // the result.
    if (!sound(read.miles) || !sound(read.hours)) return MachineShare{};
    return read;
}

MachineShare MachineShare::of_ride(const RideView& ride, const QString& vehicle_id) {
    const double miles = ride.distance_m() / kMetresPerMile;
    const double hours = ride.duration_s() / kSecondsPerHour;
    return MachineShare{vehicle_id, sound(miles) ? miles : 0.0, sound(hours) ? hours : 0.0};
}

double figure_of(const QString& text) {
    bool ok = false;
    const double number = text.toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

Map vehicle_with_share(const Map& vehicle, const MachineShare& share, int sign) {
    const VehicleView view(vehicle);
    // Taking back 5 miles from a mileage lowered by hand to 3 gives 0, not -2.
    const double miles = std::max(0.0, figure_of(view.mileage()) + sign * share.miles);
    const double hours = std::max(0.0, figure_of(view.engine_hours()) + sign * share.hours);
    // Maps are shared handles, so the inserts below need a deep copy to leave the caller's vehicle
    // unchanged.
    Map changed = vehicle.deep_copy();
    changed.insert(QStringLiteral("mileage"), miles);
    changed.insert(QStringLiteral("engine_hours"), hours);
    // Older phone records read these names first only when the newer ones are missing, but a
    // record holding both must not disagree with itself.
    if (changed.contains(u"miles")) changed.insert(QStringLiteral("miles"), miles);
    if (changed.contains(u"hours")) changed.insert(QStringLiteral("hours"), hours);
    return changed;
}

}  // namespace kelvaro
