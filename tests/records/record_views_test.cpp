#include <gtest/gtest.h>

#include "core/json.h"
#include "records/machine_share.h"
#include "records/pending_operation_view.h"
#include "records/point_view.h"
#include "records/ride_view.h"
#include "records/vehicle_view.h"

using namespace kelvaro;

namespace {

Map parsed(const char* json) {
    return parse_json(QByteArray(json))->to_map();
}

}  // namespace

// The service's names and the phone's older ones, and figures of any type or none.
TEST(VehicleView, ReadsEitherNameOfAFigureAndAnyTypeAsText) {
    struct Case {
        const char* json;
        QString type, mileage, hours, year;
    };
    const Case cases[] = {
        {R"({"vehicle_type":"SIDE_BY_SIDE","mileage":1200,"engine_hours":"80","year":2021})",
         "SIDE_BY_SIDE", "1200", "80", "2021"},
        {R"({"type":"ATV","miles":35.5,"hours":null,"year":null})", "ATV", "35.5", "", ""},
        {R"({"vehicle_type":null,"type":"UTV","mileage":null,"miles":7})", "UTV", "7", "", ""},
        {R"({})", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const VehicleView vehicle(parsed(c.json));
        EXPECT_EQ(vehicle.type(), c.type) << c.json;
        EXPECT_EQ(vehicle.mileage(), c.mileage) << c.json;
        EXPECT_EQ(vehicle.engine_hours(), c.hours) << c.json;
        EXPECT_EQ(vehicle.year(), c.year) << c.json;
    }
    EXPECT_EQ(VehicleView(parsed(R"({"type":"SIDE_BY_SIDE"})")).type_label("UTV"), "SIDE BY SIDE");
    EXPECT_EQ(VehicleView(Map{}).type_label("UTV"), "UTV");
    EXPECT_TRUE(VehicleView(parsed(R"({"id":4,"_local":true})")).on_phone());
    EXPECT_EQ(VehicleView(parsed(R"({"id":4})")).id(), "4");
}

// A view is the record itself: what it sets is in the document that holds the ride.
TEST(RideView, NamesABlankRideAndWritesIntoTheSharedRecord) {
    Map store = parsed(R"({"rides":{"r1":{"id":"r1","name":"  ","distance_m":1500,
                           "waypoints":[{"kind":"MUD"},{}]}}})");
    RideView ride(store.map(u"rides").map(u"r1"));
    EXPECT_EQ(ride.name(), RideView::kDefaultName);
    EXPECT_EQ(ride.distance_m(), 1500.0);
    EXPECT_EQ(ride.duration_s(), 0.0);
    EXPECT_EQ(ride.mark_count(), 2);
    EXPECT_EQ(RideView::mark_kind(ride.marks().at(1).to_map()), "OTHER");
    ride.set_name("Creek loop");
    EXPECT_EQ(store.map(u"rides").map(u"r1").text(u"name"), "Creek loop");
}

// New points keep the stored key order (the store packs a ride's points by it) and a fix
// without altitude stays null, not 0.
TEST(PointView, MakesPointsInTheStoredOrderAndReadsMissingQuantitiesAsNone) {
    const Map point = PointView::make("p-1", {34.5, -92.25, "2026-05-01 10:00:00", 4.5, {}, 6.0});
    EXPECT_EQ(to_json(point),
              R"({"client_id":"p-1","longitude":-92.25,"latitude":34.5,)"
              R"("recorded_at":"2026-05-01 10:00:00","speed_mps":4.5,"altitude_m":null,)"
              R"("accuracy_m":6.0})");
    const PointView view(point);
    EXPECT_EQ(view.altitude_m(), std::nullopt);
    EXPECT_EQ(view.accuracy_m(), 6.0);
    EXPECT_EQ(PointView(parsed(R"({"altitude_m":"high","speed_mps":3})")).altitude_m(),
              std::nullopt);
    EXPECT_EQ(PointView(parsed(R"({"altitude_m":"high","speed_mps":3})")).speed_mps(), 3.0);
}

TEST(PendingOperationView, FindsWhatAnOperationIsAbout) {
    const PendingOperationView vehicle(
        parsed(R"({"kind":"create_vehicle","payload":{"id":"v-1","client_id":"c-1"}})"));
    EXPECT_EQ(vehicle.kind(), "create_vehicle");
    EXPECT_TRUE(vehicle.is_about("v-1"));
    EXPECT_TRUE(vehicle.is_about("c-1"));
    EXPECT_FALSE(vehicle.is_about("v-2"));
    const PendingOperationView broken(parsed(R"({"kind":7,"payload":"not a map"})"));
    EXPECT_EQ(broken.subject_id(), "");
    EXPECT_FALSE(broken.is_about("v-1"));
}

// A share taken back after the rider lowered a figure by hand stops at 0; a share read from a
// damaged record counts as none rather than as a negative or endless figure.
TEST(MachineShare, TakingBackStopsAtZeroAndDamagedSharesCountAsNone) {
    const Map vehicle = parsed(R"({"id":"p-1","miles":"3","mileage":3,"engine_hours":2})");
    const MachineShare share{QStringLiteral("p-1"), 5.0, 0.5};
    const Map back = vehicle_with_share(vehicle, share, -1);
    EXPECT_EQ(back.real(u"mileage"), 0.0);
    EXPECT_EQ(back.real(u"miles"), 0.0);
    EXPECT_EQ(back.real(u"engine_hours"), 1.5);
    EXPECT_EQ(vehicle.real(u"mileage"), 3.0);  // the vehicle given is left as it was

    const char* damaged[] = {R"({"vehicle_id":"p-1","miles":-4,"hours":1})",
                             R"({"vehicle_id":"p-1","miles":1,"hours":1e999})"};
    for (const char* json : damaged)
        EXPECT_TRUE(MachineShare::of_map(parsed(json)).empty()) << json;
    EXPECT_EQ(MachineShare::of_map(parsed(R"({"vehicle_id":"p-1","miles":2,"hours":1})")).miles,
              2.0);
}
