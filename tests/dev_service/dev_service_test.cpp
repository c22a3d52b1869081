// The stand-in service in-process on a free loopback port, driven by the app's own ApiClient
// over real HTTP, with the app's shared objects on real files in a temporary directory.
#include "dev_service.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPasswordDigestor>
#include <QTcpSocket>
#include <memory>

#include "core/json.h"
#include "dev_service_fixture.h"
#include "map_canvas/map_canvas.h"
#include "platform/files.h"
#include "platform/log.h"

namespace kelvaro::dev {
namespace {

// The steps share one account and build on each other: registration leaves the session in app, and
// the profile, privacy, list and config calls after it use that session, so their order matters.
TEST_F(DevServiceTest, RegisterSignInProfileAndConfig) {
    const Map registered =
        run(client->register_account("rider", "r@example.org", "trail-pass-1", "Sam"));
    ASSERT_TRUE(registered.boolean(u"ok")) << registered.text(u"message").toStdString();
    // Registration signs the rider in as well: the tokens and the user are in app without a login
    // call. The user map is what the service sent back, so it must not carry the password.
    EXPECT_FALSE(app->access_token.isEmpty());
    EXPECT_FALSE(app->refresh_token.isEmpty());
    EXPECT_EQ(app->user.text(u"display_name"), "Sam");
    EXPECT_EQ(app->user.text(u"plan"), "FREE");
    EXPECT_FALSE(app->user.contains(u"password"));

    // A second registration of the name reads as the service's own field message.
    const Map again = run(client->register_account("rider", "", "trail-pass-2", ""));
    EXPECT_FALSE(again.boolean(u"ok"));
    EXPECT_EQ(again.text(u"message"), "A user with that username already exists.");

    // The refused login comes first, so the test also shows that a wrong password does not block
    // the right one straight after it.
    EXPECT_FALSE(run(client->login("rider", "wrong-password")));
    ASSERT_TRUE(run(client->login("rider", "trail-pass-1")));

    // The name goes out as " Sam R " and comes back as "Sam R", so the service trims it. No
    // profile load follows, so update_profile itself must have put the answer into app->user.
    const ApiResponse edited = run(
        client->update_profile(Map{{"display_name", " Sam R "}, {"riding_styles", List{"UTV"}}}));
    ASSERT_TRUE(edited.ok);
    EXPECT_EQ(app->user.text(u"display_name"), "Sam R");

    ApiResponse privacy = run(client->update_privacy(Map{{"equipment_visibility", "GROUPS"}}));
    ASSERT_TRUE(privacy.ok);
    // A separate GET proves the value was stored and not just echoed by the update. "EVERYONE" is
    // outside the accepted values and gets a 400 instead of being saved.
    privacy = run(client->request("/me/privacy/"));
    EXPECT_EQ(privacy.data.to_map().text(u"equipment_visibility"), "GROUPS");
    EXPECT_EQ(run(client->update_privacy(Map{{"equipment_visibility", "EVERYONE"}})).status, 400);

    // The account load's lists answer, and the welcome notice counts as unread.
    for (const char* path : {"/vehicles/", "/groups/", "/events/", "/friends/", "/conditions/"}) {
        EXPECT_TRUE(run(client->request(path)).ok) << path;
    }
    // Exactly one notice is expected: registering creates it, and neither the later login nor the
    // failed second registration may add another.
    const List notices = run(client->load_collection("/notifications/"));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).to_map().value(u"read_at").is_null());

