// Replay of the offline queue against a loopback service.
#include "api_fixture.h"
#include "core/json.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

LoopbackResponse created(const Value& body) {
    return LoopbackResponse::json(201, body);
}

// The index decides what later checks can tell apart: the key shows which point a batch starts
// with, and the altitude is null for an even index and 120.5 for an odd one, so pt-0 and pt-1
// cover both forms.
Map make_point(int i) {
    return Map{{"client_id", QString("pt-%1").arg(i)},
               {"latitude", 34.0 + i * 1e-5},
               {"longitude", -92.0 - i * 1e-5},
               {"altitude_m", i % 2 ? Value(120.5) : Value()},
               {"speed_mps", 4.25},
               {"accuracy_m", 3},
               {"recorded_at", "2026-05-01 14:00:00"}};
}

// The distance of 1234.5 differs from the zero expected in the creation body, so a creation that
// copied it would show up. Without points or marks the lists are present but empty.
Map make_ride(const QString& id, int points, int marks = 0) {
    List list;
    for (int i = 0; i < points; ++i) list.append(make_point(i));
    List waypoints;
    for (int i = 0; i < marks; ++i) {
        waypoints.append(Map{{"id", QString("wp-%1").arg(i)},
                             {"latitude", 34.5},
                             {"longitude", -92.5},
                             {"kind", "HAZARD"},
                             {"severity", 3}});
    }
    return Map{{"id", id},
               {"name", "Ozark loop"},
               {"started_at", "2026-05-01T13:00:00"},
               {"distance_m", 1234.5},
               {"points", list},
               {"waypoints", waypoints}};
}

}  // namespace

class Sync : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        sign_in();
        // The base SetUp has to run first, as the client connected here comes from it. A test that
        // replaces the client loses this connection, and completed then stays as it was.
        QObject::connect(client.get(), &ApiClient::sync_completed,
                         [this](int count) { completed.append(count); });
        // The slash in the server id makes path encoding visible: points must go to
        // /rides/srv%2F1/points/, while bodies and the id map keep the plain srv/1. The exact
        // route answers the creation, the prefix route the points and finish requests.
        service.on("POST", "/rides/", created(Map{{"id", "srv/1"}}));
        service.on_prefix("POST", "/rides/", created(Map{}));
        service.on("POST", "/waypoints/", created(Map{{"id", "wp-srv"}}));
        service.on("POST", "/conditions/", created(Map{{"id", "c-srv"}}));
        service.on("POST", "/vehicles/", created(Map{{"id", "v-srv"}}));
        service.on_prefix("POST", "/trails/", LoopbackResponse::json(200, Map{}));
    }

    // Arrival order is kept, so comparing this list checks the sequence of requests as well as
    // their paths.
    QStringList targets() const {
        QStringList out;
        for (const auto& r : service.requests()) out << r.method + ' ' + r.path;
        return out;
    }
    QStringList pending_kinds() const {
        QStringList out;
        for (const Value& op : store->data.list(u"pending")) out << op.to_map().text(u"kind");
        return out;
    }

    // One entry per sync_completed signal, so an empty list proves that the signal was not sent.
    QList<int> completed;
};

