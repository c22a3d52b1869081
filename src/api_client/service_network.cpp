#include "api_client/service_network.h"

#include <QBuffer>
#include <QIODevice>
#include <QUrl>
#include <algorithm>

#include "api_client/service_pool.h"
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
    : QNetworkAccessManager(parent), connections_per_host_(std::max(1, connections_per_host)) {
    // Answers come back as posts to this object, on the thread it lives on.
    auto post = [this](const ServiceExchangePtr& exchange, ServiceAnswer answer) {
        QMetaObject::invokeMethod(
            this,
            [this, exchange, answer = std::move(answer)]() mutable {
                this->deliver(exchange, std::move(answer));
            },
            Qt::QueuedConnection);
    };
    pool_ = new ServicePool(connections_per_host_, open_connections_, std::move(post));
    pool_->moveToThread(&thread_);
    thread_.setObjectName(QStringLiteral("Kelvaro service network"));
    thread_.start();
}

ServiceNetwork::~ServiceNetwork() {
    // The connections close on their own thread; after that nothing posts here any more.
    QMetaObject::invokeMethod(
        pool_, [pool = pool_] { delete pool; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    pool_ = nullptr;
    // QNetworkAccessManager's destructor deletes the replies while this object is half gone.
    for (auto* reply : findChildren<ServiceReply*>(Qt::FindDirectChildrenOnly))
        reply->on_drop = nullptr;
}

namespace {

bool served(const QUrl& url) {
    return (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

}  // namespace

QNetworkReply* ServiceNetwork::createRequest(Operation operation, const QNetworkRequest& request,
                                             QIODevice* outgoing_data) {
    if (!served(request.url()))
        return QNetworkAccessManager::createRequest(operation, request, outgoing_data);
    return start(operation, request, verb_of(operation, request), body_of(outgoing_data));
}

QNetworkReply* ServiceNetwork::send(const QNetworkRequest& request, const QByteArray& verb,
                                    const QByteArray& body) {
    if (!served(request.url())) return nullptr;
    Operation operation = CustomOperation;
    for (const Operation known :
         {HeadOperation, GetOperation, PutOperation, PostOperation, DeleteOperation}) {
        if (verb_of(known, request) == verb) operation = known;
    }
    return start(operation, request, verb, body);
}

ServiceReply* ServiceNetwork::start(Operation operation, const QNetworkRequest& request,
                                    QByteArray verb, QByteArray body) {
    auto exchange = std::make_shared<ServiceExchange>();
    exchange->request = request;
    exchange->verb = std::move(verb);
    exchange->body = std::move(body);
    auto* reply = new ServiceReply(operation, request, exchange, this);
    exchange->reply = reply;
    // A reply may outlive the manager (a caller gave it another parent).
    reply->on_drop = [network = QPointer<ServiceNetwork>(this)](const ServiceExchangePtr& dropped) {
        if (network) network->forget(dropped);
    };
    QMetaObject::invokeMethod(
        pool_, [pool = pool_, exchange] { pool->submit(exchange); }, Qt::QueuedConnection);
    return reply;
}

void ServiceNetwork::forget(const ServiceExchangePtr& exchange) {
    if (pool_ == nullptr) return;  // closing down: the pool and its connections are gone
    QMetaObject::invokeMethod(
        pool_, [pool = pool_, exchange] { pool->drop(exchange); }, Qt::QueuedConnection);
}

void ServiceNetwork::deliver(const ServiceExchangePtr& exchange, ServiceAnswer answer) {
    // Each step may end the reply: a caller reacting to the head or the body may abort it.
    const QPointer<ServiceReply> reply = exchange->reply;
    const auto over = [&] { return reply.isNull() || reply->isFinished(); };
    if (over()) return;
    if (answer.has_head) reply->take_head(answer.status, answer.reason, answer.headers);
    if (over()) return;
    reply->take_body(answer.body, answer.total);
    if (over()) return;
    if (answer.error != QNetworkReply::NoError) {
        reply->fail(answer.error, answer.error_text, answer.ssl_errors);
    } else if (answer.complete) {
        reply->complete();
    }
}

}  // namespace kelvaro
