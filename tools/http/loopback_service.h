#pragma once
// A real HTTP/1.1 server on 127.0.0.1 inside the test process, standing in for the Kelvaro
// service, a tile server or any other peer. It records every request and answers each one
// through the handler that matches it:
//
//   LoopbackService service;
//   ASSERT_TRUE(service.listen());
//   service.on("POST", "/auth/token/", LoopbackResponse::json(200, Map{{"access", "a"}}));
//   service.on_prefix("GET", "/trails/", [](const LoopbackRequest& r) { ... });
//   client.base_url = service.base_url();
//   ...
//   EXPECT_EQ(service.requests().size(), 1);
//
// Matching order: exact method+path handlers, then prefix handlers (longest prefix first),
// then predicate handlers in the order added, then the fallback (404 with "{}" by default).
// An empty method matches every method. Paths are matched without their query. Registering
// the same method and path (or prefix) again replaces its handler.
//
// Besides answering, a response can drop the connection (the client sees no answer) or hold
// the request unanswered until the test releases it with `answer_held` (a request "in flight"),
// or forever: held requests are dropped when the service is destroyed.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/value.h"

class QTcpSocket;

namespace kelvaro {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct LoopbackRequest {
    QString method;       // upper case, as sent
    QString path;         // percent-encoding kept as sent, without the query
    QString query;        // after "?", as sent; empty when none
    HttpHeaders headers;  // in received order, names as sent
    QByteArray body;
    int sequence = 0;  // 0 for the first request this service received

    // The value of the first header of that name (case-insensitive), or an empty array.
    QByteArray header(QByteArrayView name) const;
    bool has_header(QByteArrayView name) const;
    // The body parsed as JSON; nullopt when it is empty or not JSON.
    std::optional<Value> json() const;
    // The decoded value of a query item, or nullopt when absent.
    std::optional<QString> query_item(const QString& name) const;
    // "GET /path/?query", handy in failure messages.
    QString line() const;
};

struct LoopbackResponse {
    enum class Action { Answer, Drop, Hold };

    Action action = Action::Answer;
    int status = 200;
    HttpHeaders headers;  // Content-Length and Connection are added by the service
    QByteArray body;
    int delay_ms = 0;  // an answer goes out this long after its request was read

    static LoopbackResponse json(int status, const Value& body);
    static LoopbackResponse raw(int status, QByteArray body,
                                QByteArray content_type = "application/json");
    static LoopbackResponse empty(int status);
    // Closes the connection without a byte of answer.
    static LoopbackResponse drop();
    // Leaves the request unanswered until `answer_held` (or forever).
    static LoopbackResponse hold();
    // A copy with one more header.
    LoopbackResponse with_header(QByteArray name, QByteArray value) const;
    // A copy answered `ms` after its request was read, as over a link with that round trip;
    // the connection reads nothing more meanwhile.
    LoopbackResponse after(int ms) const;
};

using LoopbackHandler = std::function<LoopbackResponse(const LoopbackRequest&)>;
using LoopbackPredicate = std::function<bool(const LoopbackRequest&)>;

class LoopbackService : public QObject {
    Q_OBJECT

public:
    explicit LoopbackService(QObject* parent = nullptr);
    ~LoopbackService() override;

    // Listens on 127.0.0.1 on a free port. False when no port could be had.
    bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>", without a trailing slash.
    QString base_url() const;

    void on(const QString& method, const QString& path, LoopbackHandler handler);
    void on(const QString& method, const QString& path, LoopbackResponse response);
    void on_prefix(const QString& method, const QString& prefix, LoopbackHandler handler);
    void on_prefix(const QString& method, const QString& prefix, LoopbackResponse response);
    void on_match(LoopbackPredicate predicate, LoopbackHandler handler);
    void set_fallback(LoopbackHandler handler);
    // Removes every handler; the fallback goes back to 404.
    void clear_handlers();

    const QList<LoopbackRequest>& requests() const { return requests_; }
    // Requests with that method (empty: any) and exact path, in received order.
    QList<LoopbackRequest> requests_to(const QString& method, const QString& path) const;
    void clear_requests() { requests_.clear(); }
    // Every byte of every request received so far, request lines and headers included.
    qint64 bytes_received() const { return bytes_received_; }
    // Acknowledge every segment at once (Linux). A client that writes a request in two parts
    // otherwise waits for the delayed ACK (about 40 ms) before the second part; benchmarks use
    // this to tell the client's own cost from that stall.
    void set_quick_ack(bool on) { quick_ack_ = on; }
    // Write each answer's head and body in two writes, with Nagle's algorithm on, as a plain
    // HTTP server of a scripting language does: the body then waits for the client's ACK of the
    // head. Set before the connections are made.
    void set_split_writes(bool on) { split_writes_ = on; }

    // Runs the event loop until `count` requests in all have arrived, or `timeout_ms` passed.
    bool wait_for_requests(qsizetype count, int timeout_ms = 5000);
    qsizetype held_count() const;
    // Answers the oldest held request; false when none is held (or its client went away).
    bool answer_held(const LoopbackResponse& response);
    // Drops every open connection, held requests included.
    void drop_all_connections();

signals:
    void request_received(const kelvaro::LoopbackRequest& request);

private:
    struct Connection;
    struct PrefixRoute {
        QString method;
        QString prefix;
        LoopbackHandler handler;
    };
    struct PredicateRoute {
        LoopbackPredicate predicate;
        LoopbackHandler handler;
    };

    void accept_connections();
    void read_from(Connection* connection);
    bool parse_one(Connection* connection);
    void respond(Connection* connection, const LoopbackRequest& request);
    void write_response(QTcpSocket* socket, const LoopbackResponse& response, bool keep_alive);
    void answer_later(Connection* connection, const LoopbackResponse& response, bool keep_alive);
    bool is_open(const Connection* connection) const;
    void forget(Connection* connection);
    LoopbackHandler route_for(const LoopbackRequest& request) const;

    QTcpServer server_;
    std::vector<std::unique_ptr<Connection>> connections_;
    QHash<QString, LoopbackHandler> exact_;  // key: "METHOD PATH"
    std::vector<PrefixRoute> prefixes_;
    std::vector<PredicateRoute> predicates_;
    LoopbackHandler fallback_;
    QList<LoopbackRequest> requests_;
    struct Held {
        QPointer<QTcpSocket> socket;
        bool keep_alive = true;
    };
    QList<Held> held_;
    qint64 bytes_received_ = 0;
    bool quick_ack_ = false;
    bool split_writes_ = false;
};

}  // namespace kelvaro
