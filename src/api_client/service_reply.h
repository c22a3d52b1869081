#pragma once
// The reply of ServiceNetwork: one HTTP/1.1 exchange whose request leaves as one write, carried
// by a connection on the network thread. It behaves as Qt's own replies do for the calls the
// client makes: `finished` once (also after `abort()`), the status attribute, the response
// headers, `downloadProgress` as the body arrives, the body through `readAll()`.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <functional>

#include "api_client/service_exchange.h"

namespace kelvaro {

class ServiceReply : public QNetworkReply {
    Q_OBJECT
public:
    ServiceReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request,
                 ServiceExchangePtr exchange, QObject* parent);
    ~ServiceReply() override;

    // Called when the caller aborts the exchange or lets the reply go before it finished: the
    // pool forgets it.
    std::function<void(const ServiceExchangePtr&)> on_drop;

    // From the network thread's answer.
    void take_head(int status, const QByteArray& reason,
                   const HttpResponseReader::Headers& headers);
    void take_body(const QByteArray& bytes, qint64 total);
    void complete();
    // `ssl_errors`, when the handshake failed, are told first through `sslErrors`, as Qt's own
    // replies do.
    void fail(NetworkError error, const QString& message, const QList<QSslError>& ssl_errors = {});

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 max_size) override;

private:
    void drop_exchange();

    ServiceExchangePtr exchange_;
    QByteArray content_;
    qint64 received_ = 0;
};

}  // namespace kelvaro
