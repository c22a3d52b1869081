// The request pipeline, sessions and configuration against a real loopback service.
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>

#include "api_fixture.h"
#include "core/json.h"
#include "platform/frame_loop.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

LoopbackResponse ok_json(const Value& body) {
    return LoopbackResponse::json(200, body);
}

// Gives the position of the first header with this name, ignoring case, or -1 when there is none.
// The position checks below compare two of these with less-than, and an absent left-hand header
// (-1) would pass that, so presence has to be checked by value first.
qsizetype header_index(const LoopbackRequest& request, QByteArrayView name) {
    for (qsizetype i = 0; i < request.headers.size(); ++i) {
        if (request.headers[i].first.compare(name, Qt::CaseInsensitive) == 0) return i;
    }
    return -1;
}

}  // namespace

using RequestCore = ApiTest;

// Each row is sent to one path and the recorded request is compared byte for byte. A GET drops its
// body whatever was passed, while the other methods send compact JSON with members in insertion
// order, an empty map going out as {} and not as nothing.
TEST_F(RequestCore, SendsTheAgreedHeadersAndBodies) {
    service.set_fallback([](const LoopbackRequest&) { return ok_json(Map{}); });
    const struct {
        const char* method;
        Value body;
        QByteArray sent;
        bool signed_in;
    } cases[] = {
        {"GET", Map{{"ignored", 1}}, "", true},
        {"POST", Map{}, "{}", true},
        {"PATCH", Map{{"name", "Mud"}, {"year", 2020}}, R"({"name":"Mud","year":2020})", false},
        {"DELETE", Map{}, "{}", false},
        {"POST", List{1, 2.5}, "[1,2.5]", true},
    };
    for (const auto& c : cases) {
        // The token is set straight on the app state. An empty one means signed out, and then the
        // Authorization header has to be missing altogether, not sent with an empty value.
        app->access_token = c.signed_in ? "tok" : "";
        // Without this the requests of earlier rows would still be counted, and first() would
        // return the wrong one.
        service.clear_requests();
        const ApiResponse response = run(client->request("/things/", c.method, c.body));
        EXPECT_TRUE(response.ok) << c.method;
        // This has to stop the test on failure, because first() below needs a request in the list.
        ASSERT_EQ(service.requests().size(), 1) << c.method;
        const LoopbackRequest& got = service.requests().first();
        EXPECT_EQ(got.method, c.method);
        EXPECT_EQ(got.path, "/things/");
        EXPECT_EQ(got.body, c.sent) << c.method;
        EXPECT_EQ(got.header("Content-Type"), "application/json");
        EXPECT_EQ(got.header("Accept"), "application/json");
        // Header order is part of what is pinned: Content-Type, then Accept, then Authorization
        // when signed in.
        EXPECT_LT(header_index(got, "Content-Type"), header_index(got, "Accept"));
        if (c.signed_in) {
            EXPECT_EQ(got.header("Authorization"), "Bearer tok");
            EXPECT_LT(header_index(got, "Accept"), header_index(got, "Authorization"));
        } else {
            EXPECT_FALSE(got.has_header("Authorization")) << c.method;
        }
    }
}

TEST_F(RequestCore, ReadsEveryKindOfAnswer) {
    // Three outcomes are told apart. A success without a body gives an empty map, a 200 whose body
    // cannot be read as JSON gives null data plus the error text, and an HTTP failure keeps its
    // status with no error text, with its data parsed when possible (the 404) and null when not
    // (the cut-off 500).
    const struct {
        LoopbackResponse answer;
        bool ok;
        int status;
        Value data;
        QString error;
    } cases[] = {
        {LoopbackResponse::empty(204), true, 204, Map{}, {}},
        {LoopbackResponse::raw(200, ""), true, 200, Map{}, {}},
        // A success that is not JSON is no answer of the service's (a portal, a proxy).
        {LoopbackResponse::raw(200, "<html>portal</html>", "text/html"), false, 200, Value(),
         not_the_service()},
        {LoopbackResponse::raw(200, R"([{"id":"1"}])"), true, 200, List{Map{{"id", "1"}}}, {}},
        {LoopbackResponse::raw(201, R"("text")"), true, 201, "text", {}},
        {LoopbackResponse::raw(200, "3.5"), true, 200, 3.5, {}},
        {LoopbackResponse::raw(200, std::string(2000, '[').c_str()), false, 200, Value(),
         not_the_service()},
        {LoopbackResponse::raw(200, "\x1f\x8b\x08\x00", "application/json")
             .with_header("Content-Encoding", "gzip"),
         false, 200, Value(), not_the_service()},
        {LoopbackResponse::json(404, Map{{"detail", "Not found."}}),
         false,
         404,
         Map{{"detail", "Not found."}},
         {}},
        {LoopbackResponse::raw(500, "{\"trunc"), false, 500, Value(), {}},
    };
    for (const auto& c : cases) {
        // The path is registered again in each pass, so the loop relies on the latest answer
        // replacing the one before.
        service.on("GET", "/x/", c.answer);
        const ApiResponse response = run(client->request("/x/"));
        // Only the first 40 bytes go into the failure message, since one row has a body of 2000
        // brackets.
        EXPECT_EQ(response.ok, c.ok) << c.answer.body.left(40).constData();
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.data, c.data) << c.answer.body.left(40).constData();
        EXPECT_EQ(response.error, c.error) << c.answer.body.left(40).constData();
    }
}

