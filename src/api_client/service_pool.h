#pragma once
// The connections of ServiceNetwork, per scheme, host and port, and the exchanges waiting for
// one. Lives on the network thread; every call comes there.

#include <QHash>
#include <QList>
#include <QObject>
#include <atomic>
#include <deque>

#include "api_client/service_connection.h"
#include "api_client/service_exchange.h"

namespace kelvaro {

class ServicePool : public QObject {
public:
    ServicePool(int connections_per_host, std::atomic<int>& open_connections,
                ServiceConnection::Deliver deliver);
    ~ServicePool() override;

    // Queues the exchange (first in its line when `to_front`) and starts what may start.
    void submit(ServiceExchangePtr exchange, bool to_front = false);
    // Forgets an exchange whose reply was aborted or went away.
    void drop(const ServiceExchangePtr& exchange);

private:
    struct Host {
        QList<ServiceConnection*> connections;
        std::deque<ServiceExchangePtr> waiting;
    };

    void dispatch(const QString& key);
    void connection_closed(ServiceConnection* connection, ServiceExchangePtr retry);

    const int connections_per_host_;
    std::atomic<int>& open_connections_;
    const ServiceConnection::Deliver deliver_;
    QHash<QString, Host> hosts_;
};

}  // namespace kelvaro