    // load_client_config fills the client's own map fields. The tile address stays a template,
    // with {z}, {x} and {y} left for the map to fill in.
    ASSERT_TRUE(run(client->load_client_config()));
    EXPECT_EQ(client->map_tile_url, "https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    EXPECT_EQ(client->map_provider, "openstreetmap");
}

TEST_F(DevServiceTest, ExpiredAccessIsRenewedThroughARotatingRefresh) {
    DevService::Options options;
    options.clock = &clock;
    // The service is started with the test's clock, so tokens age when the clock is advanced and
    // the test never has to wait for a real lifetime to pass.
    start_service(options);
    ASSERT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    const QString first_refresh = app->refresh_token;
    const QString first_access = app->access_token;

    // One second past the access lifetime, turned into milliseconds: a lifetime of 3600 s would
    // give 3601 * 1000 = 3601000. The refresh token has to outlive this step, or the renewal below
    // could not work.
    clock.advance_ms((options.access_seconds + 1) * 1000);
    // raw shows the bare answer. The same call through the client would hide the 401 behind its
    // own renewal.
    EXPECT_EQ(raw("GET", "/me/", {}, first_access.toUtf8()).status, 401);
    // The client meets the 401, refreshes once and repeats the call.
    ASSERT_TRUE(run(client->load_profile()));
    EXPECT_NE(app->access_token, first_access);
    EXPECT_NE(app->refresh_token, first_refresh);

    // The first refresh token has not run out, because the client renewed with it at this same
    // clock time. The 401 therefore comes from its having been used once already.
    const RawAnswer spent =
        raw("POST", "/auth/token/refresh/", to_json(Map{{"refresh", first_refresh}}));
    EXPECT_EQ(spent.status, 401);
    EXPECT_TRUE(parse_json(spent.body)->to_map().contains(u"detail"));

    // The current refresh token was issued after the first advance, so its lifetime counts from
    // there and the clock must move on by the whole refresh lifetime plus a second.
    clock.advance_ms((options.refresh_seconds + 1) * 1000);
    EXPECT_FALSE(run(client->refresh_session())) << "an expired refresh token is refused";
}

TEST_F(DevServiceTest, AccountCallsWithoutValidTokenAre401WithDetail) {
    // No token and an unknown token must be refused alike, on the profile as well as on the lists.
    for (const QByteArray& token : {QByteArray(), QByteArray("made-up-token")}) {
        for (const char* path : {"/me/", "/vehicles/", "/notifications/"}) {
            const RawAnswer answer = raw("GET", path, {}, token);
            EXPECT_EQ(answer.status, 401) << path;
            const auto body = parse_json(answer.body);
            ASSERT_TRUE(body && body->is_map()) << answer.body.toStdString();
            // A 401 needs a body that the client's own error_message can turn into text, otherwise
            // the rider would be shown an empty message.
            EXPECT_FALSE(ApiClient::error_message(*body, {}).isEmpty());
        }
    }
    // The catalogue stays public.
    EXPECT_EQ(raw("GET", "/journal/").status, 200);
}

TEST_F(DevServiceTest, MalformedBodiesAre400NeverACrash) {
    ASSERT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    const QByteArray token = app->access_token.toUtf8();
    // The points cases need a ride that exists and belongs to this account. With a made-up id they
    // could fail on the path before the body was looked at.
    const ApiResponse ride = run(client->request("/rides/", "POST", Map{{"name", "Test"}}));
    ASSERT_TRUE(ride.ok);
    const QString points = "/rides/" + ride.data.to_map().text(u"id") + "/points/";
    // One bad request and the key its error must carry: "detail" when the body as a whole has the
    // wrong shape, the field's name when a single value is wrong.
    struct Case {
        const char* method;
        QString path;
        QByteArray body;
        QString field;  // the key the error body must name
    };
    // The cases go from broken JSON, through an array where an object is needed, to values of the
    // wrong type. Nothing is converted on the way: the year "2020" as text is an error. For
    // points, a lone object fails as "detail", while a list holding a bad coordinate fails as
    // "points".
    const Case cases[] = {
        {"POST", "/auth/token/", "{\"username\":", "detail"},
        {"POST", "/auth/register/", "[1,2]", "detail"},
        {"POST", "/auth/register/", R"({"username":7,"password":"long-enough"})", "username"},
        {"POST", "/rides/", R"({"start_location":"here"})", "start_location"},
        {"POST", points, R"({"client_id":"p"})", "detail"},
        {"POST", points,
         R"([{"client_id":"p","location":{"longitude":"x","latitude":1},"recorded_at":"t"}])",
         "points"},
        {"POST", "/vehicles/", R"({"year":"2020"})", "year"},
        {"POST", "/waypoints/",
         R"({"ride":"nope","client_id":"w","location":{"longitude":1,"latitude":2}})", "ride"},
        {"PATCH", "/me/", R"({"riding_styles":"UTV"})", "riding_styles"},
    };
    // The valid token goes with each request, so a missing sign-in cannot be the reason for a
    // refusal and the 400 has to come from the body.
    for (const Case& c : cases) {
        const RawAnswer answer = raw(c.method, c.path, c.body, token);
        EXPECT_EQ(answer.status, 400) << c.path.toStdString() << ' ' << c.body.toStdString();
        const auto body = parse_json(answer.body);
        ASSERT_TRUE(body && body->is_map()) << answer.body.toStdString();
        EXPECT_TRUE(body->to_map().contains(c.field)) << answer.body.toStdString();
    }
    // A rejected batch stores nothing; the service still answers.
    EXPECT_EQ(run(client->request("/rides/" + ride.data.to_map().text(u"id") + "/"))
                  .data.to_map()
                  .integer(u"point_count"),
              0);
}

TEST_F(DevServiceTest, NumberThatOnceCrashedTheReaderIsA400AndServiceGoesOn) {
    // The value is about 6e-353, smaller than the smallest double (about 5e-324), so reading it
    // underflows. As a username it is also of the wrong type, and a 400 is the right answer either
    // way.
    const QByteArray body =
        R"({"username":60700708000000000.0000000003569246957861787438e-369,"password":"x"})";
    // The request is put together by hand so that the number reaches the service character for
    // character. Content-Length is taken from the body, since a wrong length would cut it short or
    // leave the service waiting for more.
    const QByteArray request =
        "POST /api/v1/auth/token/ HTTP/1.1\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\n\r\n" + body;
    EXPECT_EQ(raw_bytes(request), 400);
    // A second request is the real check that the service is still running; the 400 alone would
    // not show what happened afterwards.
    EXPECT_EQ(raw("GET", "/journal/").status, 200);
}

TEST_F(DevServiceTest, RequestTextIsLoggedAsSentNeverAsAFormat) {
    QStringList lines;
    // The sink writes into a local list by reference, so the old sink must be back before this
    // test returns. It is restored right after the request, ahead of the ASSERT, which can leave
    // the function early.
    const LogSink old = set_log_sink([&](LogLevel, const QString& line) { lines.append(line); });
    // %1, %2 and %3 are the place markers of QString::arg and would be replaced if the path were
    // used as a format. The byte 0x1b starts a terminal control sequence, so the log has to show
    // it as the four characters \x1b.
    EXPECT_EQ(raw_bytes("GET /api/v1/%3%1/%2\x1b[2J HTTP/1.1\r\n\r\n"), 404);
    set_log_sink(old);
    // One request writes one line; a second line would mean that the path had split the entry or
    // that something else was logged.
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], "GET /api/v1/%3%1/%2\\x1b[2J -> 404");
}

TEST_F(DevServiceTest, OversizedBodyIsRefusedBeforeItIsRead) {
    // The running service is stopped first, because the limits are part of the options a service
    // is started with.
    dev.reset();
    DevService::Options options;
    options.limits.max_body_bytes = 1024;
    start_service(options);
    // 4096 bytes against a limit of 1024. The body is not JSON either, so a 413 and not a 400
    // shows that the size is checked before the content is parsed.
    const RawAnswer answer = raw("POST", "/auth/token/", QByteArray(4096, 'x'));
    EXPECT_EQ(answer.status, 413);
}

