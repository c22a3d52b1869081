#include "api_client/service_network.h"

#include <QBuffer>
#include <QIODevice>
#include <QUrl>
#include <algorithm>

#include "api_client/service_connection.h"
#include "api_client/service_reply.h"

namespace kelvaro {

namespace {

QByteArray verb_of(QNetworkAccessManager::Operation operation, const QNetworkRequest& request) {
    switch (operation) {
        case QNetworkAccessManager::HeadOperation:
            return "HEAD";
        case QNetworkAccessManager::GetOperation:
            return "GET";
        case QNetworkAccessManager::PutOperation:
            return "PUT";
        case QNetworkAccessManager::PostOperation:
            return "POST";
        case QNetworkAccessManager::DeleteOperation:
            return "DELETE";
        default:
            break;
    }
    return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
}

QString key_of(const QUrl& url) {
    const bool encrypted = url.scheme() == u"https";
    return url.scheme() + QStringLiteral("://") + url.host() + u':' +
           QString::number(url.port(encrypted ? 443 : 80));
}

// The request body. A body given as bytes arrives in a QBuffer, whose bytes are shared rather
// than read out: a copy less of every point batch.
QByteArray body_of(QIODevice* outgoing_data) {
    if (outgoing_data == nullptr) return QByteArray();
    if (auto* buffer = qobject_cast<QBuffer*>(outgoing_data);
        buffer && buffer->isReadable() && buffer->pos() == 0) {
        QByteArray body = buffer->data();
        buffer->seek(body.size());
        return body;
    }
    return outgoing_data->readAll();
}

}  // namespace

ServiceNetwork::ServiceNetwork(int connections_per_host, QObject* parent)
    : QNetworkAccessManager(parent), connections_per_host_(std::max(1, connections_per_host)) {}

ServiceNetwork::~ServiceNetwork() {
    // Children go after this destructor; nothing of theirs may call back into a half-gone manager.
    for (Host& host : hosts_) {
        for (ServiceConnection* connection : host.connections) connection->disconnect(this);
        for (const auto& reply : host.waiting) {
            if (reply) reply->on_abort = nullptr;
        }
    }
    for (auto* reply : findChildren<ServiceReply*>(Qt::FindDirectChildrenOnly)) {
        reply->on_abort = nullptr;
    }
}

int ServiceNetwork::open_connections() const {
    int count = 0;
    for (const Host& host : hosts_) count += int(host.connections.size());
    return count;
}

QNetworkReply* ServiceNetwork::createRequest(Operation operation, const QNetworkRequest& request,
                                             QIODevice* outgoing_data) {
    const QUrl url = request.url();
    const QString scheme = url.scheme();
    if ((scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
        return QNetworkAccessManager::createRequest(operation, request, outgoing_data);
    }
    const QByteArray body = body_of(outgoing_data);
    auto* reply = new ServiceReply(operation, request, verb_of(operation, request), body, this);
    reply->on_abort = [this](ServiceReply* aborted) { forget(aborted); };
    submit(reply, false);
    return reply;
}

void ServiceNetwork::submit(ServiceReply* reply, bool to_front) {
    const QString key = key_of(reply->url());
    Host& host = hosts_[key];
    if (to_front) {
        host.waiting.prepend(reply);
    } else {
        host.waiting.append(reply);
    }
    dispatch(key);
}

void ServiceNetwork::dispatch(const QString& key) {
    const auto found = hosts_.find(key);
    if (found == hosts_.end()) return;
    Host& host = found.value();
    while (!host.waiting.isEmpty()) {
        const QPointer<ServiceReply> next = host.waiting.first();
        if (next.isNull() || next->isFinished()) {
            host.waiting.removeFirst();
            continue;
        }
        auto free = std::find_if(host.connections.begin(), host.connections.end(),
                                 [](ServiceConnection* c) { return !c->busy(); });
        ServiceConnection* connection = free != host.connections.end() ? *free : nullptr;
        if (connection == nullptr) {
            if (host.connections.size() >= connections_per_host_) return;
            const QUrl url = next->url();
            const bool encrypted = url.scheme() == u"https";
            connection =
                new ServiceConnection(key, url.host(), quint16(url.port(encrypted ? 443 : 80)),
                                      encrypted, next->request().sslConfiguration(), this);
            connect(connection, &ServiceConnection::idle, this,
                    [this](ServiceConnection* c) { dispatch(c->key()); });
            connect(connection, &ServiceConnection::closed, this,
                    [this](ServiceConnection* c, ServiceReply* retry) {
                        connection_closed(c);
                        if (retry) submit(retry, true);
                    });
            host.connections.append(connection);
        }
        host.waiting.removeFirst();
        connection->start(next);
    }
}

void ServiceNetwork::forget(ServiceReply* reply) {
    for (Host& host : hosts_) {
        host.waiting.removeIf([reply](const QPointer<ServiceReply>& r) { return r == reply; });
        // Dropping closes the connection, which leaves the list: walk a copy.
        const QList<ServiceConnection*> connections = host.connections;
        for (ServiceConnection* connection : connections) connection->drop(reply);
    }
}

void ServiceNetwork::connection_closed(ServiceConnection* connection) {
    const QString key = connection->key();
    if (auto found = hosts_.find(key); found != hosts_.end()) {
        found->connections.removeOne(connection);
    }
    connection->deleteLater();
    // A place came free; the next waiting exchange gets a connection of its own.
    QMetaObject::invokeMethod(
        this, [this, key] { dispatch(key); }, Qt::QueuedConnection);
}

}  // namespace kelvaro
