/*
 * Checks the text written for a double against exact strings, covering signed zero, whole numbers,
 * plain and exponent forms, and the extremes of the range.
 */
#include "core/real_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace kelvaro;

namespace {

std::string text_of(double d) {
    char buffer[kRealTextCapacity];
    // The string's end comes from what write_real_text returns, so the buffer needs no terminating
    // zero.
    return std::string(buffer, write_real_text(d, buffer));
}

}  // namespace

TEST(RealText, KnownTextsKeepTheirForm) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {3.0, "3.0"},
        {34.749, "34.749"},
        {-92.2896, "-92.2896"},
        {0.0001, "0.0001"},
        {1e-7, "1e-7"},
        {1e21, "1e21"},
        {1e20, "100000000000000000000.0"},
        {0.1, "0.1"},
        {4.2, "4.2"},
        {185.0, "185.0"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    // Texts are compared, not numbers, because 0.0 == -0.0 would hide a lost sign.
    for (const auto& c : cases) EXPECT_EQ(text_of(c.value), c.text) << c.text;
}