// Runs four exchanges, two dropped and two answered. The online flag is checked after each kind,
// and the signal must fire only when the flag flips, so four exchanges give two entries: false,
// then true.
TEST_F(RequestCore, ConnectivityFollowsEachExchangeAndIsAnnouncedOnlyOnChange) {
    service.on("GET", "/drop/", LoopbackResponse::drop());
    service.on("GET", "/fail/", LoopbackResponse::json(500, Map{}));
    service.on("GET", "/ok/", ok_json(Map{}));
    QList<bool> changes;
    QObject::connect(client.get(), &ApiClient::connectivity_changed,
                     [&](bool online) { changes.append(online); });

    const ApiResponse dropped = run(client->request("/drop/"));
    EXPECT_EQ(dropped.status, 0);
    EXPECT_FALSE(dropped.ok);
    // No answer gives an empty map, unlike an unreadable answer, whose data is null. Callers can
    // tell the two apart by the status, which is 0 here.
    EXPECT_EQ(dropped.data, Value(Map{}));
    EXPECT_TRUE(dropped.error.isEmpty());
    EXPECT_FALSE(app->is_online);
    (void)run(client->request("/drop/"));
    // The second drop found the client already offline, so it adds no entry.
    EXPECT_EQ(changes.size(), 1);

    // Any HTTP status, a 500 included, proves the service is there.
    EXPECT_EQ(run(client->request("/fail/")).status, 500);
    EXPECT_TRUE(app->is_online);
    (void)run(client->request("/ok/"));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_EQ(changes, (QList<bool>{false, true}));
}

// Covers a base URL that is no URL, one with a scheme other than HTTP, and an empty one. The
// result looks like a dropped exchange, with status 0 and an empty map, but it also carries an
// error text, which a dropped exchange leaves empty.
TEST_F(RequestCore, RequestThatCannotStartReportsUnableToReach) {
    for (const QString& url : {QString("not a url"), QString("ftp://127.0.0.1"), QString()}) {
        client->base_url = url;
        // Set back to online in each pass, otherwise the offline check at the end would already
        // hold from the pass before.
        app->is_online = true;
        const ApiResponse response = run(client->request("/x/"));
        EXPECT_EQ(response.status, 0) << url.toStdString();
        EXPECT_EQ(response.error, "Unable to reach Kelvaro.");
        EXPECT_EQ(response.data, Value(Map{}));
        EXPECT_FALSE(app->is_online);
    }
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(RequestCore, AnExchangeBeyondTheTimeOutCountsAsNoAnswer) {
    // The client is rebuilt with a small limit so that the wait below is short.
    make_client(200);
    // This answer is held and not released anywhere in the test, so only the client's own limit
    // can end the request.
    service.on("GET", "/slow/", LoopbackResponse::hold());
    service.on("GET", "/ok/", ok_json(Map{{"fine", true}}));

    const ApiResponse slow = run(client->request("/slow/"));
    EXPECT_EQ(slow.status, 0);
    EXPECT_FALSE(slow.ok);
    EXPECT_EQ(slow.data, Value(Map{}));
    EXPECT_FALSE(app->is_online);

    // The aborted exchange leaves the client whole.
    const ApiResponse next = run(client->request("/ok/"));
    EXPECT_EQ(next.status, 200);
    EXPECT_TRUE(app->is_online);
}

TEST_F(RequestCore, AnOversizedAnswerIsNotRead) {
    ApiClient::Options options;
    options.build_info = &build;
    // The limit is 64 KiB and the body built below is at least 512 KiB, so the answer is well past
    // it.
    options.max_body_bytes = 64 * 1024;
    // A second client next to the fixture's, sharing its app state, store and location. The
    // fixture's client keeps its own limit and reads the same body at the end, which shows that
    // the size alone caused the refusal.
    ApiClient small(*app, *store, *location, options);
    QByteArray big = "[";
    // Starts at 1 to count the closing 0, which is added after the loop. That element also follows
    // the last comma, so the whole text stays valid JSON.
    qsizetype items = 1;
    for (; big.size() < 512 * 1024; ++items) big += "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",";
    big += "0]";
    service.on("GET", "/big/", LoopbackResponse::raw(200, big));
    const ApiResponse response = run(small.request("/big/"));
    // The status is kept as received. Only the data is given up, and it is null and not an empty
    // map, the same as for a 200 that is not JSON.
    EXPECT_EQ(response.status, 200);
    EXPECT_TRUE(response.data.is_null());
    // Not a success: what was asked for did not arrive.
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.error, not_the_service());

    // Under the limit, the same kind of body is read whole.
    const ApiResponse read = run(client->request("/big/"));
    EXPECT_EQ(read.data.to_list().size(), items);
}

