/*
 * Runs an HTTP server on the event loop of the thread it lives in, so nothing is received or
 * answered unless that loop runs. Bytes from a socket collect in its Connection's buffer;
 * read_from appends them and has parse_one cut off one complete request at a time, record it, and
 * run the handler chosen by route_for. The returned response is written at once, written after a
 * timer, held until answer_held, or turned into an abort. While an answer is pending, the
 * connection's waiting flag stops parsing, which keeps answers in request order. Closing a socket
 * can free its Connection through forget, so code that continues after a close must check is_open
 * first.
 */
#include "http/loopback_service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include "core/json.h"
#include "http/http_wire.h"

namespace kelvaro {

namespace {

// Large enough for any test body, small enough that a runaway client cannot eat the machine.
constexpr qsizetype kMaxRequestBytes = 64 * 1024 * 1024;

}  // namespace

QByteArray LoopbackRequest::header(QByteArrayView name) const {
    return http::header_value(headers, name);
}

// Tells a header sent with an empty value from one that is absent, which the result of header()
// alone cannot do.
bool LoopbackRequest::has_header(QByteArrayView name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
        return h.first.compare(name, Qt::CaseInsensitive) == 0;
    });
}

std::optional<Value> LoopbackRequest::json() const {
    if (body.isEmpty()) return std::nullopt;
    return parse_json(body);
}

std::optional<QString> LoopbackRequest::query_item(const QString& name) const {
    const QUrlQuery items(query);
    // Separates "?a=", which yields an empty string, from a query without "a", which yields
    // nullopt. Decoding turns "%20" into a space but leaves "+" as it is, since QUrlQuery does not
    // treat plus as a space.
    if (!items.hasQueryItem(name)) return std::nullopt;
    return items.queryItemValue(name, QUrl::FullyDecoded);
}

QString LoopbackRequest::line() const {
    return method + u' ' + path + (query.isEmpty() ? QString() : u'?' + query);
}

LoopbackResponse LoopbackResponse::json(int status, const Value& body) {
    return raw(status, to_json(body));
}

LoopbackResponse LoopbackResponse::raw(int status, QByteArray body, QByteArray content_type) {
    LoopbackResponse response;
    response.status = status;
    response.body = std::move(body);
    // An empty content_type leaves the header out altogether; json() passes none and so gets the
    // default "application/json".
    if (!content_type.isEmpty()) response.headers.append({"Content-Type", content_type});
    return response;
}

LoopbackResponse LoopbackResponse::empty(int status) {
    LoopbackResponse response;
    response.status = status;
    return response;
}

LoopbackResponse LoopbackResponse::drop() {
    LoopbackResponse response;
    response.action = Action::Drop;
    return response;
}

LoopbackResponse LoopbackResponse::hold() {
    LoopbackResponse response;
    response.action = Action::Hold;
    return response;
}

LoopbackResponse LoopbackResponse::with_header(QByteArray name, QByteArray value) const {
    LoopbackResponse copy = *this;
    copy.headers.append(qMakePair(std::move(name), std::move(value)));
    return copy;
}

// The delay matters for an Answer returned by a handler; zero or less goes out at once.
// answer_held writes immediately and ignores it.
LoopbackResponse LoopbackResponse::after(int ms) const {
    LoopbackResponse copy = *this;
    copy.delay_ms = ms;
    return copy;
}

// Held by unique_ptr so that its address stays the same when connections_ grows or shifts; the
// signal lambdas and timers keep raw pointers to it. It does not delete its socket: forget and the
// service's destructor do.
struct LoopbackService::Connection {
    QTcpSocket* socket = nullptr;
    // Bytes received but not yet consumed: part of a request, or several requests sent back to
    // back.
    QByteArray buffer;
    bool waiting = false;  // a held request blocks the next one on this connection
};

LoopbackService::LoopbackService(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackService::accept_connections);
}

LoopbackService::~LoopbackService() {
    server_.close();
    for (auto& connection : connections_) {
        // Disconnecting comes first because abort() emits disconnected, which would run forget and
        // erase from connections_ in the middle of this loop.
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
    }
}

