#pragma once
// The app's palette. Every screen and widget takes its colours from here, by field or by name.

#include <QColor>
#include <QStringView>

namespace kelvaro {

struct Palette {
    QColor bg, surface, surface_2, line, text, muted, green, green_dark, orange, red, blue;

    // The colour named like a field ("surface_2"); an invalid QColor for an unknown name.
    QColor by_name(QStringView name) const;
};

inline const Palette COLORS{
    QColor(0x0e, 0x12, 0x0f),  // bg
    QColor(0x19, 0x1f, 0x1a),  // surface
    QColor(0x23, 0x2b, 0x24),  // surface_2
    QColor(0x33, 0x3d, 0x35),  // line
    QColor(0xf4, 0xf2, 0xea),  // text
    QColor(0xa2, 0xab, 0xa4),  // muted
    QColor(0x8c, 0xc6, 0x3f),  // green
    QColor(0x41, 0x64, 0x21),  // green_dark
    QColor(0xdd, 0x93, 0x42),  // orange
    QColor(0xe6, 0x5e, 0x55),  // red
    QColor(0x54, 0xa9, 0xc9),  // blue
};

}  // namespace kelvaro