// An answer whose connection breaks inside its body is no answer, whatever its status line said,
// so nothing takes it for a success without its data.
TEST_F(RequestCore, AnAnswerCutShortInItsBodyIsNoAnswer) {
    // A bare TCP server lets the test break the connection at an exact point in the answer.
    QTcpServer peer;
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost));
    QObject::connect(&peer, &QTcpServer::newConnection, &peer, [&peer] {
        QTcpSocket* socket = peer.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // The header promises 100 body bytes but only 6 follow, so the client has a complete
            // 201 status line and an incomplete body when the connection ends.
            socket->write(
                "HTTP/1.1 201 Created\r\nContent-Type: application/json\r\n"
                "Content-Length: 100\r\n\r\n{\"id\":");
            // Qt sends what is still buffered before it closes the socket, so the partial answer
            // does reach the client. An abort could throw it away, and the test would then cover a
            // plain drop.
            socket->disconnectFromHost();
        });
    });
    // The system picks the port in listen(), so the address can only be built after it.
    client->base_url = QStringLiteral("http://127.0.0.1:%1/api/v1").arg(peer.serverPort());
    const ApiResponse response = run(client->request("/rides/", "POST", Map{{"name", "x"}}));
    EXPECT_FALSE(response.ok);
    EXPECT_EQ(response.status, 0);
    EXPECT_EQ(response.data, Value(Map{}));
    EXPECT_FALSE(app->is_online);
}

// Through Qt's own manager an HTTP status comes with an error of its own (a 400 is
// ProtocolInvalidOperationError): the answer still counts, status and body as sent.
TEST_F(RequestCore, StatusErrorsOfQtsOwnManagerAreAnswers) {
    // Declared before the client that is given its address, so it is destroyed after that client.
    QNetworkAccessManager qt_network;
    ApiClient::Options options;
    options.build_info = &build;
    options.network = &qt_network;
    ApiClient plain(*app, *store, *location, options);
    // A refusal is still an exchange that took place, so each of these has to leave the app
    // online. The 401 has its own path through the token refresh and is covered by the tests that
    // follow.
    for (const int status : {400, 403, 404, 407, 409, 500, 503}) {
        service.on("POST", "/refused/", LoopbackResponse::json(status, Map{{"detail", "no"}}));
        const ApiResponse response = run(plain.request("/refused/", "POST", Map{}, false));
        EXPECT_EQ(response.status, status);
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.data, Value(Map{{"detail", "no"}})) << status;
        EXPECT_TRUE(app->is_online) << status;
    }
}

// Follows one call through three requests: the first attempt gets a 401, the refresh sends
// refresh-1, and the retry carries access-2. The rows vary whether the refresh answer also brings
// a new refresh token. When it is absent or empty the old one stays in use, otherwise the new one
// replaces it.
TEST_F(RequestCore, A401IsRefreshedOnceAndRetriedWithTheNewToken) {
    const struct {
        Value refresh_answer;  // the "refresh" member of the refresh answer; null: absent
        QString kept;
    } cases[] = {
        {Value(), "refresh-1"},
        {"", "refresh-1"},
        {"refresh-2", "refresh-2"},
    };
    for (const auto& c : cases) {
        sign_in();
        service.clear_requests();
        // The answer depends on the token in the request, so a 200 can only come from a retry that
        // really carried the new one. Sending the old token again would give another 401.
        service.on("GET", "/me/", [](const LoopbackRequest& r) {
            return r.header("Authorization") == "Bearer access-2"
                       ? ok_json(Map{{"display_name", "Ada"}})
                       : LoopbackResponse::json(401, Map{{"detail", "expired"}});
        });
        service.on("POST", "/auth/token/refresh/", [&](const LoopbackRequest&) {
            Map body{{"access", "access-2"}};
            // A null leaves the member out, while the empty string is sent as such. They are
            // different answers that must have the same effect.
            if (!c.refresh_answer.is_null()) body.insert("refresh", c.refresh_answer);
            return ok_json(body);
        });

        const ApiResponse response = run(client->request("/me/"));
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.data.to_map().text(u"display_name"), "Ada");
        EXPECT_EQ(app->access_token, "access-2");
        EXPECT_EQ(app->refresh_token, c.kept);
        // The surviving refresh token has to be the same in three places: the app state, the saved
        // credentials and the notification plugin. The plugin also gets the base URL to use it
        // with.
        EXPECT_EQ(credentials.values.value(kRefreshTokenKey), c.kept);
        EXPECT_EQ(plugin.sync_base_url, client->base_url);
        EXPECT_EQ(plugin.getNotificationRefreshToken(), c.kept);

        // Exactly three requests also rules out a second refresh or a second retry.
        ASSERT_EQ(service.requests().size(), 3);
        const auto refresh = service.requests()[1];
        EXPECT_EQ(refresh.path, "/auth/token/refresh/");
        EXPECT_EQ(refresh.json(), Value(Map{{"refresh", "refresh-1"}}));
        EXPECT_EQ(service.requests()[2].header("Authorization"), "Bearer access-2");
    }
}

