// Service intervals on the garage: what is due or coming, due by hours or distance, one phone
// notification per due item, the due machine first, DONE starting the interval again; an
// account machine's plan kept on the phone and sent as extra fields.
#include "main/screens/garage/garage_screens.h"
#include "main/shell/shell_fixture.h"
#include "records/service_plan.h"
#include "records/vehicle_view.h"

namespace kelvaro::testing {
namespace {

constexpr double kMetresPerMile = 1609.344;

Map interval(const char* item, double hours, double miles, double last_hours, double last_miles) {
    return Map{{"item", item},
               {"every_hours", hours},
               {"every_miles", miles},
               {"last_date", "2026-12-01"},
               {"last_hours", last_hours},
               {"last_miles", last_miles}};
}

Map phone_machine(const char* id, const char* make, double miles, double hours, List plan) {
    Map vehicle{{"id", id},         {"client_id", id}, {"year", 2022},          {"make", make},
                {"model", "X3"},    {"type", "UTV"},   {"vehicle_type", "UTV"}, {"miles", miles},
                {"mileage", miles}, {"hours", hours},  {"engine_hours", hours}, {"_local", true}};
    if (!plan.empty()) vehicle.insert("service_intervals", plan);
    return vehicle;
}

class MachineService : public ShellTest {
protected:
    // The texts of the service lines shown, in order.
    QStringList service_lines() const {
        QStringList lines;
        for (QLabel* label : visible<QLabel>()) {
            if (label->text().contains(u"\nLast service"))
                lines << label->text().section(u'\n', 0, 0);
        }
        return lines;
    }
    // The machine titles of the garage, in order.
    QStringList titles() const {
        QStringList found;
        for (QLabel* label : visible<QLabel>()) {
            if (label->text().startsWith(u"2022 ") || label->text().startsWith(u"2019 "))
                found << label->text();
        }
        return found;
    }
    QPushButton* done_button(const QString& item) const {
        for (QPushButton* done : visible<QPushButton>("DONE")) {
            if (done->accessibleName() == item + QStringLiteral(" done now")) return done;
        }
        return nullptr;
    }
    // A finished ride of `miles` and `hours` on `vehicle_id`, credited as at a finish.
    void ride(const QString& id, const QString& vehicle_id, double miles, double hours) {
        store->create_ride(Map{{"id", id},
                               {"vehicle_id", vehicle_id},
                               {"status", "COMPLETED"},
                               {"distance_m", miles * kMetresPerMile},
                               {"duration_s", hours * 3600.0}});
        screen->group<GarageScreens>()._credit_ride(id);
        screen->open_screen("garage");
    }
};

TEST_F(MachineService, ADueItemIsToldOnceComesFirstAndDoneStartsItAgain) {
    launch_offline();
    store->add_vehicle(phone_machine("p-2", "Can-Am", 50.0, 5.0, {}));
    store->add_vehicle(
        phone_machine("p-1", "Polaris", 480.0, 20.0,
                      List{interval("Oil", 25, 500, 0, 0), interval("Air filter", 10, 0, 15, 0)}));
    screen->open_screen("garage");
    // Oil: 5 h of 25 left, 20 mi of 500: the distance comes first.
    EXPECT_EQ(service_lines(), (QStringList{"Oil in 20.0 mi", "Air filter in 5.0 h"}));
    EXPECT_EQ(titles(), (QStringList{"2022 Can-Am X3", "2022 Polaris X3"}));
    EXPECT_TRUE(plugin.notifications.isEmpty());

    // 30 mi in 1 h: Oil is due by distance, the Polaris comes first, and the phone is told once.
    ride("r-1", "p-1", 30.0, 1.0);
    EXPECT_EQ(service_lines(), (QStringList{"Oil due now", "Air filter in 4.0 h"}));
    EXPECT_EQ(titles(), (QStringList{"2022 Polaris X3", "2022 Can-Am X3"}));
    ASSERT_EQ(plugin.notifications.size(), 1);
    EXPECT_TRUE(
        plugin.notifications[0].startsWith("service:p-1:Oil|2022 Polaris X3: service due|"));
    ride("r-2", "p-1", 1.0, 0.5);
    screen->open_screen("home");
    screen->open_screen("garage");
    EXPECT_EQ(plugin.notifications.size(), 1);

    // DONE records the service at today's figures: a whole interval from here.
    ASSERT_TRUE(done_button("Oil"));
    click(done_button("Oil"));
    const ServiceInterval oil =
        service_intervals_of(store->data.list(u"vehicles").at(1).to_map()).at(0);
    EXPECT_DOUBLE_EQ(oil.last_miles, 511.0);
    EXPECT_DOUBLE_EQ(oil.last_hours, 21.5);
    EXPECT_FALSE(oil.notified);
    EXPECT_EQ(service_lines(), (QStringList{"Air filter in 3.5 h", "Oil in 25.0 h"}));
    EXPECT_EQ(titles(), (QStringList{"2022 Can-Am X3", "2022 Polaris X3"}));

    // Due again by hours this time (distance far off): told again, once, for each item due.
    ride("r-3", "p-1", 2.0, 26.0);
    EXPECT_EQ(service_lines(), (QStringList{"Oil due now", "Air filter due now"}));
    EXPECT_EQ(plugin.notifications.size(), 3);
}

TEST_F(MachineService, AnAccountMachinesPlanIsKeptOnThePhoneAndSentAsExtraFields) {
    const Map bike{{"id", "v-9"},        {"vehicle_type", "DIRT_BIKE"}, {"year", 2019},
                   {"make", "Kawasaki"}, {"model", "KLX300"},           {"mileage", 1200.0},
                   {"engine_hours", 80}};
    service.on("GET", "/api/v1/vehicles/", LoopbackResponse::json(200, List{bike}));
    service.set_fallback([](const LoopbackRequest&) { return LoopbackResponse::json(200, Map{}); });
    launch_offline({.device = false});
    app->access_token = QStringLiteral("access-1");
    app->refresh_token = QStringLiteral("refresh-1");
    app->account_id = QStringLiteral("rider-1");
    const auto load = [this] {
        bool loaded = false;
        start_detached([](MachineService* t, bool* done) -> QCoro::Task<> {
            co_await t->screen->_load_account_data();
            *done = true;
        }(this, &loaded));
        return wait_until([&] { return loaded; });
    };
    ASSERT_TRUE(load());
    // The form starts a dirt bike from its type's common intervals.
    screen->data().selected_vehicle = screen->data().remote_vehicles.at(0).to_map().deep_copy();
    app->navigate("vehicle_form");
    QStringList items;
    for (QLineEdit* item : visible<QLineEdit>("Item")) items << item->text();
    EXPECT_EQ(items, (QStringList{"Oil", "Air filter", "Chain", "", ""}));

    store->data.insert(
        "vehicle_extras",
        Map{{"v-9", Map{{"service_intervals", List{interval("Oil", 15, 0, 60, 0)}}}}});
    screen->open_screen("garage");
    EXPECT_EQ(service_lines(), (QStringList{"Oil due now"}));
    service.clear_requests();
    click(done_button("Oil"));
    // A change queued while a replay runs goes with the next one (the app starts one every 20 s).
    ASSERT_TRUE(wait_until([&] { return !api->busy(); }));
    start_detached(api->sync_pending());
    // The last PATCH says what the phone shows: the service done at 80 h.
    ASSERT_TRUE(wait_until([&] {
        const QList<LoopbackRequest> sent = service.requests_to("PATCH", "/api/v1/vehicles/v-9/");
        if (sent.isEmpty()) return false;
        const Map body = sent.last().json().value_or(Value()).to_map();
        const List plan = body.list(u"service_intervals");
        return plan.size() == 1 && plan.at(0).to_map().real(u"last_hours") == 80.0 &&
               body.real(u"engine_hours") == 80.0;
    }));
    // The service answers without the plan; the phone's copy stays.
    ASSERT_TRUE(load());
    screen->open_screen("garage");
    EXPECT_EQ(service_lines(), (QStringList{"Oil in 15.0 h"}));
}

// A phone machine's creation answered: its rides, the star and its plan follow the account id.
TEST_F(MachineService, APhoneMachineThatReachesTheAccountTakesItsRidesAndPlanAlong) {
    launch_offline();
    Map phone = phone_machine("p-1", "Polaris", 100.0, 10.0, List{interval("Oil", 25, 0, 0, 0)});
    phone.insert("width_cm", 152.0);
    store->add_vehicle(phone);
    store->data.insert("default_vehicle_id", "p-1");
    store->create_ride(
        Map{{"id", "r-1"},
            {"vehicle_id", "p-1"},
            {"status", "COMPLETED"},
            {"machine_share", Map{{"vehicle_id", "p-1"}, {"miles", 1.0}, {"hours", 0.1}}}});
    store->create_ride(Map{{"id", "r-2"}, {"vehicle_id", "p-7"}, {"status", "COMPLETED"}});
    store->adopt_account_vehicle("p-1", "v-20");
    const Map rides = store->data.map(u"rides");
    EXPECT_EQ(rides.value(u"r-1").to_map().text(u"vehicle_id"), "v-20");
    EXPECT_EQ(rides.value(u"r-1").to_map().map(u"machine_share").text(u"vehicle_id"), "v-20");
    EXPECT_EQ(rides.value(u"r-2").to_map().text(u"vehicle_id"), "p-7");
    EXPECT_EQ(store->data.text(u"default_vehicle_id"), "v-20");
    EXPECT_TRUE(store->data.list(u"vehicles").empty());
    const Map kept = store->data.map(u"vehicle_extras").map(u"v-20");
    EXPECT_EQ(kept.real(u"width_cm"), 152.0);
    EXPECT_EQ(service_intervals_of(kept).value(0).item, "Oil");
}

}  // namespace
}  // namespace kelvaro::testing
