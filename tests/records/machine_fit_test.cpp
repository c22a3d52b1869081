/*
 * Checks how a trail's published rules are weighed against a machine on a given day. Tables of
 * cases go through machine_fit() for the verdict and through read_seasonal_closure() for the dates
 * found in free text. Rules that can't be read are treated as absent rather than as a refusal.
 */
#include "records/machine_fit.h"

#include <gtest/gtest.h>

using namespace kelvaro;

namespace {

using Verdict = MachineFit::Verdict;

// The width is a Value so that a case can pass a number, a null for no limit, or text that is no
// width at all.
Map trail_with(List types, Value width_cm, const char* seasonal) {
    return Map{{"vehicle_types", types},
               {"width_limit_cm", width_cm},
               {"seasonal_restrictions", seasonal}};
}

}  // namespace

// The published rules against the machine: classes, width, a seasonal closure, or nothing known.
TEST(MachineFit, TheTrailsPublishedRulesDecide) {
    // The machines differ in their keys on purpose: the class is found under "vehicle_type" or
    // "type", and DIRT_BIKE has to match a trail's "DIRT BIKE".
    const Map rzr{{"vehicle_type", "UTV"}, {"width_cm", 162.6}};
    const Map bike{{"vehicle_type", "DIRT_BIKE"}, {"width_cm", 82.0}};
    const Map no_width{{"type", "ATV"}};
    const QDate january(2027, 1, 10), july(2027, 7, 4);
    struct Case {
        const char* name;
        Map trail, machine;
        QDate today;
        Verdict verdict;
    };
    // UTV and Side_by_side count as one class. The width limit is inclusive: 162.6 against 162.6
    // fits, against 127 it does not. With no classes published the answer stays check_rules, even
    // though 162.6 is well within 300.
    const Case cases[] = {
        {"class listed, no limit", trail_with(List{"ATV", "UTV"}, Value(), ""), rzr, july,
         Verdict::fits},
        {"class not listed", trail_with(List{"ATV", "DIRT BIKE"}, Value(), ""), rzr, july,
         Verdict::not_for},
        {"class named another way", trail_with(List{"Side_by_side"}, Value(), ""), rzr, july,
         Verdict::fits},
        {"dirt bike as the garage keeps it", trail_with(List{"DIRT BIKE"}, Value(), ""), bike, july,
         Verdict::fits},
        {"wider than the limit", trail_with(List{"UTV"}, 127, ""), rzr, july, Verdict::not_for},
        {"as wide as the limit", trail_with(List{"UTV"}, 162.6, ""), rzr, july, Verdict::fits},
        {"a limit, no width of the machine", trail_with(List{"ATV"}, 127, ""), no_width, july,
         Verdict::check_width},
        {"a broken limit counts as none", trail_with(List{"UTV"}, "wide", ""), rzr, july,
         Verdict::fits},
        {"no classes published", trail_with(List{}, 300, ""), rzr, july, Verdict::check_rules},
        {"machine without a type", trail_with(List{"UTV"}, Value(), ""), Map{}, july,
         Verdict::check_rules},
        {"closed over the winter, in january",
         trail_with(List{"UTV"}, Value(), "Closed 1 Dec – 15 Apr"), rzr, january, Verdict::not_for},
        {"closed over the winter, in july",
         trail_with(List{"UTV"}, Value(), "Closed 1 Dec – 15 Apr"), rzr, july, Verdict::fits},
        {"a text the app cannot read", trail_with(List{"UTV"}, Value(), "Fords close above 3 ft."),
         rzr, january, Verdict::fits},
    };
    for (const Case& c : cases) {
        // The case name is printed on failure, as the loop gives every case the same source line.
        EXPECT_EQ(machine_fit(c.trail, c.machine, c.today).verdict(), c.verdict) << c.name;
    }
}

TEST(MachineFit, SeasonalFormsItReadsAndTheRestItLeaves) {
    struct Case {
        const char* text;
        bool read;
        int from_month, from_day, to_month, to_day;
    };
    // Day and month are read in either order when the month is a word, but the slash form is month
    // first, so 13/01 is refused. The day must exist in its month: 31 Apr fails, while 29 Feb
    // passes because no year is given. "Marsh" shows that a word merely starting like a month is
    // not enough.
    const Case cases[] = {
        {"Closed 1 Dec – 15 Apr", true, 12, 1, 4, 15},
        {"Seasonal: closed Dec 1 - Apr 15 for elk calving", true, 12, 1, 4, 15},
        {"CLOSED December 1 to April 15", true, 12, 1, 4, 15},
        {"closed 12/01-04/15", true, 12, 1, 4, 15},
        {"Closed 1 Jun – 31 Aug", true, 6, 1, 8, 31},
        {"Closed 29 Feb - 1 Mar", true, 2, 29, 3, 1},
        {"Closed 31 Apr – 15 May", false, 0, 0, 0, 0},
        {"Closed 1 Marsh – 15 Apr", false, 0, 0, 0, 0},
        {"closed 13/01-04/15", false, 0, 0, 0, 0},
        {"Fords close when the gauge reads above 3 ft.", false, 0, 0, 0, 0},
        {"Open 1 May - 30 Nov", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<SeasonalClosure> closure = read_seasonal_closure(c.text);
        // A mismatch ends the whole test here, so the fields below are compared only when a
        // closure was both expected and read.
        ASSERT_EQ(closure.has_value(), c.read) << c.text;
        if (!closure) continue;
        EXPECT_EQ(closure->from_month, c.from_month) << c.text;
        EXPECT_EQ(closure->from_day, c.from_day) << c.text;
        EXPECT_EQ(closure->to_month, c.to_month) << c.text;
        EXPECT_EQ(closure->to_day, c.to_day) << c.text;
    }
    // The start lies later in the year than the end, so the closure runs across New Year. Both end
    // days belong to it, and the year of the date plays no part.
    const SeasonalClosure winter{12, 1, 4, 15};
    EXPECT_TRUE(winter.contains(QDate(2026, 12, 1)));
    EXPECT_TRUE(winter.contains(QDate(2027, 4, 15)));
    EXPECT_FALSE(winter.contains(QDate(2027, 4, 16)));
    EXPECT_FALSE(winter.contains(QDate(2026, 11, 30)));
}

// Classes and a seasonal text that are not text are not read as rules, nor shown as the
// service's raw data.
TEST(MachineFit, RulesThatAreNotTextAreNotRead) {
    const Map trail{{"vehicle_types", List{7, Map{{"name", "ATV"}}}},
                    {"seasonal_restrictions", List{"Closed 1 Dec – 15 Apr"}}};
    // 10 January lies inside the closure text, so unwrapping the list would give not_for; likewise
    // the "ATV" inside the map must not become a class. With neither read, check_rules remains.
    const MachineFit fit = machine_fit(trail, Map{{"vehicle_type", "UTV"}}, QDate(2027, 1, 10));
    EXPECT_TRUE(fit.allowed_types.isEmpty());
    EXPECT_TRUE(fit.seasonal_text.isEmpty());
    EXPECT_EQ(fit.verdict(), Verdict::check_rules);
}
