// The service client's own HTTP/1.1 transport: response framing, kept-alive connections, the
// per-host bound, and requests that never wait for the peer's delayed ACK.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include "api_client/http_response_reader.h"
#include "api_client/service_network.h"
#include "api_fixture.h"
#include "http/loopback_service.h"

using namespace kelvaro;

namespace {

// One row of the framing table: bytes as a peer would send them, and what the reader must report
// afterwards. `status` and `body` are compared for failed rows too, but `keep_alive` only when
// `state` is Done, so its value in a failed row has no effect.
struct Framing {
    const char* name;
    QByteArray bytes;
    HttpResponseReader::State state;  // after the bytes (and, if `closed`, the end)
    bool closed;
    int status;
    QByteArray body;
    bool keep_alive;
};

// A malformed status line leaves status 0, while a bad length or chunk size is met after the
// status was read and leaves 200. In "chunked", 4 gives "Wiki" with its extension skipped, 5 gives
// "pedia", and 0 with the trailer ends the body. "cut short" promises 10 bytes and closes after 3:
// the state is Failed, yet "abc" is still handed over. Two equal lengths pass; two different ones
// fail without a body.
const Framing kFramings[] = {
    {"length", "HTTP/1.1 201 Created\r\nContent-Length: 5\r\n\r\nhello",
     HttpResponseReader::State::Done, false, 201, "hello", true},
    {"chunked",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4;x=y\r\nWiki\r\n5\r\npedia\r\n0\r\n"
     "Trailer: 1\r\n\r\n",
     HttpResponseReader::State::Done, false, 200, "Wikipedia", true},
    {"interim then answer", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 204 No Content\r\n\r\n",
     HttpResponseReader::State::Done, false, 204, "", true},
    {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n[1,2]",
     HttpResponseReader::State::Done, true, 200, "[1,2]", false},
    {"1.0 without keep-alive", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\n{}",
     HttpResponseReader::State::Done, false, 200, "{}", false},
    {"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc",
     HttpResponseReader::State::Failed, true, 200, "abc", true},
    {"no status line", "<html>\r\n\r\n", HttpResponseReader::State::Failed, false, 0, "", true},
    {"bad length", "HTTP/1.1 200 OK\r\nContent-Length: -4\r\n\r\n",
     HttpResponseReader::State::Failed, false, 200, "", true},
    {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
     HttpResponseReader::State::Failed, false, 200, "", true},
    {"four-digit status", "HTTP/1.1 2000 OK\r\nContent-Length: 2\r\n\r\n{}",
     HttpResponseReader::State::Failed, false, 0, "", true},
    {"status without a space before the reason", "HTTP/1.1 200OK\r\nContent-Length: 2\r\n\r\n{}",
     HttpResponseReader::State::Failed, false, 0, "", true},
    {"status without a reason", "HTTP/1.1 204\r\n\r\n", HttpResponseReader::State::Done, false, 204,
     "", true},
    {"two lengths that disagree",
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 7\r\n\r\n{}[1,2]",
     HttpResponseReader::State::Failed, false, 200, "", true},
    {"the same length twice", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\n{}",
     HttpResponseReader::State::Done, false, 200, "{}", true},
    {"length and chunked",
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: "
     "chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
     HttpResponseReader::State::Failed, false, 200, "", true},
};

}  // namespace