bool LoopbackService::listen() {
    if (server_.isListening()) return true;
    // Port 0 lets the system choose a free port, so port() and base_url() are meaningful only
    // after this succeeds.
    return server_.listen(QHostAddress::LocalHost, 0);
}

quint16 LoopbackService::port() const {
    return server_.serverPort();
}

QString LoopbackService::base_url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void LoopbackService::on(const QString& method, const QString& path, LoopbackHandler handler) {
    // on("post", "/a", ...) is stored under "POST /a". An empty method gives " /a" with a leading
    // space, the key route_for tries second.
    exact_.insert(method.toUpper() + u' ' + path, std::move(handler));
}

void LoopbackService::on(const QString& method, const QString& path, LoopbackResponse response) {
    on(method, path, [response](const LoopbackRequest&) { return response; });
}

void LoopbackService::on_prefix(const QString& method, const QString& prefix,
                                LoopbackHandler handler) {
    const QString verb = method.toUpper();
    for (auto& route : prefixes_) {
        if (route.method == verb && route.prefix == prefix) {
            route.handler = std::move(handler);
            return;
        }
    }
    // The order of this list decides the match, as route_for takes the first fit: "/trails/12/"
    // (11 characters) lands before "/trails/" (8). For equal prefixes, an empty method registered
    // first wins over a later "GET", unlike with exact routes.
    prefixes_.push_back({verb, prefix, std::move(handler)});
    // Longest prefix wins; stable so that equal prefixes keep the order they were added in.
    std::stable_sort(prefixes_.begin(), prefixes_.end(), [](const auto& a, const auto& b) {
        return a.prefix.size() > b.prefix.size();
    });
}

void LoopbackService::on_prefix(const QString& method, const QString& prefix,
                                LoopbackResponse response) {
    on_prefix(method, prefix, [response](const LoopbackRequest&) { return response; });
}

void LoopbackService::on_match(LoopbackPredicate predicate, LoopbackHandler handler) {
    predicates_.push_back({std::move(predicate), std::move(handler)});
}

void LoopbackService::set_fallback(LoopbackHandler handler) {
    fallback_ = std::move(handler);
}

void LoopbackService::clear_handlers() {
    exact_.clear();
    prefixes_.clear();
    predicates_.clear();
    fallback_ = nullptr;
}

QList<LoopbackRequest> LoopbackService::requests_to(const QString& method,
                                                    const QString& path) const {
    QList<LoopbackRequest> out;
    for (const auto& request : requests_) {
        if ((method.isEmpty() || request.method == method.toUpper()) && request.path == path) {
            out.append(request);
        }
    }
    return out;
}

