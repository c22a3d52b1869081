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

SignInGuard::Wait SignInGuard::wait(const QString& username, const QString& peer) const {
    const Wait account = wait_in(accounts_, username.toLower(), kPerAccount);
    const Wait from_peer = wait_in(peers_, peer, kPerPeer);
    return account.seconds >= from_peer.seconds ? account : from_peer;
}

void SignInGuard::started(const QString& username, const QString& peer) {
    ++accounts_[username.toLower()].checking;
    ++peers_[peer].checking;
}

void SignInGuard::finished(const QString& username, const QString& peer, bool right) {
    const QString account = username.toLower();
    for (Failures* f : {&accounts_[account], &peers_[peer]})
        f->checking = std::max(0, f->checking - 1);
    if (right) {
        accounts_[account].count = 0;
        return;
    }
    count(accounts_, account);
    count(peers_, peer);
}

SignInGuard::Wait SignInGuard::wait_in(const Table& table, const QString& key, int limit) const {
    const auto it = table.constFind(key);
    if (it == table.constEnd()) return {};
    const qint64 left_ms = it->first_ms + kWindowMs - clock_.unix_time_ms();
    const int failed = left_ms > 0 ? it->count : 0;
    if (failed >= limit) return {(left_ms + 999) / 1000, false};
    if (failed + it->checking >= limit) return {1, true};
    return {};
}

void SignInGuard::count(Table& table, const QString& key) {
    const qint64 now = clock_.unix_time_ms();
    if (table.size() >= kPruneAt) {
        table.removeIf([&](const auto& entry) {
            return entry.value().checking == 0 && now - entry.value().first_ms >= kWindowMs;
        });
    }
    Failures& failures = table[key];
    if (now - failures.first_ms >= kWindowMs) failures = Failures{0, now, failures.checking};
    ++failures.count;
}

}  // namespace kelvaro::dev
