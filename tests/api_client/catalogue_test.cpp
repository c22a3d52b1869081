// The endpoint catalogue: what each operation sends, how lists are read, and the events.
#include <QRegularExpression>
#include <functional>

#include "api_fixture.h"
#include "core/json.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

LoopbackResponse ok_json(const Value& body) {
    return LoopbackResponse::json(200, body);
}

}  // namespace

// Keeps one entry per emitted list, so a test can tell an announced empty list from no
// announcement at all. The connections belong to the client that SetUp made; a test that calls
// make_client again would have to connect anew.
class Catalogue : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        QObject::connect(client.get(), &ApiClient::trails_loaded,
                         [this](const List& list) { trails_events.append(list); });
        QObject::connect(client.get(), &ApiClient::riding_areas_loaded,
                         [this](const List& list) { area_events.append(list); });
        QObject::connect(client.get(), &ApiClient::journal_loaded,
                         [this](const List& list) { journal_events.append(list); });
    }
    QList<List> trails_events, area_events, journal_events;
};

// Runs each call against an empty object as the answer, ignores the result and compares only the
// single request that arrived. Search text is trimmed and percent-encoded, a slash in an id
// becomes %2F so that it stays one path segment, and actions and deletions without fields send {}.
TEST_F(Catalogue, EachOperationSendsItsMethodPathAndBody) {
    sign_in();
    service.set_fallback([](const LoopbackRequest&) { return ok_json(Map{}); });
    using Call = std::function<void(ApiClient&)>;
    // Optional filters vanish when blank, as with the search of two spaces, but q, lat and lng
    // stay in the query with nothing after the equals sign. Coordinates and radii are written with
    // a decimal point and without an exponent: 15.0 rather than 15, and 1e21 as a one with 21
    // zeros and .0.
    const struct {
        Call call;
        const char* method;
        const char* target;  // path and query exactly as they reach the service
        // KEY stands for the generated client_id, which differs on every run; a row without it
        // also proves that no key was added.
        const char* body;
    } cases[] = {
        {[](ApiClient& c) { (void)run(c.load_trails("  ")); }, "GET", "/trails/", ""},
        {[](ApiClient& c) { (void)run(c.load_trails("Mud & Rock/2")); }, "GET",
         "/trails/?search=Mud%20%26%20Rock%2F2", ""},
        {[](ApiClient& c) { (void)run(c.load_nearby_osm(34.7465, -92.2896)); }, "GET",
         "/trails/osm-nearby/?lat=34.7465&lng=-92.2896&radius_km=15.0", ""},
        {[](ApiClient& c) { (void)run(c.load_nearby_osm(0.00001, 1e21, 2.5)); }, "GET",
         "/trails/osm-nearby/?lat=0.00001&lng=1000000000000000000000.0&radius_km=2.5", ""},
        {[](ApiClient& c) { (void)run(c.search_official_trails("  ridge run ", "DIRT BIKE")); },
         "GET", "/trails/official-search/?q=ridge%20run&vehicle_type=DIRT%20BIKE", ""},
        {[](ApiClient& c) { (void)run(c.search_official_trails("", "")); }, "GET",
         "/trails/official-search/?q=", ""},
        {[](ApiClient& c) { (void)run(c.load_riding_areas(34.5, -92.0, "   ", "DIRT BIKE")); },
         "GET", "/riding-areas/?lat=34.5&lng=-92.0&vehicle_type=DIRT%20BIKE", ""},
        {[](ApiClient& c) { (void)run(c.load_riding_areas({}, {}, " ozark ", "", "MUD_PARK")); },
         "GET", "/riding-areas/?lat=&lng=&search=ozark&kind=MUD_PARK", ""},
        {[](ApiClient& c) { (void)run(c.load_journal()); }, "GET", "/journal/", ""},
        {[](ApiClient& c) { (void)run(c.load_collection("/friends/?x=1")); }, "GET",
         "/friends/?x=1", ""},
        {[](ApiClient& c) {
             (void)run(c.create_vehicle(Map{{"make", "Polaris"}}));
         },
         "POST", "/vehicles/", R"({"make":"Polaris","client_id":"KEY"})"},
        {[](ApiClient& c) {
             (void)run(c.update_vehicle("v/1 a", Map{{"notes", "x"}}));
         },
         "PATCH", "/vehicles/v%2F1%20a/", R"({"notes":"x"})"},
        {[](ApiClient& c) { (void)run(c.delete_vehicle("ü?#")); }, "DELETE",
         "/vehicles/%C3%BC%3F%23/", "{}"},
        {[](ApiClient& c) {
             (void)run(c.update_privacy(Map{{"share", true}}));
         },
         "PATCH", "/me/privacy/", R"({"share":true})"},
        {[](ApiClient& c) {
             (void)run(c.create_event(Map{{"title", "Run"}}));
         },
         "POST", "/events/", R"({"title":"Run","client_id":"KEY"})"},
        {[](ApiClient& c) {
             (void)run(c.update_event("e 1", Map{{"title", "R"}}));
         },
         "PATCH", "/events/e%201/", R"({"title":"R"})"},
        {[](ApiClient& c) { (void)run(c.delete_event("e1")); }, "DELETE", "/events/e1/", "{}"},
        {[](ApiClient& c) { (void)run(c.rsvp_event("e/1", "GOING")); }, "POST",
         "/events/e%2F1/rsvp/", R"({"status":"GOING"})"},
        {[](ApiClient& c) { (void)run(c.load_group_posts("g&1")); }, "GET",
         "/group-posts/?group=g%261", ""},
        {[](ApiClient& c) { (void)run(c.load_group_messages("g 1")); }, "GET",
         "/group-messages/?group=g%201", ""},
        {[](ApiClient& c) { (void)run(c.create_group_post("g1", "Hi")); }, "POST", "/group-posts/",
         R"({"group":"g1","body":"Hi","client_id":"KEY"})"},
        {[](ApiClient& c) { (void)run(c.create_group_message("g1", "Yo")); }, "POST",
         "/group-messages/", R"({"group":"g1","body":"Yo","client_id":"KEY"})"},
        {[](ApiClient& c) { (void)run(c.create_group("Crew", "Mud", true)); }, "POST", "/groups/",
         R"({"name":"Crew","description":"Mud","is_public":true,"client_id":"KEY"})"},
        {[](ApiClient& c) { (void)run(c.join_group("g/1")); }, "POST", "/groups/g%2F1/join/", "{}"},
        {[](ApiClient& c) { (void)run(c.load_group_members("g1")); }, "GET", "/groups/g1/members/",
         ""},
        {[](ApiClient& c) {
             (void)run(c.manage_group_member("g/1", "m 2", Map{{"role", "BACKUP_ADMIN"}}));
         },
         "POST", "/groups/g%2F1/members/m%202/manage/", R"({"role":"BACKUP_ADMIN"})"},
        {[](ApiClient& c) { (void)run(c.create_group_invite("g1")); }, "POST", "/groups/g1/invite/",
         R"({"expires_days":14,"max_uses":100})"},
        {[](ApiClient& c) { (void)run(c.get_group_invite("t/k")); }, "GET", "/group-invites/t%2Fk/",
         ""},
        {[](ApiClient& c) { (void)run(c.join_group_invite("tk")); }, "POST",
         "/group-invites/tk/join/", "{}"},
        {[](ApiClient& c) { (void)run(c.save_trail("osm:12/3", false)); }, "POST",
         "/trails/osm%3A12%2F3/save/", R"({"saved":false,"client_id":"KEY"})"},
    };
    for (const auto& c : cases) {
        service.clear_requests();
        c.call(*client);
        ASSERT_EQ(service.requests().size(), 1) << c.target;
        const LoopbackRequest& got = service.requests().first();
        const QString target = got.path + (got.query.isEmpty() ? "" : "?" + got.query);
        EXPECT_EQ(got.method, c.method) << c.target;
        EXPECT_EQ(target, c.target);
        // Each creation carries a key of its own, new with each call.
        const QString body = QString::fromUtf8(got.body).replace(
            QRegularExpression(
                R"("client_id":"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")"),
            R"("client_id":"KEY")");
        // The pattern accepts only a random (version 4) UUID: the third group starts with 4 and
        // the fourth with 8, 9, a or b. A key of another form is left in the body and fails this
        // comparison.
        EXPECT_EQ(body, QString(c.body)) << c.target;
    }
}