// When the service refuses the refresh, both tokens are dropped and the caller gets the answer to
// its own request. The two 401 bodies differ, so the detail member shows which one was returned.
TEST_F(RequestCore, AFailedRefreshSignsOutAndReturnsTheFirst401) {
    sign_in();
    service.on("GET", "/groups/", LoopbackResponse::json(401, Map{{"detail", "first"}}));
    service.on("POST", "/auth/token/refresh/", LoopbackResponse::json(401, Map{}));
    QStringList toasts;
    QObject::connect(app.get(), &AppState::toast, [&](const QString& text) { toasts << text; });

    const ApiResponse response = run(client->request("/groups/"));
    EXPECT_EQ(response.status, 401);
    EXPECT_EQ(response.data.to_map().text(u"detail"), "first");
    EXPECT_TRUE(app->access_token.isEmpty());
    EXPECT_TRUE(app->refresh_token.isEmpty());
    ASSERT_GE(toasts.size(), 1);
    EXPECT_EQ(toasts.last(), "Signed out");
    // One request only: without a new token there is no retry.
    EXPECT_EQ(service.requests_to("GET", "/groups/").size(), 1);
}

TEST_F(RequestCore, AFailedRefreshLeavesNoTokenForTheNextRequestToRevive) {
    // The background notification sync was handed the refresh token that the service refuses.
    sign_in();
    // The plugin now holds the same token as the app. If signing out left it there, the next
    // request could adopt it from the plugin, start another refresh and announce a second
    // sign-out.
    plugin.rotate_refresh_token("refresh-1");
    service.on("GET", "/groups/", LoopbackResponse::json(401, Map{}));
    service.on("POST", "/auth/token/refresh/", LoopbackResponse::json(401, Map{}));
    QStringList toasts;
    QObject::connect(app.get(), &AppState::toast, [&](const QString& text) { toasts << text; });

    EXPECT_EQ(run(client->request("/groups/")).status, 401);
    EXPECT_FALSE(plugin.holds_refresh_token());
    // The second call finds no refresh token anywhere, so its 401 comes straight back. This is why
    // the refresh count and the toast list below both stay at one.
    EXPECT_EQ(run(client->request("/groups/")).status, 401);
    EXPECT_TRUE(app->refresh_token.isEmpty());
    EXPECT_TRUE(credentials.values.value(kRefreshTokenKey).isEmpty());
    EXPECT_EQ(service.requests_to("POST", "/auth/token/refresh/").size(), 1);
    EXPECT_EQ(toasts, QStringList{"Signed out"});
}

// Only a refusal ends the session. Here the refresh answers 200 without an access token, as HTML,
// as a list, and as a map that has only a refresh member. The caller gets its 401 and both tokens
// stay as they were, so not even the new refresh value in the last case is taken.
TEST_F(RequestCore, ARefreshAnswerThatIsNoTokenKeepsTheSession) {
    sign_in();
    service.on("GET", "/me/", LoopbackResponse::json(401, Map{}));
    for (const auto& answer : {LoopbackResponse::raw(200, "<html/>", "text/html"),
                               LoopbackResponse::raw(200, "[]"), ok_json(Map{{"refresh", "r"}})}) {
        service.on("POST", "/auth/token/refresh/", answer);
        EXPECT_EQ(run(client->request("/me/")).status, 401);
        EXPECT_EQ(app->access_token, "access-1");
        EXPECT_EQ(app->refresh_token, "refresh-1");
    }
}

// The fallback answers 401 to everything while a refresh token is present, so a call that was
// allowed to refresh would show up as a request to the refresh path.
TEST_F(RequestCore, SomeCallsNeverRefresh) {
    sign_in();
    service.set_fallback([](const LoopbackRequest&) {
        return LoopbackResponse::json(401, Map{{"detail", "no"}});
    });
    (void)run(client->load_client_config());
    (void)run(client->login("ada", "pw"));
    (void)run(client->register_account("ada", "a@b.c", "pw", "Ada"));
    (void)run(client->get_group_invite("tok"));
    EXPECT_TRUE(service.requests_to("POST", "/auth/token/refresh/").isEmpty());
    // Four calls make four requests: the refused login loads no profile, and the refused
    // registration does not go on to sign in.
    EXPECT_EQ(service.requests().size(), 4);

    // Without a refresh token a 401 comes back as it is, and the rider stays signed in.
    app->refresh_token.clear();
    EXPECT_EQ(run(client->request("/me/")).status, 401);
    EXPECT_EQ(app->access_token, "access-1");
    EXPECT_TRUE(service.requests_to("POST", "/auth/token/refresh/").isEmpty());
}