bool LoopbackService::wait_for_requests(qsizetype count, int timeout_ms) {
    QDeadlineTimer deadline(timeout_ms);
    // The count covers everything in requests_, not just new arrivals: with 2 already recorded,
    // waiting for one more takes a count of 3. Events must be processed here because the sockets
    // are served by this same loop.
    while (requests_.size() < count && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return requests_.size() >= count;
}

qsizetype LoopbackService::held_count() const {
    // A held entry stays in the list after its client leaves; its QPointer turns null once the
    // socket is deleted, and such entries are not counted.
    return std::count_if(held_.begin(), held_.end(),
                         [](const Held& h) { return !h.socket.isNull(); });
}

bool LoopbackService::answer_held(const LoopbackResponse& response) {
    while (!held_.isEmpty()) {
        const Held held = held_.takeFirst();
        if (held.socket.isNull()) continue;
        auto it = std::find_if(connections_.begin(), connections_.end(),
                               [&](const auto& c) { return c->socket == held.socket; });
        // A forgotten socket lives on until its deleteLater runs, so a non-null pointer does not
        // prove that the connection still exists.
        if (it == connections_.end()) continue;
        Connection* connection = it->get();
        if (response.action == LoopbackResponse::Action::Drop) {
            // The abort leads to forget, which frees the connection, so it must not be touched
            // after this.
            connection->socket->abort();
            return true;
        }
        write_response(connection->socket, response, held.keep_alive);
        // Must be cleared before read_from, whose loop parses nothing while it is set.
        connection->waiting = false;
        if (!held.keep_alive) {
            connection->socket->disconnectFromHost();
        } else {
            // Requests that came in during the hold already sit in the buffer, and no further
            // readyRead may come to get them parsed.
            read_from(connection);
        }
        return true;
    }
    return false;
}

void LoopbackService::drop_all_connections() {
    held_.clear();
    // Aborting emits disconnected, which forgets the connection, so walk a copy of the sockets.
    QList<QPointer<QTcpSocket>> sockets;
    for (const auto& connection : connections_) sockets.append(connection->socket);
    for (const auto& socket : sockets) {
        if (socket) socket->abort();
    }
}

void LoopbackService::accept_connections() {
    // One newConnection signal may stand for several pending sockets, so the queue is drained.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Pending sockets are children of server_; detaching them leaves their deletion to forget
        // and the destructor.
        socket->setParent(nullptr);
        // Answers go out as one write; waiting to coalesce them only adds latency.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, split_writes_ ? 0 : 1);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* raw = connection.get();
        connections_.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { read_from(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { forget(raw); });
        // Covers errors that leave the socket unconnected. If disconnected has already led to
        // forget, this connection has been removed along with the others.
        connect(socket, &QTcpSocket::errorOccurred, this, [this, raw] {
            if (raw->socket->state() == QAbstractSocket::UnconnectedState) forget(raw);
        });
    }
}

void LoopbackService::forget(Connection* connection) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const auto& c) { return c.get() == connection; });
    if (it == connections_.end()) return;
    QTcpSocket* socket = connection->socket;
    socket->disconnect(this);
    // Usually reached from a signal of this very socket, so deleting it directly would destroy the
    // sender while it is still emitting.
    socket->deleteLater();
    connections_.erase(it);
}