TEST_F(DevServiceTest, CatalogueAroundTheStartCentre) {
    const List trails = run(client->load_trails());
    ASSERT_GE(trails.size(), 4);
    const List journal = run(client->load_journal());
    ASSERT_FALSE(journal.empty());
    EXPECT_FALSE(journal.at(0).to_map().text(u"title").isEmpty());

    const List areas = run(client->load_riding_areas(34.7465, -92.2896));
    ASSERT_GE(areas.size(), 3);
    QSet<QString> kinds;
    // Starting at -1 lets the first area through whatever its distance. From then on each area
    // must be at least as far away as the one before it, and equal distances are allowed.
    double last = -1;
    for (const Value& area : areas) {
        kinds.insert(area.to_map().text(u"kind"));
        const double d = area.to_map().real(u"distance_km", -1);
        EXPECT_GE(d, last);  // nearest first
        last = d;
    }
    EXPECT_GE(kinds.size(), 3);
    // After the position come the search text, the vehicle and the kind, in that order. The
    // vehicle is given here as "DIRT BIKE" with a space, the spelling the app uses.
    EXPECT_EQ(run(client->load_riding_areas(34.7465, -92.2896, "", "", "MUD_PARK")).size(), 1);
    EXPECT_EQ(run(client->load_riding_areas(34.7465, -92.2896, "", "DIRT BIKE")).size(), 3);

    // The official lookup is bounded by the radius: the far ridge system stays out at 25 km.
    const List official = run(client->load_nearby_trails(34.7465, -92.2896, 25.0));
    ASSERT_FALSE(official.empty());
    // Each result is checked, not just the first, since one unofficial trail or one from another
    // area would mean that a filter had leaked.
    for (const Value& trail : official) {
        EXPECT_TRUE(trail.to_map().boolean(u"is_official"));
        EXPECT_EQ(trail.to_map().text(u"area"), "cedar-hollow");
    }
    // The far ridge system lies beyond 60 km, so its area filter finds nothing and the client
    // falls back to the unofficial tracks.
    for (const Value& trail :
         run(client->load_nearby_trails(34.7465, -92.2896, 60.0, "pine-bluff-ridge"))) {
        EXPECT_FALSE(trail.to_map().boolean(u"is_official"));
    }
    // The id prefix keeps these ways apart from catalogue trails, whose ids look like "cedar-101".
    const List osm = run(client->load_nearby_osm(34.7465, -92.2896, 25.0));
    ASSERT_FALSE(osm.empty());
    EXPECT_TRUE(osm.at(0).to_map().text(u"id").startsWith("osm-way-"));

    const List found = run(client->search_official_trails("quarry", "DIRT BIKE"));
    ASSERT_EQ(found.size(), 1);
    // The geometry is GeoJSON, and a LineString needs at least two positions before there is a
    // line to draw.
    const Map geometry = found.at(0).to_map().map(u"geometry");
    EXPECT_EQ(geometry.text(u"type"), "LineString");
    EXPECT_GE(geometry.list(u"coordinates").size(), 2);
}

TEST_F(DevServiceTest, OfflineRideReplaysWithPointsMarksAndFinishOnce) {
    ASSERT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    List points;
    // Each point is 0.0001 degrees further north, about 11 m. Ten points share a minute: i / 10
    // padded to two digits gives "00" for i = 9, "01" for i = 10 and "29" for i = 299. Since times
    // repeat, a point can be told apart by its client_id but not by its time.
    for (int i = 0; i < 300; ++i) {
        points.append(
            Map{{"client_id", QString("pt-%1").arg(i)},
                {"latitude", 34.7465 + i * 1e-4},
                {"longitude", -92.2896},
                {"altitude_m", 100.0 + (i % 10)},
                {"speed_mps", 5.0},
                {"accuracy_m", nullptr},
                {"recorded_at", QString("2026-05-01T14:%1:00").arg(i / 10, 2, 10, QChar('0'))}});
    }
    // This is the ride as the app keeps it, with latitude and longitude directly on each point and
    // mark. The service takes them inside a "location" object, so the client has to reshape them
    // while syncing.
    const Map ride{{"id", "local-ride-1"},
                   {"name", "Evening loop"},
                   {"started_at", "2026-05-01T14:00:00"},
                   {"points", points},
                   {"waypoints", List{Map{{"id", "wp-1"},
                                          {"latitude", 34.75},
                                          {"longitude", -92.29},
                                          {"kind", "HAZARD"},
                                          {"severity", 3}}}}};
    // The ride is handed over whole, already finished, as after a ride without a connection.
    // Nothing reaches the service until sync_pending runs.
    store->finish_ride(ride);
    store->queue_operation("trail_report", Map{{"latitude", 34.75}, {"longitude", -92.29}});
    // The count is of operations, not requests: the ride with its 300 points and its mark is one,
    // and the trail report is the other.
    ASSERT_EQ(run(client->sync_pending()), 2);
    EXPECT_EQ(store->pending_count(), 0);

    const List rides = run(client->load_collection("/rides/"));
    ASSERT_EQ(rides.size(), 1);
    const QString server_id = rides.at(0).to_map().text(u"id");
    // The store remembers which server ride the local id became.
    EXPECT_EQ(store->data.map(u"ride_server_ids").text(u"local-ride-1"), server_id);
    const Map stored = run(client->request("/rides/" + server_id + "/")).data.to_map();
    EXPECT_EQ(stored.text(u"status"), "FINISHED");
    EXPECT_EQ(stored.list(u"points").size(), 300);
    ASSERT_EQ(stored.list(u"waypoints").size(), 1);
    // The mark's local id arrives as its client_id, the key by which the service knows it again
    // when it is sent a second time.
    EXPECT_EQ(stored.list(u"waypoints").at(0).to_map().text(u"client_id"), "wp-1");
    EXPECT_GT(stored.integer(u"distance_m"), 3000);  // 299 steps of about 11 m
    // The last point is at minute 299 / 10 = 29, and the first at minute 0, so the points span 29
    // * 60 = 1740 seconds.
    EXPECT_EQ(stored.integer(u"duration_s"), 29 * 60);
    const List conditions = run(client->load_collection("/conditions/"));
    ASSERT_EQ(conditions.size(), 1);
    // The community tab shows a report's "created_at" as received.
    EXPECT_FALSE(conditions.at(0).to_map().text(u"created_at").isEmpty());

    // A replay after a partial failure sends everything again: the repeats are stored once.
    store->queue_operation("finish_ride", ride);
    ASSERT_EQ(run(client->sync_pending()), 1);
    // The server id from the first sync is asked for again: the replay must have gone to the same
    // ride, where 600 points or two marks would mean that repeats were added.
    const Map again = run(client->request("/rides/" + server_id + "/")).data.to_map();
    EXPECT_EQ(again.list(u"points").size(), 300);
    EXPECT_EQ(again.list(u"waypoints").size(), 1);
}

