// A whole ride through the real app: a fresh data directory, continue offline, a demo ride of
// several simulated minutes with two marks, finish, sign in, and the replay of the ride to the
// loopback service.
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

using RideEndToEnd = ShellTest;

TEST_F(RideEndToEnd, ARideRecordedOfflineArrivesAfterSignIn) {
    service.on("POST", "/api/v1/auth/token/",
               LoopbackResponse::json(200, Map{{"access", "a-1"}, {"refresh", "r-1"}}));
    service.on("GET", "/api/v1/me/",
               LoopbackResponse::json(200, Map{{"id", "u-sam"}, {"display_name", "Sam"}}));
    service.on("POST", "/api/v1/rides/", LoopbackResponse::json(201, Map{{"id", 900}}));
    service.on_prefix("POST", "/api/v1/rides/900/", LoopbackResponse::json(200, Map{}));
    service.on("POST", "/api/v1/waypoints/", LoopbackResponse::json(201, Map{{"id", "wp-1"}}));
    launch({.device = false, .drive_frames = true});
    click(button("CONTINUE OFFLINE"));
    click(button("START RIDE"));
    ASSERT_EQ(current(), "ride");

    // Thirteen minutes on the demo track, with a mark after two of them and one after ten.
    frames.advance_by(120.0, 0.25);
    click(button("MARK"));
    click(button("WASHOUT"));
    frames.advance_by(480.0, 0.25);
    click(button("MARK"));
    click(button("DEEP WATER"));
    frames.advance_by(180.0, 0.25);
    const qsizetype point_count = recorder->ride.list(u"points").size();
    ASSERT_GT(point_count, 250);  // more than one batch
    EXPECT_EQ(ride_screens().ride_stat_time->text(), "13:00\nTIME");
    click(button("FINISH"));
    click(button("FINISH AND SAVE"));
    ASSERT_EQ(current(), "ride_summary");
    settle();
    EXPECT_TRUE(service.requests_to("POST", "/api/v1/rides/").isEmpty());
    const qsizetype queued = store->pending_count();
    ASSERT_GE(queued, 1);

    app->navigate("auth");
    type_into("Username", "sam");
    type_into("Password", "pw");
    click(button("SIGN IN"));
    ASSERT_TRUE(wait_until([&] { return current() == "home"; }));
    // The client replays its queue on its own every 20 s while signed in.
    for (int i = 0; i < 25 && service.requests_to("POST", "/api/v1/rides/900/finish/").isEmpty();
         ++i) {
        frames.advance_by(1.0, 0.25);
        settle(20);
    }
    ASSERT_TRUE(wait_until([&] { return toast().startsWith("Synced"); }));

    const auto created = service.requests_to("POST", "/api/v1/rides/");
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].header("Authorization"), "Bearer a-1");
    const auto batches = service.requests_to("POST", "/api/v1/rides/900/points/");
    ASSERT_EQ(batches.size(), 2);
    const List first = batches[0].json().value_or(Value()).to_list();
    const List second = batches[1].json().value_or(Value()).to_list();
    EXPECT_EQ(first.size(), 250);
    EXPECT_EQ(first.size() + second.size(), point_count);
    const auto marks = service.requests_to("POST", "/api/v1/waypoints/");
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].json().value_or(Value()).to_map().text(u"kind"), "WASHOUT");
    EXPECT_EQ(marks[1].json().value_or(Value()).to_map().text(u"kind"), "DEEP WATER");
    EXPECT_EQ(marks[1].json().value_or(Value()).to_map().text(u"ride"), "900");
    ASSERT_EQ(service.requests_to("POST", "/api/v1/rides/900/finish/").size(), 1);
    // Points, then marks, then the finish.
    EXPECT_LT(batches.back().sequence, marks.front().sequence);
    EXPECT_LT(marks.back().sequence,
              service.requests_to("POST", "/api/v1/rides/900/finish/")[0].sequence);

    EXPECT_EQ(toast(), QStringLiteral("Synced %1 offline item%2")
                           .arg(queued)
                           .arg(queued == 1 ? QString() : QStringLiteral("s")));
    EXPECT_EQ(store->pending_count(), 0);
}

}  // namespace
}  // namespace kelvaro::testing
