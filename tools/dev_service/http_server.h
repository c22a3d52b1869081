#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for the development stand-in service. It parses one
// request at a time per connection (keep-alive honoured), refuses oversized heads and bodies
// with 431/413 before buffering them, and hands every complete request to one handler.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTcpServer>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <vector>

class QTcpSocket;

namespace kelvaro::dev {

struct HttpRequest {
    QString method;  // upper case
    QString path;    // still percent-encoded, without the query
    QUrlQuery query;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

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

struct HttpLimits {
    qsizetype max_head_bytes = 16 * 1024;
    // Generous for a batch of 250 points or a profile photo, small enough for a laptop.
    qsizetype max_body_bytes = 8 * 1024 * 1024;
};

class HttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit HttpServer(Handler handler, HttpLimits limits = {}, QObject* parent = nullptr);
    ~HttpServer() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one. False when the port is taken.
    bool listen(quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString error_text() const { return server_.errorString(); }

private:
    struct Connection;

    void accept();
    void read(Connection* connection);
    // False when the connection must stop reading (incomplete request, or it was closed).
    bool handle_one(Connection* connection);
    void reply(Connection* connection, const HttpResponse& response, bool keep_alive);
    void refuse(Connection* connection, int status, const QByteArray& detail);
    void forget(Connection* connection);

    Handler handler_;
    HttpLimits limits_;
    QTcpServer server_;
    std::vector<std::unique_ptr<Connection>> connections_;
};

}  // namespace kelvaro::dev