// Each row runs twice with a fresh reader, because a parser can pass on whole input and still
// break when a line end or chunk size is split between two reads.
TEST(HttpResponseReader, ReadsEveryFramingWholeOrByteByByte) {
    for (const Framing& f : kFramings) {
        for (const bool bytewise : {false, true}) {
            HttpResponseReader reader;
            QByteArray body;
            // Bytes the reader leaves (an unfinished head or chunk line) stay in front of the
            // next ones, as on a connection.
            QByteArray pending;
            if (bytewise) {
                for (const char c : f.bytes) {
                    pending.append(c);
                    reader.feed(pending);
                    // Body bytes are collected after each feed, as a streaming caller would do, so
                    // the pieces must add up to the expected body without gaps or repeats.
                    body += reader.take_body();
                }
            } else {
                pending = f.bytes;
                reader.feed(pending);
                body += reader.take_body();
            }
            // The close is reported only after the bytes. It ends the body in "until close", which
            // has no length to go by, and makes "cut short" a failure because 7 of its 10 bytes
            // are still due.
            if (f.closed) reader.connection_closed();
            body += reader.take_body();
            EXPECT_EQ(reader.state(), f.state) << f.name << (bytewise ? " bytewise" : "");
            EXPECT_EQ(reader.status(), f.status) << f.name;
            EXPECT_EQ(body, f.body) << f.name;
            if (f.state == HttpResponseReader::State::Done) {
                EXPECT_EQ(reader.keep_alive(), f.keep_alive) << f.name;
            }
        }
    }
}

// No blank line ends this head and the connection is not closed, so only a size limit in the
// reader can produce Failed. The filler is 70 * 1024 = 71,680 bytes; with a limit raised above
// that, the reader would go on waiting and the test would fail.
TEST(HttpResponseReader, AHeadWithoutEndIsBounded) {
    HttpResponseReader reader;
    QByteArray endless = "HTTP/1.1 200 OK\r\nX: " + QByteArray(70 * 1024, 'a');
    reader.feed(endless);
    EXPECT_EQ(reader.state(), HttpResponseReader::State::Failed);
}

namespace {

// Fixture with one service, one network and an owner for the replies. Members are destroyed in
// reverse order of declaration: the replies first, then the network, and the service last.
class Transport : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(service.listen()); }

    // Sends and waits for the answer (or 5 s).
    QNetworkReply* send(const QString& path, const QByteArray& body = {}) {
        QNetworkRequest request(QUrl(service.base_url() + path));
        request.setRawHeader("Content-Type", "application/json");
        // A null body, the default, selects GET. A non-null one, even if empty, goes out as POST,
        // hence isNull and not isEmpty.
        QNetworkReply* reply =
            body.isNull() ? network.get(request) : network.sendCustomRequest(request, "POST", body);
        reply->setParent(&replies);
        return reply;
    }
    // The reply makes progress only while this thread's event loop runs, so the wait pumps events
    // rather than sleeping. It returns false if the reply is unfinished after the deadline, which
    // is why callers assert on it before reading the reply.
    static bool wait(QNetworkReply* reply) {
        QDeadlineTimer deadline(5000);
        while (!reply->isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return reply->isFinished();
    }
    // Gives 0 when there is no status, since the attribute is then an invalid QVariant and toInt
    // turns that into 0.
    static int status(QNetworkReply* reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    LoopbackService service;
    ServiceNetwork network{3};
    QObject replies;
};

}  // namespace

TEST_F(Transport, RequestsWithBodiesNeverWaitForTheDelayedAck) {
    // The service keeps Linux's delayed ACKs: a body written after its head would wait about
    // 40 ms for the ACK of the head, every time.
    service.on("POST", "/points/", LoopbackResponse::raw(201, "{}"));
    const QByteArray body = "[" + QByteArray(40 * 1024, ' ') + "]";
    constexpr int kRequests = 10;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kRequests; ++i) {
        QNetworkReply* reply = send("/points/", body);
        ASSERT_TRUE(wait(reply));
        ASSERT_EQ(status(reply), 201);
    }
    // The limit is 10 * 35 = 350 ms for the whole run. The requests go one after another, so waits
    // of about 40 ms each would add up to 400 ms and miss it.
    EXPECT_LT(clock.elapsed(), kRequests * 35);
    ASSERT_EQ(service.requests().size(), kRequests);
    EXPECT_EQ(service.requests().last().body, body);
    EXPECT_EQ(network.open_connections(), 1);  // one kept-alive connection carried them all
}

