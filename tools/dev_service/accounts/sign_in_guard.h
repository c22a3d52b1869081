#pragma once
// Failed sign-ins counted per account and per peer over a quarter of an hour. Past the limit a
// sign-in is refused before its password is digested, so guessing costs the service little and
// gets nowhere.

#include <QHash>
#include <QString>

namespace kelvaro {
class Clock;
}

namespace kelvaro::dev {

class SignInGuard {
public:
    explicit SignInGuard(Clock& clock) : clock_(clock) {}

    // Seconds before this account, or this peer, may try again; 0 when it may now.
    qint64 wait_seconds(const QString& username, const QString& peer) const;
    void failed(const QString& username, const QString& peer);
    void succeeded(const QString& username);

private:
    struct Failures {
        int count = 0;
        qint64 first_ms = 0;  // the window runs from the first failure in it
    };
    using Table = QHash<QString, Failures>;
    qint64 wait_in(const Table& table, const QString& key, int limit) const;
    void count(Table& table, const QString& key);

    Clock& clock_;
    Table accounts_;
    Table peers_;
};

}  // namespace kelvaro::dev
