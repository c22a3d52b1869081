#include "api_client/service_connection.h"

#include <QTcpSocket>
#if QT_CONFIG(ssl)
#include <QSslSocket>
#endif

#include "api_client/http_response_reader.h"
#include "api_client/service_reply.h"

namespace kelvaro {

namespace {

// Services close kept-alive connections after a while of their own; an idle connection this old
// is more likely dead than alive.
constexpr int kIdleMs = 30'000;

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
        default:
            return QNetworkReply::UnknownNetworkError;
    }
}

}  // namespace

ServiceConnection::ServiceConnection(QString key, QString host, quint16 port, bool encrypted,
                                     QSslConfiguration ssl, QObject* parent)
    : QObject(parent),
      key_(std::move(key)),
      host_(std::move(host)),
      port_(port),
      encrypted_(encrypted) {
#if QT_CONFIG(ssl)
    if (encrypted_) {
        auto* tls = new QSslSocket(this);
        ssl.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
        tls->setSslConfiguration(ssl);
        connect(tls, &QSslSocket::encrypted, this, &ServiceConnection::send);
        socket_ = tls;
    }
#else
    Q_UNUSED(ssl);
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

void ServiceConnection::start(ServiceReply* reply) {
    reply_ = reply;
    exchanging_ = true;
    answer_started_ = false;
    reader_ = std::make_unique<HttpResponseReader>(reply->is_head_request());
    input_.clear();
    idle_timer_.stop();
    // A reply deleted without an abort leaves its answer to nobody: free the place.
    connect(reply, &QObject::destroyed, this, [this] {
        if (exchanging_ && reply_.isNull()) {
            exchanging_ = false;
            close_with(nullptr);
        }
    });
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
        reply_ = nullptr;
        exchanging_ = false;
        reply->fail(QNetworkReply::ProtocolUnknownError, QStringLiteral("TLS is not available"));
        close_with(nullptr);
        return;
    }
    socket_->connectToHost(host_, port_);
}

void ServiceConnection::drop(ServiceReply* reply) {
    if (reply_ != reply) return;
    reply_ = nullptr;
    exchanging_ = false;
    close_with(nullptr);
}

void ServiceConnection::send() {
    if (reply_.isNull()) return;
    // The whole request is one write, and with Nagle off it leaves at once: nothing of it waits
    // for the ACK of an earlier segment.
    if (!low_delay_) {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        low_delay_ = true;
    }
    socket_->write(reply_->wire_bytes());
    // Written now rather than when the event loop next reports the socket writable: one turn of
    // the loop less per request.
    socket_->flush();
}

void ServiceConnection::read() {
    input_.append(socket_->readAll());
    if (!exchanging_ || reply_.isNull()) {
        // Bytes nobody asked for, or an answer nobody waits for any more: the connection cannot
        // be trusted to line up with the next exchange.
        if (!input_.isEmpty()) close_with(nullptr);
        return;
    }
    if (!input_.isEmpty()) answer_started_ = true;
    const bool had_head = reader_->head_complete();
    reader_->feed(input_);
    if (!had_head && reader_->head_complete()) {
        reply_->take_head(*reader_);
        if (reply_.isNull() || closing_) return;
    }
    reply_->take_body(reader_->take_body(), reader_->content_length());
    if (reply_.isNull() || closing_) return;
    if (reader_->state() == HttpResponseReader::State::Done) {
        finish_exchange();
    } else if (reader_->state() == HttpResponseReader::State::Failed) {
        ServiceReply* reply = reply_;
        reply_ = nullptr;
        exchanging_ = false;
        close_with(nullptr);
        reply->fail(QNetworkReply::ProtocolFailure, QStringLiteral("Malformed answer"));
    }
}

void ServiceConnection::finish_exchange() {
    ServiceReply* reply = reply_;
    reply_ = nullptr;
    exchanging_ = false;
    ++exchanges_done_;
    // An answer that came before the whole request went out leaves the rest of it queued
    // ahead of whatever would follow: such a connection is not used again.
    const bool reusable = reader_->keep_alive() && input_.isEmpty() &&
                          socket_->bytesToWrite() == 0 &&
                          socket_->state() == QAbstractSocket::ConnectedState;
    if (!reusable) close_with(nullptr);
    reply->complete();
    if (reusable && !closing_) {
        idle_timer_.start();
        emit idle(this);
    }
}

void ServiceConnection::socket_ended() {
    if (closing_) return;
    if (!exchanging_ || reply_.isNull()) {
        close_with(nullptr);
        return;
    }
    input_.append(socket_->readAll());
    if (!input_.isEmpty()) answer_started_ = true;
    const bool had_head = reader_->head_complete();
    reader_->feed(input_);
    reader_->connection_closed();
    ServiceReply* reply = reply_;
    reply_ = nullptr;
    exchanging_ = false;
    if (reader_->state() == HttpResponseReader::State::Done) {
        close_with(nullptr);
        if (!had_head) reply->take_head(*reader_);
        reply->take_body(reader_->take_body(), reader_->content_length());
        reply->complete();
        return;
    }
    // A kept-alive connection the peer closed before it saw this request: send it once more.
    if (!answer_started_ && exchanges_done_ > 0 && !reply->sent_again) {
        reply->sent_again = true;
        close_with(reply);
        return;
    }
    const QAbstractSocket::SocketError error = socket_->error();
    const QString message = socket_->errorString();
    close_with(nullptr);
    reply->fail(error_for_socket(error), message);
}

void ServiceConnection::close_with(ServiceReply* retry) {
    if (closing_) return;
    closing_ = true;
    idle_timer_.stop();
    socket_->disconnect(this);
    socket_->abort();
    emit closed(this, retry);
}

}  // namespace kelvaro
