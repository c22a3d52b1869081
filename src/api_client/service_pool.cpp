/*
 * Queues HTTP exchanges per scheme, host and port and hands them to a limited number of
 * connections for each. An exchange enters through submit, which turns its request into the bytes
 * to send and puts it in its host's line; dispatch then pairs the front of that line with a free
 * or new connection. Connections report back when idle or closed, and both events lead to dispatch
 * again, which keeps the line moving.
 */
#include "api_client/service_pool.h"

#include <QMetaObject>
#include <QUrl>
#include <algorithm>

#include "api_client/service_network.h"

namespace kelvaro {

namespace {

QByteArray host_header(const QUrl& url) {
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // An IPv6 address holds colons, so brackets keep them apart from the port: ::1 on port 8443
    // becomes [::1]:8443.
    if (host.contains(':')) host = '[' + host + ']';
    const int default_port = url.scheme() == u"https" ? 443 : 80;
    if (url.port(default_port) != default_port) host += ':' + QByteArray::number(url.port());
    return host;
}

QByteArray request_target(const QUrl& url) {
    QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // The request line needs a target that starts with a slash even when the URL has no path:
    // "?page=2" becomes "/?page=2".
    if (target.isEmpty() || target.startsWith('?')) target.prepend('/');
    return target;
}

QByteArray wire_of(const QByteArray& verb, const QNetworkRequest& request, const QByteArray& body) {
    const QUrl url = request.url();
    QByteArray wire;
    wire.reserve(512 + body.size());
    wire += verb + ' ' + request_target(url) + " HTTP/1.1\r\nHost: " + host_header(url) + "\r\n";
    for (const QByteArray& name : request.rawHeaderList()) {
        // Both are written here from the URL and the body, so a copy from the request would appear
        // twice or disagree.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Host", Qt::CaseInsensitive) == 0) {
            continue;
        }
        wire += name + ": " + request.rawHeader(name) + "\r\n";
    }
    // A POST with an empty body still announces a length of 0, while a GET or HEAD without a body
    // sends no length line.
    if (!body.isEmpty() || (verb != "GET" && verb != "HEAD")) {
        wire += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    }
    wire += "\r\n";
    wire += body;
    return wire;
}

bool is_idempotent(const QByteArray& verb) {
    return verb == "GET" || verb == "HEAD" || verb == "PUT" || verb == "DELETE" ||
           verb == "OPTIONS";
}

// Fills in what the network thread needs of the exchange's request.
void prepare(ServiceExchange& exchange) {
    const QUrl url = exchange.request.url();
    exchange.host = url.host();
    exchange.encrypted = url.scheme() == u"https";
    exchange.port = quint16(url.port(exchange.encrypted ? 443 : 80));
    exchange.key = url.scheme() + QStringLiteral("://") + exchange.host + u':' +
                   QString::number(exchange.port);
    exchange.head_request = exchange.verb == "HEAD";
    // A verb outside the list, such as POST, counts as repeatable only when the request carries
    // the attribute.
    exchange.repeatable =
        is_idempotent(exchange.verb) || exchange.request.attribute(kRepeatableAttribute).toBool();
    exchange.wire = wire_of(exchange.verb, exchange.request, exchange.body);
    // The bytes now live in wire. With the body gone, a second prepare would announce an empty
    // one, so submit must prepare only while wire is empty.
    exchange.body = QByteArray();
}

}  // namespace

ServicePool::ServicePool(int connections_per_host, std::atomic<int>& open_connections,
                         ServiceConnection::Deliver deliver)
    : connections_per_host_(connections_per_host),
      open_connections_(open_connections),
      deliver_(std::move(deliver)) {}

ServicePool::~ServicePool() {
    // The connections go with this object; none may call back into it meanwhile.
    for (Host& host : hosts_) {
        for (ServiceConnection* connection : host.connections) {
            connection->on_closed = nullptr;
            connection->on_idle = nullptr;
        }
    }
}

void ServicePool::submit(ServiceExchangePtr exchange, bool to_front) {
    if (exchange->wire.isEmpty()) prepare(*exchange);
    const QString key = exchange->key;
    Host& host = hosts_[key];
    if (to_front) {
        host.waiting.push_front(std::move(exchange));
    } else {
        host.waiting.push_back(std::move(exchange));
    }
    dispatch(key);
}

void ServicePool::dispatch(const QString& key) {
    const auto found = hosts_.find(key);
    if (found == hosts_.end()) return;
    Host& host = found.value();
    while (!host.waiting.empty()) {
        const ServiceExchangePtr next = host.waiting.front();
        if (next->dropped) {
            host.waiting.pop_front();
            continue;
        }
        auto free = std::find_if(host.connections.begin(), host.connections.end(),
                                 [](ServiceConnection* c) { return !c->busy(); });
        ServiceConnection* connection = free != host.connections.end() ? *free : nullptr;
        if (connection == nullptr) {
            // At the limit the exchange stays at the front until on_idle or on_closed brings
            // dispatch back for this key.
            if (host.connections.size() >= connections_per_host_) return;
            connection = new ServiceConnection(*next, deliver_, this);
            connection->on_idle = [this](ServiceConnection* c) { dispatch(c->key()); };
            connection->on_closed = [this](ServiceConnection* c, ServiceExchangePtr retry) {
                connection_closed(c, std::move(retry));
            };
            host.connections.append(connection);
            ++open_connections_;
        }
        host.waiting.pop_front();
        connection->start(next);
    }
}

void ServicePool::drop(const ServiceExchangePtr& exchange) {
    const auto found = hosts_.find(exchange->key);
    if (found == hosts_.end()) return;
    std::erase(found->waiting, exchange);
    // Dropping closes the connection, which leaves the list: walk a copy.
    const QList<ServiceConnection*> connections = found->connections;
    for (ServiceConnection* connection : connections) connection->drop(exchange.get());
}

void ServicePool::connection_closed(ServiceConnection* connection, ServiceExchangePtr retry) {
    const QString key = connection->key();
    // Only a connection still in the list is counted down, so hearing of the same one twice lowers
    // the shared counter once.
    if (auto found = hosts_.find(key);
        found != hosts_.end() && found->connections.removeOne(connection))
        --open_connections_;
    connection->deleteLater();
    // A place came free; the next waiting exchange gets a connection of its own.
    QMetaObject::invokeMethod(
        this, [this, key] { dispatch(key); }, Qt::QueuedConnection);
    // The retry is dispatched now and the queued dispatch above runs later, so the retry gets the
    // freed place ahead of the exchanges already waiting.
    if (retry) submit(std::move(retry), true);
}

}  // namespace kelvaro
