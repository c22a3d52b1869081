#include "core/real_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace kelvaro;

namespace {

std::string fast_text(double d) {
    char buffer[kRealTextCapacity];
    return std::string(buffer, write_real_text(d, buffer));
}

std::string reference_text(double d) {
    char buffer[kRealTextCapacity];
    return std::string(buffer, write_real_text_reference(d, buffer));
}

// Counts the values whose text differs, reporting the first few.
int mismatches(const std::vector<double>& values) {
    int bad = 0;
    for (double d : values) {
        const std::string fast = fast_text(d);
        const std::string reference = reference_text(d);
        if (fast == reference) continue;
        if (++bad <= 5)
            ADD_FAILURE() << std::bit_cast<uint64_t>(d) << " (" << reference << ") written as "
                          << fast;
    }
    return bad;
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
    for (const auto& c : cases) EXPECT_EQ(fast_text(c.value), c.text) << c.text;
}

// The fast path must give RapidJSON's bytes for every double; sampled across every binade and
// the shapes a rider's data takes, plus the edges where the digit loop turns.
TEST(RealText, EqualsRapidJsonForEveryKindOfDouble) {
    std::mt19937_64 random(20261230);
    std::vector<double> values;
    for (int i = 0; i < 60000; ++i) {
        const double d = std::bit_cast<double>(random());
        if (std::isfinite(d)) values.push_back(d);
    }
    std::uniform_real_distribution<double> longitude(-180.0, 180.0);
    std::uniform_real_distribution<double> latitude(-90.0, 90.0);
    std::uniform_real_distribution<double> speed(0.0, 60.0);
    std::uniform_real_distribution<double> altitude(-400.0, 8800.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 10000; ++i) {
        values.push_back(longitude(random));
        values.push_back(latitude(random));
        values.push_back(speed(random));
        values.push_back(altitude(random));
        values.push_back(unit(random) * 1e-3);
    }
    // Short decimals and whole numbers, as typed or rounded by a device.
    for (int i = 0; i < 8000; ++i) {
        const auto n = double(int64_t(random() % 20000001) - 10000000);
        for (double scale : {1.0, 10.0, 100.0, 1000.0, 1e4, 1e5, 1e6, 1e7})
            values.push_back(n / scale);
    }
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        values.push_back(power);
        values.push_back(std::nextafter(power, 0.0));
        values.push_back(std::nextafter(power, 2 * power));
    }
    for (int exponent = -325; exponent <= 308; ++exponent) {
        const double power = std::pow(10.0, exponent);
        values.push_back(power);
        values.push_back(std::nextafter(power, 0.0));
        values.push_back(std::nextafter(power, std::numeric_limits<double>::max()));
    }
    for (uint64_t bits = 1; bits < 5000; ++bits) values.push_back(std::bit_cast<double>(bits));
    values.push_back(std::numeric_limits<double>::max());
    values.push_back(std::numeric_limits<double>::min());
    values.push_back(9007199254740993.0);
    const size_t count = values.size();
    for (size_t i = 0; i < count; ++i) values.push_back(-values[i]);
    EXPECT_EQ(mismatches(values), 0) << "of " << values.size();
}
