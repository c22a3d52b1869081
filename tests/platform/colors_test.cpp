/*
 * Checks the palette's lookup by name against a table of hex values, and that an unknown name
 * gives an invalid colour.
 */
#include "platform/colors.h"

#include <gtest/gtest.h>

using namespace kelvaro;

TEST(Colors, EveryNameHasItsColour) {
    const std::pair<const char*, const char*> expected[] = {
        {"bg", "#0e120f"},    {"surface", "#191f1a"},    {"surface_2", "#232b24"},
        {"line", "#333d35"},  {"text", "#f4f2ea"},       {"muted", "#a2aba4"},
        {"green", "#8cc63f"}, {"green_dark", "#416421"}, {"orange", "#dd9342"},
        {"red", "#e65e55"},   {"blue", "#54a9c9"},
    };
    for (const auto& [name, hex] : expected) {
        // QColor::name() writes "#rrggbb" in lower case, so the hex values in the table must be
        // lower case too.
        EXPECT_EQ(COLORS.by_name(QString::fromLatin1(name)).name(), QLatin1String(hex)) << name;
    }
    EXPECT_EQ(COLORS.surface_2, QColor("#232b24"));
    EXPECT_FALSE(COLORS.by_name(u"purple").isValid());
}
