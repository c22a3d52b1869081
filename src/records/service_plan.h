#pragma once
// ServiceInterval: one item of a machine's service plan ("Oil every 25 h or 500 mi") with its
// last service. A vehicle keeps its plan under "service_intervals", a list of maps with "item",
// "every_hours" and "every_miles" (0: not by that figure), "last_date" ("YYYY-MM-DD"),
// "last_hours", "last_miles" and "notified" (the rider was told it is due, since its last
// service). Distances are miles, as the vehicle's mileage is kept.

#include <QList>
#include <QString>

#include "core/value.h"

namespace kelvaro {

struct ServiceInterval {
    QString item;
    double every_hours = 0.0;
    double every_miles = 0.0;
    QString last_date;
    double last_hours = 0.0;
    double last_miles = 0.0;
    bool notified = false;

    Map to_map() const;
    // Read defensively: figures that are not finite and non-negative count as 0.
    static ServiceInterval of_map(const Map& interval);
    // A service done now, at the machine's figures: due again a whole interval from here.
    ServiceInterval done(const QString& date, double hours, double miles) const;
};

// Where an interval stands at the machine's figures. Due by hours or by distance, whichever
// comes first; `by_hours` says which comes first, measured as the share of its interval left.
struct ServiceStatus {
    bool due = false;
    bool by_hours = false;
    double left = 0.0;        // in the first figure's unit (hours or miles); 0 when due
    double share_left = 1.0;  // of that interval, 0 when due; 1 for an interval of neither
};
ServiceStatus service_status(const ServiceInterval& interval, double hours, double miles);

// The vehicle's plan; entries without an item, or without an interval of either figure, are
// left out.
QList<ServiceInterval> service_intervals_of(const Map& vehicle);
List service_list(const QList<ServiceInterval>& intervals);

// True when some interval of the plan is due at the vehicle's figures.
bool service_due(const Map& vehicle);

}  // namespace kelvaro