// The refresh is held open while three calls run into their 401. They have to wait for that one
// refresh and then each retry with its token. Separate refreshes would each send the same refresh
// token, which the answer here replaces.
TEST_F(RequestCore, ConcurrentUnauthorisedCallsShareOneRefresh) {
    sign_in();
    service.on_prefix("GET", "/list/", [](const LoopbackRequest& r) {
        return r.header("Authorization") == "Bearer access-2" ? ok_json(List{})
                                                              : LoopbackResponse::json(401, Map{});
    });
    service.on("POST", "/auth/token/refresh/", LoopbackResponse::hold());

    // These tasks start running when they are created, so all three requests are under way before
    // anything is awaited.
    std::vector<QCoro::Task<ApiResponse>> tasks;
    for (int i = 0; i < 3; ++i) tasks.push_back(client->request(QString("/list/%1/").arg(i)));
    // Four is the three list calls plus the one refresh.
    ASSERT_TRUE(service.wait_for_requests(4));
    // Gives the remaining 401s time to arrive, so that a surplus refresh would be seen by the
    // count below.
    settle();
    EXPECT_EQ(service.requests_to("POST", "/auth/token/refresh/").size(), 1);
    ASSERT_TRUE(
        service.answer_held(ok_json(Map{{"access", "access-2"}, {"refresh", "refresh-2"}})));
    for (auto& task : tasks) EXPECT_EQ(run(std::move(task)).status, 200);
    EXPECT_EQ(service.requests_to("POST", "/auth/token/refresh/").size(), 1);
    EXPECT_EQ(app->refresh_token, "refresh-2");
}

// A token that changed in the plugin takes the place of the app's own while the app is signed in.
TEST_F(RequestCore, ThePluginsRefreshTokenIsAdoptedAndSavedBeforeSending) {
    sign_in();
    plugin.rotate_refresh_token("from-plugin");
    QString saved_when_sent;
    service.on("GET", "/ok/", [&](const LoopbackRequest&) {
        // Read inside the handler, at the moment the request arrives. A check after the call could
        // not tell saving before sending from saving afterwards.
        saved_when_sent = credentials.values.value(kRefreshTokenKey);
        return ok_json(Map{});
    });
    (void)run(client->request("/ok/", "GET", Map{}, false));
    EXPECT_EQ(app->refresh_token, "from-plugin");
    EXPECT_EQ(saved_when_sent, "from-plugin");
}

// The reverse of the adoption above: once the app has no tokens, the plugin's copy must not sign
// the rider back in.
TEST_F(RequestCore, TokensTheRiderDiscardedAreNotTakenBackFromThePlugin) {
    // The unlock screen's password path drops the saved tokens; the plugin still holds its copy.
    sign_in();
    plugin.rotate_refresh_token("refresh-1");
    app->access_token.clear();
    app->refresh_token.clear();
    app->save_session();
    service.on("GET", "/me/", LoopbackResponse::json(401, Map{}));
    // This refresh would succeed if it were asked for, so the 401 and the empty tokens below show
    // that none was attempted.
    service.on("POST", "/auth/token/refresh/",
               ok_json(Map{{"access", "access-2"}, {"refresh", "refresh-2"}}));

    EXPECT_EQ(run(client->request("/me/")).status, 401);
    EXPECT_TRUE(app->access_token.isEmpty());
    EXPECT_TRUE(app->refresh_token.isEmpty());
    EXPECT_TRUE(credentials.values.value(kRefreshTokenKey).isEmpty());
    EXPECT_TRUE(service.requests_to("POST", "/auth/token/refresh/").isEmpty());
}

// Destroys the client while calls are suspended at different points: waiting for an answer,
// loading the profile, waiting for a refresh and replaying a report. Each task has to finish
// afterwards with its ordinary failure result, without touching the destroyed client.
TEST_F(RequestCore, DestroyingTheClientWithRequestsInFlightIsSafe) {
    sign_in();
    service.on("GET", "/held/", LoopbackResponse::hold());
    service.on("GET", "/me/", LoopbackResponse::hold());
    service.on("POST", "/auth/token/refresh/", LoopbackResponse::hold());
    service.on("GET", "/401/", LoopbackResponse::json(401, Map{}));
    auto held = client->request("/held/");
    auto profile = client->load_profile();
    auto waiting_for_refresh = client->request("/401/");
    service.on("POST", "/conditions/", LoopbackResponse::hold());
    store->add_report(Map{{"kind", "MUD"}});
    auto replay = client->sync_pending();
    // The five are /held/, /me/, /401/, the refresh that the 401 set off, and the report from the
    // replay. Waiting for all of them makes sure that each call has reached its waiting point.
    ASSERT_TRUE(service.wait_for_requests(5));
    client.reset();
    EXPECT_EQ(run(std::move(held)).status, 0);
    EXPECT_FALSE(run(std::move(profile)));
    // This call already had its first answer, so it reports that 401 and not the 0 of a request
    // without one.
    EXPECT_EQ(run(std::move(waiting_for_refresh)).status, 401);
    EXPECT_EQ(run(std::move(replay)), 0);
    EXPECT_EQ(store->pending_count(), 1);  // what did not go through stays queued
}