TEST_F(DevServiceTest, AccountsAndRidesSurviveARestart) {
    ASSERT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    ASSERT_TRUE(run(client->create_vehicle(Map{{"client_id", "v-1"}, {"make", "Polaris"}})).ok);
    // SQLite may still hold recent changes in the -wal file beside the database, so both are
    // searched. The -wal file may be absent and then counts as empty, while the database itself
    // has to exist.
    const QByteArray saved = *read_whole_file(dir.filePath("service.db")) +
                             read_whole_file(dir.filePath("service.db-wal")).value_or("");
    // Finding the vehicle proves that the bytes read do contain saved data. Without that, the
    // three checks for the password and the tokens would also pass on an empty file.
    EXPECT_TRUE(saved.contains("Polaris"));
    EXPECT_FALSE(saved.contains("trail-pass-1"));
    EXPECT_FALSE(saved.contains(app->access_token.toUtf8()));
    EXPECT_FALSE(saved.contains(app->refresh_token.toUtf8()));

    // The service alone is replaced; app keeps its tokens, so the profile loads without a new
    // login. The login at the end shows that the stored form of the password still verifies as
    // well.
    start_service();
    EXPECT_TRUE(run(client->load_profile())) << "the access token outlives the restart";
    const List vehicles = run(client->load_collection("/vehicles/"));
    ASSERT_EQ(vehicles.size(), 1);
    EXPECT_EQ(vehicles.at(0).to_map().text(u"make"), "Polaris");
    EXPECT_TRUE(run(client->login("rider", "trail-pass-1")));
}

TEST_F(DevServiceTest, VehiclesAreStoredOncePerClientIdAndEditable) {
    ASSERT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    const Map body{{"client_id", "v-1"},
                   {"year", 2021},
                   {"make", " Honda "},
                   {"vehicle_type", "DIRT BIKE"},
                   {"mileage", 120.5}};
    // Values are tidied before they are stored: " Honda " loses its spaces, and "DIRT BIKE"
    // becomes DIRT_BIKE. Later answers carry the tidied form.
    const ApiResponse created = run(client->create_vehicle(body));
    ASSERT_EQ(created.status, 201);
    const QString id = created.data.to_map().text(u"id");
    EXPECT_EQ(created.data.to_map().text(u"make"), "Honda");
    EXPECT_EQ(created.data.to_map().text(u"vehicle_type"), "DIRT_BIKE");
    const ApiResponse repeat = run(client->create_vehicle(body));
    EXPECT_EQ(repeat.status, 201);  // the first answer, again
    EXPECT_EQ(repeat.data.to_map().text(u"id"), id);

    // An update changes just the keys it sends: the nickname is set and the make stays "Honda".
    const ApiResponse updated = run(client->update_vehicle(id, Map{{"nickname", "Red"}}));
    ASSERT_TRUE(updated.ok);
    EXPECT_EQ(updated.data.to_map().text(u"nickname"), "Red");
    EXPECT_EQ(updated.data.to_map().text(u"make"), "Honda");
    // One vehicle after two creations and an update. Once it is deleted, its id is unknown, so
    // deleting it again is a 404 and not a silent success.
    ASSERT_EQ(run(client->load_collection("/vehicles/")).size(), 1);
    EXPECT_TRUE(run(client->delete_vehicle(id)).ok);
    EXPECT_TRUE(run(client->load_collection("/vehicles/")).empty());
    EXPECT_EQ(run(client->delete_vehicle(id)).status, 404);
}

// A phone that never learnt the answer to a creation sends it again under the same "client_id":
// every kind of creation is made once and the repeat gets the first answer.
TEST_F(DevServiceTest, EveryCreationRepeatedUnderItsClientIdIsMadeOnce) {
    ASSERT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    const Map here{{"longitude", -92.29}, {"latitude", 34.75}};
    // The body is taken by value, so adding the key leaves the caller's map alone. Comparing the
    // whole answers as JSON catches a second creation even when its status is the same, because it
    // would carry a new id. The checks are EXPECT because a failing ASSERT returns no value, which
    // a lambda that returns the id does not allow.
    const auto twice = [&](const QString& path, Map body) {
        body.insert("client_id", "key-1");
        const ApiResponse first = run(client->request(path, "POST", body));
        const ApiResponse again = run(client->request(path, "POST", body));
        EXPECT_TRUE(first.ok) << path.toStdString() << " " << first.status;
        EXPECT_EQ(again.status, first.status) << path.toStdString();
        EXPECT_EQ(to_json(again.data), to_json(first.data)) << path.toStdString();
        return first.data.to_map().text(u"id");
    };
    // Counts what the service lists for the account signed in at that moment, so each kind is
    // checked right after its pair of requests.
    const auto count = [&](const QString& path) {
        return run(client->load_collection(path)).size();
    };

    // The same key, "key-1", serves all the kinds here. A key therefore has to be remembered
    // together with the kind of creation, or the condition report would be answered with the ride.
    twice("/rides/", Map{{"name", "Loop"}, {"start_location", here}});
    EXPECT_EQ(count("/rides/"), 1);
    twice("/conditions/", Map{{"location", here}, {"kind", "MUD"}});
    EXPECT_EQ(count("/conditions/"), 1);
    twice("/vehicles/", Map{{"make", "Polaris"}});
    EXPECT_EQ(count("/vehicles/"), 1);
    // The group's id is kept because posts and messages belong to a group, and their lists are
    // asked for by it.
    const QString group = twice("/groups/", Map{{"name", "Crew"}, {"is_public", true}});
    EXPECT_EQ(count("/groups/"), 1);
    twice("/group-posts/", Map{{"group", group}, {"body", "Trail open"}});
    EXPECT_EQ(count("/group-posts/?group=" + group), 1);
    twice("/group-messages/", Map{{"group", group}, {"body", "Ride at 9"}});
    EXPECT_EQ(count("/group-messages/?group=" + group), 1);
    twice("/events/",
          Map{{"name", "Night ride"}, {"starts_at", "2026-06-01T20:00:00Z"}, {"location", here}});
    EXPECT_EQ(count("/events/"), 1);
    // Saving needs a trail that exists, so its id is taken from the catalogue and not written out
    // here.
    const QString trail = run(client->load_trails()).at(0).to_map().text(u"id");
    twice("/trails/" + trail + "/save/", Map{{"saved", true}});
    EXPECT_EQ(count("/trails/saved/"), 1);

    // The key is the account's own: another rider's creation under it is a creation of theirs.
    ASSERT_TRUE(run(client->register_account("other", "", "trail-pass-2", "")).boolean(u"ok"));
    // The first rider has already used "key-1" for a Polaris. If keys were shared between
    // accounts, this rider would be given that vehicle in place of the Honda.
    twice("/vehicles/", Map{{"make", "Honda"}});
    const List theirs = run(client->load_collection("/vehicles/"));
    ASSERT_EQ(theirs.size(), 1);
    EXPECT_EQ(theirs.at(0).to_map().text(u"make"), "Honda");
}

