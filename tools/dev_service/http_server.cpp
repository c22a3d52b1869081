#include "http_server.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <algorithm>

#include "core/json.h"

namespace kelvaro::dev {

QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

QString HttpRequest::query_value(const QString& name) const {
    return query.queryItemValue(name, QUrl::FullyDecoded);
}

QByteArray reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 411:
            return "Length Required";
        case 413:
            return "Content Too Large";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        default:
            return "Status";
    }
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
        if (buffer.size() > limits_.max_head_bytes)
            refuse(connection, 431, "Request head too large.");
        return false;
    }
    if (head_end > limits_.max_head_bytes) {
        refuse(connection, 431, "Request head too large.");
        return false;
    }

    const QList<QByteArray> lines = buffer.left(head_end).split('\n');
    const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
    if (request_line.size() != 3 || !request_line[2].startsWith("HTTP/1.")) {
        refuse(connection, 400, "Malformed request line.");
        return false;
    }
    HttpRequest request;
    request.method = QString::fromLatin1(request_line[0]).toUpper();
    const QByteArray target = request_line[1];
    const qsizetype question = target.indexOf('?');
    request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
    if (question >= 0) request.query.setQuery(QString::fromUtf8(target.mid(question + 1)));

    bool keep_alive = request_line[2].trimmed() != "HTTP/1.0";
    qsizetype content_length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            bool ok = false;
            content_length = value.toLongLong(&ok);
            if (!ok || content_length < 0) {
                refuse(connection, 400, "Invalid Content-Length.");
                return false;
            }
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // The app always sends a length; chunked bodies would need a second bound.
            refuse(connection, 411, "Send a Content-Length.");
            return false;
        } else if (name.compare("Connection", Qt::CaseInsensitive) == 0) {
            keep_alive = value.compare("close", Qt::CaseInsensitive) != 0;
        }
    }
    if (content_length > limits_.max_body_bytes) {
        refuse(connection, 413, "Request body too large.");
        return false;
    }
    const qsizetype body_start = head_end + 4;
    if (buffer.size() - body_start < content_length) return false;
    request.body = buffer.mid(body_start, content_length);
    buffer.remove(0, body_start + content_length);

    reply(connection, handler_(request), keep_alive);
    if (!keep_alive) {
        connection->closing = true;
        connection->socket->disconnectFromHost();
        return false;
    }
    return true;
}

void HttpServer::reply(Connection* connection, const HttpResponse& response, bool keep_alive) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                     reason_phrase(response.status) + "\r\n";
    const bool has_body = response.status != 204 && response.status != 304;
    if (has_body && !response.content_type.isEmpty()) {
        out += "Content-Type: " + response.content_type + "\r\n";
    }
    for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
    if (has_body) out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keep_alive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (has_body) out += response.body;
    connection->socket->write(out);
}

void HttpServer::refuse(Connection* connection, int status, const QByteArray& detail) {
    HttpResponse response;
    response.status = status;
    response.body = to_json(Map{{"detail", QString::fromUtf8(detail)}});
    reply(connection, response, false);
    connection->buffer.clear();
    connection->closing = true;
    // What is left of the request is not read; the peer sees the answer, then the close.
    connection->socket->disconnectFromHost();
}

}  // namespace kelvaro::dev