// Members are tried in the order received, not sorted. Text is taken as it is, even when empty,
// and a list gives its first element, so [3] becomes "3". A bare number, an empty list, a map and
// a null are passed over: in the second row 7 and [] are skipped and "Nope" is taken. If nothing
// is left, or the body is not a map, the fallback is used.
TEST_F(RequestCore, ErrorMessageIsTheFirstUsableMemberInReceivedOrder) {
    const struct {
        const char* body;
        const char* message;
    } cases[] = {
        {R"({"username":["taken","x"],"email":["bad"]})", "taken"},
        {R"({"code":7,"empty":[],"detail":"Nope"})", "Nope"},
        {R"({"z":"first","a":["second"]})", "first"},
        {R"({"blank":"","later":"x"})", ""},
        {R"({"n":[3]})", "3"},
        {R"({"n":{"deep":"x"},"m":null})", "fallback"},
        {R"(["list"])", "fallback"},
        {R"("text")", "fallback"},
    };
    for (const auto& c : cases) {
        // The parse result is dereferenced unchecked, so each body in the table has to be valid
        // JSON.
        EXPECT_EQ(ApiClient::error_message(*parse_json(c.body), "fallback"), c.message) << c.body;
    }
}

TEST_F(RequestCore, LoginStoresTheTokensLoadsTheProfileAndStartsTheReplay) {
    service.on("POST", "/auth/token/", ok_json(Map{{"access", "a1"}, {"refresh", "r1"}}));
    service.on("GET", "/me/",
               ok_json(Map{{"id", "u-ada"}, {"username", "ada"}, {"display_name", "Ada"}}));
    service.on("POST", "/conditions/", LoopbackResponse::json(201, Map{{"id", "c1"}}));
    store->add_report(Map{{"id", "rep-1"}, {"kind", "MUD"}});

    // The space and the quote in the password have to survive JSON encoding, which is checked on
    // the recorded request below.
    EXPECT_TRUE(run(client->login("ada", "p w\"")));
    EXPECT_EQ(app->access_token, "a1");
    EXPECT_EQ(app->refresh_token, "r1");
    EXPECT_EQ(credentials.values.value(kAccessTokenKey), "a1");
    EXPECT_EQ(app->user.text(u"display_name"), "Ada");
    // The profile answer has no plan, and the user still reads as FREE.
    EXPECT_EQ(app->user.text(u"plan"), "FREE");
    EXPECT_EQ(service.requests().first().json(),
              Value(Map{{"username", "ada"}, {"password", "p w\""}}));
    // The replay may still be running when login returns, so the queue is polled until it is
    // empty. Only then is the total of three requests final: token, profile and report.
    EXPECT_TRUE(wait_until([&] { return store->pending_count() == 0; }));
    EXPECT_EQ(service.requests().size(), 3);
}

// Sign-in is all or nothing. An access token alone, or one with a number in place of the refresh
// text, stores neither token and does not load the profile.
TEST_F(RequestCore, ASignInAnswerWithoutBothTokensChangesNothing) {
    for (const auto& answer :
         {LoopbackResponse::json(400, Map{{"detail", "bad"}}), LoopbackResponse::raw(200, "[]"),
          ok_json(Map{{"access", "a1"}}), ok_json(Map{{"access", "a1"}, {"refresh", 5}}),
          LoopbackResponse::drop()}) {
        service.on("POST", "/auth/token/", answer);
        EXPECT_FALSE(run(client->login("ada", "pw")));
        EXPECT_TRUE(app->access_token.isEmpty());
        EXPECT_TRUE(app->refresh_token.isEmpty());
    }
    EXPECT_TRUE(service.requests_to("GET", "/me/").isEmpty());
}

// Registration is two steps, creating the account and then signing in. The second row fails only
// in the second step, so its message says that the account exists although ok is false. In the
// last two rows the first step fails, and the message comes from the body if it has a usable one,
// otherwise from a fixed text.
TEST_F(RequestCore, RegistrationReportsWhatHappened) {
    const struct {
        LoopbackResponse registration;
        LoopbackResponse token;
        bool ok;
        const char* message;
    } cases[] = {
        {LoopbackResponse::json(201, Map{}), ok_json(Map{{"access", "a"}, {"refresh", "r"}}), true,
         "Account created."},
        {LoopbackResponse::json(201, Map{}), LoopbackResponse::json(401, Map{}), false,
         "Account created, but automatic sign-in failed."},
        {LoopbackResponse::json(400, Map{{"email", List{"Enter a valid email."}}}),
         LoopbackResponse::json(500, Map{}), false, "Enter a valid email."},
        {LoopbackResponse::raw(500, "oops"), LoopbackResponse::json(500, Map{}), false,
         "Could not create account."},
    };
    // Needed by the first row, where the sign-in succeeds and goes on to load the profile.
    service.on("GET", "/me/", ok_json(Map{}));
    for (const auto& c : cases) {
        // The first row leaves the app signed in, so its access token is removed before the next
        // one.
        app->access_token.clear();
        service.on("POST", "/auth/register/", c.registration);
        service.on("POST", "/auth/token/", c.token);
        const Map result = run(client->register_account("ada", "a@b.c", "pw", "Ada L"));
        EXPECT_EQ(result.boolean(u"ok"), c.ok) << c.message;
        EXPECT_EQ(result.text(u"message"), c.message);
    }
    EXPECT_EQ(service.requests_to("POST", "/auth/register/").first().json(),
              Value(Map{{"username", "ada"},
                        {"email", "a@b.c"},
                        {"password", "pw"},
                        {"display_name", "Ada L"}}));
}