TEST_F(Sync, AFinishedRideGoesAsCreationBatchesMarksThenFinish) {
    const Map ride = make_ride("ride-1", 600, 2);
    store->finish_ride(ride);

    // The result counts queue operations, not requests: this one finish_ride leads to seven
    // requests and still counts as 1.
    EXPECT_EQ(run(client->sync_pending()), 1);
    // 600 points go in batches of 250, 250 and 100, hence three points requests between the
    // creation and the two marks.
    EXPECT_EQ(targets(),
              (QStringList{"POST /rides/", "POST /rides/srv%2F1/points/",
                           "POST /rides/srv%2F1/points/", "POST /rides/srv%2F1/points/",
                           "POST /waypoints/", "POST /waypoints/", "POST /rides/srv%2F1/finish/"}));
    const auto& sent = service.requests();
    // The creation describes a ride that is just starting: status RECORDING and zero totals,
    // although the stored ride has its distance. start_location is taken from pt-0, and key order
    // matters because raw text is compared.
    EXPECT_EQ(sent[0].body,
              R"({"client_id":"ride-1","name":"Ozark loop","status":"RECORDING",)"
              R"("started_at":"2026-05-01T13:00:00",)"
              R"("start_location":{"longitude":-92.0,"latitude":34.0},"distance_m":0,)"
              R"("duration_s":0,"max_speed_mps":0.0,"elevation_gain_m":0.0})");
    const List first = sent[1].json()->to_list();
    ASSERT_EQ(first.size(), 250);
    EXPECT_EQ(sent[2].json()->to_list().size(), 250);
    const List last = sent[3].json()->to_list();
    ASSERT_EQ(last.size(), 100);
    // The third batch starts at pt-500, so its index 99 is pt-599, the last point of the ride.
    EXPECT_EQ(last.at(99).to_map().text(u"client_id"), "pt-599");
    // The flat latitude and longitude of the stored point become a nested location, and a null
    // altitude is sent as null instead of being left out.
    EXPECT_EQ(to_json(first.at(0)),
              R"({"client_id":"pt-0","location":{"longitude":-92.0,"latitude":34.0},)"
              R"("recorded_at":"2026-05-01 14:00:00","altitude_m":null,"speed_mps":4.25,)"
              R"("accuracy_m":3})");
    EXPECT_EQ(first.at(1).to_map().value(u"altitude_m"), Value(120.5));
    // The mark names its ride by the server id from the creation's answer, so it cannot go before
    // that answer. Its own id turns into client_id, and the absent description becomes an empty
    // string.
    EXPECT_EQ(
        sent[4].body,
        R"({"ride":"srv/1","client_id":"wp-0","location":{"longitude":-92.5,"latitude":34.5},)"
        R"("kind":"HAZARD","description":"","severity":3})");
    EXPECT_EQ(sent[6].body, "{}");

    // The link from local to server id outlives the queue entry; a later run finds the ride here
    // and skips its creation.
    EXPECT_EQ(store->data.map(u"ride_server_ids").text(u"ride-1"), "srv/1");
    EXPECT_EQ(store->pending_count(), 0);
    EXPECT_EQ(completed, QList<int>{1});
    EXPECT_EQ(app->last_sync_at, "14:30:05");

    // What the replay saved is what a restarted app finds.
    store->flush();
    // The first store is still open here, so the second one sees what flush() wrote to the file,
    // not what the first holds in memory.
    OfflineStore reopened(OfflineStore::Options{store->path(), &clock, &random});
    EXPECT_EQ(reopened.pending_count(), 0);
    EXPECT_EQ(reopened.data.map(u"ride_server_ids").text(u"ride-1"), "srv/1");
}

TEST_F(Sync, AFailedBatchStopsTheFinishAndTheNextRunResendsFromTheFirstBatch) {
    int batches = 0;
    // This exact route takes over from the prefix route of SetUp. Only the second call gets a 500;
    // the counter runs on, so the next run's three batches are calls 3, 4 and 5 and succeed.
    service.on("POST", "/rides/srv%2F1/points/", [&](const LoopbackRequest&) {
        return ++batches == 2 ? LoopbackResponse::json(500, Map{}) : created(Map{});
    });
    store->finish_ride(make_ride("ride-1", 600, 1));

    // The creation and the first batch got through, yet the count is 0 and the operation stays
    // queued, because finish_ride counts only once its last step is done.
    EXPECT_EQ(run(client->sync_pending()), 0);
    EXPECT_EQ(targets(), (QStringList{"POST /rides/", "POST /rides/srv%2F1/points/",
                                      "POST /rides/srv%2F1/points/"}));
    EXPECT_EQ(pending_kinds(), QStringList{"finish_ride"});
    EXPECT_TRUE(completed.isEmpty());
    EXPECT_EQ(app->last_sync_at, "Never");

    // Copied before clear_requests() empties the log it comes from.
    const QByteArray first_batch = service.requests()[1].body;
    service.clear_requests();
    EXPECT_EQ(run(client->sync_pending()), 1);
    // The ride is not created again; every point goes again with its same "client_id".
    EXPECT_EQ(targets().first(), "POST /rides/srv%2F1/points/");
    // The first batch had already been accepted and still goes again: progress is kept for the
    // creation, not for each batch.
    EXPECT_EQ(service.requests().first().body, first_batch);
    EXPECT_EQ(service.requests_to("POST", "/rides/").size(), 0);
    EXPECT_EQ(targets().last(), "POST /rides/srv%2F1/finish/");
    EXPECT_EQ(store->pending_count(), 0);
}

