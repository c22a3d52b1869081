/*
 * Checks when a service falls due and how a plan is read from a vehicle record.
 * service_intervals_of() turns the record into intervals, service_status() measures one against
 * the current hours and miles, and done() starts it afresh from the readings given.
 */
#include "records/service_plan.h"

#include <gtest/gtest.h>

#include "core/json.h"

using namespace kelvaro;

// Due by hours or by distance, whichever comes first, counted from the last service.
TEST(ServicePlan, DueByHoursOrDistanceWhicheverComesFirst) {
    // `left` is in hours when by_hours is true and in miles otherwise.
    struct Case {
        const char* name;
        double every_hours, every_miles, last_hours, last_miles, hours, miles;
        bool due, by_hours;
        double left;
    };
    // An interval of 0 means that measure is not counted. In the first case 100 + 25 - 121.8
    // leaves 3.2 hours. In the second 20 hours and 20 miles remain, yet miles come first, being 20
    // of 500 against 20 of 25. In the last the reading is below the last service, and the rest is
    // held at one interval, 25, not 45.
    const Case cases[] = {
        {"hours come first", 25, 500, 100, 1000, 121.8, 1100, false, true, 3.2},
        {"miles come first", 25, 500, 100, 1000, 105, 1480, false, false, 20},
        {"due by hours, miles still far", 25, 500, 100, 1000, 125, 1010, true, true, 0},
        {"due by miles, hours still far", 25, 500, 100, 1000, 101, 1500.5, true, false, 0},
        {"hours only", 10, 0, 0, 0, 9, 99999, false, true, 1},
        {"miles only", 0, 1000, 0, 200, 500, 900, false, false, 300},
        {"lowered below the last service", 25, 0, 100, 0, 80, 0, false, true, 25},
    };
    for (const Case& c : cases) {
        ServiceInterval interval;
        interval.item = QStringLiteral("Oil");
        interval.every_hours = c.every_hours;
        interval.every_miles = c.every_miles;
        interval.last_hours = c.last_hours;
        interval.last_miles = c.last_miles;
        const ServiceStatus status = service_status(interval, c.hours, c.miles);
        EXPECT_EQ(status.due, c.due) << c.name;
        EXPECT_EQ(status.by_hours, c.by_hours) << c.name;
        EXPECT_NEAR(status.left, c.left, 1e-9) << c.name;
    }
}

TEST(ServicePlan, DoneStartsAWholeIntervalAndAPlanIsReadDefensively) {
    const Map vehicle = parse_json(QByteArray(R"({"mileage": 1500, "engine_hours": 130,
        "service_intervals": [
          {"item": "Oil", "every_hours": 25, "every_miles": 500, "last_hours": 100,
           "last_miles": 1000, "notified": true},
          {"item": "", "every_hours": 10},
          {"item": "Belt", "every_hours": -5, "every_miles": "lots"},
          "not an interval",
          {"item": "Air filter", "every_hours": 10, "last_hours": -3}
        ]})"))
                            ->to_map();
    // Two of five entries survive: the one without a name, the one with no usable interval and the
    // bare string are dropped. The air filter stays, its negative last reading taken as 0.
    const QList<ServiceInterval> plan = service_intervals_of(vehicle);
    ASSERT_EQ(plan.size(), 2);
    EXPECT_EQ(plan[0].item, QStringLiteral("Oil"));
    EXPECT_EQ(plan[1].last_hours, 0.0);
    // Oil is due on both counts: 130 - 100 is past 25 hours, and 1500 - 1000 is exactly 500 miles.
    EXPECT_TRUE(service_due(vehicle));

    const ServiceInterval done = plan[0].done(QStringLiteral("2027-01-04"), 130, 1500);
    EXPECT_FALSE(done.notified);
    EXPECT_FALSE(service_status(done, 130, 1500).due);
    // Twenty of the 25 hours since the service at 130 are used, which leaves 5.
    EXPECT_NEAR(service_status(done, 150, 1500).left, 5.0, 1e-9);
    EXPECT_EQ(ServiceInterval::of_map(done.to_map()).last_date, QStringLiteral("2027-01-04"));
}