// The general reading, used by load_trails and load_collection, takes a bare array or an object
// whose results is an array. The strict one, used by load_nearby_osm, takes only the object. A
// list under another name, a results that is a string, a body that is not JSON and a status of 500
// count as no list in both, even though the 500 carries rows.
TEST_F(Catalogue, ListsAreReadInTheirTwoWays) {
    const List rows{Map{{"id", "t1"}}, Map{{"id", "t2"}}};
    const struct {
        LoopbackResponse answer;
        qsizetype general;  // rows from the general reading; -1: no list, no event
        qsizetype strict;
    } cases[] = {
        {ok_json(rows), 2, -1},
        {ok_json(Map{{"count", 9}, {"next", "p2"}, {"results", rows}}), 2, 2},
        {ok_json(Map{{"results", List{}}}), 0, 0},
        {ok_json(Map{{"items", rows}}), -1, -1},
        {ok_json(Map{{"results", "rows"}}), -1, -1},
        {LoopbackResponse::raw(200, "not json"), -1, -1},
        {LoopbackResponse::json(500, rows), -1, -1},
    };
    for (const auto& c : cases) {
        // The prefix covers every GET path, so one answer serves all three operations in the loop.
        service.on_prefix("GET", "/", c.answer);
        trails_events.clear();
        const List general = run(client->load_trails());
        // The expected -1 becomes 0 here because a caller gets an empty list either way; only the
        // event count tells an empty answer from an unusable one.
        EXPECT_EQ(general.size(), std::max<qsizetype>(c.general, 0)) << c.answer.body.constData();
        EXPECT_EQ(trails_events.size(), c.general >= 0 ? 1 : 0) << c.answer.body.constData();
        EXPECT_EQ(run(client->load_collection("/friends/")).size(),
                  std::max<qsizetype>(c.general, 0));

        // Both operations announce through trails_loaded, so the event from the first reading has
        // to go before the second is counted.
        trails_events.clear();
        const List strict = run(client->load_nearby_osm(1, 2));
        EXPECT_EQ(strict.size(), std::max<qsizetype>(c.strict, 0)) << c.answer.body.constData();
        EXPECT_EQ(trails_events.size(), c.strict >= 0 ? 1 : 0) << c.answer.body.constData();
        if (c.strict > 0) {
            EXPECT_TRUE(trails_events.first().same(strict));  // as received, not a copy
        }
    }
}