TEST_F(DevServiceTest, EachAccountSeesOnlyItsOwnVehiclesAndSavedTrails) {
    // The list is read afresh through the client on each call, so it shows the saved trails of
    // whichever account is signed in at that point.
    const auto saved_ids = [&] {
        QStringList ids;
        for (const Value& trail : run(client->load_collection("/trails/saved/")))
            ids << trail.to_map().text(u"id");
        return ids;
    };
    ASSERT_TRUE(run(client->register_account("ada", "", "trail-pass-1", "")).boolean(u"ok"));
    const ApiResponse ada_bike =
        run(client->create_vehicle(Map{{"client_id", "c-1"}, {"make", "Honda"}, {"year", 2020}}));
    ASSERT_EQ(ada_bike.status, 201);
    const QString ada_id = ada_bike.data.to_map().text(u"id");
    // 101 stays saved, while 104 is saved and then taken back, which leaves Ada with 101 alone.
    // That is checked after Bo's changes and the restart, so it also covers the removal being
    // kept.
    ASSERT_TRUE(run(client->save_trail("cedar-101", true)).ok);
    ASSERT_TRUE(run(client->save_trail("cedar-104", true)).ok);
    ASSERT_TRUE(run(client->save_trail("cedar-104", false)).ok);
    EXPECT_EQ(run(client->save_trail("no-such-trail", true)).status, 404);

    // Registering Bo switches the client to his session, and the calls that follow are made as
    // him.
    ASSERT_TRUE(run(client->register_account("bo", "", "trail-pass-2", "")).boolean(u"ok"));
    EXPECT_TRUE(run(client->load_collection("/vehicles/")).empty());
    EXPECT_EQ(saved_ids(), QStringList());
    // The same client id from another account is another vehicle, not a repeat.
    const ApiResponse bo_quad =
        run(client->create_vehicle(Map{{"client_id", "c-1"}, {"make", "Polaris"}}));
    ASSERT_EQ(bo_quad.status, 201);
    EXPECT_NE(bo_quad.data.to_map().text(u"id"), ada_id);
    ASSERT_TRUE(run(client->save_trail("cedar-110", true)).ok);
    // Ada's vehicle is not there for Bo: reading, changing and deleting it are 404.
    EXPECT_EQ(run(client->request("/vehicles/" + ada_id + "/")).status, 404);
    // The answer is the one an id that does not exist would get, so Bo cannot learn from it that
    // the vehicle is there.
    EXPECT_EQ(run(client->update_vehicle(ada_id, Map{{"make", "Stolen"}})).status, 404);
    EXPECT_EQ(run(client->delete_vehicle(ada_id)).status, 404);
    EXPECT_EQ(saved_ids(), QStringList{"cedar-110"});

    // Nothing of Ada's changed, and both accounts' state outlives a restart.
    start_service();
    // Each account signs in again after the restart, and its lists must hold its own entries: the
    // Honda and cedar-101 for Ada, one vehicle and cedar-110 for Bo.
    ASSERT_TRUE(run(client->login("ada", "trail-pass-1")));
    const List vehicles = run(client->load_collection("/vehicles/"));
    ASSERT_EQ(vehicles.size(), 1);
    EXPECT_EQ(vehicles.at(0).to_map().text(u"id"), ada_id);
    EXPECT_EQ(vehicles.at(0).to_map().text(u"make"), "Honda");
    EXPECT_EQ(saved_ids(), QStringList{"cedar-101"});
    ASSERT_TRUE(run(client->login("bo", "trail-pass-2")));
    EXPECT_EQ(run(client->load_collection("/vehicles/")).size(), 1);
    EXPECT_EQ(saved_ids(), QStringList{"cedar-110"});

    app->access_token.clear();
    app->refresh_token.clear();
    // Saved trails belong to an account, so without a token they are refused, although the path
    // sits under the catalogue's trails.
    EXPECT_EQ(raw("GET", "/trails/saved/").status, 401);
}

TEST_F(DevServiceTest, RidingAreasNearbyStayNearAndSearchesReachEverywhere) {
    // The names keep the order of the answer, so comparing them with a fixed list checks the
    // sorting as well as the selection.
    const auto names = [](const List& areas) {
        QStringList out;
        for (const Value& area : areas) out << area.to_map().text(u"name");
        return out;
    };
    // Browsing from the far side of the country finds nothing nearby.
    EXPECT_TRUE(run(client->load_riding_areas(45.52, -122.68)).empty());
    // A search from there still finds the park, with its distance.
    const List found = run(client->load_riding_areas(45.52, -122.68, "red clay"));
    ASSERT_EQ(names(found), QStringList{"Red Clay Off-Road Park"});
    EXPECT_GT(found.at(0).to_map().real(u"distance_km"), 2500.0);
    // Kind and vehicle filters apply together; the vehicle matches "DIRT BIKE" and DIRT_BIKE.
    EXPECT_EQ(
        names(run(client->load_riding_areas(34.7465, -92.2896, "", "DIRT_BIKE", "TRAIL_SYSTEM"))),
        (QStringList{"Cedar Hollow OHV Area", "Pine Ridge Trail System"}));
    EXPECT_TRUE(
        run(client->load_riding_areas(34.7465, -92.2896, "", "4X4", "TRAIL_SYSTEM")).empty());
    // A single name has no comma, so it can stand in the macro as it is. The two-name list above
    // needs parentheses, because the preprocessor splits arguments at commas inside braces.
    EXPECT_EQ(names(run(client->load_riding_areas(34.7465, -92.2896, "", "", "GUIDED_TOUR"))),
              QStringList{"Ridgeback Guided Rides"});
    // Official search: only official trails, the vehicle filter applied.
    const List utv = run(client->search_official_trails("", "UTV"));
    EXPECT_FALSE(utv.empty());
    for (const Value& trail : utv) {
        EXPECT_TRUE(trail.to_map().boolean(u"is_official"));
        const List types = trail.to_map().list(u"vehicle_types");
        // A trail can list several vehicle types, and one matching entry is enough for the filter.
        EXPECT_TRUE(std::find(types.begin(), types.end(), Value("UTV")) != types.end());
    }
}

