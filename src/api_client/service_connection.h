#pragma once
// One kept-alive HTTP/1.1 connection of ServiceNetwork, carrying one exchange at a time. It lives
// on the network thread; what it learns of an exchange goes out through `Deliver`.

#include <QByteArray>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "api_client/service_exchange.h"

class QTcpSocket;

namespace kelvaro {

class HttpResponseReader;

class ServiceConnection : public QObject {
    Q_OBJECT
public:
    using Deliver = std::function<void(const ServiceExchangePtr&, ServiceAnswer)>;

    // Connects to the host of `first` when started.
    ServiceConnection(const ServiceExchange& first, Deliver deliver, QObject* parent);
    ~ServiceConnection() override;

    const QString& key() const { return key_; }
    bool busy() const { return exchange_ != nullptr; }
    // Sends the exchange's request, connecting first when needed.
    void start(ServiceExchangePtr exchange);
    // Drops `exchange` (its reply was aborted or went away) and the connection with it.
    void drop(const ServiceExchange* exchange);

    // The exchange is over and the connection can carry the next.
    std::function<void(ServiceConnection*)> on_idle;
    // The connection is gone; `retry` is an exchange to send again elsewhere, or null.
    std::function<void(ServiceConnection*, ServiceExchangePtr retry)> on_closed;

private:
    void send();
    void read();
    void socket_ended();
    void take_answer();
    // Hands over the whole answer; `may_keep` is false once the peer has closed the connection.
    void finish_exchange(bool may_keep);
    void fail_exchange(QNetworkReply::NetworkError error, const QString& message);
    void close_with(ServiceExchangePtr retry);

    const QString key_;
    const QString host_;
    const quint16 port_;
    const bool encrypted_;
    const Deliver deliver_;
    QTcpSocket* socket_ = nullptr;
    ServiceExchangePtr exchange_;
    std::unique_ptr<HttpResponseReader> reader_;
    ServiceAnswer answer_;         // of the running exchange, not yet delivered
    QList<QSslError> ssl_errors_;  // of the handshake under way
    QByteArray input_;
    QTimer idle_timer_;
    int exchanges_done_ = 0;
    bool answer_started_ = false;
    bool closing_ = false;
    bool low_delay_ = false;
};

}  // namespace kelvaro
