// The loopback service is what every service and screen test talks to, so its routing,
// recording and failure modes are checked here through a real QNetworkAccessManager.
#include "http/loopback_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "core/json.h"

using namespace kelvaro;

namespace {

// Copy of what the checks need from a reply, so that the reply can be deleted before the result is
// used.
struct Result {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QByteArray header;
};

// Sends one request and spins the event loop until it finishes (or 5 s pass).
Result send(QNetworkAccessManager& network, const QString& url, const QByteArray& method = "GET",
            const QByteArray& body = {}) {
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Content-Type", "application/json");
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QDeadlineTimer deadline(5000);
    while (!reply->isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    Result result;
    // Stays 0 when no status came. A reply still unfinished at the deadline reports NoError, so a
    // check for an error tells a broken connection from a silent one.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.header = reply->rawHeader("X-Test");
    delete reply;
    return result;
}

}  // namespace

TEST(LoopbackService, RoutesByExactPathThenLongestPrefixThenPredicateThenFallback) {
    LoopbackService service;
    ASSERT_TRUE(service.listen());
    service.on("GET", "/a/", LoopbackResponse::json(200, Map{{"route", "exact"}}));
    service.on_prefix("GET", "/a/", LoopbackResponse::json(200, Map{{"route", "short"}}));
    // The empty method does not tie this route to one method: the POST case below has no other
    // route to go to.
    service.on_prefix("", "/a/b/", LoopbackResponse::json(200, Map{{"route", "long"}}));
    service.on_match([](const LoopbackRequest& r) { return r.method == "DELETE"; },
                     [](const LoopbackRequest&) { return LoopbackResponse::empty(204); });
    QNetworkAccessManager network;

    // GET /a/ matches both the exact route and the "/a/" prefix, and the exact one must win; GET
    // /a/x/ is left to the prefix. DELETE /z/ fits only the predicate, and GET /z/ fits nothing,
    // which gives 404 when no fallback is set.
    const struct {
        const char* method;
        const char* path;
        int status;
        const char* route;
    } cases[] = {
        {"GET", "/a/", 200, "exact"},     {"GET", "/a/x/", 200, "short"},
        {"POST", "/a/b/c/", 200, "long"}, {"DELETE", "/z/", 204, ""},
        {"GET", "/z/", 404, ""},
    };
    for (const auto& c : cases) {
        const Result r = send(network, service.base_url() + c.path, c.method);
        EXPECT_EQ(r.status, c.status) << c.method << ' ' << c.path;
        // An empty route means there is no "route" to compare, so the body of the 204 is not
        // parsed.
        if (*c.route) {
            EXPECT_EQ(parse_json(r.body)->to_map().text(u"route"), QString(c.route)) << c.path;
        }
    }
}

TEST(LoopbackService, RecordsMethodPathQueryHeadersAndBody) {
    LoopbackService service;
    ASSERT_TRUE(service.listen());
    service.set_fallback([](const LoopbackRequest&) {
        return LoopbackResponse::raw(201, "[1]").with_header("X-Test", "yes");
    });
    QNetworkAccessManager network;

    // The escapes tell raw from decoded values: the path must keep %2F, since decoding it would
    // turn one segment into two, and `query` keeps %20, while `query_item` gives "DIRT BIKE".
    const Result r = send(network, service.base_url() + "/rides/a%2Fb/?q=DIRT%20BIKE&x=1", "PATCH",
                          R"({"k":"v"})");
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, "[1]");
    EXPECT_EQ(r.header, "yes");

    // Fatal on a mismatch, because the next line takes the first element and an empty list has
    // none.
    ASSERT_EQ(service.requests().size(), 1);
    const LoopbackRequest& got = service.requests().first();
    EXPECT_EQ(got.method, "PATCH");
    EXPECT_EQ(got.path, "/rides/a%2Fb/");
    EXPECT_EQ(got.query, "q=DIRT%20BIKE&x=1");
    EXPECT_EQ(got.query_item("q"), QString("DIRT BIKE"));
    // Asked for in lower case although it was sent as "Content-Type", since header names are
    // case-insensitive.
    EXPECT_EQ(got.header("content-type"), "application/json");
    EXPECT_EQ(got.json()->to_map().text(u"k"), "v");
    EXPECT_EQ(service.requests_to("PATCH", "/rides/a%2Fb/").size(), 1);
}

TEST(LoopbackService, DropsAndHoldsRequestsOnDemand) {
    LoopbackService service;
    ASSERT_TRUE(service.listen());
    service.on("GET", "/drop/", LoopbackResponse::drop());
    service.on("GET", "/hold/", LoopbackResponse::hold());
    service.on("GET", "/ok/", LoopbackResponse::json(200, Map{}));
    QNetworkAccessManager network;

    const Result dropped = send(network, service.base_url() + "/drop/");
    EXPECT_EQ(dropped.status, 0);
    EXPECT_NE(dropped.error, QNetworkReply::NoError);

    QNetworkReply* held = network.get(QNetworkRequest(QUrl(service.base_url() + "/hold/")));
    // The target is the count so far plus one, so the dropped request already on record does not
    // end the wait early.
    ASSERT_TRUE(service.wait_for_requests(service.requests().size() + 1));
    // One more turn of the event loop gives a wrongly sent answer the chance to arrive before the
    // reply is checked as unfinished.
    QCoreApplication::processEvents();
    EXPECT_FALSE(held->isFinished());
    EXPECT_EQ(service.held_count(), 1);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(202, Map{{"late", true}})));
    QDeadlineTimer deadline(5000);
    while (!held->isFinished() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    EXPECT_EQ(held->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 202);
    delete held;

    // The connection that carried the held request still serves the next one.
    EXPECT_EQ(send(network, service.base_url() + "/ok/").status, 200);
}
