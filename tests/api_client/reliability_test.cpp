// The replay against a service that loses connections and fails at random, and the client
// against answers of every wrong shape.
#include <QDeadlineTimer>
#include <QHash>
#include <QSet>
#include <random>

#include "api_fixture.h"
#include "core/json.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

// A small stand-in for the service's ride, point, mark, vehicle and report tables. Repeated
// "client_id"s are kept once, as the real service does; a repeat that differs from the first
// delivery under the same "client_id" is counted as a conflict.
struct FakeService {
    // Points are kept as a set of ids, so a batch delivered twice still counts each point once.
    struct Ride {
        QSet<QString> points;
        bool finished = false;
    };
    QHash<QString, Ride> rides;
    QHash<QString, QString> ride_by_key;  // "client_id" of the creation: server id
    // Raised only for a key not seen before, so more creations than rides would mean that a ride
    // was sent under two keys.
    int creations = 0;
    QSet<QString> waypoints, vehicles, reports, saved_trails;
    QHash<QString, QByteArray> first_delivery;  // by "client_id"
    int conflicts = 0;
    QStringList ride_of_each_request;  // which ride each ride request belonged to, in order

    // Keeps the serialised bytes of the first delivery under a "client_id" and compares later ones
    // with them, without replacing the first. An identical repeat passes; one changed field counts
    // as a conflict. Points, marks, vehicles and reports share the map, so their ids must not
    // overlap.
    void remember(const Value& item) {
        const QString id = item.to_map().text(u"client_id");
        const QByteArray bytes = to_json(item);
        const auto known = first_delivery.constFind(id);
        if (known == first_delivery.cend()) {
            first_delivery.insert(id, bytes);
        } else if (known.value() != bytes) {
            ++conflicts;
        }
    }

    LoopbackResponse handle(const LoopbackRequest& r) {
        const Value body = r.json().value_or(Value());
        // Empty parts are skipped, so "/rides/srv-1/points/" becomes three parts: "rides", "srv-1"
        // and "points".
        const QStringList parts = r.path.split('/', Qt::SkipEmptyParts);
        if (parts.size() == 3 && parts[0] == "rides") ride_of_each_request.append(parts[1]);
        if (r.path == "/waypoints/") ride_of_each_request.append(body.to_map().text(u"ride"));
        if (r.path == "/rides/") {
            const QString key = body.to_map().text(u"client_id");
            // A repeated creation finds its key and gets the first one's id back, still with 201.
            // A client that lost the first answer thus learns the same id, such as "srv-1" for the
            // first ride created.
            if (!ride_by_key.contains(key)) {
                ride_by_key.insert(key, QString("srv-%1").arg(++creations));
                rides.insert(ride_by_key.value(key), {});
            }
            return LoopbackResponse::json(201, Map{{"id", ride_by_key.value(key)}});
        }
        // The `contains` check comes before the indexing below, because indexing a QHash adds a
        // missing key; a request for an unknown ride falls through to the 404.
        if (parts.size() == 3 && parts[0] == "rides" && rides.contains(parts[1])) {
            Ride& ride = rides[parts[1]];
            if (parts[2] == "points") {
                for (const Value& p : body.to_list()) {
                    ride.points.insert(p.to_map().text(u"client_id"));
                    remember(p);
                }
                return LoopbackResponse::json(201, Map{});
            }
            if (parts[2] == "finish") {
                ride.finished = true;
                return LoopbackResponse::json(200, Map{});
            }
        }
        if (r.path == "/waypoints/") {
            waypoints.insert(body.to_map().text(u"client_id"));
            remember(body);
            return LoopbackResponse::json(201, Map{{"id", body.to_map().text(u"client_id")}});
        }
        if (r.path == "/vehicles/") {
            vehicles.insert(body.to_map().text(u"client_id"));
            remember(body);
            return LoopbackResponse::json(201, Map{{"id", "v"}});
        }
        if (r.path == "/conditions/") {
            reports.insert(body.to_map().text(u"description"));
            remember(body);
            return LoopbackResponse::json(201, Map{{"id", body.to_map().text(u"client_id")}});
        }
        if (parts.size() == 3 && parts[0] == "trails" && parts[2] == "save") {
            saved_trails.insert(parts[1]);
            return LoopbackResponse::json(200, Map{});
        }
        return LoopbackResponse::json(404, Map{});
    }
};