// The JSON state file of earlier versions, written by hand in that format: a rider with a
// password digest and a live access token, privacy, a ride with points and a mark, a vehicle, a
// report, a saved trail, and entries too damaged to keep.
QByteArray legacy_state_file(const QString& password, const QString& access_token) {
    // The salt enters the derivation as the bytes of its text, and the same text is written to the
    // file. The 1000 iterations must likewise match the number stored with the hash, or the old
    // password would no longer verify after the import.
    const QByteArray salt = "c2FsdHNhbHQ";
    const QByteArray hash = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256,
                                                               password.toUtf8(), salt, 1000, 32)
                                .toHex();
    // The file holds the token's SHA-256 in hex as the key of its entry, not the token. A
    // request's token has to be hashed the same way to be found.
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(access_token.toUtf8(), QCryptographicHash::Sha256).toHex());
    // Builds a point in the service's own form, with the position inside "location". Accuracy is
    // left null to show that an unknown value is accepted.
    const auto point = [](const char* id, double lat, double speed, double altitude,
                          const char* at) {
        return Map{
            {"client_id", id},    {"location", Map{{"longitude", -92.29}, {"latitude", lat}}},
            {"recorded_at", at},  {"altitude_m", altitude},
            {"speed_mps", speed}, {"accuracy_m", nullptr}};
    };
    // Good and damaged entries are mixed on purpose. To be dropped are the user 42, the user
    // without an id, the token and the ride of users that do not exist, and point p3 with text for
    // a location. The ride claims 99 points but holds two usable ones, so a copied count can be
    // told from a real one.
    const Map state{
        {"users", List{Map{{"id", "u-1"},
                           {"username", "rider"},
                           {"email", "r@example.org"},
                           {"display_name", "Sam"},
                           {"riding_styles", List{"UTV"}},
                           {"plan", "FREE"},
                           {"date_joined", "2026-01-02T03:04:05Z"},
                           {"password", Map{{"algorithm", "pbkdf2_sha256"},
                                            {"iterations", 1000},
                                            {"salt", QString::fromLatin1(salt)},
                                            {"hash", QString::fromLatin1(hash)}}}},
                       42, Map{{"username", "no-id"}}}},
        {"tokens", Map{{digest, Map{{"user", "u-1"}, {"kind", "access"}, {"expires_ms", 4e12}}},
                       {"orphan", Map{{"user", "u-9"}, {"kind", "access"}, {"expires_ms", 1}}}}},
        {"privacy", Map{{"u-1", Map{{"equipment_visibility", "GROUPS"}}}}},
        {"notifications", List{Map{{"id", "n-1"},
                                   {"user", "u-1"},
                                   {"kind", "WELCOME"},
                                   {"title", "Welcome to Kelvaro"},
                                   {"body", "Hi"},
                                   {"created_at", "2026-01-02T03:04:05Z"},
                                   {"read_at", nullptr}}}},
        {"rides", List{Map{{"id", "r-1"},
                           {"user", "u-1"},
                           {"name", "Ouachita loop"},
                           {"status", "FINISHED"},
                           {"started_at", "2026-05-01T14:00:00"},
                           {"finished_at", "2026-05-01T15:00:00"},
                           {"start_location", Map{{"longitude", -92.29}, {"latitude", 34.74}}},
                           {"distance_m", 111},
                           {"duration_s", 60},
                           {"max_speed_mps", 7.5},
                           {"elevation_gain_m", 2.0},
                           {"point_count", 99},
                           {"points", List{point("p1", 34.740, 5.0, 100.0, "2026-05-01T14:00:00"),
                                           point("p2", 34.741, 7.5, 102.0, "2026-05-01T14:01:00"),
                                           Map{{"client_id", "p3"}, {"location", "nowhere"}}}},
                           {"waypoints",
                            List{Map{{"id", "w-1"},
                                     {"ride", "r-1"},
                                     {"client_id", "wp-1"},
                                     {"location", Map{{"longitude", -92.29}, {"latitude", 34.74}}},
                                     {"kind", "HAZARD"},
                                     {"description", "Washout"},
                                     {"severity", 3}}}}},
                       Map{{"id", "r-2"}, {"user", "u-404"}, {"name", "Nobody's"}}}},
        {"vehicles", List{Map{{"id", "v-1"},
                              {"user", "u-1"},
                              {"client_id", "cv-1"},
                              {"year", 2021},
                              {"make", "Honda"},
                              {"vehicle_type", "DIRT_BIKE"},
                              {"mileage", 120.5},
                              {"created_at", "2026-01-03T00:00:00Z"}}}},
        {"conditions", List{Map{{"id", "c-1"},
                                {"user", "u-1"},
                                {"reporter_name", "Sam"},
                                {"location", Map{{"longitude", -92.3}, {"latitude", 34.7}}},
                                {"kind", "MUD"},
                                {"severity", 2},
                                {"reported_at", "2026-01-04T00:00:00Z"}}}},
        {"saved_trails", Map{{"u-1", List{"trail-1"}}}}};
    return to_json(state);
}

