// Each queued operation reaches the service once, to the account it was made under: kills in
// the middle of a replay, answers that never come back, edits while a creation is on its way,
// refusals, sign-outs and networks that answer in the service's place.
#include "api_fixture.h"
#include "core/json.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

LoopbackResponse created(const QString& id) {
    return LoopbackResponse::json(201, Map{{"id", id}});
}

Map ride_with_points(const QString& id, int points) {
    List list;
    for (int i = 0; i < points; ++i) {
        list.append(Map{{"client_id", QString("%1-p%2").arg(id).arg(i)},
                        {"latitude", 34.0 + i * 1e-5},
                        {"longitude", -92.0},
                        {"recorded_at", "2026-05-01T10:00:00"}});
    }
    return Map{{"id", id}, {"name", "Loop"}, {"points", list}};
}

}  // namespace

class ExactlyOnce : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        sign_in();
        QObject::connect(app.get(), &AppState::toast,
                         [this](const QString& text) { toasts << text; });
    }

    // What a process started now would find in the store file.
    OfflineStore on_disk() { return OfflineStore(OfflineStore::Options{store->path(), &clock}); }

    QStringList pending_kinds(const OfflineStore& s) const {
        QStringList out;
        for (const Value& op : s.data.list(u"pending")) out << op.to_map().text(u"kind");
        return out;
    }

    QStringList toasts;
};

// A kill during a long pass must not replay what the pass had already delivered.
TEST_F(ExactlyOnce, EachOperationLeavesTheStoreFileAsSoonAsItCompleted) {
    service.on("POST", "/conditions/", [](const LoopbackRequest& r) {
        const QString kind = r.json()->to_map().text(u"kind");
        return kind == "LAST" ? LoopbackResponse::hold() : created("c-" + kind);
    });
    store->add_report(Map{{"kind", "MUD"}});
    store->add_report(Map{{"kind", "ROCK"}});
    store->add_report(Map{{"kind", "LAST"}});
    auto replay = client->sync_pending();
    ASSERT_TRUE(service.wait_for_requests(3));
    store->flush();
    EXPECT_EQ(pending_kinds(on_disk()), QStringList{"trail_report"});
    ASSERT_TRUE(service.answer_held(created("c-last")));
    EXPECT_EQ(run(std::move(replay)), 3);
}

// The ride's server id is what keeps it from being created again after a kill.
TEST_F(ExactlyOnce, ARidesServerIdIsOnDiskBeforeItsFirstBatchGoes) {
    service.on("POST", "/rides/", created("srv-1"));
    service.on("POST", "/rides/srv-1/points/", LoopbackResponse::hold());
    store->finish_ride(ride_with_points("ride-1", 10));
    auto replay = client->sync_pending();
    ASSERT_TRUE(service.wait_for_requests(2));
    // Not flushed here: the file as the replay left it when the batch went.
    const OfflineStore found = on_disk();
    EXPECT_EQ(found.data.map(u"ride_server_ids").text(u"ride-1"), "srv-1");
    EXPECT_EQ(service.requests().first().json()->to_map().text(u"client_id"), "ride-1");
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(201, Map{{"received", 10}})));
    service.on_prefix("POST", "/rides/srv-1/finish/", LoopbackResponse::json(200, Map{}));
    EXPECT_EQ(run(std::move(replay)), 1);
}

// The rider edits a machine whose queued creation is on the wire: the creation completes the
// operation, and the edit follows as a PATCH; nothing is created twice.
TEST_F(ExactlyOnce, AVehicleEditedWhileItsQueuedCreationIsInFlightIsPatchedNotCreatedAgain) {
    const Map first{{"id", "v-1"}, {"year", 2021}, {"make", "Polaris"}, {"model", "RZR"}};
    store->add_vehicle(first);
    store->queue_operation("create_vehicle", first);
    const QString operation_id = store->data.list(u"pending").at(0).to_map().text(u"client_id");
    service.on("POST", "/vehicles/", LoopbackResponse::hold());
    service.on("PATCH", "/vehicles/acc-1/", LoopbackResponse::json(200, Map{{"id", "acc-1"}}));

    auto replay = client->sync_pending();
    ASSERT_TRUE(service.wait_for_requests(1));
    Map edited = first.deep_copy();
    edited.insert("model", "RZR XP");
    store->add_vehicle(edited);
    EXPECT_EQ(store->update_queued_vehicle("v-1", edited), 1);
    // The same operation, edited in place.
    EXPECT_EQ(store->data.list(u"pending").at(0).to_map().text(u"client_id"), operation_id);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(
        201, Map{{"id", "acc-1"}, {"year", 2021}, {"make", "Polaris"}, {"model", "RZR"}})));
    EXPECT_EQ(run(std::move(replay)), 1);
    EXPECT_EQ(store->pending_count(), 0);
    (void)run(client->sync_pending());

    EXPECT_EQ(service.requests_to("POST", "/vehicles/").size(), 1);
    const auto patches = service.requests_to("PATCH", "/vehicles/acc-1/");
    ASSERT_EQ(patches.size(), 1);
    EXPECT_EQ(patches.first().json()->to_map().text(u"model"), "RZR XP");
    EXPECT_TRUE(store->data.list(u"vehicles").empty());
}

