#pragma once
// Failed sign-ins counted per account and per peer over a quarter of an hour. Past the limit a
// sign-in is refused before its password is digested, so guessing costs the service little and
// gets nowhere. Sign-ins still being digested count against the limit until they prove right,
// so guesses sent all at once cannot slip past it.

#include <QHash>
#include <QString>

namespace kelvaro {
class Clock;
}

namespace kelvaro::dev {

class SignInGuard {
public:
    explicit SignInGuard(Clock& clock) : clock_(clock) {}

    struct Wait {
        qint64 seconds = 0;  // 0: it may try now
        bool busy = false;   // only for sign-ins still being checked: a moment will do
    };
    // How long before this account, or this peer, may try again.
    Wait wait(const QString& username, const QString& peer) const;
    // A sign-in whose password is being checked, and how that ended.
    void started(const QString& username, const QString& peer);
    void finished(const QString& username, const QString& peer, bool right);

private:
    struct Failures {
        int count = 0;
        qint64 first_ms = 0;  // the window runs from the first failure in it
        int checking = 0;     // sign-ins still being digested
    };
    using Table = QHash<QString, Failures>;
    Wait wait_in(const Table& table, const QString& key, int limit) const;
    void count(Table& table, const QString& key);

    Clock& clock_;
    Table accounts_;
    Table peers_;
};

}  // namespace kelvaro::dev
