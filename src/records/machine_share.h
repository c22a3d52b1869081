#pragma once
// MachineShare: what one finished ride added to its machine's mileage and engine hours. The ride
// keeps it under "machine_share" ("vehicle_id", "miles", "hours"), so a ride deleted or moved to
// another machine takes back exactly what it gave, whatever the rider typed in meanwhile.

#include <QString>

#include "core/value.h"

namespace kelvaro {

class RideView;

struct MachineShare {
    QString vehicle_id;
    double miles = 0.0;
    double hours = 0.0;

    bool empty() const { return vehicle_id.isEmpty(); }
    Map to_map() const;
    // Read defensively: a share whose figures are not finite and non-negative counts as none.
    static MachineShare of_map(const Map& share);
    // The ride's distance in miles and its moving time in hours, for `vehicle_id`.
    static MachineShare of_ride(const RideView& ride, const QString& vehicle_id);
};

// A vehicle's figure as a number; 0 when absent, unreadable or not finite.
double figure_of(const QString& text);

// `vehicle` (a copy) with `share` added (`sign` 1) or taken back (-1), both names of each figure
// written; a figure never goes below 0 (the rider may have lowered it by hand).
Map vehicle_with_share(const Map& vehicle, const MachineShare& share, int sign);

}  // namespace kelvaro
