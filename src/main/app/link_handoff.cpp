// The hand-off of a launch link from a second copy of the app over a local socket.
#include "main/app/link_handoff.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStringDecoder>
#include <QThread>

namespace kelvaro {

QString LinkHandoff::socket_path_in(const QString& data_directory) {
    return QDir(data_directory).filePath(QStringLiteral("kelvaro-links.sock"));
}

LinkHandoff::LinkHandoff(QString socket_path, QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    // Only this account may hand links over.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(socket_path)) {
        // Nobody answered there (the caller asked first), so the socket is a dead copy's.
        QLocalServer::removeServer(socket_path);
        server_->listen(socket_path);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (peer->bytesAvailable() > kMaxLinkBytes + 1) {
                    peer->abort();
                    return;
                }
                QByteArray bytes = peer->peek(kMaxLinkBytes + 1);
                const qsizetype end = bytes.indexOf('\n');
                if (end < 0) return;  // the rest is still on its way
                peer->readAll();
                peer->disconnectFromServer();
                // An empty line is a copy started without a link: the rider wants the app.
                if (end == 0) {
                    emit asked_to_show();
                    return;
                }
                const QString link = read_link(bytes.left(end));
                if (!link.isEmpty()) emit link_received(link);
            });
        }
    });
}

LinkHandoff::~LinkHandoff() = default;

bool LinkHandoff::listening() const {
    return server_->isListening();
}

QString LinkHandoff::read_link(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > kMaxLinkBytes) return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) return {};
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    }
    return text.trimmed();
}

bool LinkHandoff::hand_to_running(const QString& socket_path, const QString& link, int wait_ms) {
    QLocalSocket socket;
    // A copy still starting holds the data directory but listens only once its window is up.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(socket_path);
        if (socket.waitForConnected(1000)) break;
        if (waited.elapsed() >= wait_ms) return false;
        QThread::msleep(50);
    }
    socket.write(link.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(2000)) return false;
    // The running copy closes once it has the whole link.
    socket.waitForDisconnected(2000);
    return true;
}

}  // namespace kelvaro
