// Figures in each unit system and locale: the unit boundaries, rounding, absent and negative
// values, and typed numbers read back.
#include "main/kit/measures.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>

namespace kelvaro {
namespace {

// Formats figures through Measures in four locales and compares each result with exact text, then
// checks the choice of unit system, the reading of typed numbers and the way back to miles. Each
// table row carries a callable, a unit system and four expected texts; the parameterised test
// builds one Measures per locale and passes it to the callable. Rows are matched to this array by
// index alone, as are the systems expected of the automatic choice, so a change of order or length
// here must be repeated in both places.
const std::array<const char*, 4> kLocales{"en_US", "en_GB", "de_DE", "fr_CA"};
// An optional holding NaN still has a value, so this reaches the formatter by another way than
// nullopt and needs its own row.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One row of the table. The callable lets a single table cover formatters with different names and
// argument types, and the texts are UTF-8 because of the dash and the no-break space.
struct FigureCase {
    const char* name;
    std::function<QString(const Measures&)> format;
    UnitSystem units;
    // One text per locale of kLocales.
    std::array<const char*, 4> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// FigureCase; otherwise a failure would print the struct's raw bytes.
void PrintTo(const FigureCase& c, std::ostream* os) {
    *os << c.name;
}

// Plain numbers, NaN and nullopt all convert to the optional here, so the rows can pass each of
// them the same way.
QString distance(const Measures& m, std::optional<double> metres) {
    return m.distance(metres);
}

// Expected texts follow from exact factors: 12345.6 m / 1609.344 is 7.67, shown as 7.7 mi; 350 m /
// 0.3048 is 1148.3, shown as 1,148 ft; 1234.5 mi * 1.609344 is 1986.7 km; 127 cm / 2.54 is 50 in.
// Rounding comes before the choice of unit, which is why 999.6 m turns into 1.0 km and not 1000 m.
// Distances keep a zero decimal, as in 1.0 km, while a whole mileage drops it, as in 100. Negative
// input is absent everywhere but in altitudes.
const FigureCase kFigures[] = {
    // Below 1 km in metres: the last whole metre, and what rounds up to the kilometre.
    {"Distance999m",
     [](auto& m) { return distance(m, 999.0); },
     UnitSystem::metric,
     {"999 m", "999 m", "999 m", "999 m"}},
    {"Distance999_6mRoundsToKm",
     [](auto& m) { return distance(m, 999.6); },
     UnitSystem::metric,
     {"1.0 km", "1.0 km", "1,0 km", "1,0 km"}},
    {"Distance999mInMiles",
     [](auto& m) { return distance(m, 999.0); },
     UnitSystem::imperial,
     {"0.6 mi", "0.6 mi", "0,6 mi", "0,6 mi"}},
    // 0.1 mi is 528 ft: 160 m is 524.9 ft, 160.9 m rounds to 528 ft and so to 0.1 mi.
    {"DistanceJustUnderATenthOfAMile",
     [](auto& m) { return distance(m, 160.0); },
     UnitSystem::imperial,
     {"525 ft", "525 ft", "525 ft", "525 ft"}},
    {"DistanceRoundingToATenthOfAMile",
     [](auto& m) { return distance(m, 160.9); },
     UnitSystem::imperial,
     {"0.1 mi", "0.1 mi", "0,1 mi", "0,1 mi"}},
    {"DistanceZero",
     [](auto& m) { return distance(m, 0.0); },
     UnitSystem::imperial,
     {"0 ft", "0 ft", "0 ft", "0 ft"}},
    {"DistanceLong",
     [](auto& m) { return distance(m, 1234567.0); },
     UnitSystem::metric,
     {"1,234.6 km", "1,234.6 km", "1.234,6 km", "1\u00a0234,6 km"}},
    {"DistanceLongInMiles",
     [](auto& m) { return distance(m, 12345.6); },
     UnitSystem::imperial,
     {"7.7 mi", "7.7 mi", "7,7 mi", "7,7 mi"}},
    {"DistanceNegativeIsAbsent",
     [](auto& m) { return distance(m, -5.0); },
     UnitSystem::metric,
     {"\u2014", "\u2014", "\u2014", "\u2014"}},
    {"DistanceAbsent",
     [](auto& m) { return distance(m, std::nullopt); },
     UnitSystem::imperial,
     {"\u2014", "\u2014", "\u2014", "\u2014"}},
    {"DistanceNotANumber",
     [](auto& m) { return distance(m, kNaN); },
     UnitSystem::metric,
     {"\u2014", "\u2014", "\u2014", "\u2014"}},
    {"LongDistanceNumber",
     [](auto& m) { return m.long_distance_number(16093.44); },
     UnitSystem::imperial,
     {"10.0", "10.0", "10,0", "10,0"}},
    {"LongDistanceNumberKm",
     [](auto& m) { return m.long_distance_number(16093.44); },
     UnitSystem::metric,
     {"16.1", "16.1", "16,1", "16,1"}},
    {"RoughDistance",
     [](auto& m) { return m.rough_distance(16093.44); },
     UnitSystem::metric,
     {"16 km", "16 km", "16 km", "16 km"}},
    {"RoughDistanceInMiles",
     [](auto& m) { return m.rough_distance(16093.44); },
     UnitSystem::imperial,
     {"10 mi", "10 mi", "10 mi", "10 mi"}},
    // 10 m/s is 36 km/h and 22.37 mph; 0.2 m/s rounds to 1 km/h but to 0 mph.
    {"Speed",
     [](auto& m) { return m.speed(10.0); },
     UnitSystem::metric,
     {"36 km/h", "36 km/h", "36 km/h", "36 km/h"}},
    {"SpeedInMph",
     [](auto& m) { return m.speed(10.0); },
     UnitSystem::imperial,
     {"22 mph", "22 mph", "22 mph", "22 mph"}},
    {"SpeedSlow",
     [](auto& m) { return m.speed(0.2); },
     UnitSystem::metric,
     {"1 km/h", "1 km/h", "1 km/h", "1 km/h"}},
    {"SpeedSlowInMph",
     [](auto& m) { return m.speed(0.2); },
     UnitSystem::imperial,
     {"0 mph", "0 mph", "0 mph", "0 mph"}},
    {"SpeedUnknownIsAbsent",
     [](auto& m) { return m.speed(-1.0); },
     UnitSystem::imperial,
     {"\u2014", "\u2014", "\u2014", "\u2014"}},
    {"Climb",
     [](auto& m) { return m.climb(350.0); },
     UnitSystem::metric,
     {"350 m", "350 m", "350 m", "350 m"}},
    {"ClimbInFeet",
     [](auto& m) { return m.climb(350.0); },
     UnitSystem::imperial,
     {"1,148 ft", "1,148 ft", "1.148 ft", "1\u00a0148 ft"}},
    {"ClimbNegativeIsAbsent",
     [](auto& m) { return m.climb(-3.0); },
     UnitSystem::metric,
     {"\u2014", "\u2014", "\u2014", "\u2014"}},
    // Below the sea an altitude keeps its sign; a rounding to zero drops it.
    {"AltitudeBelowTheSea",
     [](auto& m) { return m.altitude(-12.4); },
     UnitSystem::metric,
     {"-12 m", "-12 m", "-12 m", "-12 m"}},
    {"AltitudeBelowTheSeaInFeet",
     [](auto& m) { return m.altitude(-12.4); },
     UnitSystem::imperial,
     {"-41 ft", "-41 ft", "-41 ft", "-41 ft"}},
    {"AltitudeJustBelowZero",
     [](auto& m) { return m.altitude(-0.2); },
     UnitSystem::metric,
     {"0 m", "0 m", "0 m", "0 m"}},
    {"AltitudeAbsent",
     [](auto& m) { return m.altitude(std::nullopt); },
     UnitSystem::metric,
     {"\u2014", "\u2014", "\u2014", "\u2014"}},
    // Kept in miles: shown as they are, or as kilometres.
    {"Mileage",
     [](auto& m) { return m.mileage_number(1234.5); },
     UnitSystem::imperial,
     {"1,234.5", "1,234.5", "1.234,5", "1\u00a0234,5"}},
    {"MileageInKm",
     [](auto& m) { return m.mileage_number(1234.5); },
     UnitSystem::metric,
     {"1,986.7", "1,986.7", "1.986,7", "1\u00a0986,7"}},
    {"MileageWhole",
     [](auto& m) { return m.mileage_number(100.0); },
     UnitSystem::imperial,
     {"100", "100", "100", "100"}},
    {"MileageNegativeIsAbsent",
     [](auto& m) { return m.mileage_number(-1.0); },
     UnitSystem::metric,
     {"\u2014", "\u2014", "\u2014", "\u2014"}},
    {"Width",
     [](auto& m) { return m.width(127.0); },
     UnitSystem::metric,
     {"127 cm", "127 cm", "127 cm", "127 cm"}},
    {"WidthInInches",
     [](auto& m) { return m.width(127.0); },
     UnitSystem::imperial,
     {"50 in", "50 in", "50 in", "50 in"}},
    {"WidthAbsent",
     [](auto& m) { return m.width(std::nullopt); },
     UnitSystem::imperial,
     {"\u2014", "\u2014", "\u2014", "\u2014"}},
};

// Holds no state; it only ties the suite to its parameter type, so each row runs as a test of its
// own.
class MeasuresFigures : public ::testing::TestWithParam<FigureCase> {};

TEST_P(MeasuresFigures, InEachLocale) {
    const FigureCase& c = GetParam();
    // EXPECT lets the loop go on after a mismatch, so one run reports every locale that differs.
    for (size_t i = 0; i < kLocales.size(); ++i) {
        const Measures measures(c.units, QLocale(QString::fromLatin1(kLocales[i])));
        // The row name says nothing of the locale, so it is added to the failure message.
        EXPECT_EQ(c.format(measures), QString::fromUtf8(c.expected[i])) << kLocales[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MeasuresFigures, ::testing::ValuesIn(kFigures),
                         [](const ::testing::TestParamInfo<FigureCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // each name once; hence 999_6 for 999.6 in a row name.
                             return std::string(info.param.name);
                         });

TEST(Measures, AutomaticFollowsTheLocalesMeasurementSystem) {
    // In the order of kLocales. American and British locales have separate measurement systems in
    // Qt, and both must come out as imperial.
    const std::array<UnitSystem, 4> expected{UnitSystem::imperial, UnitSystem::imperial,
                                             UnitSystem::metric, UnitSystem::metric};
    for (size_t i = 0; i < kLocales.size(); ++i) {
        const QLocale locale(QString::fromLatin1(kLocales[i]));
        EXPECT_EQ(unit_system_for(UnitChoice::automatic, locale), expected[i]) << kLocales[i];
        // An explicit choice beats the locale: metric holds even for en_US, and imperial even for
        // de_DE.
        EXPECT_EQ(unit_system_for(UnitChoice::metric, locale), UnitSystem::metric);
        EXPECT_EQ(unit_system_for(UnitChoice::imperial, locale), UnitSystem::imperial);
    }
    EXPECT_EQ(unit_choice_from("metric"), UnitChoice::metric);
    // Keys are matched with their case, and one that is not recognised falls back to automatic
    // instead of failing.
    EXPECT_EQ(unit_choice_from("IMPERIAL"), UnitChoice::automatic);
    // The key of a parsed choice is the text it was parsed from, so a stored setting survives a
    // round trip.
    EXPECT_EQ(unit_choice_key(unit_choice_from("imperial")), "imperial");
}

TEST(Measures, ReadsTypedNumbersInTheLocalesFormOrTheCForm) {
    // An empty value means that the text must be refused, which differs from reading it as zero.
    struct Typed {
        const char* locale;
        const char* text;
        std::optional<double> value;
    };
    // German input works both as 1.234,5 and as 1234.5, with surrounding spaces ignored. Words,
    // empty text and inf give no number, while a minus sign is kept even though most formatters
    // show negatives as absent. The values are exact in binary, so they can be compared without a
    // tolerance.
    const Typed cases[] = {
        {"de_DE", "1.234,5", 1234.5}, {"de_DE", "1234,5", 1234.5}, {"de_DE", " 1234.5 ", 1234.5},
        {"en_US", "1,234.5", 1234.5}, {"en_US", "1234.5", 1234.5}, {"fr_CA", "12,5", 12.5},
        {"en_US", "miles", {}},       {"de_DE", "", {}},           {"en_US", "inf", {}},
        {"en_GB", "-3.5", -3.5},
    };
    for (const Typed& c : cases) {
        // The system is metric throughout and the numbers come back as typed: reading does not
        // convert, that is left to miles_from_input.
        const Measures measures(UnitSystem::metric, QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(measures.read_number(QString::fromUtf8(c.text)), c.value)
            << c.locale << " " << c.text;
    }
}

TEST(Measures, TypedKilometresGoBackToMiles) {
    const Measures metric(UnitSystem::metric, QLocale(QStringLiteral("de_DE")));
    // 1609.344 km / 1.609344 is 1000 miles; the division may leave a rounding error, hence the
    // tolerance.
    EXPECT_NEAR(metric.miles_from_input(1609.344), 1000.0, 1e-9);
    const Measures imperial(UnitSystem::imperial, QLocale(QStringLiteral("en_US")));
    // Imperial input is in miles already and must pass through untouched, so the comparison is
    // exact.
    EXPECT_EQ(imperial.miles_from_input(12.5), 12.5);
}

}  // namespace
}  // namespace kelvaro
