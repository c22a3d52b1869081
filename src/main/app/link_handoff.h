#pragma once
// LinkHandoff: a second copy of the app started with a link hands it to the copy already running
// and quits (one started without a link only brings the running copy forward); the running copy
// acts on a link as on a return to the foreground.

#include <QObject>
#include <QString>

class QLocalServer;

namespace kelvaro {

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

    // Hands `link` ("" to only bring the running copy forward) to a copy listening at
    // `socket_path`, asking again for up to `wait_ms`; false when none answers.
    static bool hand_to_running(const QString& socket_path, const QString& link, int wait_ms = 0);
    // A received link as it may be used, or "" when it is not one.
    static QString read_link(const QByteArray& bytes);
    static constexpr qsizetype kMaxLinkBytes = 4096;
    static QString socket_path_in(const QString& data_directory);

signals:
    void link_received(const QString& link);
    void asked_to_show();

private:
    QLocalServer* server_;
};

}  // namespace kelvaro
