/*
 * Builds a ride's title from its start time and its first point. The start is moved to the clock's
 * local time, which picks a weekday and a part of the day. The first point is then measured
 * against the given areas, and the closest name is added when it is near enough. Without a
 * readable start the result is empty, and without a nearby area the title is the time alone.
 */
#include "main/screens/ride/ride_names.h"

#include <QCoreApplication>
#include <limits>

#include "main/kit/local_time.h"
#include "platform/clock.h"
#include "platform/geo.h"

namespace kelvaro {

namespace {

// "Saturday morning ride"; before 5 in the morning it is still the night before.
QString day_and_time(const QDateTime& local, const QLocale& locale) {
    const int hour = local.time().hour();
    const QDate day = hour < 5 ? local.date().addDays(-1) : local.date();
    const QString weekday = locale.dayName(day.dayOfWeek(), QLocale::LongFormat);
    // Testing both ends of the night first leaves plain upper bounds below: hours 5 to 11 are
    // morning, 12 to 16 afternoon and 17 to 20 evening.
    if (hour < 5 || hour >= 21)
        return QCoreApplication::translate("RideNames", "%1 night ride").arg(weekday);
    if (hour < 12) return QCoreApplication::translate("RideNames", "%1 morning ride").arg(weekday);
    if (hour < 17)
        return QCoreApplication::translate("RideNames", "%1 afternoon ride").arg(weekday);
    return QCoreApplication::translate("RideNames", "%1 evening ride").arg(weekday);
}

// The name of the nearest area within kNearAreaM of the position; "" when there is none.
QString nearest_area(double latitude, double longitude, const List& areas) {
    QString nearest;
    double best = std::numeric_limits<double>::infinity();
    for (const Value& item : areas) {
        const Map* area = item.map_ptr();
        if (!area) continue;
        const Map at = area->map(u"location");
        const Value* lat = at.find(u"latitude");
        const Value* lon = at.find(u"longitude");
        const QString name = area->text(u"name").simplified();
        // A blank name must be skipped here, because the caller reads an empty result as no area
        // found.
        if (!lat || !lon || !lat->is_number() || !lon->is_number() || name.isEmpty()) continue;
        const double metres = haversine_m(latitude, longitude, lat->to_real(), lon->to_real());
        // An area at exactly 40000 m still counts; of two equally distant areas the first in the
        // list wins.
        if (metres <= kNearAreaM && metres < best) {
            best = metres;
            nearest = name;
        }
    }
    return nearest;
}

}  // namespace

QString ride_name_from(const Map& ride, const List& areas, const Clock& clock,
                       const QLocale& locale) {
    const std::optional<QDateTime> started = read_service_time(ride.text(u"started_at"));
    if (!started) return {};
    const QString when = day_and_time(clock.to_local(started->toUTC()), locale);
    const List points = ride.list(u"points");
    if (points.empty()) return when;
    const Map first = points.at(0).to_map();
    const QString place = nearest_area(first.real(u"latitude"), first.real(u"longitude"), areas);
    // Both texts go in with one arg() call, so a "%1" inside an area's name is not taken for a
    // placeholder.
    return place.isEmpty()
               ? when
               : QCoreApplication::translate("RideNames", "%1 near %2").arg(when, place);
}

}  // namespace kelvaro
