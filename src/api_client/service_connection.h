#pragma once
// One kept-alive HTTP/1.1 connection of ServiceNetwork, carrying one exchange at a time.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <memory>

class QTcpSocket;

namespace kelvaro {

class HttpResponseReader;
class ServiceReply;

class ServiceConnection : public QObject {
    Q_OBJECT
public:
    ServiceConnection(QString key, QString host, quint16 port, bool encrypted,
                      QSslConfiguration ssl, QObject* parent);
    ~ServiceConnection() override;

    const QString& key() const { return key_; }
    bool busy() const { return !reply_.isNull() || exchanging_; }
    // Sends the reply's request, connecting first when needed.
    void start(ServiceReply* reply);
    // Drops the exchange of `reply` (aborted by its caller) and the connection with it.
    void drop(ServiceReply* reply);

signals:
    // The exchange is over and the connection can carry the next.
    void idle(kelvaro::ServiceConnection* connection);
    // The connection is gone; `retry` is an exchange to send again elsewhere, or null.
    void closed(kelvaro::ServiceConnection* connection, kelvaro::ServiceReply* retry);

private:
    void send();
    void read();
    void socket_ended();
    void finish_exchange();
    void close_with(ServiceReply* retry);

    const QString key_;
    const QString host_;
    const quint16 port_;
    const bool encrypted_;
    QTcpSocket* socket_ = nullptr;
    QPointer<ServiceReply> reply_;
    std::unique_ptr<HttpResponseReader> reader_;
    QByteArray input_;
    QTimer idle_timer_;
    int exchanges_done_ = 0;
    bool exchanging_ = false;
    bool answer_started_ = false;
    bool retried_ = false;
    bool closing_ = false;
    bool low_delay_ = false;
};

}  // namespace kelvaro