TEST_F(Transport, AtMostTheBoundRunsAtOnceAndTheRestWaitTheirTurn) {
    service.on("GET", "/held/", LoopbackResponse::hold());
    QList<QNetworkReply*> sent;
    for (int i = 0; i < 5; ++i) sent.append(send("/held/"));
    ASSERT_TRUE(service.wait_for_requests(3));
    // Gives a fourth request, wrongly let through, time to reach the service; without this the
    // count of 3 could be read too early.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(service.held_count(), 3);
    EXPECT_EQ(network.open_connections(), 3);
    // Only three requests are held at first. Each answer frees a place for a waiting one, so the
    // fourth and fifth are held only as the loop goes on, and each round first waits until there
    // is one to answer.
    for (int i = 0; i < 5; ++i) {
        QDeadlineTimer deadline(5000);
        while (service.held_count() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        ASSERT_TRUE(service.answer_held(LoopbackResponse::raw(200, "{}")));
    }
    for (QNetworkReply* reply : sent) {
        ASSERT_TRUE(wait(reply));
        EXPECT_EQ(status(reply), 200);
    }
    EXPECT_EQ(service.requests().size(), 5);
}

TEST_F(Transport, AKeptConnectionThePeerClosedIsReplacedAndTheRequestSentOnce) {
    service.on("POST", "/x/", LoopbackResponse::json(201, Map{{"n", 1}}));
    ASSERT_TRUE(wait(send("/x/", "{}")));
    service.drop_all_connections();  // as a service does with idle connections
    // Keyed, so that a second delivery would be harmless should the close go unseen until the
    // request is on the wire.
    QNetworkRequest request(QUrl(service.base_url() + "/x/"));
    request.setAttribute(kRepeatableAttribute, true);
    QNetworkReply* again = network.sendCustomRequest(request, "POST", "{\"second\":true}");
    again->setParent(&replies);
    ASSERT_TRUE(wait(again));
    EXPECT_EQ(status(again), 201);
    EXPECT_EQ(again->readAll(), R"({"n":1})");
    // One for the warm-up and one for the second POST, so finding the old connection closed did
    // not lead to a double delivery.
    EXPECT_EQ(service.requests().size(), 2);
}

// The peer reads the request on a kept-alive connection and closes it without a word: it may
// well have done the work. Only a request that may arrive twice is sent again.
TEST_F(Transport, ARequestLostOnAKeptConnectionGoesAgainOnlyWhenItMayArriveTwice) {
    for (const bool keyed : {false, true}) {
        service.clear_requests();
        int seen = 0;
        service.on("POST", "/x/", [&](const LoopbackRequest&) {
            // Request 1 is answered, request 2 is read and then cut off, and request 3, if there
            // is one, is answered again. A repeat therefore shows both in the status and in the
            // count.
            return ++seen == 2 ? LoopbackResponse::drop() : LoopbackResponse::json(201, Map{});
        });
        QNetworkRequest request(QUrl(service.base_url() + "/x/"));
        if (keyed) request.setAttribute(kRepeatableAttribute, true);
        ASSERT_TRUE(wait(send("/x/", "{}")));  // leaves a kept-alive connection
        QNetworkReply* reply = network.sendCustomRequest(request, "POST", R"({"client_id":"k"})");
        reply->setParent(&replies);
        ASSERT_TRUE(wait(reply));
        // With the attribute, the warm-up, the lost POST and its repeat make 3. Without it the
        // caller gets an error and the service has seen only 2.
        if (keyed) {
            EXPECT_EQ(status(reply), 201);
            EXPECT_EQ(service.requests().size(), 3);
        } else {
            EXPECT_NE(reply->error(), QNetworkReply::NoError);
            EXPECT_EQ(service.requests().size(), 2);
        }
    }
    // A GET is idempotent by its method.
    service.clear_requests();
    int seen = 0;
    service.on("GET", "/g/", [&](const LoopbackRequest&) {
        return ++seen == 2 ? LoopbackResponse::drop() : LoopbackResponse::json(200, Map{});
    });
    ASSERT_TRUE(wait(send("/g/")));
    QNetworkReply* again = send("/g/");
    ASSERT_TRUE(wait(again));
    EXPECT_EQ(status(again), 200);
    EXPECT_EQ(service.requests().size(), 3);
}

// An answer framed two ways may be read one way here and another by a proxy on the way: the
// exchange fails and the connection is not used again.
TEST_F(Transport, AnAnswerWithConflictingFramingFailsAndClosesTheConnection) {
    service.on("GET", "/both/",
               LoopbackResponse::raw(200, "{}").with_header("Transfer-Encoding", "chunked"));
    service.on("GET", "/fine/", LoopbackResponse::raw(200, "{}"));
    // A good exchange comes first, so that one connection is known to be open; the count of 0 at
    // the end then shows a connection closed, not one never opened.
    ASSERT_TRUE(wait(send("/fine/")));
    EXPECT_EQ(network.open_connections(), 1);
    QNetworkReply* reply = send("/both/");
    ASSERT_TRUE(wait(reply));
    EXPECT_EQ(reply->error(), QNetworkReply::ProtocolFailure);
    // The reply may finish before the socket has gone, so the count is polled for up to 2 s.
    QDeadlineTimer deadline(2000);
    while (network.open_connections() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(network.open_connections(), 0);
}

// This fixture's network has sent nothing yet, so the POST goes out on a new connection, and it
// carries no repeatable mark.
TEST_F(Transport, AnAnswerLostOnAFreshConnectionIsAFailureNotARetry) {
    service.on("POST", "/lost/", LoopbackResponse::drop());
    QNetworkReply* reply = send("/lost/", "{}");
    ASSERT_TRUE(wait(reply));
    EXPECT_FALSE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    EXPECT_NE(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(service.requests().size(), 1);
}

// Four sends against a bound of 3 leave three requests running and one waiting, so the loop covers
// both kinds of abort.
TEST_F(Transport, AbortingAWaitingOrRunningRequestFinishesItOnce) {
    service.on("GET", "/held/", LoopbackResponse::hold());
    QList<QNetworkReply*> sent;
    for (int i = 0; i < 4; ++i) sent.append(send("/held/"));
    ASSERT_TRUE(service.wait_for_requests(3));
    int finished = 0;
    for (QNetworkReply* reply : sent) {
        // Connected before the abort, since `finished` must be emitted inside it: the count is
        // compared below with no event processing in between. A second emission from the repeated
        // abort would raise it above 4.
        QObject::connect(reply, &QNetworkReply::finished, [&] { ++finished; });
        reply->abort();
        reply->abort();
    }
    EXPECT_EQ(finished, 4);
    for (QNetworkReply* reply : sent)
        EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    // The pool is whole again.
    service.on("GET", "/ok/", LoopbackResponse::raw(200, "{}"));
    // If the aborted requests kept their places, this one would wait behind them until the
    // time-out.
    QNetworkReply* next = send("/ok/");
    ASSERT_TRUE(wait(next));
    EXPECT_EQ(status(next), 200);
}

TEST_F(Transport, RepliesMayOutliveTheirManager) {
    service.on("GET", "/held/", LoopbackResponse::hold());
    QObject keeper;
    QNetworkReply* running = nullptr;
    QNetworkReply* waiting = nullptr;
    {
        // A bound of 1 makes the first request run and the second wait, so the manager is
        // destroyed with one reply of each kind.
        ServiceNetwork one{1};
        // Through `send`, as the client does: the manager's own API ties its replies to it.
        const QNetworkRequest request(QUrl(service.base_url() + "/held/"));
        running = one.send(request, "GET", {});
        waiting = one.send(request, "GET", {});
        running->setParent(&keeper);
        waiting->setParent(&keeper);
        ASSERT_TRUE(service.wait_for_requests(1));
    }
    // The connections went with the manager; the replies can still be aborted and deleted.
    running->abort();
    EXPECT_TRUE(running->isFinished());
    delete waiting;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

namespace {

QSslCertificate fixture_certificate(const char* name) {
    QFile file(QStringLiteral(KELVARO_FIXTURE_DIR "/tls/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return QSslCertificate();
    return QSslCertificate(file.readAll());
}

// A TLS peer on loopback that answers every request on a connection with `answer`.
class TlsPeer : public QTcpServer {
public:
    explicit TlsPeer(QByteArray answer) : answer_(std::move(answer)) {
        QFile key_file(QStringLiteral(KELVARO_FIXTURE_DIR "/tls/server.key"));
        if (key_file.open(QIODevice::ReadOnly)) key_ = QSslKey(key_file.readAll(), QSsl::Rsa);
        certificate_ = fixture_certificate("server.pem");
    }
    // Counts complete requests after decryption, so a client that breaks off the handshake does
    // not raise it.
    int requests = 0;

protected:
    // QTcpServer would make a plain QTcpSocket here. The override builds a QSslSocket on the same
    // descriptor and sets certificate and key before the handshake starts, because the server side
    // needs them to identify itself.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        socket->setLocalCertificate(certificate_);
        socket->setPrivateKey(key_);
        // One buffer per connection, on the heap because it must outlive this function: a request
        // may arrive over several readyRead signals. It is deleted when the socket is destroyed.
        auto* pending = new QByteArray;
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, pending] {
            pending->append(socket->readAll());
            const qsizetype end = pending->indexOf("\r\n\r\n");
            if (end < 0) return;
            const qsizetype length_at = pending->indexOf("Content-Length: ");
            // The length is 0 when there is no such header or when the match lies after the head,
            // in the body. Otherwise the 16 characters of "Content-Length: " are skipped and the
            // text up to the line end is parsed, so "Content-Length: 2" gives 2.
            const qsizetype length =
                length_at < 0 || length_at > end
                    ? 0
                    : pending
                          ->mid(length_at + 16,
                                pending->indexOf("\r\n", length_at) - length_at - 16)
                          .toLongLong();
            if (pending->size() < end + 4 + length) return;
            pending->remove(0, end + 4 + length);
            ++requests;
            socket->write(answer_);
        });
        connect(socket, &QObject::destroyed, [pending] { delete pending; });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        socket->startServerEncryption();
    }

private:
    QByteArray answer_;
    QSslKey key_;
    QSslCertificate certificate_;
};

}  // namespace

TEST(TransportTls, HttpsGoesThroughTheSameConnectionsAndChecksThePeer) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    TlsPeer peer("HTTP/1.1 201 Created\r\nContent-Length: 8\r\n\r\n{\"id\":1}");
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    const QSslCertificate authority = fixture_certificate("ca.pem");
    ASSERT_FALSE(authority.isNull());
    ServiceNetwork network;

    const auto send = [&] {
        QNetworkRequest request(
            QUrl(QStringLiteral("https://127.0.0.1:%1/rides/").arg(peer.serverPort())));
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates({authority});
        request.setSslConfiguration(tls);
        QNetworkReply* reply = network.sendCustomRequest(request, "POST", "{}");
        QDeadlineTimer deadline(10000);
        while (!reply->isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return reply;
    };
    for (int i = 0; i < 2; ++i) {
        QNetworkReply* reply = send();
        ASSERT_TRUE(reply->isFinished());
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
        EXPECT_EQ(reply->readAll(), R"({"id":1})");
        reply->deleteLater();
    }
    EXPECT_EQ(peer.requests, 2);
    EXPECT_EQ(network.open_connections(), 1);

    // A peer whose certificate the client cannot trust gets no request at all.
    ServiceNetwork strict;
    // This goes through a network of its own, with no connection to reuse, and with the default
    // authorities instead of the fixture's one, so the handshake has to fail.
    QNetworkRequest request(
        QUrl(QStringLiteral("https://127.0.0.1:%1/rides/").arg(peer.serverPort())));
    QNetworkReply* refused = strict.sendCustomRequest(request, "POST", "{}");
    QDeadlineTimer deadline(10000);
    while (!refused->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    ASSERT_TRUE(refused->isFinished());
    EXPECT_FALSE(refused->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    EXPECT_EQ(refused->error(), QNetworkReply::SslHandshakeFailedError);
    EXPECT_EQ(peer.requests, 2);
}

namespace {

// A loopback port with nobody listening on it.
quint16 closed_port() {
    // Listening on port 0 lets the system choose a free port. The server is destroyed on return,
    // after the port number has been read, which leaves the port closed.
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    return server.serverPort();
}

using kelvaro::testing::run;
class TransportReasons : public kelvaro::testing::ApiTest {};

}  // namespace

// Each way an exchange gets no answer says which it was, through the client's own network and
// the app's time-out, so that a screen can tell an untrusted network from a dead one.
TEST_F(TransportReasons, EachFailureOfTheNetworkCarriesItsReason) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "no TLS backend";
    TlsPeer peer("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
    ASSERT_TRUE(peer.listen(QHostAddress::LocalHost, 0));
    const QString plain = service.base_url();
    service.on("GET", "/held/", LoopbackResponse::hold());
    service.on("GET", "/dropped/", LoopbackResponse::drop());
    // The failures come from real conditions: a certificate outside the default authorities, a
    // port nobody listens on, an answer held back, a dropped connection, and names under the
    // reserved .invalid domain, which do not resolve.
    const struct {
        QString base;
        const char* path;
        bool through_proxy;
        TransportFailure failure;
    } rows[] = {
        {QStringLiteral("https://127.0.0.1:%1").arg(peer.serverPort()), "/x/", false,
         TransportFailure::untrusted_certificate},
        {QStringLiteral("http://127.0.0.1:%1").arg(closed_port()), "/x/", false,
         TransportFailure::refused},
        {plain, "/held/", false, TransportFailure::timed_out},
        {plain, "/dropped/", false, TransportFailure::closed_early},
        // Loopback never goes through a proxy; a name does, resolved by the proxy alone.
        {QStringLiteral("http://service.kelvaro.invalid"), "/x/", true,
         TransportFailure::proxy_refused},
        {QStringLiteral("http://kelvaro.invalid"), "/x/", false, TransportFailure::host_not_found},
    };
    // The held row has to sit out this time-out, so it is kept short; that row must report 400 as
    // its timeout_ms and the others 0.
    make_client(400);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.base.toStdString() + row.path);
        if (row.through_proxy) {
            // The proxy address is itself a closed port, so the refusal comes from the way to the
            // proxy and not from the named host.
            QNetworkProxy::setApplicationProxy(QNetworkProxy(
                QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), closed_port()));
        }
        client->base_url = row.base;
        // Set before each row, so that the false expected afterwards comes from this row and not
        // from the one before.
        app->is_online = true;
        const ApiResponse answer = run(client->request(QString::fromLatin1(row.path)));
        // The proxy setting is process-wide, so it is reset before the next row or a later test
        // can pick it up.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        EXPECT_EQ(answer.status, 0);
        EXPECT_EQ(int(answer.failure), int(row.failure));
        EXPECT_EQ(answer.timeout_ms, row.failure == TransportFailure::timed_out ? 400 : 0);
        EXPECT_FALSE(app->is_online);
    }
    EXPECT_EQ(peer.requests, 0);  // nothing went to the peer that could not be trusted
    // An answer, whatever its status, is no failure of the network.
    client->base_url = plain;
    service.on("GET", "/refused/", LoopbackResponse::json(403, Map{{"detail", "No"}}));
    EXPECT_EQ(int(run(client->request("/refused/")).failure), int(TransportFailure::none));
}
