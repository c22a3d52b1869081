// Launch links: classified, held until the rider is in, and acted on once.
#include "main/launch_links.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStringDecoder>
#include <QUrl>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/community_screens.h"
#include "main/event_screens.h"
#include "main/screen_data.h"

namespace kelvaro {

namespace {

// Sorts an incoming link into an invitation token or a deep link, parks it in ScreenData, and
// opens the matching screen once there is an access token and the lock is open. _check_launch_url
// collects a new link, open_pending resumes parked ones, and deep links from both go through
// _open_pending_deep_link, which empties the slot before acting. LinkHandoff is the socket side:
// hand_to_running writes one newline-terminated link, and the listening copy checks it with
// read_link and emits link_received.
const QString kEventLink = QStringLiteral("kelvaro://event/");
const QString kGroupLink = QStringLiteral("kelvaro://group-view/");
const QString kNotificationsLink = QStringLiteral("kelvaro://notifications");

// Entries that are not maps are skipped. The first match is returned as a copy, so it stays valid
// if the list is replaced during a later co_await.
std::optional<Map> find_by_id(const List& list, const QString& id) {
    for (const Value& entry : list) {
        const Map* map = entry.map_ptr();
        if (map && map->value(u"id").as_text() == id) return *map;
    }
    return std::nullopt;
}

}  // namespace

LaunchLinks::LaunchLinks(const ScreenContext& context) : context_(context) {}

QString LaunchLinks::link_id(const QString& link, QStringView prefix) {
    const QString rest = link.mid(prefix.size());
    const qsizetype query = rest.indexOf(u'?');
    return query < 0 ? rest : rest.left(query);
}

QCoro::Task<> LaunchLinks::_check_launch_url() {
    const QString link = context_.location.consume_launch_url();
    if (link.isEmpty()) co_return;
    ScreenData& data = context_.data;
    const QString token = CommunityScreens::_extract_invite_token(link);
    if (!token.isEmpty()) {
        data.pending_invite_token = token;
    } else {
        // There is one slot per kind: a newer deep link replaces one still waiting, but leaves a
        // waiting invitation alone.
        data.pending_deep_link = link;
    }
    if (context_.app.access_token.isEmpty()) {
        context_.app.navigate(QStringLiteral("auth"));
        context_.shell._show_toast(QStringLiteral("Sign in to join this group"));
        co_return;
    }
    // Locked: held until the unlock.
    if (!context_.shell.auth_unlocked()) co_return;
    if (!token.isEmpty()) {
        co_await context_.shell.group<CommunityScreens>()._check_pending_invite();
    } else {
        co_await _open_pending_deep_link();
    }
}

QCoro::Task<> LaunchLinks::open_pending() {
    // The object can be destroyed while the coroutine is suspended, so the guard is tested before
    // a member is touched again.
    QPointer<LaunchLinks> self(this);
    co_await context_.shell.group<CommunityScreens>()._check_pending_invite();
    if (!self) co_return;
    co_await _open_pending_deep_link();
}

QCoro::Task<> LaunchLinks::_open_pending_deep_link() {
    ScreenData& data = context_.data;
    AppState& app = context_.app;
    // Leaving before the slot is emptied keeps the link for the next call, after the sign-in or
    // unlock.
    if (data.pending_deep_link.isEmpty() || app.access_token.isEmpty() ||
        !context_.shell.auth_unlocked()) {
        co_return;
    }
    // Taken now: a link is acted on once.
    const QString link = std::exchange(data.pending_deep_link, QString());
    // A link that matches none of the three prefixes ends here, as it has already left the slot.
    if (link.startsWith(kEventLink)) {
        const QString id = link_id(link, kEventLink);
        // An event that is already loaded opens at once, without a request.
        if (const auto known = find_by_id(data.events, id)) {
            context_.shell.group<EventScreens>()._open_event(*known);
            co_return;
        }
        // The id is one path segment, whatever it holds.
        const QString path =
            QStringLiteral("/events/") + QString::fromLatin1(QUrl::toPercentEncoding(id)) + u'/';
        QPointer<LaunchLinks> self(this);
        const ApiResponse answer = co_await context_.api.request(path);
        // A failed answer leaves the current screen as it is, and the link is not tried again.
        if (!self || !answer.ok || !answer.data.is_map()) co_return;
        data.selected_event = answer.data.to_map();
        app.navigate(QStringLiteral("event_detail"));
    } else if (link.startsWith(kGroupLink)) {
        // Groups are looked up in the loaded list only; an unknown id opens nothing.
        if (const auto known = find_by_id(data.groups, link_id(link, kGroupLink))) {
            co_await context_.shell.group<CommunityScreens>()._open_group(*known);
        }
    } else if (link.startsWith(kNotificationsLink)) {
        app.navigate(QStringLiteral("notifications"));
    }
}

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
        // If this fails too, the object still exists but listening() returns false.
        server_->listen(socket_path);
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // One signal can stand for several waiting peers, so the queue is drained.
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                // The extra byte is the newline: 4096 bytes of link plus '\n' make 4097, the most
                // a peer may have buffered.
                if (peer->bytesAvailable() > kMaxLinkBytes + 1) {
                    peer->abort();
                    return;
                }
                // peek leaves the bytes in the buffer, so a link that arrives in pieces is
                // examined from its start on the next readyRead.
                QByteArray bytes = peer->peek(kMaxLinkBytes + 1);
                const qsizetype end = bytes.indexOf('\n');
                if (end < 0) return;  // the rest is still on its way
                peer->readAll();
                // Closing is the acknowledgement hand_to_running waits for.
                peer->disconnectFromServer();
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
    // Stateless makes a multi-byte character cut off at the end an error instead of holding it for
    // a following call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    if (utf8.hasError()) return {};
    for (const QChar c : text) {
        // The whole link is refused, not cleaned up: a single tab or carriage return is enough.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return {};
    }
    return text.trimmed();
}

// Blocks without needing an event loop, for about five seconds at worst: 1000 ms to connect, 2000
// to write and 2000 for the close. True means the bytes were written, not that the link was
// accepted.
bool LinkHandoff::hand_to_running(const QString& socket_path, const QString& link) {
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(1000)) return false;
    socket.write(link.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(2000)) return false;
    // The running copy closes once it has the whole link.
    socket.waitForDisconnected(2000);
    return true;
}

}  // namespace kelvaro
