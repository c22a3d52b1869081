#pragma once
// A ride's name from its time and place, so that rides can be told apart in the history.

#include <QLocale>
#include <QString>

#include "core/value.h"

namespace kelvaro {

class Clock;

// How far a riding area may lie from where a ride started for the ride to be named after it.
inline constexpr double kNearAreaM = 40000.0;

// "Saturday morning ride near Cedar Hollow": the weekday and part of the day the ride started on
// `clock`'s wall clock (the small hours count as the night before), and the nearest of `areas`
// within kNearAreaM of its first point; without a readable start, "" (the ride keeps its name).
QString ride_name_from(const Map& ride, const List& areas, const Clock& clock,
                       const QLocale& locale);

}  // namespace kelvaro
