#include "server/http_server.h"

#include <QFutureWatcher>
#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>

#include "core/json.h"
#include "http/http_wire.h"

namespace kelvaro::dev {

QByteArray HttpRequest::header(QByteArrayView name) const {
    return http::header_value(headers, name);
}

QString HttpRequest::query_value(const QString& name) const {
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

namespace {

// Where the head ends and how long the blank line after it is: a bare LF ends a line as CRLF
// does. -1 while the head is not complete.
std::pair<qsizetype, qsizetype> find_head_end(const QByteArray& buffer) {
    const qsizetype lf = buffer.indexOf("\n\n");
    const qsizetype crlf = buffer.indexOf("\n\r\n");
    if (crlf >= 0 && (lf < 0 || crlf < lf)) return {crlf, 3};
    return {lf, 2};
}

}  // namespace

struct HttpServer::Connection {
    QTcpSocket* socket = nullptr;
    quint64 serial = 0;  // names it to an answer that comes later
    QByteArray buffer;
    // Bytes the request at the front of `buffer` needs (head and body), once its head is read.
    qsizetype wanted = 0;
    qint64 last_active_ms = 0;
    bool ready = false;      // in the turn queue
    bool waiting = false;    // for the answer to the request in hand, which comes later
    bool keep_alive = true;  // of the request in hand
    bool closing = false;    // answered and closing: whatever else arrives is not a request
    // The body has its room in the body budget: it reads until whole.
    bool admitted = false;
    // Bytes the peer sent wait unread until the body is admitted: the wait is the server's,
    // so the connection is not idle meanwhile.
    bool starved = false;

    void reply(const HttpResponse& response, bool keep_alive, qint64 now_ms);
    // Answers and closes; what is left of the request is not read, so the peer sees the
    // answer, then the close.
    void refuse(int status, const QByteArray& detail, qint64 now_ms);
};

HttpServer::HttpServer(Handler handler, HttpLimits limits, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), limits_(limits) {
    clock_.start();
    connect(&server_, &QTcpServer::newConnection, this, &HttpServer::accept);
    serve_timer_.setSingleShot(true);
    serve_timer_.setInterval(0);
    connect(&serve_timer_, &QTimer::timeout, this, &HttpServer::serve_ready);
    idle_timer_.setInterval(std::clamp(limits_.idle_timeout_ms / 4, 10, 1000));
    connect(&idle_timer_, &QTimer::timeout, this, &HttpServer::close_idle);
}

HttpServer::~HttpServer() {
    server_.close();
    for (auto& connection : connections_) {
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
    }
}

bool HttpServer::listen(quint16 port) {
    if (!server_.listen(QHostAddress::LocalHost, port)) return false;
    idle_timer_.start();
    return true;
}

qsizetype HttpServer::buffered_bytes() const {
    qsizetype total = 0;
    for (const auto& connection : connections_) {
        total += connection->buffer.size() + connection->socket->bytesAvailable() +
                 connection->socket->bytesToWrite();
    }
    return total;
}

void HttpServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // At the cap a connection holding an unfinished request goes first, then the one quiet
        // for longest, so neither idle nor half-sent peers can lock others out, and a
        // kept-alive client that finished its requests is the last to lose its connection.
        if (!connections_.empty() && int(connections_.size()) >= limits_.max_connections) {
            const auto rank = [](const std::unique_ptr<Connection>& c) {
                const bool unfinished = !c->ready && !c->buffer.isEmpty();
                return std::pair(unfinished ? 0 : 1, c->last_active_ms);
            };
            drop(std::min_element(connections_.begin(), connections_.end(),
                                  [&](const auto& a, const auto& b) { return rank(a) < rank(b); })
                     ->get());
        }
        socket->setParent(nullptr);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Qt's own buffer is bounded too, so an unread flood stays in the peer's socket.
        socket->setReadBufferSize(limits_.read_ahead_bytes);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        connection->serial = ++next_serial_;
        connection->last_active_ms = clock_.elapsed();
        Connection* raw = connection.get();
        connections_.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] {
            if (pull(raw)) schedule(raw);
        });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, raw] {
            raw->last_active_ms = clock_.elapsed();
            schedule(raw);
        });
        // Queued: the socket may report its end from inside a write while it is being served.
        connect(
            socket, &QTcpSocket::disconnected, this,
            [this, raw] {
                drop(raw);
                resume_starved();
            },
            Qt::QueuedConnection);
    }
}

