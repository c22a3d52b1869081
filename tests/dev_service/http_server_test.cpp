// The stand-in's HTTP server on a free loopback port, driven by raw sockets in the same thread:
// the faults a misbehaving peer brings (floods, idle and half-open connections, ambiguous
// lengths) must neither stall the others nor grow without bound.
#include "server/http_server.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPromise>
#include <QTcpSocket>
#include <algorithm>
#include <functional>
#include <memory>

namespace kelvaro::dev {
namespace {

bool spin_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
}

QByteArray get(const QByteArray& path) {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// A peer on a raw socket that counts the answers it has read.
struct Peer {
    explicit Peer(quint16 port) {
        socket.connectToHost("127.0.0.1", port);
        spin_until([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    // A peer that holds little of what it has not read, as a separate process would: without
    // a bound, Qt in this same event loop drains the kernel buffer into its own, and the
    // server never sees the peer fall behind. The kernel's buffer is set before the connection
    // so the window it offers is small from the start.
    Peer(quint16 port, qint64 held_bytes) {
        socket.bind(QHostAddress::LocalHost);
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, held_bytes);
        socket.setReadBufferSize(held_bytes);
        socket.connectToHost("127.0.0.1", port);
        spin_until([&] { return socket.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const QByteArray& bytes) { socket.write(bytes); }
    // Reads until `count` answers have arrived in all; false on time-out.
    bool read_answers(int count, int timeout_ms = 5000) {
        return spin_until(
            [&] {
                received += socket.readAll();
                return received.count("HTTP/1.1 ") >= count;
            },
            timeout_ms);
    }
    int first_status() const { return received.mid(9, 3).toInt(); }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    QTcpSocket socket;
    QByteArray received;
};

class HttpServerTest : public ::testing::Test {
protected:
    void start(HttpLimits limits = {}) {
        server = std::make_unique<HttpServer>(
            [this](const HttpRequest& request) {
                handled.append(request.path);
                HttpResponse response;
                response.content_type = "text/plain";
                response.body = request.path.startsWith(u"/big") ? QByteArray(10 * 1024, 't')
                                                                 : request.path.toUtf8();
                return response;
            },
            limits);
        ASSERT_TRUE(server->listen(0));
    }
    std::unique_ptr<HttpServer> server;
    QStringList handled;
};

TEST_F(HttpServerTest, ConflictingOrMalformedContentLengthIsRefused) {
    start();
    struct Case {
        QByteArray lengths;  // header lines
        int status;
    };
    const Case cases[] = {
        {"Content-Length: 2\r\nContent-Length: 2\r\n", 200},
        {"Content-Length: 2\r\nContent-Length: 7\r\n", 400},
        {"content-length: 7\r\nContent-Length: 2\r\n", 400},
        {"Content-Length: 2, 7\r\n", 400},
        {"Content-Length: +2\r\n", 400},
        {"Content-Length: -1\r\n", 400},
    };
    for (const Case& c : cases) {
        Peer peer(server->port());
        peer.send("POST /len HTTP/1.1\r\nHost: x\r\n" + c.lengths + "\r\n{}");
        ASSERT_TRUE(peer.read_answers(1)) << c.lengths.toStdString();
        EXPECT_EQ(peer.first_status(), c.status) << c.lengths.toStdString();
    }
    EXPECT_EQ(handled, QStringList{"/len"});
}

TEST_F(HttpServerTest, IdleAndHalfOpenConnectionsDoNotStallOthers) {
    const HttpLimits limits;  // 300 is past the cap
    start(limits);
    std::vector<std::unique_ptr<Peer>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<Peer>(server->port()));
        // Half of them start a request and never finish it.
        if (i % 2) idle.back()->send("GET /half HTTP/1.1\r\nHost: 127.");
    }
    spin_until([&] { return server->connection_count() >= limits.max_connections; }, 2000);
    EXPECT_LE(server->connection_count(), limits.max_connections);

    Peer rider(server->port());
    rider.send(get("/me"));
    ASSERT_TRUE(rider.read_answers(1, 2000));
    EXPECT_EQ(rider.first_status(), 200);
    EXPECT_EQ(handled, QStringList{"/me"});
}

TEST_F(HttpServerTest, QuietConnectionIsClosedAfterTheIdleTimeout) {
    HttpLimits limits;
    limits.idle_timeout_ms = 100;
    start(limits);
    Peer quiet(server->port());
    quiet.send("GET /slow HTTP/1.1\r\n");
    Peer busy(server->port());
    busy.send(get("/a"));
    ASSERT_TRUE(busy.read_answers(1));
    EXPECT_TRUE(spin_until([&] { return quiet.closed(); }, 3000));
    EXPECT_TRUE(handled == QStringList{"/a"});
}

TEST_F(HttpServerTest, PipelinedFloodTakesTurnsAndStaysBounded) {
    start();
    Peer flood(server->port(), 16 * 1024);
    QByteArray requests;
    for (int i = 0; i < 3000; ++i) requests += get("/big/" + QByteArray::number(i));
    flood.send(requests);  // and reads nothing yet

    Peer rider(server->port());
    qsizetype most_buffered = 0;
    for (int i = 1; i <= 20; ++i) {
        rider.send(get("/rider/" + QByteArray::number(i)));
        ASSERT_TRUE(rider.read_answers(i, 2000)) << "answer " << i;
        most_buffered = std::max(most_buffered, server->buffered_bytes());
    }
    // The flood's answers wait for it to read them, so it is far from done.
    EXPECT_FALSE(handled.contains("/big/2999"));
    EXPECT_LT(most_buffered, 2 * 1024 * 1024);

    // Now it reads at full speed.
    flood.socket.setReadBufferSize(0);
    flood.socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4 << 20);
    ASSERT_TRUE(flood.read_answers(3000, 20000));
    EXPECT_EQ(handled.filter("/big/").size(), 3000);
    // In order, one after the other.
    EXPECT_EQ(handled.filter("/big/").last(), "/big/2999");
    EXPECT_EQ(handled.filter("/big/").first(), "/big/0");
}

TEST_F(HttpServerTest, BareLineFeedsAndAbsoluteTargetsAreRequestsToo) {
    start();
    struct Case {
        QByteArray request;
        QString path;
    };
    const Case cases[] = {
        {"GET /lf HTTP/1.1\nHost: x\n\n", "/lf"},
        {"GET /mixed HTTP/1.1\r\nHost: x\n\r\n", "/mixed"},
        {"GET http://127.0.0.1:8765/absolute?x=1 HTTP/1.1\r\nHost: x\r\n\r\n", "/absolute"},
        {"GET http://127.0.0.1:8765 HTTP/1.1\r\nHost: x\r\n\r\n", "/"},
    };
    for (const Case& c : cases) {
        Peer peer(server->port());
        peer.send(c.request);
        ASSERT_TRUE(peer.read_answers(1, 2000)) << c.request.toStdString();
        EXPECT_EQ(peer.first_status(), 200) << c.request.toStdString();
        EXPECT_EQ(handled.last(), c.path);
    }
}

TEST_F(HttpServerTest, AtTheCapAnUnfinishedRequestGoesBeforeAQuietKeptAliveClient) {
    HttpLimits limits;
    limits.max_connections = 4;
    start(limits);
    std::vector<std::unique_ptr<Peer>> kept;
    for (int i = 0; i < 2; ++i) {
        kept.push_back(std::make_unique<Peer>(server->port()));
        kept.back()->send(get("/done"));
        ASSERT_TRUE(kept.back()->read_answers(1));
    }
    // Newer than the kept-alive ones, so the quietest connections are theirs.
    std::vector<std::unique_ptr<Peer>> half;
    for (int i = 0; i < 2; ++i) {
        half.push_back(std::make_unique<Peer>(server->port()));
        half.back()->send("GET /half HTTP/1.1\r\nHost: 127.");
    }
    // Until the server holds what the half-sent ones sent: before it reads them they look quiet.
    const qsizetype half_sent = 2 * qsizetype(sizeof("GET /half HTTP/1.1\r\nHost: 127.") - 1);
    spin_until(
        [&] { return server->connection_count() == 4 && server->buffered_bytes() >= half_sent; });
    Peer rider(server->port());
    rider.send(get("/me"));
    ASSERT_TRUE(rider.read_answers(1, 2000));
    spin_until([&] { return half[0]->closed() || half[1]->closed(); }, 2000);
    EXPECT_TRUE(half[0]->closed() || half[1]->closed());
    for (const auto& peer : kept) EXPECT_FALSE(peer->closed());
}

TEST_F(HttpServerTest, BodiesNoPeerFinishesHoldNoMoreThanTheBudget) {
    struct Case {
        const char* why;
        int idle_timeout_ms;
        int body_stall_ms;
    };
    // The stalled peers give up their room when they go idle, or sooner, when they stall while
    // a body waits for it.
    const Case cases[] = {{"idle", 500, 60 * 1000}, {"stalled", 60 * 1000, 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        handled.clear();
        HttpLimits limits;
        limits.max_buffered_body_bytes = 128 * 1024;
        limits.idle_timeout_ms = c.idle_timeout_ms;
        limits.body_stall_ms = c.body_stall_ms;
        start(limits);
        const QByteArray declared =
            "POST /big HTTP/1.1\r\nHost: x\r\nContent-Length: 1048576\r\n\r\n";
        std::vector<std::unique_ptr<Peer>> stalled;
        for (int i = 0; i < 6; ++i) {
            stalled.push_back(std::make_unique<Peer>(server->port()));
            stalled.back()->send(declared + QByteArray(300 * 1024, 'b'));  // of a declared MiB
        }
        qsizetype most = 0;
        spin_until(
            [&] {
                most = std::max(most, server->buffered_bytes());
                return false;
            },
            300);
        // Each connection may hold its read-ahead window (and Qt as much again); bodies beyond
        // that share the budget, and a body alone in it may exceed it. Without the budget six
        // peers hold 2.2 MB.
        const qsizetype sent = 300 * 1024;
        EXPECT_LE(most, limits.max_buffered_body_bytes + sent + 6 * 2 * limits.read_ahead_bytes);

        // A peer that sends its whole body is served once the stalled ones have gone quiet and
        // their room is free, before the others waiting take it.
        Peer whole(server->port());
        whole.send("POST /whole HTTP/1.1\r\nHost: x\r\nContent-Length: 307200\r\n\r\n" +
                   QByteArray(300 * 1024, 'w'));
        ASSERT_TRUE(whole.read_answers(1, 5000));
        EXPECT_EQ(whole.first_status(), 200);
        EXPECT_EQ(handled, QStringList{"/whole"});
        // Only the first holder had to go: the others still wait behind the whole body.
        EXPECT_EQ(
            std::count_if(stalled.begin(), stalled.end(), [](auto& p) { return p->closed(); }), 1);
    }
}

// A body waiting for room waits on the server, not on its peer: behind a slow upload that
// keeps coming it outlasts the idle timeout and is served after it.
TEST_F(HttpServerTest, ABodyWaitingForRoomIsNotIdle) {
    HttpLimits limits;
    limits.max_buffered_body_bytes = 128 * 1024;
    limits.idle_timeout_ms = 300;
    start(limits);
    Peer slow(server->port());
    slow.send("POST /slow HTTP/1.1\r\nHost: x\r\nContent-Length: 409600\r\n\r\n");
    Peer waiting(server->port());
    spin_until([] { return false; }, 20);
    waiting.send("POST /waiting HTTP/1.1\r\nHost: x\r\nContent-Length: 307200\r\n\r\n" +
                 QByteArray(300 * 1024, 'w'));
    for (int i = 0; i < 8; ++i) {
        slow.send(QByteArray(50 * 1024, 's'));  // 800 ms in all
        spin_until([] { return false; }, 100);
    }
    ASSERT_TRUE(waiting.read_answers(1, 3000));
    EXPECT_EQ(handled, (QStringList{"/slow", "/waiting"}));
}

// An answer worked out elsewhere keeps its place among its connection's answers, other
// connections are served meanwhile, and one whose peer has gone is dropped quietly.
TEST_F(HttpServerTest, AnAnswerThatComesLaterKeepsItsPlace) {
    std::vector<std::unique_ptr<QPromise<HttpResponse>>> later;
    server = std::make_unique<HttpServer>([&](const HttpRequest& request) -> HttpReply {
        handled.append(request.path);
        HttpResponse response;
        response.content_type = "text/plain";
        response.body = request.path.toUtf8();
        if (!request.path.startsWith(u"/later")) return response;
        later.push_back(std::make_unique<QPromise<HttpResponse>>());
        later.back()->start();
        return later.back()->future();
    });
    ASSERT_TRUE(server->listen(0));
    Peer waiting(server->port());
    waiting.send(get("/later"));
    ASSERT_TRUE(spin_until([&] { return later.size() == 1; }));
    waiting.send(get("/after"));
    Peer other(server->port());
    other.send(get("/other"));
    ASSERT_TRUE(other.read_answers(1));
    EXPECT_EQ(handled, (QStringList{"/later", "/other"}));

    HttpResponse done;
    done.body = "done";
    later.at(0)->addResult(done);
    later.at(0)->finish();
    ASSERT_TRUE(waiting.read_answers(2));
    EXPECT_LT(waiting.received.indexOf("done"), waiting.received.indexOf("/after"));

    {
        Peer gone(server->port());
        gone.send(get("/later/gone"));
        ASSERT_TRUE(spin_until([&] { return later.size() == 2; }));
    }
    spin_until([] { return false; }, 50);
    later.at(1)->addResult(done);
    later.at(1)->finish();
    other.send(get("/other"));
    ASSERT_TRUE(other.read_answers(2));
}

}  // namespace
}  // namespace kelvaro::dev
