#pragma once
// ServiceNetwork: the network manager of the service client. HTTP and HTTPS requests go over
// connections of its own, kept alive and reused, with Nagle's algorithm off and each request's
// head and body handed to the socket as one write, so no request waits for the peer's delayed ACK
// of its head. Qt's own HTTP stack writes the body after the head in separate pieces and leaves
// Nagle on, which costs a delayed-ACK timer (about 40 ms) per request with a body.
//
// Contract:
// - The connections live on a network thread of the manager's own: the sockets' system calls,
//   TLS and reading the answers stay off the thread that makes the requests, which gets each
//   answer in one post (a large body in parts). Replies live on the requesting thread.
// - Up to `connections_per_host` exchanges run at once per scheme, host and port; more wait in
//   order. Redirects are never followed; cookies, caches and HTTP/2 are not used.
// - A request that meets a kept-alive connection the peer had already closed is sent once more
//   on a new connection, as long as no byte of an answer had arrived, and only when a second
//   delivery is harmless: an idempotent method (GET, HEAD, PUT, DELETE, OPTIONS) or a request
//   marked with `kRepeatableAttribute`. The peer may have read the request before it closed;
//   any other request fails instead, so that a creation is never made twice.
// - Other schemes go to QNetworkAccessManager unchanged.

#include <QNetworkAccessManager>
#include <QThread>
#include <atomic>

#include "api_client/service_exchange.h"

namespace kelvaro {

// Set (true) on a request that carries an idempotency key the service honours, so that a second
// delivery of it is answered as the first was.
inline constexpr QNetworkRequest::Attribute kRepeatableAttribute =
    QNetworkRequest::Attribute(QNetworkRequest::User + 1);

class ServicePool;
class ServiceReply;

class ServiceNetwork : public QNetworkAccessManager {
    Q_OBJECT
public:
    static constexpr int kDefaultConnectionsPerHost = 10;

    explicit ServiceNetwork(int connections_per_host = kDefaultConnectionsPerHost,
                            QObject* parent = nullptr);
    ~ServiceNetwork() override;

    // An HTTP or HTTPS request with its body, without the manager's own bookkeeping (no
    // `finished` of the manager, no `manager()` of the reply): what the service client uses.
    // Other schemes get null.
    QNetworkReply* send(const QNetworkRequest& request, const QByteArray& verb,
                        const QByteArray& body);

    int connections_per_host() const { return connections_per_host_; }
    // Connections open now (busy or idle), over every host.
    int open_connections() const { return open_connections_.load(); }

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* outgoing_data) override;

private:
    ServiceReply* start(Operation operation, const QNetworkRequest& request, QByteArray verb,
                        QByteArray body);
    void deliver(const ServiceExchangePtr& exchange, ServiceAnswer answer);
    // Tells the pool that the exchange's reply was aborted or went away.
    void forget(const ServiceExchangePtr& exchange);

    const int connections_per_host_;
    std::atomic<int> open_connections_{0};
    QThread thread_;
    ServicePool* pool_ = nullptr;  // lives on `thread_`
};

}  // namespace kelvaro
