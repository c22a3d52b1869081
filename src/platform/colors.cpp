/*
 * Finds a palette colour by its field's name in a constant table that pairs each name with a
 * pointer to the member.
 */
#include "platform/colors.h"

#include <QLatin1StringView>

namespace kelvaro {

QColor Palette::by_name(QStringView name) const {
    struct Entry {
        QLatin1StringView name;
        QColor Palette::*field;
    };
    // A field missing from this table is unknown to by_name(), so a new colour needs an entry here
    // too.
    static constexpr Entry kEntries[] = {
        {QLatin1StringView("bg"), &Palette::bg},
        {QLatin1StringView("surface"), &Palette::surface},
        {QLatin1StringView("surface_2"), &Palette::surface_2},
        {QLatin1StringView("line"), &Palette::line},
        {QLatin1StringView("text"), &Palette::text},
        {QLatin1StringView("muted"), &Palette::muted},
        {QLatin1StringView("green"), &Palette::green},
        {QLatin1StringView("green_dark"), &Palette::green_dark},
        {QLatin1StringView("orange"), &Palette::orange},
        {QLatin1StringView("red"), &Palette::red},
        {QLatin1StringView("blue"), &Palette::blue},
    };
    for (const Entry& entry : kEntries) {
        // Whole names are compared, case included: "Green" finds nothing.
        if (name == entry.name) return this->*entry.field;
    }
    return QColor();
}

}  // namespace kelvaro