void HttpServer::resume_starved() {
    std::vector<Connection*> starved;
    for (const auto& connection : connections_) {
        if (connection->starved) starved.push_back(connection.get());
    }
    std::stable_sort(starved.begin(), starved.end(), [](const Connection* a, const Connection* b) {
        return a->wanted - a->buffer.size() < b->wanted - b->buffer.size();
    });
    for (Connection* connection : starved) {
        if (pull(connection)) schedule(connection);
    }
}

void HttpServer::close_idle() {
    const qint64 now = clock_.elapsed();
    const bool room_wanted = std::any_of(connections_.begin(), connections_.end(),
                                         [](const auto& c) { return c->starved; });
    std::vector<Connection*> idle;
    for (const auto& connection : connections_) {
        if (connection->ready || connection->starved) continue;
        const qint64 quiet = now - connection->last_active_ms;
        if (quiet >= limits_.idle_timeout_ms ||
            (room_wanted && connection->admitted && quiet >= limits_.body_stall_ms)) {
            idle.push_back(connection.get());
        }
    }
    for (Connection* connection : idle) drop(connection);
    resume_starved();
}

void HttpServer::drop(Connection* connection) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const auto& c) { return c.get() == connection; });
    if (it == connections_.end()) return;
    std::erase(ready_, connection);
    connection->socket->disconnect(this);
    connection->socket->abort();
    connection->socket->deleteLater();
    connections_.erase(it);
}

bool HttpServer::admit(Connection* connection, qsizetype window) {
    if (connection->admitted) return true;
    // A body is admitted whole or not at all: room handed out in pieces would leave several
    // bodies each holding part of the budget and none able to finish.
    qsizetype reserved = 0;
    bool alone = true;
    for (const auto& c : connections_) {
        if (!c->admitted) continue;
        alone = false;
        reserved += c->wanted - window;
    }
    // A body alone in the budget may always finish, so one larger than it is still read.
    connection->admitted =
        alone || reserved + (connection->wanted - window) <= limits_.max_buffered_body_bytes;
    return connection->admitted;
}

bool HttpServer::pull(Connection* connection) {
    QTcpSocket* socket = connection->socket;
    if (connection->closing) {
        socket->readAll();
        return false;
    }
    // Only a little beyond the request in hand: the rest waits in the kernel.
    const qsizetype window = std::max(limits_.read_ahead_bytes, limits_.max_head_bytes + 5);
    // What a body needs beyond the window comes out of one budget for all connections.
    const bool beyond = connection->wanted > window;
    const bool room = !beyond || admit(connection, window);
    const qsizetype limit = room ? std::max(window, connection->wanted) : window;
    const qsizetype wanted = limit - connection->buffer.size();
    const bool arrived = wanted > 0 && socket->bytesAvailable() > 0;
    if (arrived) {
        connection->buffer.append(socket->read(wanted));
        connection->last_active_ms = clock_.elapsed();
    }
    // Only bytes left unread make the wait the server's: a peer that sent nothing more is quiet.
    connection->starved = !room && socket->bytesAvailable() > 0;
    return arrived;
}

void HttpServer::schedule(Connection* connection) {
    if (connection->ready || connection->closing) return;
    connection->ready = true;
    ready_.push_back(connection);
    if (!serve_timer_.isActive()) serve_timer_.start();
}

// One request per waiting connection per pass; the event loop runs between passes, so new
// peers and their bytes are taken in while a busy one still has requests queued.
void HttpServer::serve_ready() {
    std::deque<Connection*> turn;
    turn.swap(ready_);
    for (Connection* connection : turn) connection->ready = false;
    while (!turn.empty()) {
        Connection* connection = turn.front();
        turn.pop_front();
        if (handle_one(connection)) schedule(connection);
    }
    resume_starved();
    if (!ready_.empty()) serve_timer_.start();
}

