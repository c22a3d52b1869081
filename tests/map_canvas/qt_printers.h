/*
 * GoogleTest finds these overloads by argument-dependent lookup, so they stand in the global
 * namespace with the Qt types.
 */
#pragma once
// Readable failure messages for Qt values in GoogleTest.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(", ").toStdString() << ']';
}
// name() gives #rrggbb, so colours that differ only in alpha print alike.
inline void PrintTo(const QColor& c, std::ostream* os) {
    *os << c.name().toStdString();
}
inline void PrintTo(const QPointF& p, std::ostream* os) {
    *os << '(' << p.x() << ", " << p.y() << ')';
}
