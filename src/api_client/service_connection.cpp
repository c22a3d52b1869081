#include "api_client/service_connection.h"

#include <QTcpSocket>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

#include "api_client/http_response_reader.h"

namespace kelvaro {

namespace {

// Services close kept-alive connections after a while of their own; an idle connection this old
// is more likely dead than alive.
constexpr int kIdleMs = 30'000;
// A body beyond this goes to the app thread in parts, so that its reader can stop a runaway
// answer; smaller answers go whole, in one post.
constexpr qsizetype kPartBytes = 256 * 1024;

QNetworkReply::NetworkError error_for_socket(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            return QNetworkReply::ConnectionRefusedError;
        case QAbstractSocket::HostNotFoundError:
            return QNetworkReply::HostNotFoundError;
        case QAbstractSocket::SocketTimeoutError:
            return QNetworkReply::TimeoutError;
        case QAbstractSocket::SslHandshakeFailedError:
            return QNetworkReply::SslHandshakeFailedError;
        case QAbstractSocket::RemoteHostClosedError:
            return QNetworkReply::RemoteHostClosedError;
        case QAbstractSocket::ProxyConnectionRefusedError:
            return QNetworkReply::ProxyConnectionRefusedError;
        case QAbstractSocket::ProxyConnectionClosedError:
            return QNetworkReply::ProxyConnectionClosedError;
        case QAbstractSocket::ProxyNotFoundError:
            return QNetworkReply::ProxyNotFoundError;
        case QAbstractSocket::ProxyConnectionTimeoutError:
            return QNetworkReply::ProxyTimeoutError;
        case QAbstractSocket::ProxyAuthenticationRequiredError:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case QAbstractSocket::ProxyProtocolError:
            return QNetworkReply::UnknownProxyError;
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

// Acknowledges what was read at once rather than after the delayed-ACK timer (about 40 ms). A
// service that writes an answer's head and body apart, with Nagle's algorithm on, holds the body
// until the head is acknowledged; a client that waits to acknowledge stalls every such answer.
// Linux leaves quick-ACK mode again by itself, so it is asked for after each read.
void acknowledge_at_once([[maybe_unused]] QTcpSocket* socket) {
#if defined(Q_OS_LINUX) && defined(TCP_QUICKACK)
    const int one = 1;
    setsockopt(int(socket->socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
#endif
}

}  // namespace

ServiceConnection::ServiceConnection(const ServiceExchange& first, Deliver deliver, QObject* parent)
    : QObject(parent),
      key_(first.key),
      host_(first.host),
      port_(first.port),
      encrypted_(first.encrypted),
      deliver_(std::move(deliver)) {
#if QT_CONFIG(ssl)
    if (encrypted_) {
        auto* tls = new QSslSocket(this);
        QSslConfiguration ssl = first.request.sslConfiguration();
        ssl.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        tls->setSslConfiguration(ssl);
        connect(tls, &QSslSocket::encrypted, this, &ServiceConnection::send);
        connect(tls, &QSslSocket::sslErrors, this,
                [this](const QList<QSslError>& errors) { ssl_errors_ += errors; });
        socket_ = tls;
    }
#endif
    if (socket_ == nullptr) {
        socket_ = new QTcpSocket(this);
        if (!encrypted_) connect(socket_, &QTcpSocket::connected, this, &ServiceConnection::send);
    }
    connect(socket_, &QTcpSocket::readyRead, this, &ServiceConnection::read);
    connect(socket_, &QTcpSocket::disconnected, this, &ServiceConnection::socket_ended);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ServiceConnection::socket_ended);
    idle_timer_.setSingleShot(true);
    idle_timer_.setInterval(kIdleMs);
    connect(&idle_timer_, &QTimer::timeout, this, [this] {
        if (!busy()) close_with(nullptr);
    });
}

ServiceConnection::~ServiceConnection() {
    socket_->disconnect(this);
}

void ServiceConnection::start(ServiceExchangePtr exchange) {
    exchange_ = std::move(exchange);
    answer_started_ = false;
    answer_ = ServiceAnswer();
    reader_ = std::make_unique<HttpResponseReader>(exchange_->head_request);
    input_.clear();
    idle_timer_.stop();
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        send();
        return;
    }
#if QT_CONFIG(ssl)
    if (encrypted_) {
        static_cast<QSslSocket*>(socket_)->connectToHostEncrypted(host_, port_);
        return;
    }
#endif
    if (encrypted_) {
        fail_exchange(QNetworkReply::ProtocolUnknownError, QStringLiteral("TLS is not available"));
        return;
    }
    socket_->connectToHost(host_, port_);
}

void ServiceConnection::drop(const ServiceExchange* exchange) {
    if (exchange_.get() != exchange) return;
    exchange_.reset();
    close_with(nullptr);
}

void ServiceConnection::send() {
    if (!exchange_) return;
    // The whole request is one write, and with Nagle off it leaves at once: nothing of it waits
    // for the ACK of an earlier segment.
    if (!low_delay_) {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        low_delay_ = true;
    }
    socket_->write(exchange_->wire);
    // Written now rather than when the event loop next reports the socket writable: one turn of
    // the loop less per request.
    socket_->flush();
}

// Moves what the reader has of the answer into `answer_`.
void ServiceConnection::take_answer() {
    if (!answer_.has_head && reader_->head_complete()) {
        answer_.has_head = true;
        answer_.status = reader_->status();
        answer_.reason = reader_->reason();
        answer_.headers = reader_->headers();
    }
    answer_.body += reader_->take_body();
    answer_.total = reader_->content_length();
}

void ServiceConnection::read() {
    input_.append(socket_->readAll());
    if (!exchange_ || exchange_->dropped) {
        // Bytes nobody asked for, or an answer nobody waits for any more: the connection cannot
        // be trusted to line up with the next exchange.
        if (!input_.isEmpty() || exchange_) {
            exchange_.reset();
            close_with(nullptr);
        }
        return;
    }
    if (!input_.isEmpty()) answer_started_ = true;
    reader_->feed(input_);
    take_answer();
    if (reader_->state() == HttpResponseReader::State::Done) {
        finish_exchange(true);
    } else if (reader_->state() == HttpResponseReader::State::Failed) {
        fail_exchange(QNetworkReply::ProtocolFailure, QStringLiteral("Malformed answer"));
    } else {
        // More of this answer is due.
        acknowledge_at_once(socket_);
        if (answer_.body.size() >= kPartBytes) {
            deliver_(exchange_, std::exchange(answer_, ServiceAnswer()));
        }
    }
}

void ServiceConnection::finish_exchange(bool may_keep) {
    ServiceExchangePtr exchange = std::move(exchange_);
    ++exchanges_done_;
    // An answer that came before the whole request went out leaves the rest of it queued
    // ahead of whatever would follow: such a connection is not used again.
    const bool reusable = may_keep && reader_->keep_alive() && input_.isEmpty() &&
                          socket_->bytesToWrite() == 0 &&
                          socket_->state() == QAbstractSocket::ConnectedState;
    // The pool learns of the closed connection before the app thread of the answer.
    if (!reusable) close_with(nullptr);
    answer_.complete = true;
    deliver_(exchange, std::exchange(answer_, ServiceAnswer()));
    if (reusable && !closing_) {
        idle_timer_.start();
        on_idle(this);
    }
}

void ServiceConnection::fail_exchange(QNetworkReply::NetworkError error, const QString& message) {
    ServiceExchangePtr exchange = std::move(exchange_);
    close_with(nullptr);
    answer_.error = error;
    answer_.error_text = message;
    answer_.ssl_errors = std::exchange(ssl_errors_, {});
    deliver_(exchange, std::exchange(answer_, ServiceAnswer()));
}

void ServiceConnection::socket_ended() {
    if (closing_) return;
    if (!exchange_ || exchange_->dropped) {
        exchange_.reset();
        close_with(nullptr);
        return;
    }
    input_.append(socket_->readAll());
    if (!input_.isEmpty()) answer_started_ = true;
    reader_->feed(input_);
    reader_->connection_closed();
    take_answer();
    if (reader_->state() == HttpResponseReader::State::Done) {
        finish_exchange(false);
        return;
    }
    // A kept-alive connection the peer closed, likely before it saw this request: send it once
    // more, unless a second delivery could do the work twice.
    if (!answer_started_ && exchanges_done_ > 0 && exchange_->repeatable &&
        !exchange_->sent_again) {
        exchange_->sent_again = true;
        close_with(std::move(exchange_));
        return;
    }
    fail_exchange(error_for_socket(socket_->error()), socket_->errorString());
}

void ServiceConnection::close_with(ServiceExchangePtr retry) {
    if (closing_) return;
    closing_ = true;
    idle_timer_.stop();
    socket_->disconnect(this);
    socket_->abort();
    on_closed(this, std::move(retry));
}

}  // namespace kelvaro