void LoopbackService::read_from(Connection* connection) {
    connection->buffer.append(connection->socket->readAll());
#ifdef Q_OS_LINUX
    if (quick_ack_) {
        // Linux turns quick ACKs off again after a while, so ask again after every read.
        int one = 1;
        setsockopt(int(connection->socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one,
                   sizeof one);
    }
#endif
    // The limit applies to everything buffered, including requests queued behind a pending answer.
    if (connection->buffer.size() > kMaxRequestBytes) {
        connection->socket->abort();
        return;
    }
    // A response may close the connection and forget it, so re-check it after each request.
    while (is_open(connection) && !connection->waiting && parse_one(connection)) {
    }
}

bool LoopbackService::is_open(const Connection* connection) const {
    return std::any_of(connections_.begin(), connections_.end(),
                       [&](const auto& c) { return c.get() == connection; });
}

void LoopbackService::answer_later(Connection* connection, const LoopbackResponse& response,
                                   bool keep_alive) {
    // Keeps later requests in the buffer, so none is answered ahead of this one.
    connection->waiting = true;
    QPointer<QTcpSocket> socket(connection->socket);
    QTimer::singleShot(response.delay_ms, Qt::PreciseTimer, this,
                       [this, connection, socket, response, keep_alive] {
                           // Both checks are needed: a forgotten connection's socket may still
                           // await deletion, and once that socket is gone a new Connection could
                           // occupy the old address.
                           if (socket.isNull() || !is_open(connection)) return;
                           write_response(socket, response, keep_alive);
                           connection->waiting = false;
                           if (!keep_alive) {
                               socket->disconnectFromHost();
                           } else {
                               read_from(connection);
                           }
                       });
}

// Returns true only when an answer was written and the connection stays open, so the next buffered
// request may be parsed. False means more bytes are needed, an answer is pending, or the
// connection is closing.
bool LoopbackService::parse_one(Connection* connection) {
    QByteArray& buffer = connection->buffer;
    const qsizetype head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0) return false;

    const std::optional<http::RequestHead> head = http::parse_request_head(buffer.left(head_end));
    if (!head) {
        write_response(connection->socket, LoopbackResponse::empty(400), false);
        connection->socket->disconnectFromHost();
        return false;
    }
    // Refused before the body arrives, as read_from would never let a body that large build up.
    if (!head->content_length_valid || head->content_length > kMaxRequestBytes) {
        connection->socket->abort();
        return false;
    }
    LoopbackRequest request;
    request.method = head->method;
    request.path = head->path;
    request.query = head->query;
    request.headers = head->headers;
    const qsizetype content_length = head->content_length;
    const bool keep_alive = head->keep_alive;
    const qsizetype body_start = head_end + 4;
    // Nothing has been removed from the buffer yet, so the head is simply parsed again when more
    // bytes arrive.
    if (buffer.size() - body_start < content_length) return false;

    request.body = buffer.mid(body_start, content_length);
    bytes_received_ += body_start + content_length;
    // With head_end at 50 and a length of 10, the body starts at 54 and 64 bytes are removed;
    // whatever follows belongs to the next request.
    buffer.remove(0, body_start + content_length);
    // Equals the request's index in requests_, so numbering restarts at 0 after clear_requests.
    request.sequence = int(requests_.size());
    // Recorded before the handler runs, so held and dropped requests also count for
    // wait_for_requests.
    requests_.append(request);
    emit request_received(request);

    // Taken by value, so a handler may replace or clear the registered handlers while it runs.
    const LoopbackHandler handler = route_for(request);
    const LoopbackResponse response =
        handler ? handler(request) : LoopbackResponse::json(404, Map{});
    switch (response.action) {
        case LoopbackResponse::Action::Drop:
            connection->socket->abort();
            return false;
        case LoopbackResponse::Action::Hold:
            connection->waiting = true;
            // The parsed head is gone by the time answer_held runs, so the keep-alive choice is
            // stored with the socket.
            held_.append({connection->socket, keep_alive});
            return false;
        case LoopbackResponse::Action::Answer:
            if (response.delay_ms > 0) {
                answer_later(connection, response, keep_alive);
                return false;
            }
            write_response(connection->socket, response, keep_alive);
            // Unlike abort(), disconnectFromHost() lets the pending answer go out before closing.
            if (!keep_alive) {
                connection->socket->disconnectFromHost();
                return false;
            }
            return true;
    }
    return false;
}

void LoopbackService::write_response(QTcpSocket* socket, const LoopbackResponse& response,
                                     bool keep_alive) {
    QByteArray out =
        http::response_head(response.status, response.headers, response.body.size(), keep_alive);
    // Some statuses carry no body, so one set on such a response is not sent.
    const bool body = http::status_carries_body(response.status) && !response.body.isEmpty();
    if (split_writes_ && body) {
        socket->write(out);
        // Sent now, so that the body is a second segment behind it.
        socket->flush();
        socket->write(response.body);
        return;
    }
    if (body) out += response.body;
    socket->write(out);
}

LoopbackHandler LoopbackService::route_for(const LoopbackRequest& request) const {
    if (auto it = exact_.find(request.method + u' ' + request.path); it != exact_.end()) {
        return it.value();
    }
    // Tried after the key with the method, so a handler for "GET /a" beats one registered for any
    // method on "/a".
    if (auto it = exact_.find(u' ' + request.path); it != exact_.end()) return it.value();
    for (const auto& route : prefixes_) {
        // Compares plain characters, not path segments: the prefix "/trails" also matches
        // "/trails-old".
        if ((route.method.isEmpty() || route.method == request.method) &&
            request.path.startsWith(route.prefix)) {
            return route.handler;
        }
    }
    for (const auto& route : predicates_) {
        if (route.predicate(request)) return route.handler;
    }
    // May be empty, in which case parse_one answers 404 with an empty JSON object.
    return fallback_;
}

}  // namespace kelvaro