bool HttpServer::handle_one(Connection* connection) {
    if (connection->closing || connection->waiting) return false;
    // A peer that does not read its answers gets no more until it does.
    if (connection->socket->bytesToWrite() > limits_.max_unsent_bytes) return false;
    QByteArray& buffer = connection->buffer;
    const auto [head_end, blank_line] = find_head_end(buffer);
    if (head_end < 0) {
        if (buffer.size() > limits_.max_head_bytes) {
            connection->refuse(431, "Request head too large.", clock_.elapsed());
            return false;
        }
        return pull(connection);
    }
    if (head_end > limits_.max_head_bytes) {
        connection->refuse(431, "Request head too large.", clock_.elapsed());
        return false;
    }

    const std::optional<http::RequestHead> head = http::parse_request_head(buffer.left(head_end));
    if (!head) {
        connection->refuse(400, "Malformed request line.", clock_.elapsed());
        return false;
    }
    if (!head->content_length_valid) {
        connection->refuse(400, "Invalid or conflicting Content-Length.", clock_.elapsed());
        return false;
    }
    if (head->chunked) {
        // The app always sends a length; chunked bodies would need a second bound.
        connection->refuse(411, "Send a Content-Length.", clock_.elapsed());
        return false;
    }
    if (head->content_length > limits_.max_body_bytes) {
        connection->refuse(413, "Request body too large.", clock_.elapsed());
        return false;
    }
    const qsizetype body_start = head_end + blank_line;
    connection->wanted = body_start + head->content_length;
    if (buffer.size() < connection->wanted) return pull(connection);
    HttpRequest request;
    request.method = head->method;
    request.path = head->path;
    if (!head->query.isEmpty()) request.query.setQuery(head->query);
    request.headers = head->headers;
    request.body = buffer.mid(body_start, head->content_length);
    request.peer = connection->socket->peerAddress().toString();
    buffer.remove(0, connection->wanted);
    connection->wanted = 0;
    connection->admitted = false;
    connection->keep_alive = head->keep_alive;

    HttpReply reply = handler_(request);
    if (const HttpResponse* now = std::get_if<HttpResponse>(&reply))
        return answer(connection, *now);
    connection->waiting = true;
    auto* watcher = new QFutureWatcher<HttpResponse>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, serial = connection->serial] {
                watcher->deleteLater();
                answer_later(serial, watcher->future());
            });
    watcher->setFuture(std::get<QFuture<HttpResponse>>(std::move(reply)));
    return false;
}

bool HttpServer::answer(Connection* connection, const HttpResponse& response) {
    connection->reply(response, connection->keep_alive, clock_.elapsed());
    if (!connection->keep_alive) {
        connection->closing = true;
        connection->socket->disconnectFromHost();
        return false;
    }
    // Refill from what Qt holds; the next request waits for the next turn.
    pull(connection);
    return !connection->buffer.isEmpty();
}

void HttpServer::answer_later(quint64 serial, QFuture<HttpResponse> future) {
    const auto it = std::find_if(connections_.begin(), connections_.end(),
                                 [&](const auto& c) { return c->serial == serial; });
    if (it == connections_.end()) return;  // closed meanwhile: the answer has no one to go to
    Connection* connection = it->get();
    connection->waiting = false;
    HttpResponse response;
    if (future.resultCount() > 0) {
        response = future.result();
    } else {
        response.status = 503;
        response.body =
            to_json(Map{{"detail", QStringLiteral("The answer could not be worked out.")}});
    }
    if (answer(connection, response)) schedule(connection);
}

void HttpServer::Connection::reply(const HttpResponse& response, bool keep_alive, qint64 now_ms) {
    const bool has_body = http::status_carries_body(response.status);
    http::Headers headers;
    if (has_body && !response.content_type.isEmpty())
        headers.append({"Content-Type", response.content_type});
    headers += response.headers;
    QByteArray out =
        http::response_head(response.status, headers, response.body.size(), keep_alive);
    if (has_body) out += response.body;
    socket->write(out);
    last_active_ms = now_ms;
}

void HttpServer::Connection::refuse(int status, const QByteArray& detail, qint64 now_ms) {
    HttpResponse response;
    response.status = status;
    response.body = to_json(Map{{"detail", QString::fromUtf8(detail)}});
    reply(response, false, now_ms);
    buffer.clear();
    closing = true;
    socket->disconnectFromHost();
}

}  // namespace kelvaro::dev