// The journal's failure is announced as an empty list; riding areas without an answer are
// not announced at all, so the map keeps the areas it has.
TEST_F(Catalogue, AFailureAnnouncesAnEmptyJournalAndNoRidingAreas) {
    service.set_fallback([](const LoopbackRequest&) { return LoopbackResponse::drop(); });
    EXPECT_TRUE(run(client->load_journal()).empty());
    EXPECT_TRUE(run(client->load_riding_areas(1.0, 2.0)).empty());
    ASSERT_EQ(journal_events.size(), 1);
    EXPECT_TRUE(journal_events.first().empty());
    EXPECT_TRUE(area_events.isEmpty());

    (void)run(client->load_trails("x"));
    (void)run(client->search_official_trails("x"));
    EXPECT_TRUE(trails_events.isEmpty());
}

// load_nearby_trails asks the official lookup first and turns to OpenStreetMap when that gives no
// usable rows: an empty results, a bare list, an error status even with rows in it, or no answer.
// The caller sees one list and one event in either case, with no separate announcement for the
// official attempt that failed.
TEST_F(Catalogue, NearbyTrailsFallBackToTheOpenStreetMapLookup) {
    const List official{Map{{"id", "off-1"}}};
    const List osm{Map{{"id", "osm-1"}}, Map{{"id", "osm-2"}}};
    service.on("GET", "/trails/osm-nearby/", ok_json(Map{{"results", osm}}));
    const struct {
        LoopbackResponse official_answer;
        bool falls_back;
    } cases[] = {
        {ok_json(Map{{"results", official}}), false},
        {ok_json(Map{{"results", List{}}}), true},
        {ok_json(official), true},  // a bare list is not this lookup's form
        {LoopbackResponse::json(503, Map{{"results", official}}), true},
        {LoopbackResponse::drop(), true},
    };
    for (const auto& c : cases) {
        service.on("GET", "/trails/official-nearby/", c.official_answer);
        service.clear_requests();
        trails_events.clear();
        const List got = run(client->load_nearby_trails(34.75, -92.25, 60.0, "ozark np"));
        EXPECT_EQ(got.size(), c.falls_back ? 2 : 1);
        ASSERT_EQ(trails_events.size(), 1);
        EXPECT_TRUE(trails_events.first().same(got));
        EXPECT_EQ(service.requests().first().query,
                  "lat=34.75&lng=-92.25&radius_km=60.0&area=ozark%20np");
        const auto fallback = service.requests_to("GET", "/trails/osm-nearby/");
        ASSERT_EQ(fallback.size(), c.falls_back ? 1 : 0);
        // The radius of 60.0 is cut to 25.0 for the fallback, and the area is not passed on.
        if (c.falls_back) {
            EXPECT_EQ(fallback.first().query, "lat=34.75&lng=-92.25&radius_km=25.0");
        }
    }

    // A smaller radius goes on unchanged.
    service.clear_requests();
    (void)run(client->load_nearby_trails(1.0, 2.0, 10.0));
    // The dropped official answer of the last case is still registered, which is what makes this
    // call fall back. 10.0 lies under the 25.0 limit, so it is kept.
    EXPECT_EQ(service.requests_to("GET", "/trails/osm-nearby/").first().query,
              "lat=1.0&lng=2.0&radius_km=10.0");
}

