#pragma once
// How values are written into service paths and read out of service bodies. Everything here
// reads defensively by type: a body of the wrong shape gives the fallback, never a crash.

#include <QString>
#include <optional>

#include "core/value.h"

namespace kelvaro::wire {

// RFC 3986: every UTF-8 byte other than A-Z a-z 0-9 - . _ ~ as %XX (upper-case hex), so the
// result is one path segment or one query value whatever the text holds.
QString encode(const QString& text);

// Plain decimal with "." and no exponent; whole values keep one decimal ("25.0"). A value
// that is not finite is written as "0.0": the service would reject the text anyway.
QString decimal(double value);

// The general reading of a list body: the "results" member of a map, else the body itself;
// nullopt when that is not a list.
std::optional<List> general_list(const Value& body);
// The strict reading: only the "results" member of a map counts.
std::optional<List> strict_list(const Value& body);

// The value under `key` taken as text: `fallback` when absent or null, text as it is, numbers
// and booleans in their JSON form.
QString text_of(const Map& map, QStringView key, const QString& fallback = {});
// An identifier given by the service: text as it is, whole numbers in decimal, "" otherwise.
QString id_of(const Map& map, QStringView key);
// A whole number: whole numbers as they are, reals cut toward zero, numeric text parsed;
// `fallback` for anything else.
qint64 whole_of(const Map& map, QStringView key, qint64 fallback);
qint64 whole_of(const Value& value, qint64 fallback);
// A real: numbers as they are, numeric text parsed; `fallback` for anything else.
double real_of(const Map& map, QStringView key, double fallback);
// A boolean: booleans as they are, numbers as "not zero"; `fallback` for anything else.
bool bool_of(const Map& map, QStringView key, bool fallback);

}  // namespace kelvaro::wire
