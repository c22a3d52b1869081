#include "accounts/sign_in_guard.h"

#include "platform/clock.h"

namespace kelvaro::dev {

namespace {

constexpr qint64 kWindowMs = 15 * 60 * 1000;
// A rider mistyping a few times is never stopped; a script trying passwords soon is.
constexpr int kPerAccount = 5;
// Every app on one machine shares a peer address, so a peer gets more.
constexpr int kPerPeer = 20;
// Entries past their window are dropped once a table holds this many.
constexpr qsizetype kPruneAt = 1000;

}  // namespace

qint64 SignInGuard::wait_seconds(const QString& username, const QString& peer) const {
    return std::max(wait_in(accounts_, username.toLower(), kPerAccount),
                    wait_in(peers_, peer, kPerPeer));
}

void SignInGuard::failed(const QString& username, const QString& peer) {
    count(accounts_, username.toLower());
    count(peers_, peer);
}

void SignInGuard::succeeded(const QString& username) {
    accounts_.remove(username.toLower());
}

qint64 SignInGuard::wait_in(const Table& table, const QString& key, int limit) const {
    const auto it = table.constFind(key);
    if (it == table.constEnd() || it->count < limit) return 0;
    const qint64 left_ms = it->first_ms + kWindowMs - clock_.unix_time_ms();
    return left_ms > 0 ? (left_ms + 999) / 1000 : 0;
}

void SignInGuard::count(Table& table, const QString& key) {
    const qint64 now = clock_.unix_time_ms();
    if (table.size() >= kPruneAt) {
        table.removeIf(
            [&](const auto& entry) { return now - entry.value().first_ms >= kWindowMs; });
    }
    Failures& failures = table[key];
    if (now - failures.first_ms >= kWindowMs) failures = Failures{0, now};
    ++failures.count;
}

}  // namespace kelvaro::dev