TEST_F(DevServiceTest, StateFileOfEarlierVersionsIsImportedOnce) {
    // The fixture's service has to let go of service.db before the old file is put in its place.
    dev.reset();
    const QString path = dir.filePath("service.db");
    const QByteArray legacy = legacy_state_file("trail-pass-1", "old-access-token");
    // The JSON is written under the database's own name, so the service must tell the two formats
    // apart by content, not by file name.
    ASSERT_TRUE(write_file_atomically(path, legacy));
    start_service();
    EXPECT_TRUE(read_whole_file(path)->startsWith("SQLite format 3"));
    // The old file is kept beside the new one, byte for byte, so an import does not cost the rider
    // the original.
    EXPECT_EQ(*read_whole_file(path + ".before-sqlite"), legacy);

    // The first pass reads what the import produced, the second what a later start finds in the
    // database. Counts that stay at one in both passes show that nothing is imported twice.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "imported" : "restarted");
        const QByteArray old_token = "old-access-token";
        // The token from the old file is sent directly, without a login, so a rider who was signed
        // in before the import stays signed in.
        const auto me = parse_json(raw("GET", "/me/", {}, old_token).body);
        ASSERT_TRUE(me);
        EXPECT_EQ(me->to_map().text(u"display_name"), "Sam");
        EXPECT_EQ(me->to_map().list(u"riding_styles").size(), 1);
        EXPECT_TRUE(raw("GET", "/me/privacy/", {}, old_token).body.contains("GROUPS"));
        const auto ride = parse_json(raw("GET", "/rides/r-1/", {}, old_token).body);
        ASSERT_TRUE(ride);
        const Map r = ride->to_map();
        // p3 has no usable position and is dropped, which leaves p1 and p2.
        EXPECT_EQ(r.list(u"points").size(), 2);
        EXPECT_EQ(r.integer(u"point_count"), 2) << "counted from the points kept";
        EXPECT_EQ(r.real(u"max_speed_mps"), 7.5);
        EXPECT_EQ(r.list(u"waypoints").at(0).to_map().text(u"description"), "Washout");
        EXPECT_EQ(r.map(u"start_location").real(u"latitude"), 34.74);
        for (const char* list : {"/rides/", "/vehicles/", "/conditions/", "/notifications/"}) {
            const auto answer = parse_json(raw("GET", list, {}, old_token).body);
            ASSERT_TRUE(answer) << list;
            // One of each: the ride of the unknown user "u-404" must not turn up, and the entries
            // around it must not be lost because of it.
            EXPECT_EQ(answer->to_map().integer(u"count"), 1) << list;
        }
        // The digest from the old file still accepts the password. The tokens from this login also
        // serve the request after the loop, across the restart that ends the pass.
        EXPECT_TRUE(run(client->login("rider", "trail-pass-1")));
        start_service();
    }
    // A repeat of the imported vehicle is still known by its client id.
    EXPECT_EQ(run(client->create_vehicle(Map{{"client_id", "cv-1"}})).status, 200);
}

TEST_F(DevServiceTest, UnreadableDataFileIsMovedAsideNotOverwritten) {
    dev.reset();
    const QString path = dir.filePath("broken.json");
    // The text breaks off in the middle of a value, like a file whose writing was cut short, so it
    // is neither valid JSON nor a database.
    ASSERT_TRUE(write_file_atomically(path, "{\"users\": [tru"));
    DevService::Options options;
    options.data_file = path;
    start_service(options);
    // The end of the new name varies, so the file is looked up by pattern. Exactly one match means
    // that it was moved aside once.
    const QStringList aside = QDir(dir.path()).entryList({"broken.json.unreadable-*"});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(*read_whole_file(dir.filePath(aside[0])), "{\"users\": [tru");
    // The service comes up with no accounts and is fully usable, instead of refusing to start over
    // the damaged file.
    EXPECT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
}

TEST_F(DevServiceTest, StartupAccountAndLocalTiles) {
    DevService::Options options;
    options.local_tiles = true;
    // An account given in the options exists as soon as the service runs, so the login works
    // without a registration.
    options.accounts.append(Account{"demo", "chosen-at-run-time"});
    start_service(options);
    EXPECT_TRUE(run(client->login("demo", "chosen-at-run-time")));
    ASSERT_TRUE(run(client->load_client_config()));
    // With local tiles on, the address points back at the service itself, and the map needs no
    // outside tile server. Offline downloads use the same address.
    EXPECT_EQ(client->map_tile_url, dev->base_url() + "/tiles/{z}/{x}/{y}.png");
    EXPECT_EQ(client->map_offline_tile_url, client->map_tile_url);

    const RawAnswer tile = raw("GET", "/tiles/12/1997/1630.png");
    ASSERT_EQ(tile.status, 200);
    EXPECT_EQ(tile.content_type, "image/png");
    const QImage image = QImage::fromData(tile.body, "PNG");
    EXPECT_EQ(image.size(), QSize(256, 256));
    // The same tile must come out byte for byte the same each time it is asked for.
    EXPECT_EQ(raw("GET", "/tiles/12/1997/1630.png").body, tile.body);
    // Zoom 2 has four columns, numbered 0 to 3, so column 4 does not exist.
    EXPECT_EQ(raw("GET", "/tiles/2/4/0.png").status, 404);

    // The app's own map fills from the stand-in's tiles with the settings /config/ handed out.
    MapCanvas::Options map_options;
    // The settings are a function that reads the client's fields when it is called, so the map
    // gets what the config call stored there. It refers to the fixture, which outlives the map, a
    // local of this test.
    map_options.settings = [this] {
        return MapSettings{client->map_provider,    client->map_tile_url,
                           client->map_attribution, client->map_tile_cache_seconds,
                           client->map_min_zoom,    client->map_max_zoom};
    };
    map_options.cache_root = dir.filePath("map_tiles");
    map_options.clock = &clock;
    MapCanvas map(map_options);
    map.resize(300, 300);
    map.show();
    // The tiles arrive through the event loop, so the test waits for them. At 256 pixels a tile,
    // 300 pixels reach into at least two columns and two rows, which makes four tiles the least
    // that fill the view.
    ASSERT_TRUE(testing::wait_until([&] { return map.tile_count() >= 4; }));
    // The tiles must reach the disk under cache_root too; a map that kept them in memory alone
    // would fail here.
    EXPECT_FALSE(QDir(dir.filePath("map_tiles/kelvaro-dev/12")).isEmpty());
    // Column 0 and row 0 exist at every zoom, so this 404 is about the zoom level itself being too
    // deep.
    EXPECT_EQ(raw("GET", "/tiles/23/0/0.png").status, 404);
}

