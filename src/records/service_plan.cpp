/*
 * Reads a vehicle's service plan and works out how much of each interval is left at the current
 * hours and miles. Entries are cleaned as they are loaded, then each is judged by whichever of its
 * two figures has the smaller share remaining. The plan is due as soon as one interval is used up.
 */
#include "records/service_plan.h"

#include <algorithm>
#include <cmath>

#include "records/machine_share.h"
#include "records/vehicle_view.h"

namespace kelvaro {

namespace {

double sound_figure(const Map& map, QStringView key) {
    const double figure = map.real(key);
    // Zero doubles as "no interval by this figure", so an invalid `every_hours` or `every_miles`
    // switches that figure off.
    return std::isfinite(figure) && figure > 0.0 ? figure : 0.0;
}

}  // namespace

Map ServiceInterval::to_map() const {
    return Map{{"item", item},           {"every_hours", every_hours}, {"every_miles", every_miles},
               {"last_date", last_date}, {"last_hours", last_hours},   {"last_miles", last_miles},
               {"notified", notified}};
}

ServiceInterval ServiceInterval::of_map(const Map& interval) {
    ServiceInterval read;
    read.item = interval.text(u"item").trimmed();
    read.every_hours = sound_figure(interval, u"every_hours");
    read.every_miles = sound_figure(interval, u"every_miles");
    read.last_date = interval.text(u"last_date");
    read.last_hours = sound_figure(interval, u"last_hours");
    read.last_miles = sound_figure(interval, u"last_miles");
    read.notified = interval.boolean(u"notified");
    return read;
}

ServiceInterval ServiceInterval::done(const QString& date, double hours, double miles) const {
    ServiceInterval next = *this;
    next.last_date = date;
    next.last_hours = hours;
    next.last_miles = miles;
    // The flag belongs to the interval just closed; left set, it would mark the next one as
    // already announced.
    next.notified = false;
    return next;
}

ServiceStatus service_status(const ServiceInterval& interval, double hours, double miles) {
    ServiceStatus status;
    bool counted = false;
    // Figures lowered by hand below the last service leave a whole interval, never more.
    const auto consider = [&](double every, double since, bool by_hours) {
        if (every <= 0.0) return;
        // With 25 hours per interval, 30 since the last service gives -5, clamped to 0 and so due;
        // -3 gives 28, clamped to 25.
        const double left = std::clamp(every - since, 0.0, every);
        const double share = left / every;
        // Shares make hours and miles comparable: 5 of 25 hours left is 0.2, 50 of 500 miles left
        // is 0.1, so miles are reported. Hours are considered first and the test is strict, so a
        // tie stays with hours.
        if (!counted || share < status.share_left) {
            status.share_left = share;
            status.left = left;
            status.by_hours = by_hours;
            counted = true;
        }
    };
    consider(interval.every_hours, hours - interval.last_hours, true);
    consider(interval.every_miles, miles - interval.last_miles, false);
    status.due = counted && status.share_left <= 0.0;
    return status;
}

QList<ServiceInterval> service_intervals_of(const Map& vehicle) {
    QList<ServiceInterval> intervals;
    for (const Value& entry : vehicle.list(u"service_intervals")) {
        const Map* map = entry.map_ptr();
        if (!map) continue;
        const ServiceInterval interval = ServiceInterval::of_map(*map);
        // One usable figure is enough to keep an entry; the other stays 0 and is ignored when the
        // status is computed.
        if (interval.item.isEmpty() || (interval.every_hours <= 0.0 && interval.every_miles <= 0.0))
            continue;
        intervals.append(interval);
    }
    return intervals;
}

List service_list(const QList<ServiceInterval>& intervals) {
    List list;
    for (const ServiceInterval& interval : intervals) list.append(interval.to_map());
    return list;
}

bool service_due(const Map& vehicle) {
    const VehicleView view(vehicle);
    const double hours = figure_of(view.engine_hours());
    const double miles = figure_of(view.mileage());
    const QList<ServiceInterval> intervals = service_intervals_of(vehicle);
    return std::any_of(intervals.begin(), intervals.end(), [&](const ServiceInterval& interval) {
        return service_status(interval, hours, miles).due;
    });
}

}  // namespace kelvaro