// Batches are written on a worker when the points hold plain values, on the app thread when
// not; points built in memory, read back from the file or holding odd entries all go as before.
TEST_F(Sync, PointBatchesAreTheSameWhereverThePointsComeFrom) {
    // Takes the points bodies and empties the log, so each call returns just what was sent since
    // the one before. One path is enough because the creation route gives every ride here the id
    // srv/1.
    const auto batches = [&] {
        QList<QByteArray> bodies;
        for (const auto& r : service.requests_to("POST", "/rides/srv%2F1/points/"))
            bodies << r.body;
        service.clear_requests();
        return bodies;
    };
    store->finish_ride(make_ride("ride-1", 600));
    ASSERT_EQ(run(client->sync_pending()), 1);
    const QList<QByteArray> from_memory = batches();
    ASSERT_EQ(from_memory.size(), 3);

    // Points carry no ride id and make_point() gives the same ones, so ride-2 must yield the same
    // bytes as ride-1.
    store->finish_ride(make_ride("ride-2", 600));
    store->flush();
    client.reset();
    // make_unique builds the new store before the assignment destroys the old one, so the file
    // must be complete by now, which is what the flush() above is for. The old client is gone
    // already, so it is not left working on a destroyed store.
    store = std::make_unique<OfflineStore>(
        OfflineStore::Options{dir.filePath("kelvaro_offline.json"), &clock, &random});
    make_client();
    ASSERT_EQ(run(client->sync_pending()), 1);
    EXPECT_EQ(batches(), from_memory);

    // The text entry is dropped without failing the ride. In the other entry the number 7 becomes
    // the text "7", the longitude "east" becomes 0.0, the map under altitude_m passes unchanged,
    // and the absent speed and accuracy become null.
    Map odd = make_ride("ride-3", 0);
    odd.insert("points", List{"not a point", Map{{"client_id", 7},
                                                 {"latitude", 1.5},
                                                 {"longitude", "east"},
                                                 {"altitude_m", Map{{"m", 1}}},
                                                 {"recorded_at", "t"}}});
    store->finish_ride(odd);
    ASSERT_EQ(run(client->sync_pending()), 1);
    EXPECT_EQ(batches(),
              QList<QByteArray>{R"([{"client_id":"7","location":{"longitude":0.0,"latitude":1.5},)"
                                R"("recorded_at":"t","altitude_m":{"m":1},"speed_mps":null,)"
                                R"("accuracy_m":null}])"});
}

TEST_F(Sync, RideCreationNeedsPointsAndHappensOnce) {
    // The stored ride is the live one: its points count, not the queued copy's.
    const Map live = make_ride("live", 0);
    store->create_ride(live);
    // A ride with a known server id counts as created without a request, which gives the 1 below.
    // The other two have no points, so they stay queued.
    store->data.map(u"ride_server_ids").insert("known", "srv-known");
    store->queue_operation("create_ride", make_ride("known", 3));
    store->queue_operation("create_ride", Map{{"id", "no-points"}});

    EXPECT_EQ(run(client->sync_pending()), 1);
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(pending_kinds(), (QStringList{"create_ride", "create_ride"}));

    // live is const, but list() hands out the list that the stored ride shares, so the new point
    // reaches the store without a second create_ride.
    live.list(u"points").append(make_point(0));
    store->mark_ride_changed("live");
    EXPECT_EQ(run(client->sync_pending()), 1);
    EXPECT_EQ(targets(), QStringList{"POST /rides/"});
    EXPECT_EQ(pending_kinds(), QStringList{"create_ride"});
    EXPECT_EQ(store->data.map(u"ride_server_ids").text(u"live"), "srv/1");
}

TEST_F(Sync, AnOperationQueuedDuringTheReplaySurvivesIt) {
    // With its answer held, the replay stays in the middle of this request. Waiting for the
    // request to arrive then makes sure that the second sync and the second report happen during
    // the replay, not before it.
    service.on("POST", "/conditions/", LoopbackResponse::hold());
    store->add_report(Map{{"kind", "MUD"}});
    auto replay = client->sync_pending();
    ASSERT_TRUE(service.wait_for_requests(1));
    EXPECT_TRUE(client->busy());
    EXPECT_EQ(run(client->sync_pending()), 0);  // one replay at a time
    store->add_report(Map{{"kind", "ROCK"}});

    ASSERT_TRUE(service.answer_held(created(Map{{"id", "c1"}})));
    EXPECT_EQ(run(std::move(replay)), 1);
    EXPECT_FALSE(client->busy());
    // The replay removes the operation it sent and does not clear the whole queue. ROCK was added
    // after the start, so it waits for the next run and no second request goes out.
    ASSERT_EQ(store->pending_count(), 1);
    EXPECT_EQ(store->data.list(u"pending").at(0).to_map().map(u"payload").text(u"kind"), "ROCK");
    EXPECT_EQ(service.requests().size(), 1);
}

