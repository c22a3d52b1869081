#pragma once
// LaunchLinks: the link the app was opened or brought back with (a group invitation, an event, a
// group, the notifications). The shell runs the check after the first frame and on every return
// to the foreground; a link is held in `ScreenData` while the rider is signed out or locked, and
// acted on once after the next sign-in, registration or unlock.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "main/screen_context.h"

class QLocalServer;

namespace kelvaro {

class LaunchLinks : public QObject {
public:
    explicit LaunchLinks(const ScreenContext& context);

    QCoro::Task<> _check_launch_url();
    QCoro::Task<> _open_pending_deep_link();
    // The pending invitation first, then the pending link; after the rider got in.
    QCoro::Task<> open_pending();

    // What follows `prefix` in `link`, cut before the first "?".
    static QString link_id(const QString& link, QStringView prefix);

private:
    ScreenContext context_;
};

// The link and the data directory of `kelvaro LINK`, handed to the copy already running: a
// local socket in the data directory. The running copy reads at most a few KiB of UTF-8 text
// without control characters, then acts on it as on a return to the foreground.
class LinkHandoff : public QObject {
    Q_OBJECT
public:
    // Listens at `socket_path`, replacing a stale socket left by a copy that died.
    explicit LinkHandoff(QString socket_path, QObject* parent = nullptr);
    ~LinkHandoff() override;
    bool listening() const;

    // Hands `link` to a copy listening at `socket_path`; false when none answers.
    static bool hand_to_running(const QString& socket_path, const QString& link);
    // A received link as it may be used, or "" when it is not one.
    static QString read_link(const QByteArray& bytes);
    static constexpr qsizetype kMaxLinkBytes = 4096;
    static QString socket_path_in(const QString& data_directory);

signals:
    void link_received(const QString& link);

private:
    QLocalServer* server_;
};

}  // namespace kelvaro