TEST_F(RequestCore, ProfileLoadNeedsATokenAndAMap) {
    // Without an access token the load fails before anything is sent.
    EXPECT_FALSE(run(client->load_profile()));
    EXPECT_TRUE(service.requests().isEmpty());

    sign_in();
    const Map before = app->user;
    service.on("GET", "/me/", LoopbackResponse::raw(200, "[1]"));
    EXPECT_FALSE(run(client->load_profile()));
    // An answer that is no map is refused as a whole and leaves the current user alone.
    EXPECT_TRUE(app->user.same(before));

    const Map body{{"display_name", "Ada"}, {"plan", "PRO"}, {"garage", List{"a"}}};
    service.on("GET", "/me/", ok_json(body));
    EXPECT_TRUE(run(client->load_profile()));
    EXPECT_EQ(app->user, body);
    EXPECT_EQ(app->user.text(u"plan"), "PRO");
}

TEST_F(RequestCore, ClientConfigurationIsClampedAndMadeSafe) {
    QList<Map> loaded;
    QObject::connect(client.get(), &ApiClient::client_config_loaded,
                     [&](const Map& config) { loaded.append(config); });
    // Switched on beforehand, so the check below shows that an answer without this member switches
    // it off.
    client->map_offline_downloads_enabled = true;
    const Map config{{"version", 3},
                     {"map", Map{{"provider", "  Topo/Maps:HD "},
                                 {"tile_url", "https://t.example/{z}/{x}/{y}.png"},
                                 {"attribution", "© Topo"},
                                 {"tile_cache_seconds", 60},
                                 {"min_zoom", 12.9},
                                 {"max_zoom", 10}}}};
    service.on("GET", "/config/", ok_json(config));
    EXPECT_TRUE(run(client->load_client_config()));
    // The name is trimmed and lower-cased, and the slash and the colon become underscores.
    EXPECT_EQ(client->map_provider, "topo_maps_hd");
    EXPECT_EQ(client->map_tile_url, "https://t.example/{z}/{x}/{y}.png");
    EXPECT_EQ(client->map_attribution, "© Topo");
    // The 60 seconds sent are below the lower bound and are raised to 3600.
    EXPECT_EQ(client->map_tile_cache_seconds, 3600);
    // The 12.9 loses its fraction. The maximum of 10 would then be below the minimum, so it is
    // raised to 12 as well.
    EXPECT_EQ(client->map_min_zoom, 12);
    EXPECT_EQ(client->map_max_zoom, 12);
    EXPECT_FALSE(client->map_offline_downloads_enabled);
    ASSERT_EQ(loaded.size(), 1);
    // Listeners get the configuration as it was sent. The corrected values are only in the
    // client's own fields.
    EXPECT_EQ(loaded[0], config);

    // The rows run in order on one client, so each starts from the values the previous one left.
    // Zoom levels are held between 0 and 22: 25 and 30 both become 22, and -4 becomes 0. The last
    // row keeps the 0 and 5 of the row before, while its missing offline flag goes back to false.
    const struct {
        Map map;
        qint64 min_zoom, max_zoom;
        bool offline;
        const char* offline_tile_url;
    } cases[] = {
        {Map{{"min_zoom", 25}, {"max_zoom", 30}, {"offline_tile_url", "https://b.example/{z}"}}, 22,
         22, false, "https://b.example/{z}"},
        {Map{{"min_zoom", -4}, {"max_zoom", 5}, {"offline_downloads_enabled", true}}, 0, 5, true,
         ""},  // an absent bulk template withdraws the one given before
        {Map{{"min_zoom", "nope"}}, 0, 5, false, ""},  // unreadable values keep the current one
    };
    for (const auto& c : cases) {
        service.on("GET", "/config/", ok_json(Map{{"map", c.map}}));
        EXPECT_TRUE(run(client->load_client_config()));
        EXPECT_EQ(client->map_min_zoom, c.min_zoom);
        EXPECT_EQ(client->map_max_zoom, c.max_zoom);
        EXPECT_EQ(client->map_offline_downloads_enabled, c.offline);
        EXPECT_EQ(client->map_offline_tile_url, c.offline_tile_url);
    }
    EXPECT_EQ(client->map_provider, "topo_maps_hd");  // absent keys keep their value

    // None of these may change anything: a list, a map member that is text, and a 500 whose body
    // would be valid. Had the last one been applied, the minimum zoom would be 1.
    for (const auto& bad :
         {LoopbackResponse::raw(200, "[]"), ok_json(Map{{"map", "x"}, {"other", 1}}),
          LoopbackResponse::json(500, Map{{"map", Map{{"min_zoom", 1}}}})}) {
        service.on("GET", "/config/", bad);
        EXPECT_FALSE(run(client->load_client_config()));
        EXPECT_EQ(client->map_min_zoom, 0);
    }
    // One signal for the first configuration and three for the table. The refused answers announce
    // nothing.
    EXPECT_EQ(loaded.size(), 4);

    // The next launch, without coverage, starts from the last map settings that arrived.
    service.on("GET", "/config/",
               ok_json(Map{{"map", Map{{"provider", "Topo"},
                                       {"tile_url", "https://t.example/{z}/{x}/{y}.png"},
                                       {"offline_tile_url", "https://b.example/{z}/{x}/{y}.png"},
                                       {"min_zoom", 4}}}}));
    EXPECT_TRUE(run(client->load_client_config()));
    // Writes the store to disk, so that the second store opened on the same path can read the
    // settings.
    store->flush();
    OfflineStore reopened(OfflineStore::Options{store->path()});
    // This client makes no request, so what it holds can only come from the reopened store.
    ApiClient next(*app, reopened, *location);
    EXPECT_EQ(next.map_provider, "topo");
    EXPECT_EQ(next.map_tile_url, "https://t.example/{z}/{x}/{y}.png");
    EXPECT_EQ(next.map_offline_tile_url, "https://b.example/{z}/{x}/{y}.png");
    EXPECT_EQ(next.map_min_zoom, 4);
}

