/*
 * Gives GoogleTest PrintTo overloads, found by argument-dependent lookup in the namespace of each
 * type, so a failed comparison shows quoted strings, bracketed lists and JSON for values and maps.
 */
#pragma once
// Readable failure messages for Qt strings and records.

#include <QString>
#include <QStringList>
#include <ostream>

#include "core/json.h"
#include "core/value.h"

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace kelvaro {
inline void PrintTo(const Value& v, std::ostream* os) {
    *os << to_json(v).toStdString();
}
inline void PrintTo(const Map& m, std::ostream* os) {
    *os << to_json(m).toStdString();
}
}  // namespace kelvaro