// A refusal that will not change ends the operation once, with a toast that says what it was.
TEST_F(ExactlyOnce, APermanentRefusalEndsTheOperationWithOneToast) {
    const Map vehicle{{"id", "v-1"}, {"year", 2021}, {"make", "Polaris"}};
    store->add_vehicle(vehicle);
    store->queue_operation("create_vehicle", vehicle);
    store->queue_operation("save_trail", Map{{"trail_id", "gone"}, {"saved", true}});
    store->queue_operation("save_trail", Map{{"trail_id", ""}, {"saved", true}});
    service.on("POST", "/vehicles/",
               LoopbackResponse::json(422, Map{{"detail", "Year must be 1950 or later."}}));
    service.on("POST", "/trails/gone/save/", LoopbackResponse::json(404, Map{{"detail", "Gone."}}));

    (void)run(client->sync_pending());
    EXPECT_EQ(store->pending_count(), 0);
    EXPECT_EQ(toasts, (QStringList{"Vehicle 2021 Polaris could not be added: Year must be 1950 or "
                                   "later.",
                                   "Trail could not be saved: Gone."}));
    // The machine stays on the phone; a trail without an id was never addressed.
    EXPECT_EQ(store->data.list(u"vehicles").size(), 1);
    EXPECT_EQ(service.requests().size(), 2);
    (void)run(client->sync_pending());
    EXPECT_EQ(service.requests().size(), 2);

    // Failures that may pass keep the operation queued, silently.
    for (const int status : {401, 408, 429, 500, 503}) {
        service.clear_requests();
        toasts.clear();
        store->queue_operation("trail_report", Map{{"kind", "MUD"}});
        service.on("POST", "/conditions/", LoopbackResponse::json(status, Map{{"detail", "x"}}));
        service.on("POST", "/auth/token/refresh/", LoopbackResponse::json(503, Map{}));
        (void)run(client->sync_pending());
        EXPECT_EQ(store->pending_count(), 1) << status;
        EXPECT_TRUE(toasts.isEmpty()) << status;
        store->data.insert("pending", List{});
    }
}

// Hotel or trailhead Wi-Fi answers everything with a 200 of its own.
TEST_F(ExactlyOnce, AnAnswerThatIsNotTheServicesKeepsTheOperationQueued) {
    const LoopbackResponse portals[] = {
        LoopbackResponse::raw(200, "<html><body>Sign in to the Wi-Fi</body></html>", "text/html"),
        LoopbackResponse::raw(200, ""),
        LoopbackResponse::raw(200, "[]"),
        LoopbackResponse::raw(200, "{}"),
    };
    for (const LoopbackResponse& portal : portals) {
        service.clear_requests();
        toasts.clear();
        store->data.insert("pending", List{});
        service.set_fallback([&](const LoopbackRequest&) { return portal; });
        store->queue_operation("save_trail", Map{{"trail_id", "t1"}, {"saved", true}});
        store->add_report(Map{{"kind", "MUD"}});

        EXPECT_EQ(run(client->sync_pending()), portal.body == "{}" ? 1 : 0) << portal.body.data();
        // A saved trail's answer must be a map; a report's must name what was stored.
        EXPECT_EQ(store->pending_count(), portal.body == "{}" ? 1 : 2) << portal.body.data();
        EXPECT_EQ(toasts, QStringList{not_the_service()}) << portal.body.data();
        // The pass stops at the first such answer: the rest would meet the same page.
        EXPECT_EQ(service.requests().size(), portal.body == "{}" ? 2 : 1) << portal.body.data();
    }
}

// Only a refusal of the refresh token itself ends the session.
TEST_F(ExactlyOnce, ARefreshThatGetsNoFairHearingKeepsTheSession) {
    const struct {
        LoopbackResponse refresh;
        bool signed_out;
    } cases[] = {
        {LoopbackResponse::json(503, Map{}), false}, {LoopbackResponse::json(429, Map{}), false},
        {LoopbackResponse::json(408, Map{}), false}, {LoopbackResponse::json(502, Map{}), false},
        {LoopbackResponse::drop(), false},           {LoopbackResponse::json(400, Map{}), true},
        {LoopbackResponse::json(401, Map{}), true},
    };
    for (const auto& c : cases) {
        sign_in();
        service.on("GET", "/groups/", LoopbackResponse::json(401, Map{{"detail", "first"}}));
        service.on("POST", "/auth/token/refresh/", c.refresh);
        const ApiResponse response = run(client->request("/groups/"));
        EXPECT_EQ(response.status, 401) << c.refresh.status;
        EXPECT_EQ(response.data.to_map().text(u"detail"), "first");
        EXPECT_EQ(app->access_token.isEmpty(), c.signed_out) << c.refresh.status;
        EXPECT_EQ(app->refresh_token.isEmpty(), c.signed_out) << c.refresh.status;
    }
}