TEST_F(Sync, OfflineStopsTheWalkAnOnlineFailureDoesNot) {
    // failure is the answer to the report, the first of three queued operations; sent and left are
    // the requests and the queue expected afterwards. A 503 holds back only the report, while a
    // dropped connection keeps all three.
    const struct {
        LoopbackResponse failure;
        QStringList sent;
        QStringList left;
    } cases[] = {
        {LoopbackResponse::json(503, Map{{"detail", "busy"}}),
         {"POST /conditions/", "POST /vehicles/", "POST /trails/t1/save/"},
         {"trail_report"}},
        // The kept-alive connection breaks without an answer: the report carries its key, so
        // the network stack sends it once more on a fresh connection, then the walk stops.
        {LoopbackResponse::drop(),
         {"POST /conditions/", "POST /conditions/"},
         {"trail_report", "create_vehicle", "save_trail"}},
    };
    for (const auto& c : cases) {
        // A case leaves operations queued and may leave the app offline, so the queue, the log and
        // the online flag are set back first.
        store->data.insert("pending", List{});
        service.clear_requests();
        app->is_online = true;
        service.on("POST", "/conditions/", c.failure);
        store->add_report(Map{{"kind", "MUD"}});
        store->queue_operation("create_vehicle", Map{{"id", "v1"}});
        store->queue_operation("save_trail", Map{{"trail_id", "t1"}, {"saved", true}});
        (void)run(client->sync_pending());
        EXPECT_EQ(targets(), c.sent);
        const auto reports = service.requests_to("POST", "/conditions/");
        // After the drop there are two reports, and equal bodies show that the second carries the
        // same key. In the 503 case first and last are the same request.
        EXPECT_EQ(reports.first().body, reports.last().body);
        EXPECT_EQ(pending_kinds(), c.left);
    }
}

TEST_F(Sync, UnknownAndMalformedOperationsAreDroppedAndCounted) {
    store->queue_operation("delete_everything", Map{{"x", 1}});
    // These two go straight into the list because queue_operation() takes a kind and a payload map
    // and could not make them: one is no map at all, the other has a number as its kind and text
    // as its payload.
    store->data.list(u"pending").append("not an operation");
    store->data.list(u"pending").append(Map{{"kind", 7}, {"payload", "x"}});
    // A dropped operation counts as done, so entries that cannot be sent do not stay in the queue.
    EXPECT_EQ(run(client->sync_pending()), 3);
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_EQ(store->pending_count(), 0);
    EXPECT_EQ(completed, QList<int>{3});
}

TEST_F(Sync, NothingToDoSendsNothing) {
    EXPECT_EQ(run(client->sync_pending()), 0);  // empty queue
    store->add_report(Map{{"kind", "MUD"}});
    app->access_token.clear();
    EXPECT_EQ(run(client->sync_pending()), 0);  // signed out
    // The queue is now text instead of a list. Signing in again matters, as without a token the
    // run would return 0 for that reason alone.
    store->data.insert("pending", "corrupt");
    sign_in();
    EXPECT_EQ(run(client->sync_pending()), 0);
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(completed.isEmpty());
}

