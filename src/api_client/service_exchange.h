#pragma once
// One HTTP/1.1 exchange of ServiceNetwork, shared between the app thread, which made the request
// and owns its reply, and the network thread, whose connection carries it.

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <atomic>
#include <memory>

#include "api_client/http_response_reader.h"

namespace kelvaro {

class ServiceReply;

struct ServiceExchange {
    // The request as made on the app thread; the network thread writes its wire form.
    QNetworkRequest request;
    QByteArray verb;
    QByteArray body;

    // Network thread only, from the request.
    QString key;  // scheme, host and port: the pool its connections come from
    QString host;
    quint16 port = 0;
    bool encrypted = false;
    QByteArray wire;  // head and body as they go on the wire
    bool head_request = false;
    // Whether the service takes a second delivery of the request for the first: an idempotent
    // method, or a request that carries its own idempotency key (kRepeatableAttribute).
    bool repeatable = false;
    // Sent once more after a kept-alive connection turned out closed.
    bool sent_again = false;

    // The reply was aborted or destroyed: nothing more of this exchange is wanted.
    std::atomic<bool> dropped{false};
    // App thread only.
    QPointer<ServiceReply> reply;
};

using ServiceExchangePtr = std::shared_ptr<ServiceExchange>;

// What the network thread hands the app thread about an exchange, in one post: usually the whole
// answer; a large body comes in several, the first with the head.
struct ServiceAnswer {
    bool has_head = false;
    int status = 0;
    QByteArray reason;
    HttpResponseReader::Headers headers;
    QByteArray body;
    qint64 total = -1;  // the declared body length, or -1
    bool complete = false;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString error_text;
    QList<QSslError> ssl_errors;  // what the handshake found wrong, when it failed
};

}  // namespace kelvaro
