// A machine per ride: rides started from a garage card or on the starred default machine, their
// distance and moving time added to the machine at the finish, moved with the ride to another
// machine and taken back when it is deleted; an account machine's figures reach the service
// through the queue, offline first.
#include "main/screens/garage/garage_screens.h"
#include "main/screens/ride/ride_detail_screens.h"
#include "main/shell/shell_fixture.h"
#include "records/ride_view.h"
#include "records/vehicle_view.h"

namespace kelvaro::testing {
namespace {

constexpr double kMetresPerMile = 1609.344;

const Map kAccountBike{{"id", "v-9"},        {"vehicle_type", "DIRT_BIKE"}, {"year", 2019},
                       {"make", "Kawasaki"}, {"model", "KLX300"},           {"mileage", 1200.0},
                       {"engine_hours", 80}};

Map phone_machine(const char* id, const char* make, double miles, double hours) {
    return Map{{"id", id},         {"client_id", id}, {"year", 2022},          {"make", make},
               {"model", "X3"},    {"type", "UTV"},   {"vehicle_type", "UTV"}, {"miles", miles},
               {"mileage", miles}, {"hours", hours},  {"engine_hours", hours}, {"_local", true}};
}

class MachineRides : public ShellTest {
protected:
    void open_app(bool signed_in = false) {
        service.on("GET", "/api/v1/vehicles/", LoopbackResponse::json(200, List{kAccountBike}));
        service.set_fallback(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
        launch_offline({.device = false, .drive_frames = true});
        if (signed_in) {
            app->access_token = QStringLiteral("access-1");
            app->refresh_token = QStringLiteral("refresh-1");
            app->account_id = QStringLiteral("rider-1");
            bool loaded = false;
            start_detached([](MachineRides* t, bool* done) -> QCoro::Task<> {
                co_await t->screen->_load_account_data();
                *done = true;
            }(this, &loaded));
            ASSERT_TRUE(wait_until([&] { return loaded; }));
        }
        store->add_vehicle(phone_machine("p-1", "Polaris", 100.0, 10.0));
        store->add_vehicle(phone_machine("p-2", "Can-Am", 50.0, 5.0));
        screen->open_screen("garage");
        service.clear_requests();
    }
    GarageScreens& garage() const { return screen->group<GarageScreens>(); }
    RideDetailScreens& detail() const { return screen->group<RideDetailScreens>(); }

    // Rides the demo track for `seconds` and finishes; the finished ride.
    Map ride_for(int seconds) {
        for (int i = 0; i < seconds; ++i) frame(1.0);
        ride_screens()._finish_ride();
        return store->data.map(u"rides").value(recorder->ride.text(u"id")).to_map();
    }
    Map vehicle(const QString& id) const {
        for (const Value& entry : store->data.list(u"vehicles")) {
            if (entry.to_map().text(u"id") == id) return entry.to_map();
        }
        for (const Value& entry : screen->data().remote_vehicles) {
            if (entry.to_map().value(u"id").as_text() == id) return entry.to_map();
        }
        return Map{};
    }
    double miles(const QString& id) const { return VehicleView(vehicle(id)).mileage().toDouble(); }
    double hours(const QString& id) const {
        return VehicleView(vehicle(id)).engine_hours().toDouble();
    }
    QString machine_shown() const {
        for (QPushButton* shown : visible<QPushButton>()) {
            if (shown->objectName() == u"ride_machine") return shown->text();
        }
        return QString();
    }
    void open_detail(const Map& ride) {
        screen->data().selected_ride_id = RideView(ride).id();
        app->navigate("ride_detail");
    }
    QList<Map> queued(const QString& kind) const {
        QList<Map> out;
        for (const Value& op : store->data.list(u"pending")) {
            if (op.to_map().text(u"kind") == kind) out << op.to_map();
        }
        return out;
    }
};

TEST_F(MachineRides, AFinishAddsTheRideAChangeOfMachineMovesItAndADeleteTakesItBack) {
    open_app();
    // START RIDE on the second card rides the Can-Am.
    click(visible<QPushButton>("START RIDE").value(1));
    EXPECT_EQ(recorder->ride.text(u"vehicle_id"), "p-2");
    const Map ride = ride_for(40);
    const RideView view(ride);
    ASSERT_GT(view.distance_m(), 0.0);
    ASSERT_EQ(view.duration_s(), 40.0);
    const double ride_miles = view.distance_m() / kMetresPerMile;
    const double ride_hours = 40.0 / 3600.0;
    EXPECT_DOUBLE_EQ(miles("p-2"), 50.0 + ride_miles);
    EXPECT_DOUBLE_EQ(hours("p-2"), 5.0 + ride_hours);
    EXPECT_DOUBLE_EQ(miles("p-1"), 100.0);

    // The rider corrects the figures by hand; the ride still takes back only its own share.
    Map edited = vehicle("p-2");
    edited.insert("mileage", 70.0);
    edited.insert("miles", 70.0);
    store->add_vehicle(edited);

    open_detail(ride);
    EXPECT_EQ(machine_shown(), "MACHINE: 2022 Can-Am X3");
    detail()._machine_dialog();
    click(button("2022 Polaris X3"));
    EXPECT_NEAR(miles("p-2"), 70.0 - ride_miles, 1e-9);
    EXPECT_NEAR(hours("p-2"), 5.0, 1e-9);
    EXPECT_NEAR(miles("p-1"), 100.0 + ride_miles, 1e-9);
    EXPECT_NEAR(hours("p-1"), 10.0 + ride_hours, 1e-9);
    EXPECT_EQ(store->data.map(u"rides").value(view.id()).to_map().text(u"vehicle_id"), "p-1");
    EXPECT_EQ(machine_shown(), "MACHINE: 2022 Polaris X3");

    // No machine: the share goes back and nothing takes it.
    detail()._set_machine(QString());
    EXPECT_NEAR(miles("p-1"), 100.0, 1e-9);
    detail()._set_machine("p-1");
    EXPECT_NEAR(miles("p-1"), 100.0 + ride_miles, 1e-9);

    detail()._delete_selected();
    EXPECT_NEAR(miles("p-1"), 100.0, 1e-9);
    EXPECT_NEAR(hours("p-1"), 10.0, 1e-9);
    EXPECT_NEAR(miles("p-2"), 70.0 - ride_miles, 1e-9);
}

TEST_F(MachineRides, HomeRidesTheStarredMachineOrNone) {
    open_app();
    screen->open_screen("home");
    ride_screens()._start_ride();
    EXPECT_EQ(recorder->ride.text(u"vehicle_id"), "");
    ride_for(10);
    EXPECT_DOUBLE_EQ(miles("p-1"), 100.0);

    screen->open_screen("garage");
    click(visible<QPushButton>("\u2606").value(0));
    EXPECT_EQ(visible<QPushButton>("\u2605").size(), 1);
    screen->open_screen("home");
    ride_screens()._start_ride();
    EXPECT_EQ(recorder->ride.text(u"vehicle_id"), "p-1");
    ride_for(10);
    EXPECT_GT(miles("p-1"), 100.0);

    // A deleted default is no default.
    store->remove_vehicle("p-1");
    EXPECT_EQ(garage().default_machine(), "");
}

TEST_F(MachineRides, AnAccountMachinesFiguresWaitOfflineThenReachTheService) {
    open_app(true);
    // No signal: nothing reaches the service.
    service.set_fallback([](const LoopbackRequest&) { return LoopbackResponse::drop(); });
    click(visible<QPushButton>("START RIDE").value(0));
    ASSERT_EQ(recorder->ride.text(u"vehicle_id"), "v-9");
    const Map ride = ride_for(30);
    const double ride_miles = RideView(ride).distance_m() / kMetresPerMile;
    EXPECT_DOUBLE_EQ(miles("v-9"), 1200.0 + ride_miles);
    // Offline: the figures wait in the queue, whole.
    settle(500);
    ASSERT_EQ(queued("vehicle_figures").size(), 1);
    const Map payload = queued("vehicle_figures").value(0).map(u"payload");
    EXPECT_DOUBLE_EQ(payload.real(u"mileage"), 1200.0 + ride_miles);
    EXPECT_DOUBLE_EQ(payload.real(u"engine_hours"), 80.0 + 30.0 / 3600.0);

    // The ride is deleted while still offline: the account is to end where it began. (The
    // ride never reached the account, so its own operations are withdrawn.)
    open_detail(ride);
    detail()._delete_selected();
    EXPECT_NEAR(miles("v-9"), 1200.0, 1e-9);

    service.clear_requests();
    service.on("PATCH", "/api/v1/vehicles/v-9/", LoopbackResponse::json(200, Map{}));
    start_detached(
        [](MachineRides* t) -> QCoro::Task<> { (void)co_await t->api->sync_pending(); }(this));
    ASSERT_TRUE(wait_until([&] { return queued("vehicle_figures").isEmpty(); }));
    const auto patches = service.requests_to("PATCH", "/api/v1/vehicles/v-9/");
    ASSERT_FALSE(patches.isEmpty());
    const Map last = patches.last().json()->to_map();
    EXPECT_NEAR(last.real(u"mileage"), 1200.0, 1e-9);
    EXPECT_NEAR(last.real(u"engine_hours"), 80.0, 1e-9);
}

}  // namespace
}  // namespace kelvaro::testing
