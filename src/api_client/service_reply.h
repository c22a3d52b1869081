#pragma once
// The reply of ServiceNetwork: one HTTP/1.1 exchange whose request leaves as one write, driven by
// the connection that carries it. It behaves as Qt's own replies do for the calls the client
// makes: `finished` once (also after `abort()`), the status attribute, the response headers,
// `downloadProgress` while the body arrives, the body through `readAll()`.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <functional>

namespace kelvaro {

class HttpResponseReader;

class ServiceReply : public QNetworkReply {
    Q_OBJECT
public:
    ServiceReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                 const QByteArray& verb, const QByteArray& body, QObject* parent);

    // The request as it goes on the wire: head and body together.
    const QByteArray& wire_bytes() const { return wire_; }
    bool is_head_request() const { return head_request_; }
    // Called instead of emitting anything when the caller aborts: the pool forgets the exchange.
    std::function<void(ServiceReply*)> on_abort;
    // Set once the request has been sent again after a kept-alive connection turned out closed.
    bool sent_again = false;

    // From the connection.
    void take_head(const HttpResponseReader& reader);
    void take_body(const QByteArray& bytes, qint64 total);
    void complete();
    void fail(NetworkError error, const QString& message);

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max_size) override;

private:
    QByteArray wire_;
    QByteArray content_;
    qint64 received_ = 0;
    bool head_request_ = false;
};

}  // namespace kelvaro