// A non-empty environment variable wins over the build setting, and an empty one counts as unset.
// Exactly one trailing slash is removed, so a double slash keeps one, and surrounding spaces are
// left alone.
TEST_F(RequestCore, BaseUrlComesFromTheEnvironmentThenTheBuildSetting) {
    const struct {
        const char* env;  // nullptr: unset
        const char* setting;
        const char* expected;
    } cases[] = {
        {nullptr, "https://b.example/api/v1/", "https://b.example/api/v1"},
        {"", "https://b.example/api/v1", "https://b.example/api/v1"},
        {"http://10.0.2.2:8000/api/v1//", "https://b.example/api/v1",
         "http://10.0.2.2:8000/api/v1/"},
        {" http://e.example ", "https://b", " http://e.example "},
    };
    for (const auto& c : cases) {
        if (c.env) {
            // Sets the variable even when the text is empty, which is a different state from the
            // unset one in the other branch.
            qputenv("KELVARO_API_URL", c.env);
        } else {
            qunsetenv("KELVARO_API_URL");
        }
        BuildInfo info;
        info.settings.insert(kSettingApiBaseUrl, c.setting);
        ApiClient::Options options;
        options.build_info = &info;
        EXPECT_EQ(ApiClient(*app, *store, *location, options).base_url, c.expected);
    }
    // The variable belongs to the whole process, so it is removed both for the check below and for
    // tests that run later.
    qunsetenv("KELVARO_API_URL");
    ApiClient::Options defaults;
    defaults.build_info = &build;
    // With neither source available the built-in address is used. Only its scheme and ending are
    // checked, so the host can change without touching this test.
    build.settings.clear();
    const QString fallback = ApiClient(*app, *store, *location, defaults).base_url;
    EXPECT_TRUE(fallback.startsWith("https://")) << fallback.toStdString();
    EXPECT_TRUE(fallback.endsWith("/api/v1")) << fallback.toStdString();
}

// The client has no clock of its own here: time passes only through the frames the loop hands to
// on_frame, which makes the counts exact.
TEST_F(RequestCore, ReplayTimerCountsTwentySecondsOfFramesWhileThereIsWork) {
    FrameLoop loop;
    QObject::connect(&loop, &FrameLoop::frame, client.get(), &ApiClient::on_frame);
    // Holding the report's answer keeps the replay running for as long as the test needs it.
    service.on("POST", "/conditions/", LoopbackResponse::hold());

    // Signed out, or nothing queued: the timer stands still.
    store->add_report(Map{{"kind", "MUD"}});
    loop.advance_by(30.0, 1.0);
    EXPECT_EQ(client->sync_elapsed(), 0.0);
    sign_in();
    // Empties the queue directly, so that the client is now signed in but has nothing to send.
    store->data.insert("pending", List{});
    loop.advance_by(30.0, 1.0);
    EXPECT_EQ(client->sync_elapsed(), 0.0);

    store->add_report(Map{{"kind", "MUD"}});
    // Nineteen seconds are one short of the limit. The single frame after them completes the
    // twenty, starts the replay and sets the count back to zero.
    loop.advance_by(19.0, 1.0);
    EXPECT_FALSE(client->busy());
    loop.advance(1.0);
    EXPECT_TRUE(client->busy());
    EXPECT_EQ(client->sync_elapsed(), 0.0);
    ASSERT_TRUE(service.wait_for_requests(1));

    // While the replay runs the count goes on, and the next replay waits for it to end.
    loop.advance_by(25.0, 1.0);
    // The count is past twenty, yet still only one request has gone out, because a running replay
    // blocks the next.
    EXPECT_EQ(client->sync_elapsed(), 25.0);
    EXPECT_EQ(service.requests().size(), 1);
    // A 500 leaves the report in the queue, so there is still work for a second replay.
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(500, Map{})));
    ASSERT_TRUE(wait_until([&] { return !client->busy(); }));
    // The 25 seconds counted so far are already over the limit, so the first frame after the
    // replay ends is enough, however short.
    loop.advance(0.01);
    EXPECT_TRUE(client->busy());
    ASSERT_TRUE(service.wait_for_requests(2));
}