TEST_F(Sync, VehicleAndReportBodiesTakeTheirFallbacks) {
    // This adds the local copy but queues nothing: the report below is found at index 2, behind
    // just the two create_vehicle entries.
    store->add_vehicle(Map{{"id", "v-local"}, {"make", "Polaris"}, {"_local", true}});
    // The year 2021.9 is cut to 2021, not rounded; the space in DIRT BIKE becomes an underscore;
    // 12 miles become 12.0 and the text "3.5" a number. Absent texts are sent as empty strings.
    store->queue_operation("create_vehicle", Map{{"id", "v-local"},
                                                 {"year", 2021.9},
                                                 {"make", "Polaris"},
                                                 {"type", "DIRT BIKE"},
                                                 {"miles", 12},
                                                 {"hours", "3.5"}});
    store->queue_operation("create_vehicle", Map{{"client_id", "c-2"}, {"id", "ignored"}});
    store->add_report(Map{{"id", "r1"}, {"latitude", 34.5}, {"recorded_at", "x"}});
    // Read now because the operation is gone once it has been sent. The body must carry this key,
    // not the report's own id r1.
    const QString report_key = store->data.list(u"pending").at(2).to_map().text(u"client_id");

    EXPECT_EQ(run(client->sync_pending()), 3);
    const auto vehicles = service.requests_to("POST", "/vehicles/");
    ASSERT_EQ(vehicles.size(), 2);
    EXPECT_EQ(vehicles[0].body,
              R"({"client_id":"v-local","year":2021,"make":"Polaris","model":"","nickname":"",)"
              R"("vehicle_type":"DIRT_BIKE","mileage":12.0,"engine_hours":3.5,)"
              R"("modifications":"","notes":""})");
    EXPECT_EQ(vehicles[1].json()->to_map().text(u"client_id"), "c-2");
    EXPECT_EQ(vehicles[1].json()->to_map().text(u"vehicle_type"), "UTV");
    EXPECT_TRUE(store->data.list(u"vehicles").empty());  // the phone copy went with it
    // Kind, severity and longitude were not given, so they go as OTHER, 1 and 0.0.
    EXPECT_EQ(service.requests_to("POST", "/conditions/").first().body,
              R"({"client_id":")" + report_key.toUtf8() +
                  R"(","location":{"longitude":0.0,"latitude":34.5},"kind":"OTHER",)"
                  R"("description":"","severity":1})");
}

TEST_F(Sync, EachRideKeepsItsOrderWhileOtherRidesInterleave) {
    // Every answer takes a moment, as over a real link, so rides replayed side by side overlap.
    service.on("POST", "/rides/", [](const LoopbackRequest& r) {
        // The ride's name comes back as its server id, so later paths and marks say which ride
        // they belong to, as in /rides/r0/points/.
        return created(Map{{"id", r.json()->to_map().text(u"name")}}).after(3);
    });
    service.on_prefix("POST", "/rides/",
                      [](const LoopbackRequest&) { return created(Map{}).after(3); });
    service.on("POST", "/waypoints/", [](const LoopbackRequest&) {
        return created(Map{{"id", "wp"}}).after(3);
    });
    constexpr int kRides = 3;
    for (int i = 0; i < kRides; ++i) {
        Map ride = make_ride(QString("ride-%1").arg(i), 600, 2);
        ride.insert("name", QString("r%1").arg(i));
        if (i == 0) store->create_ride(ride);  // created while recording, then finished
        store->finish_ride(ride);
    }
    store->add_report(Map{{"kind", "MUD"}});

    // Three finish_ride operations, one create_ride for ride-0 and one report make 5.
    EXPECT_EQ(run(client->sync_pending()), kRides + 2);
    EXPECT_EQ(store->pending_count(), 0);

    // Per ride: creation, batches of points in order, marks in order, finish.
    QHash<QString, QStringList> per_ride;
    QStringList ride_of_each_request;
    for (const LoopbackRequest& r : service.requests()) {
        QString ride;
        QString step;
        if (r.path == "/rides/") {
            ride = r.json()->to_map().text(u"name");
            step = "create";
        } else if (r.path == "/waypoints/") {
            ride = r.json()->to_map().text(u"ride");
            step = "mark " + r.json()->to_map().text(u"client_id");
        } else if (r.path.endsWith("/points/")) {
            // Split at its slashes, /rides/r0/points/ has an empty field 0, then rides, then r0 as
            // field 2.
            ride = r.path.section('/', 2, 2);
            step = "points from " + r.json()->to_list().at(0).to_map().text(u"client_id");
        } else if (r.path.endsWith("/finish/")) {
            ride = r.path.section('/', 2, 2);
            step = "finish";
        } else {
            // The report belongs to no ride and would add false switches to the sequence.
            continue;
        }
        per_ride[ride].append(step);
        ride_of_each_request.append(ride);
    }
    const QStringList expected{"create",
                               "points from pt-0",
                               "points from pt-250",
                               "points from pt-500",
                               "mark wp-0",
                               "mark wp-1",
                               "finish"};
    ASSERT_EQ(per_ride.size(), kRides);
    for (const auto& [ride, steps] : per_ride.asKeyValueRange()) {
        EXPECT_EQ(steps, expected) << ride.toStdString();
    }
    // The rides were on the wire together, not one after another.
    int switches = 0;
    for (qsizetype i = 1; i < ride_of_each_request.size(); ++i)
        switches += ride_of_each_request[i] != ride_of_each_request[i - 1];
    // Each ride sends 7 requests. Three rides one after another would switch only twice in the 21
    // entries, so more than 6 switches cannot come from a serial replay.
    EXPECT_GT(switches, kRides * 2) << ride_of_each_request.join(' ').toStdString();
    EXPECT_EQ(service.requests_to("POST", "/conditions/").size(), 1);
    // ride-0 was queued for both creation and finish, yet it must be created just once.
    EXPECT_EQ(service.requests_to("POST", "/rides/").size(), kRides);
}