// The fixture leaves the client signed out until sign_in is called. Both calls must then return a
// 401 of their own making, without contacting the service or touching the session or the online
// state.
TEST_F(Catalogue, SignedOutShortcutsSendNothing) {
    // The plugin holds a token that the app lacks, so a call that went on to adopt it would leave
    // refresh_token filled.
    plugin.rotate_refresh_token("plugin-token");
    app->is_online = false;
    QList<bool> changes;
    QObject::connect(client.get(), &ApiClient::connectivity_changed,
                     [&](bool online) { changes.append(online); });
    for (const ApiResponse& response : {run(client->create_vehicle(Map{{"make", "Can-Am"}})),
                                        run(client->save_trail("t1", true))}) {
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.status, 401);
        EXPECT_EQ(response.data, Value(Map{}));
    }
    EXPECT_TRUE(service.requests().isEmpty());
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(app->refresh_token.isEmpty());  // the adoption step did not run either
}

// Sign-out names the session by what the phone still holds, and never by an empty token.
TEST_F(Catalogue, EndingTheSessionSendsTheTokensItHolds) {
    struct Case {
        const char* access;
        const char* refresh;
        const char* bearer;  // expected Authorization value; empty: none
        Map body;
        bool sent;
    };
    // An access token goes in the header and a refresh token in the body, each left out when it is
    // empty. With neither there is nothing to name the session by, and no request is made.
    const Case cases[] = {
        {"access-1", "refresh-1", "Bearer access-1", Map{{"refresh", "refresh-1"}}, true},
        {"access-1", "", "Bearer access-1", Map{}, true},
        {"", "refresh-1", "", Map{{"refresh", "refresh-1"}}, true},
        {"", "", "", Map{}, false},
    };
    service.on("POST", "/auth/logout/", LoopbackResponse::raw(204, {}, {}));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.access) + " / " + c.refresh);
        app->access_token = c.access;
        app->refresh_token = c.refresh;
        // Requests pile up over the cases, so each case is judged by how many were added: one, or
        // none when both tokens are empty.
        const auto before = service.requests_to("POST", "/auth/logout/").size();
        run(client->end_session());
        const auto sent = service.requests_to("POST", "/auth/logout/");
        ASSERT_EQ(sent.size(), before + (c.sent ? 1 : 0));
        // Without a request of its own, last() would return the one from the previous case.
        if (!c.sent) continue;
        EXPECT_EQ(sent.last().header("Authorization"), QByteArray(c.bearer));
        // Comparing with an optional also fails when the body was no JSON at all, so the case
        // without a refresh token must send {} and not nothing.
        EXPECT_EQ(sent.last().json(), std::optional<Value>(c.body));
    }
}

TEST_F(Catalogue, ProfileUpdateReplacesTheUserWithTheAnswer) {
    sign_in();
    const Map profile{{"display_name", "Ada"}, {"plan", "PRO"}};
    service.on("PATCH", "/me/", ok_json(profile));
    const ApiResponse response = run(client->update_profile(Map{{"display_name", "Ada"}}));
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(app->user, profile);
    // Equal but not the same object: the app keeps its own copy, so a later change to the
    // response's data cannot alter the user.
    EXPECT_FALSE(app->user.same(response.data.to_map()));

    // A refusal leaves the user as the earlier success set it, although its body is also a map
    // with a display_name.
    service.on("PATCH", "/me/", LoopbackResponse::json(400, Map{{"display_name", List{"bad"}}}));
    EXPECT_FALSE(run(client->update_profile(Map{{"display_name", ""}})).ok);
    EXPECT_EQ(app->user, profile);
}
