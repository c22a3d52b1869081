#pragma once
// Session tokens in the system keychain through qtkeychain (the Secret Service on a Linux
// desktop, the keystore on Android). Where no keychain answers (a headless desktop), the
// tokens live in this object's memory for the run only: one warning, nothing on disk.

#include <QHash>
#include <QObject>
#include <QString>

#include "app_state/app_state.h"

class QEventLoop;

namespace QKeychain {
class Job;
}

namespace kelvaro {

// Declared outside the class so it can serve as a default argument of its constructor.
struct KeychainCredentialStoreOptions {
    QString service = QStringLiteral("Kelvaro");
    // How long a read may wait for the keychain before it counts as absent.
    int read_timeout_ms = 10000;
    // How long destruction waits for writes still on their way.
    int flush_timeout_ms = 5000;
};

class KeychainCredentialStore : public QObject, public CredentialStore {
    Q_OBJECT
public:
    using Options = KeychainCredentialStoreOptions;

    explicit KeychainCredentialStore(Options options = {}, QObject* parent = nullptr);
    // Waits (bounded) for pending writes, so a logout just before quitting still clears them.
    ~KeychainCredentialStore() override;

    // Blocks in a local event loop until the keychain answers; meant for start-up only.
    QString read(const QString& key) override;
    // Asynchronous; qtkeychain runs jobs one at a time in start order, so writes stay ordered
    // and a later read sees them. "" deletes the entry.
    void write(const QString& key, const QString& value) override;

    // True once a keychain job found no backend; from then on everything stays in memory.
    bool memory_only() const { return memory_only_; }
    // Runs a local event loop until every write started so far has finished, or the time-out.
    bool wait_for_writes(int timeout_ms);

private:
    void handle_failure(const QKeychain::Job& job, const char* action);
    void fall_back_to_memory(const QString& reason);

    Options options_;
    QHash<QString, QString> memory_;
    bool memory_only_ = false;
    int pending_writes_ = 0;
    QEventLoop* flush_loop_ = nullptr;  // set while wait_for_writes runs
};

}  // namespace kelvaro