// A chat message or feed post written offline goes under the key of its first try, so the
// service can take it for that try; the progress names each item as it goes and counts it done.
TEST_F(Sync, GroupWritingsGoUnderTheirFirstKeyAndTheProgressMovesWithThem) {
    service.on("POST", "/group-messages/", created(Map{{"id", "m1"}}));
    service.on("POST", "/group-posts/",
               LoopbackResponse::json(403, Map{{"detail", "Leaders only"}}));
    store->queue_operation("group_message", Map{{"client_id", "first-try"},
                                                {"group", "g-1"},
                                                {"group_name", "Ozark Crew"},
                                                {"body", "Ride at 9"}});
    store->queue_operation("group_post", Map{{"group", "g-1"}, {"body", "Trail open"}});
    store->add_report(Map{{"kind", "MUD"}});
    const QString post_key = store->data.list(u"pending").at(1).to_map().text(u"client_id");

    QStringList seen;
    QObject::connect(client.get(), &ApiClient::replay_progress_changed,
                     [&](const ReplayProgress& p) {
                         // An empty kind shows as two spaces in a row, as in the first and last
                         // texts expected below.
                         seen << QString("%1 %2/%3 %4 %5")
                                     .arg(p.running ? "run" : "end")
                                     .arg(p.finished)
                                     .arg(p.total)
                                     .arg(p.kind)
                                     .arg(p.failures.size());
                     });
    // Two, not three: the refused post is finished and leaves the queue, but it is not counted as
    // a success.
    EXPECT_EQ(run(client->sync_pending()), 2);

    const auto message = service.requests_to("POST", "/group-messages/");
    ASSERT_EQ(message.size(), 1);
    // group_name stays on the phone; the body has only the group's id, the text and the key.
    EXPECT_EQ(QString::fromUtf8(message[0].body),
              R"({"group":"g-1","body":"Ride at 9","client_id":"first-try"})");
    // Without a key of its own, the operation's is the post's.
    EXPECT_EQ(service.requests_to("POST", "/group-posts/")[0].json()->to_map().text(u"client_id"),
              post_key);
    // Eight signals: one at the start, two for each operation (when it is named and when it is
    // finished) and one at the end. The failure count rises in the same signal that finishes
    // group_post.
    EXPECT_EQ(seen,
              (QStringList{"run 0/3  0", "run 0/3 group_message 0", "run 1/3 group_message 0",
                           "run 1/3 group_post 0", "run 2/3 group_post 1", "run 2/3 trail_report 1",
                           "run 3/3 trail_report 1", "end 3/3  1"}));
    const ReplayProgress& last = client->replay_progress();
    ASSERT_EQ(last.failures.size(), 1);
    EXPECT_EQ(last.failures[0].kind, "group_post");
    EXPECT_EQ(last.failures[0].answer.status, 403);
    // Refused for good: off the queue, with the toast naming it.
    EXPECT_TRUE(pending_kinds().isEmpty());
}

// The platform's word that the network is gone makes the app offline at once; its return
// asks the service, whose answer makes it online again.
TEST_F(Sync, ThePlatformsNetworkStateMovesConnectivity) {
    service.on("GET", "/config/", LoopbackResponse::json(200, Map{}));
    QList<bool> changes;
    QObject::connect(client.get(), &ApiClient::connectivity_changed,
                     [&](bool online) { changes.append(online); });
    client->set_network_reachable(false);
    EXPECT_FALSE(app->is_online);
    EXPECT_TRUE(service.requests().isEmpty());
    client->set_network_reachable(true);
    // The flag changes only once /config/ has been answered, so the test waits instead of checking
    // right after the call.
    ASSERT_TRUE(wait_until([&] { return app->is_online; }));
    EXPECT_EQ(service.requests_to("GET", "/config/").size(), 1);
    EXPECT_EQ(changes, (QList<bool>{false, true}));
    client->set_network_reachable(true);  // no change: nothing asked
    // A request sent by mistake would arrive after the call returns, so the count is taken only
    // after this.
    settle();
    EXPECT_EQ(service.requests_to("GET", "/config/").size(), 1);
}
