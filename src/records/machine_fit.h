#pragma once
// MachineFit: whether a machine may ride a trail today by what the trail's source publishes:
// its vehicle classes ("vehicle_types"), its width limit ("width_limit_cm") and a seasonal
// closure its "seasonal_restrictions" text states in a form read here. What the source does not
// say is unknown, never assumed; the source's rules decide.
//
// Seasonal forms read (case-insensitive, English month names or their first three letters, a
// dash, en dash or "to" between the two days, one closure per text):
//   "Closed 1 Dec – 15 Apr", "closed Dec 1 - Apr 15", "Closed December 1 to April 15",
//   "Closed 12/01-04/15" (month/day). Any other text is shown as the source wrote it.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

#include "core/value.h"

namespace kelvaro {

// A closure from one day of the year to another, both included; it may run over the new year.
struct SeasonalClosure {
    int from_month = 0, from_day = 0, to_month = 0, to_day = 0;
    bool contains(const QDate& day) const;
};
std::optional<SeasonalClosure> read_seasonal_closure(const QString& text);

struct MachineFit {
    enum class Check { fits, fails, unknown };
    Check type = Check::unknown;
    Check width = Check::unknown;
    Check season = Check::unknown;  // fits: the text states a closure not in force today
    QStringList allowed_types;      // the trail's classes, as published
    double machine_width_cm = 0.0;
    double limit_cm = 0.0;
    std::optional<SeasonalClosure> closure;
    QString seasonal_text;  // as the source wrote it

    // No published rule keeps the machine off the trail today.
    bool may_ride() const;
    // not_for: a published rule keeps it off; check_rules: the trail publishes no classes (or
    // the machine has no type); check_width: a width limit but no width of the machine; fits:
    // its class is listed and it meets every limit published (a trail without a width limit
    // sets none the app knows of).
    enum class Verdict { fits, not_for, check_rules, check_width };
    Verdict verdict() const;
};

// A vehicle class as published or kept by the garage ("DIRT_BIKE", "Side by side") in one form:
// upper case, spaces for underscores, "SIDE BY SIDE" as "UTV".
QString vehicle_class(const QString& text);

// `machine` is a vehicle of the garage ("vehicle_type"/"type", "width_cm"); `trail` a TrailRow.
MachineFit machine_fit(const Map& trail, const Map& machine, const QDate& today);

}  // namespace kelvaro
