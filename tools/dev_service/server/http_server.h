#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the development stand-in service. It hands every
// complete request to one handler, one request at a time per connection (keep-alive and
// pipelining honoured), and takes turns between connections so one busy peer cannot starve the
// others. What it holds per peer is bounded: heads and bodies over their limits are refused
// with 431/413 before they are buffered, pipelined requests are read only a little ahead, and a
// peer that does not take its answers gets no more until it does; what it holds in all is
// bounded too, for bodies no peer finishes. Connections are capped (at the cap a connection
// with an unfinished request goes first, then the quietest) and idle ones closed. A bare LF
// ends a line as CRLF does, and a request target in absolute form is taken by its path. An
// answer may come later (worked out off the event loop): its connection waits for it while the
// others are served.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QTcpSocket;

namespace kelvaro::dev {

struct HttpRequest {
    QString method;  // upper case
    QString path;    // still percent-encoded, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QString peer;  // the peer's address

    // The first header of that name (case-insensitive), or an empty array.
    QByteArray header(QByteArrayView name) const;
    // The decoded query value, or an empty text when absent.
    QString query_value(const QString& name) const;
};

struct HttpResponse {
    int status = 200;
    QByteArray content_type = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// An answer now, or one that comes once its future finishes (on any thread).
using HttpReply = std::variant<HttpResponse, QFuture<HttpResponse>>;

struct HttpLimits {
    qsizetype max_head_bytes = 16 * 1024;
    // Generous for a batch of 250 points or a profile photo, small enough for a laptop.
    qsizetype max_body_bytes = 8 * 1024 * 1024;
    // Far below the process's descriptor limit; at the cap the quietest connection makes room.
    int max_connections = 256;
    // A connection that neither sends nor takes a byte for this long is closed.
    int idle_timeout_ms = 30 * 1000;
    // Read beyond the request being handled: pipelined requests wait in the peer's socket.
    qsizetype read_ahead_bytes = 64 * 1024;
    // Answers a peer has not taken yet; past this its next request waits until it reads.
    qsizetype max_unsent_bytes = 256 * 1024;
    // Request bodies read but not yet whole, across all connections: past this, bodies wait in
    // their peers' sockets until handled requests make room (heads are always read).
    qsizetype max_buffered_body_bytes = 64 * 1024 * 1024;
    // A body holding room in that budget while another waits for it is given up when its peer
    // sends nothing for this long, so peers that never finish cannot hold uploads back until
    // the idle timeout.
    int body_stall_ms = 5 * 1000;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpReply(const HttpRequest&)>;

    explicit HttpServer(Handler handler, HttpLimits limits = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one. False when the port is taken.
    bool listen(quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString error_text() const { return server_.errorString(); }

    int connection_count() const { return int(connections_.size()); }
    // Bytes held for all connections: requests read but not handled, answers not yet taken.
    qsizetype buffered_bytes() const;

private:
    struct Connection;

    void accept();
    // Reads again for connections that wait for room in the body budget, the body nearest to
    // whole first: it is the likeliest to be handled soon and to free its room.
    void resume_starved();
    // Whether the connection's body has, or now gets, its room in the body budget.
    bool admit(Connection* connection, qsizetype window);
    // Reads what the connection may hold; true when bytes arrived.
    bool pull(Connection* connection);
    void schedule(Connection* connection);
    void serve_ready();
    // Handles at most one request; true when another may be waiting behind it.
    bool handle_one(Connection* connection);
    // Sends the answer to the request in hand; true when another may be waiting behind it.
    bool answer(Connection* connection, const HttpResponse& response);
    // An answer that came later, for the connection of that serial number if it is still open.
    void answer_later(quint64 serial, QFuture<HttpResponse> future);
    // Closes connections whose peers went quiet: for the idle timeout, or for the stall time
    // when holding room in the body budget that another connection waits for.
    void close_idle();
    void drop(Connection* connection);

    Handler handler_;
    HttpLimits limits_;
    QTcpServer server_;
    std::vector<std::unique_ptr<Connection>> connections_;
    // Connections with a request to handle, served in turn, one request each per pass.
    std::deque<Connection*> ready_;
    QTimer serve_timer_;
    QTimer idle_timer_;
    QElapsedTimer clock_;
    quint64 next_serial_ = 0;
};

}  // namespace kelvaro::dev
