#pragma once
// LaunchLinks: the link the app was opened or brought back with (a group invitation, an event, a
// group, the notifications). The shell runs the check after the first frame and on every return
// to the foreground; a link is held in `ScreenData` while the rider is signed out or locked, and
// acted on once after the next sign-in, registration or unlock of the account it arrived for
// (any account, when it arrived signed out); sign-out drops it.

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include "main/shell/screen_context.h"

namespace kelvaro {

class LaunchLinks : public QObject {
    Q_DECLARE_TR_FUNCTIONS(LaunchLinks)

public:
    explicit LaunchLinks(const ScreenContext& context);

    QCoro::Task<> _check_launch_url();
    QCoro::Task<> _open_pending_deep_link();
    // The pending invitation first, then the pending link; after the rider got in.
    QCoro::Task<> open_pending();

    // What follows `prefix` in `link`, cut before the first "?".
    static QString link_id(const QString& link, QStringView prefix);

private:
    // The group of a group link: the list's own entry, else the service's.
    QCoro::Task<> open_group_link(QString id);

    ScreenContext context_;
};

}  // namespace kelvaro