TEST(ParseAccount, NameAndPasswordBothRequired) {
    // The split is at the first colon, and the rest belongs to the password: "rider:pa:ss" gives
    // the name "rider" and the password "pa:ss". No colon, an empty name or an empty password
    // gives no account.
    EXPECT_TRUE(parse_account("rider:pa:ss"));
    EXPECT_EQ(parse_account("rider:pa:ss")->password, "pa:ss");
    for (const char* bad : {"rider", ":pass", "rider:", ""})
        EXPECT_FALSE(parse_account(bad)) << bad;
}

TEST_F(DevServiceTest, RidesAreRenamedAndDeletedByTheirOwnerOnly) {
    ASSERT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    const ApiResponse created = run(client->request(
        "/rides/", "POST",
        Map{{"name", "Loop"}, {"start_location", Map{{"longitude", -92.29}, {"latitude", 34.7}}}}));
    ASSERT_EQ(created.status, 201);
    const QString ride = "/rides/" + created.data.to_map().text(u"id") + "/";
    // The ride gets a point so that the rename can be shown to leave its recorded track alone.
    ASSERT_TRUE(
        run(client->request(ride + "points/", "POST",
                            List{Map{{"client_id", "p0"},
                                     {"location", Map{{"longitude", -92.29}, {"latitude", 34.7}}},
                                     {"recorded_at", "2026-05-01T14:00:00"}}}))
            .ok);

    // Another account neither sees nor changes it.
    ASSERT_TRUE(run(client->register_account("other", "", "trail-pass-2", "")).boolean(u"ok"));
    // 404 and not 403: another account's ride is answered as if it did not exist, for changing and
    // for deleting alike.
    EXPECT_EQ(run(client->request(ride, "PATCH", Map{{"name", "Mine now"}})).status, 404);
    EXPECT_EQ(run(client->request(ride, "DELETE")).status, 404);

    ASSERT_TRUE(run(client->login("rider", "trail-pass-1")));
    // A name of spaces is empty once trimmed, and a number is not text. Both are refused, so the
    // ride keeps the name it had.
    EXPECT_EQ(run(client->request(ride, "PATCH", Map{{"name", "  "}})).status, 400);
    EXPECT_EQ(run(client->request(ride, "PATCH", Map{{"name", 7}})).status, 400);
    const ApiResponse renamed = run(client->request(ride, "PATCH", Map{{"name", " Cedar ridge "}}));
    ASSERT_TRUE(renamed.ok);
    // The ride is read again, so the trimmed name is checked as stored and not as echoed by the
    // change.
    const Map stored = run(client->request(ride)).data.to_map();
    EXPECT_EQ(stored.text(u"name"), "Cedar ridge");
    EXPECT_EQ(stored.list(u"points").size(), 1);

    // A delete answers 204, with no body. After it the ride is gone from its own path and from the
    // list, and a second delete finds nothing.
    EXPECT_EQ(run(client->request(ride, "DELETE")).status, 204);
    EXPECT_EQ(run(client->request(ride)).status, 404);
    EXPECT_TRUE(run(client->load_collection("/rides/")).empty());
    EXPECT_EQ(run(client->request(ride, "DELETE")).status, 404);
}

TEST_F(DevServiceTest, RidesArePagedWithLinksToTheNextAndPreviousPage) {
    ASSERT_TRUE(run(client->register_account("rider", "", "trail-pass-1", "")).boolean(u"ok"));
    const QByteArray token = app->access_token.toLatin1();
    // Seven rides at three to a page make pages of 3, 3 and 1, so the last page is a partly filled
    // one. The names carry the number, so the order can be checked.
    for (int i = 0; i < 7; ++i) {
        ASSERT_EQ(
            raw("POST", "/rides/", to_json(Map{{"name", "Ride " + QString::number(i)}}), token)
                .status,
            201);
    }
    // raw is used because the count and the links are needed, and load_collection hands back just
    // a list. A body that is not JSON becomes an empty map, so a refused page can still be checked
    // by its status.
    const auto page = [&](const QString& query) {
        const RawAnswer answer = raw("GET", "/rides/" + query, {}, token);
        return std::pair(answer.status, parse_json(answer.body).value_or(Value()).to_map());
    };
    const auto [first_status, first] = page("?page_size=3");
    ASSERT_EQ(first_status, 200);
    EXPECT_EQ(first.integer(u"count"), 7);
    EXPECT_EQ(first.list(u"results").size(), 3);
    // The list runs in the order of creation, so a ride made later does not push earlier ones onto
    // another page.
    EXPECT_EQ(first.list(u"results").at(0).to_map().text(u"name"), "Ride 0");
    EXPECT_TRUE(first.value(u"previous").is_null());
    // The link is a complete address and carries the page size along; without it, the next page
    // would be cut at a different place and rides would be skipped or repeated.
    EXPECT_EQ(first.text(u"next"), dev->base_url() + "/rides/?page=2&page_size=3");

    const auto [last_status, last] = page("?page=3&page_size=3");
    ASSERT_EQ(last_status, 200);
    // Page 3 starts after 2 * 3 = 6 rides, so "Ride 6" is the one left and there is no next page.
    EXPECT_EQ(last.list(u"results").size(), 1);
    EXPECT_EQ(last.list(u"results").at(0).to_map().text(u"name"), "Ride 6");
    EXPECT_TRUE(last.value(u"next").is_null());
    EXPECT_EQ(last.text(u"previous"), dev->base_url() + "/rides/?page=2&page_size=3");
    // Unpaged, a short history comes whole on the first page.
    EXPECT_EQ(page("").second.list(u"results").size(), 7);
    // Page 4 would start after nine rides, but there are seven. Page 0, a page that is not a
    // number and a negative size name no page either, and each gets a 404 instead of being moved
    // to the nearest valid one.
    for (const char* bad : {"?page=4&page_size=3", "?page=0", "?page=x", "?page_size=-1"})
        EXPECT_EQ(page(bad).first, 404) << bad;
}

}  // namespace
}  // namespace kelvaro::dev
