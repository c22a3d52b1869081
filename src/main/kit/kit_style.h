#pragma once
// The kit's one generated style sheet and what makers need to select from it. The root window
// carries the sheet; makers only set properties ("kind", "tone", "pill", "panel", "flat_tone"),
// so building a screen never parses a style sheet of its own.

#include <QColor>
#include <QString>
#include <QStringList>

namespace kelvaro {

inline constexpr int kPanelRadius = 16;

// The palette field name of `colour` ("surface_2"), or "" when it is not a palette colour.
QString palette_name(const QColor& colour);
// The declarations of a pill on `colour`, for colours outside the palette.
QString pill_style(const QColor& colour);
const QStringList& button_kinds();

}  // namespace kelvaro