// The ids are built from the numbers, so the test can name each one later: ride 2 has points
// "r2-p0", "r2-p1" and so on, and marks from "r2-w0". Each point lies 1e-4 degrees north of the
// one before.
Map make_ride(int ride, int points, int marks) {
    List list;
    for (int i = 0; i < points; ++i) {
        list.append(Map{{"client_id", QString("r%1-p%2").arg(ride).arg(i)},
                        {"latitude", 34.0 + i * 1e-4},
                        {"longitude", -92.0},
                        {"recorded_at", "2026-05-01T10:00:00"}});
    }
    List waypoints;
    for (int i = 0; i < marks; ++i) {
        waypoints.append(Map{{"id", QString("r%1-w%2").arg(ride).arg(i)},
                             {"latitude", 34.0},
                             {"longitude", -92.0},
                             {"kind", "HAZARD"}});
    }
    return Map{{"id", QString("ride-%1").arg(ride)}, {"points", list}, {"waypoints", waypoints}};
}

}  // namespace

using Reliability = ApiTest;

TEST_F(Reliability, AReplayThroughRandomFaultsDeliversEverythingAndCreatesEachRideOnce) {
    make_client(2000);
    sign_in();
    FakeService fake;
    // The fixed seed gives the same sequence of rolls in each run; which request meets which roll
    // still depends on the order of arrival.
    std::mt19937 faults(20261230);
    int dropped = 0, failed = 0, lost = 0;
    service.set_fallback([&](const LoopbackRequest& r) {
        // Of the 100 possible rolls, 0 to 11 drop the request unhandled, 12 to 23 answer 500, 24
        // to 29 handle it and then drop the answer, and the other 70 go through.
        const int roll = int(faults() % 100);
        if (roll < 12) {
            ++dropped;
            return LoopbackResponse::drop();
        }
        if (roll < 24) {
            ++failed;
            return LoopbackResponse::json(500, Map{{"detail", "busy"}});
        }
        // The fake acts before the answer may be dropped. This is the hard case: the work is done,
        // the client cannot know it, and the "client_id" keeps the repeat from counting twice.
        LoopbackResponse answer = fake.handle(r);
        // The answer to an accepted item is lost on the way back.
        if (roll < 30) {
            ++lost;
            return LoopbackResponse::drop();
        }
        return answer;
    });

    constexpr int kRides = 6, kPoints = 520, kMarks = 3;
    for (int i = 0; i < kRides; ++i) {
        // Half the rides are created while recording, as the recorder does, then finished.
        const Map ride = make_ride(i, kPoints, kMarks);
        // Even-numbered rides reach the store twice, by create_ride and then by finish_ride, and
        // must still end up as one ride on the service.
        if (i % 2 == 0) store->create_ride(ride);
        store->finish_ride(ride);
    }
    for (int i = 0; i < 4; ++i) {
        const Map vehicle{{"id", QString("veh-%1").arg(i)}, {"make", "Honda"}, {"type", "ATV"}};
        store->add_vehicle(vehicle);
        store->queue_operation("create_vehicle", vehicle);
        store->add_report(
            Map{{"id", QString("rep-%1").arg(i)}, {"description", QString("d%1").arg(i)}});
    }
    // The space checks that the id is escaped in the path; the fake keeps the raw segment, so
    // "t%201" is expected below.
    store->queue_operation("save_trail", Map{{"trail_id", "t 1"}, {"saved", true}});
    const qsizetype queued = store->pending_count();

    int runs = 0;
    QDeadlineTimer deadline(90'000);
    // One run can leave entries behind after a fault, so runs repeat until the queue is empty. The
    // limits of 400 runs and 90 s turn a queue that does not empty into a failure instead of an
    // endless loop.
    while (store->pending_count() > 0 && runs < 400 && !deadline.hasExpired()) {
        (void)run(client->sync_pending());
        ++runs;
    }
    ASSERT_EQ(store->pending_count(), 0) << runs << " runs";
    EXPECT_GT(dropped + failed + lost, 20);  // the faults really happened

    // Each ride exactly once on the service, and that one is the ride the phone knows.
    const Map server_ids = store->data.map(u"ride_server_ids");
    EXPECT_EQ(fake.creations, kRides);
    EXPECT_EQ(server_ids.size(), kRides);
    QSet<QString> named;
    for (int i = 0; i < kRides; ++i) {
        const QString server_id = server_ids.text(QString("ride-%1").arg(i));
        // Fatal, since indexing fake.rides with an unknown id would add an empty ride.
        ASSERT_TRUE(fake.rides.contains(server_id)) << i;
        named.insert(server_id);
        const auto& ride = fake.rides[server_id];
        EXPECT_TRUE(ride.finished);
        EXPECT_EQ(ride.points.size(), kPoints);
        for (int p = 0; p < kPoints; ++p) {
            EXPECT_TRUE(ride.points.contains(QString("r%1-p%2").arg(i).arg(p)));
        }
        for (int w = 0; w < kMarks; ++w) {
            EXPECT_TRUE(fake.waypoints.contains(QString("r%1-w%2").arg(i).arg(w)));
        }
    }
    EXPECT_EQ(named.size(), kRides);
    // Whatever was sent again went with the same "client_id" and the same content.
    EXPECT_EQ(fake.conflicts, 0);
    // The rides went side by side: their requests interleave on the service.
    int switches = 0;
    for (qsizetype i = 1; i < fake.ride_of_each_request.size(); ++i)
        switches += fake.ride_of_each_request[i] != fake.ride_of_each_request[i - 1];
    // Sending each ride in full before the next would give 5 switches for 6 rides, so a count
    // above 6 is asked for.
    EXPECT_GT(switches, kRides);
    EXPECT_EQ(fake.vehicles, (QSet<QString>{"veh-0", "veh-1", "veh-2", "veh-3"}));
    EXPECT_EQ(fake.reports, (QSet<QString>{"d0", "d1", "d2", "d3"}));
    EXPECT_EQ(fake.saved_trails, QSet<QString>{"t%201"});

    // Nothing the rider recorded is gone from the phone, in memory or on disk.
    store->flush();
    // A second store opened on the same path, after the flush, shows what would survive a restart.
    OfflineStore reopened(OfflineStore::Options{store->path(), &clock, &random});
    for (const OfflineStore* s : {store.get(), &reopened}) {
        const Map rides = s->data.map(u"rides");
        EXPECT_EQ(rides.size(), kRides);
        for (const auto& [id, ride] : rides) {
            EXPECT_EQ(ride.to_map().list(u"points").size(), kPoints) << id.toStdString();
        }
        EXPECT_EQ(s->data.list(u"reports").size(), 4);
        EXPECT_EQ(s->data.map(u"ride_server_ids"), server_ids);
        EXPECT_EQ(s->pending_count(), 0);
    }
    // 4 vehicles, 4 reports and 1 saved trail make 9, and with at least one entry for each ride
    // that gives 15.
    EXPECT_GE(queued, kRides + 9);
}

TEST_F(Reliability, MalformedAnswersNeverCrashTheClient) {
    // 100,000 open brackets could exhaust the stack of a parser that recurses without a depth
    // limit.
    const QByteArray deep(100000, '[');
    const QByteArray bodies[] = {
        "",
        "nul",
        "{\"access\":",
        "\xff\xfegarbage",
        deep,
        "[[[]]]",
        "\"text\"",
        "12345678901234567890123",
        "-1e999",
        "true",
        R"({"access":7,"refresh":[],"map":[]})",
        R"({"results":{"0":1},"map":{"min_zoom":"x","max_zoom":null,"provider":[]}})",
        R"({"id":{"nested":true},"plan":["x"],"detail":null})",
    };
    for (const QByteArray& body : bodies) {
        for (const int status : {200, 401, 500}) {
            // Each round starts signed in and, a few lines on, with an empty queue, so that what a
            // 401 or a failed replay did in one round does not carry over to the next.
            sign_in();
            service.clear_requests();
            store->data.insert("pending", List{});
            service.set_fallback(
                [&](const LoopbackRequest&) { return LoopbackResponse::raw(status, body); });
            store->finish_ride(make_ride(1, 3, 1));
            store->queue_operation("create_vehicle", Map{{"id", "v"}});
            (void)run(client->load_client_config());
            (void)run(client->load_profile());
            (void)run(client->load_trails());
            (void)run(client->load_nearby_trails(1, 2, 60));
            (void)run(client->load_riding_areas(1.0, 2.0, "q"));
            (void)run(client->register_account("a", "b", "c", "d"));
            (void)run(client->sync_pending());
            // The bodies include a zoom that is text and one that is null; the range must stay
            // ordered and within 0 to 22 whatever arrived.
            EXPECT_GE(client->map_min_zoom, 0);
            EXPECT_LE(client->map_max_zoom, 22);
            EXPECT_LE(client->map_min_zoom, client->map_max_zoom);
        }
    }
    // The ride's points never went anywhere but the phone.
    EXPECT_EQ(store->data.map(u"rides").map(u"ride-1").list(u"points").size(), 3);
}

TEST_F(Reliability, AHugeListAnswerIsReadWhole) {
    QByteArray huge = "{\"results\":[";
    qsizetype rows = 0;
    for (; huge.size() < 2 * 1024 * 1024; ++rows) {
        huge += "{\"id\":[1,2,{\"x\":null}],\"n\":1e308,\"name\":\"Ridge\"},";
    }
    // The closing "{}" follows the last comma, which keeps the JSON valid, and counts as one more
    // element; hence rows + 1 below.
    huge += "{}]}";
    service.on("GET", "/trails/", LoopbackResponse::raw(200, huge));
    EXPECT_EQ(run(client->load_trails()).size(), rows + 1);
}
