/*
 * Accepts connections, cuts complete HTTP requests out of each connection's byte buffer and sends
 * back what the handler returns for them. accept() registers a Connection, readyRead leads to
 * read(), and read() repeats handle_one() until the buffer holds no further whole request. Answers
 * go out through reply(); refuse() uses it for requests that break a limit or cannot be parsed,
 * then closes. The disconnected signal leads to forget(), which frees the Connection, so nothing
 * may touch one after its close has been started.
 */
#include "http_server.h"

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

struct HttpServer::Connection {
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    bool closing = false;  // answered and closing: whatever else arrives is not a request
};

HttpServer::HttpServer(Handler handler, HttpLimits limits, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), limits_(limits) {
    connect(&server_, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer() {
    server_.close();
    for (auto& connection : connections_) {
        // Signals are cut before abort(), because abort() can emit disconnected, and forget()
        // would then erase from connections_ while this loop is walking it.
        connection->socket->disconnect(this);
        connection->socket->abort();
        delete connection->socket;
    }
}

bool HttpServer::listen(quint16 port) {
    return server_.listen(QHostAddress::LocalHost, port);
}

void HttpServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Takes the socket away from server_, its Qt parent, so that forget() or the destructor
        // alone decides when it is deleted.
        socket->setParent(nullptr);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection* raw = connection.get();
        connections_.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { read(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { forget(raw); });
    }
}

void HttpServer::forget(Connection* connection) {
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [&](const auto& c) { return c.get() == connection; });
    if (it == connections_.end()) return;
    connection->socket->disconnect(this);
    // forget() runs inside a signal of this very socket, so deletion waits for the event loop; the
    // Connection itself goes at once with the erase.
    connection->socket->deleteLater();
    connections_.erase(it);
}

void HttpServer::read(Connection* connection) {
    if (connection->closing) {
        connection->socket->readAll();
        return;
    }
    connection->buffer.append(connection->socket->readAll());
    while (handle_one(connection)) {
    }
}

bool HttpServer::handle_one(Connection* connection) {
    QByteArray& buffer = connection->buffer;
    const qsizetype head_end = buffer.indexOf("\r\n\r\n");
    if (head_end < 0) {
        // Without a blank line the head could grow without end, so the bytes held so far are
        // measured against the limit too.
        if (buffer.size() > limits_.max_head_bytes)
            refuse(connection, 431, "Request head too large.");
        return false;
    }
    if (head_end > limits_.max_head_bytes) {
        refuse(connection, 431, "Request head too large.");
        return false;
    }

    const std::optional<http::RequestHead> head = http::parse_request_head(buffer.left(head_end));
    if (!head) {
        refuse(connection, 400, "Malformed request line.");
        return false;
    }
    if (!head->content_length_valid) {
        refuse(connection, 400, "Invalid Content-Length.");
        return false;
    }
    if (head->chunked) {
        // The app always sends a length; chunked bodies would need a second bound.
        refuse(connection, 411, "Send a Content-Length.");
        return false;
    }
    HttpRequest request;
    request.method = head->method;
    request.path = head->path;
    if (!head->query.isEmpty()) request.query.setQuery(head->query);
    request.headers = head->headers;
    const qsizetype content_length = head->content_length;
    const bool keep_alive = head->keep_alive;
    if (content_length > limits_.max_body_bytes) {
        refuse(connection, 413, "Request body too large.");
        return false;
    }
    const qsizetype body_start = head_end + 4;
    // The buffer stays untouched while the body is arriving, and the head is parsed again on the
    // next readyRead. With head_end 60 and a length of 10, the body starts at 64 and the request
    // is whole at 74 bytes.
    if (buffer.size() - body_start < content_length) return false;
    request.body = buffer.mid(body_start, content_length);
    // Bytes past this request stay at the front for the next round, which is how pipelined
    // requests get answered in order.
    buffer.remove(0, body_start + content_length);

    reply(connection, handler_(request), keep_alive);
    if (!keep_alive) {
        // Set before the disconnect, which may emit disconnected directly and free the connection
        // through forget().
        connection->closing = true;
        connection->socket->disconnectFromHost();
        return false;
    }
    return true;
}

void HttpServer::reply(Connection* connection, const HttpResponse& response, bool keep_alive) {
    const bool has_body = http::status_carries_body(response.status);
    http::Headers headers;
    if (has_body && !response.content_type.isEmpty())
        headers.append({"Content-Type", response.content_type});
    headers += response.headers;
    QByteArray out =
        http::response_head(response.status, headers, response.body.size(), keep_alive);
    if (has_body) out += response.body;
    connection->socket->write(out);
}

void HttpServer::refuse(Connection* connection, int status, const QByteArray& detail) {
    HttpResponse response;
    response.status = status;
    response.body = to_json(Map{{"detail", QString::fromUtf8(detail)}});
    reply(connection, response, false);
    // Clearing and marking come before the disconnect for the same reason: the connection may no
    // longer exist after it.
    connection->buffer.clear();
    connection->closing = true;
    // What is left of the request is not read; the peer sees the answer, then the close.
    connection->socket->disconnectFromHost();
}

}  // namespace kelvaro::dev