// One phone, two riders: each account gets its own rides and reports and nothing of the other's.
TEST_F(ExactlyOnce, TheQueueGoesOnlyToTheAccountItWasMadeUnder) {
    service.on("POST", "/conditions/", [](const LoopbackRequest& r) {
        return created("c-" + r.json()->to_map().text(u"description"));
    });
    sign_in("access-a", "refresh-a", "rider-a");
    store->add_report(Map{{"description", "a's"}});
    app->logout();
    store->add_report(Map{{"description", "signed out"}});  // goes with the next sign-in
    sign_in("access-b", "refresh-b", "rider-b");
    store->add_report(Map{{"description", "b's"}});

    EXPECT_EQ(run(client->sync_pending()), 2);
    for (const LoopbackRequest& r : service.requests()) {
        EXPECT_EQ(r.header("Authorization"), "Bearer access-b");
        EXPECT_NE(r.json()->to_map().text(u"description"), "a's");
    }
    ASSERT_EQ(store->pending_count(), 1);  // a's report waits for a's account, untouched
    EXPECT_EQ(store->data.list(u"pending").at(0).to_map().text(u"user"), "rider-a");

    // A pass running across a sign-out stops there; the next account does not inherit it.
    service.clear_requests();
    app->logout();
    sign_in("access-a", "refresh-a", "rider-a");
    store->add_report(Map{{"description", "a's second"}});
    service.on("POST", "/conditions/", LoopbackResponse::hold());
    auto replay = client->sync_pending();
    ASSERT_TRUE(service.wait_for_requests(1));
    app->logout();
    sign_in("access-b", "refresh-b", "rider-b");
    ASSERT_TRUE(service.answer_held(created("c-1")));
    (void)run(std::move(replay));
    EXPECT_EQ(service.requests().size(), 1);
    EXPECT_EQ(service.requests().first().header("Authorization"), "Bearer access-a");
    ASSERT_EQ(store->pending_count(), 1);
    EXPECT_EQ(store->data.list(u"pending").at(0).to_map().text(u"user"), "rider-a");
}

// The account a queue belongs to is the one the service names for the tokens in use, learnt
// after sign-in, never the profile an earlier rider left behind.
TEST_F(ExactlyOnce, TheAccountIsLearntFromTheProfileOfTheTokensInUse) {
    app->logout();
    app->user.insert("id", "rider-a");  // the profile outlives sign-out
    store->add_report(Map{{"description", "on the phone"}});
    service.on("POST", "/auth/token/",
               LoopbackResponse::json(200, Map{{"access", "b"}, {"refresh", "rb"}}));
    service.on("GET", "/me/", LoopbackResponse::json(200, Map{{"id", "rider-b"}}));
    service.on("POST", "/conditions/", created("c-1"));
    EXPECT_TRUE(run(client->login("bea", "pw")));
    EXPECT_EQ(app->account_id, "rider-b");
    EXPECT_TRUE(wait_until([&] { return store->pending_count() == 0; }));
    EXPECT_EQ(service.requests_to("POST", "/conditions/").size(), 1);
}

// The rider deletes a machine whose creation went out and whose answer was lost: the service
// may hold it, so the next pass asks again under the same key and deletes what it names.
TEST_F(ExactlyOnce, AVehicleDeletedAfterItsCreationWentOutIsTakenOffTheAccount) {
    const Map vehicle{{"id", "v-1"}, {"make", "Honda"}};
    store->add_vehicle(vehicle);
    store->queue_operation("create_vehicle", vehicle);
    service.on("POST", "/vehicles/", LoopbackResponse::drop());
    (void)run(client->sync_pending());
    ASSERT_EQ(store->pending_count(), 1);

    store->remove_vehicle("v-1");
    EXPECT_EQ(store->withdraw_queued_vehicle("v-1"), 1);
    EXPECT_EQ(store->pending_count(), 1);  // kept, marked withdrawn
    service.clear_requests();
    service.on("POST", "/vehicles/", created("acc-1"));
    service.on("DELETE", "/vehicles/acc-1/", LoopbackResponse::empty(204));
    app->is_online = true;
    EXPECT_EQ(run(client->sync_pending()), 1);
    EXPECT_EQ(store->pending_count(), 0);
    EXPECT_EQ(service.requests_to("DELETE", "/vehicles/acc-1/").size(), 1);

    // Never sent: withdrawn at once, nothing goes.
    store->add_vehicle(vehicle);
    store->queue_operation("create_vehicle", vehicle);
    store->remove_vehicle("v-1");
    EXPECT_EQ(store->withdraw_queued_vehicle("v-1"), 1);
    EXPECT_EQ(store->pending_count(), 0);
}
