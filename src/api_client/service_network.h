#pragma once
// ServiceNetwork: the network manager of the service client. HTTP and HTTPS requests go over
// connections of its own, kept alive and reused, with Nagle's algorithm off and each request's
// head and body handed to the socket as one write, so no request waits for the peer's delayed ACK
// of its head. Qt's own HTTP stack writes the body after the head in separate pieces and leaves
// Nagle on, which costs a delayed-ACK timer (about 40 ms) per request with a body.
//
// Contract:
// - Up to `connections_per_host` exchanges run at once per scheme, host and port; more wait in
//   order. Redirects are never followed; cookies, caches and HTTP/2 are not used.
// - A request that meets a kept-alive connection the peer had already closed is sent once more
//   on a new connection, as long as no byte of an answer had arrived.
// - Other schemes go to QNetworkAccessManager unchanged.

#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QPointer>

namespace kelvaro {

class ServiceConnection;
class ServiceReply;

class ServiceNetwork : public QNetworkAccessManager {
    Q_OBJECT
public:
    static constexpr int kDefaultConnectionsPerHost = 10;

    explicit ServiceNetwork(int connections_per_host = kDefaultConnectionsPerHost,
                            QObject* parent = nullptr);
    ~ServiceNetwork() override;

    int connections_per_host() const { return connections_per_host_; }
    // Connections open now (busy or idle), over every host.
    int open_connections() const;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoing_data) override;

private:
    struct Host {
        QList<ServiceConnection*> connections;
        QList<QPointer<ServiceReply>> waiting;
    };

    void submit(ServiceReply* reply, bool to_front);
    void dispatch(const QString& key);
    void forget(ServiceReply* reply);
    void connection_closed(ServiceConnection* connection);

    const int connections_per_host_;
    QHash<QString, Host> hosts_;
};

}  // namespace kelvaro
