/*
 * Keeps session credentials in the system keychain and mirrors each write in memory. Keychain jobs
 * are asynchronous: read waits for its answer in a nested event loop, while write returns without
 * waiting and counts its job as pending. If the keychain is unavailable or a read times out,
 * memory_only_ is set for the rest of the object's life and later calls use the memory copy alone.
 * The destructor gives pending writes a limited time to finish.
 */
#include "app_state/keychain_credential_store.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include "platform/log.h"

namespace kelvaro {

namespace {

// Errors outside this list, such as denied access, are only logged and the keychain stays in use.
bool means_no_backend(QKeychain::Error error) {
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError;
}

}  // namespace

KeychainCredentialStore::KeychainCredentialStore(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)) {}

KeychainCredentialStore::~KeychainCredentialStore() {
    if (pending_writes_ > 0) wait_for_writes(options_.flush_timeout_ms);
}

QString KeychainCredentialStore::read(const QString& key) {
    if (memory_only_) return memory_.value(key);

    auto* job = new QKeychain::ReadPasswordJob(options_.service);
    job->setKey(key);
    QString result;
    bool answered = false;
    QEventLoop loop;
    // `loop` is the context: if the time-out wins, the late answer finds no receiver.
    connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* finished) {
        answered = true;
        if (finished->error() == QKeychain::NoError) {
            result = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
        } else if (finished->error() != QKeychain::EntryNotFound) {
            handle_failure(*finished, "read");
        }
        loop.quit();
    });
    QTimer::singleShot(options_.read_timeout_ms, &loop, &QEventLoop::quit);
    job->start();
    // A quit before exec has no effect, so a job that finishes inside start must skip the loop, or
    // read would sit out the whole time-out.
    if (!answered) loop.exec();
    if (!answered) {
        fall_back_to_memory(QStringLiteral("the keychain did not answer"));
        return memory_.value(key);
    }
    // The failure handler may have switched to memory while the loop ran; after other errors the
    // result is still empty.
    return memory_only_ ? memory_.value(key) : result;
}

void KeychainCredentialStore::write(const QString& key, const QString& value) {
    // Stored before the job starts, so a later fall-back to memory has the newest value written in
    // this run.
    memory_.insert(key, value);
    if (memory_only_) return;

    QKeychain::Job* job = nullptr;
    if (value.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(options_.service);
    } else {
        auto* write_job = new QKeychain::WritePasswordJob(options_.service);
        write_job->setTextData(value);
        job = write_job;
    }
    job->setKey(key);
    // Counted before start, so a job that finishes at once cannot take the count below zero.
    ++pending_writes_;
    connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* finished) {
        if (--pending_writes_ == 0 && flush_loop_ != nullptr) flush_loop_->quit();
        const bool deleting = qobject_cast<QKeychain::DeletePasswordJob*>(finished) != nullptr;
        // Clearing an entry that was never there is what we wanted anyway.
        if (finished->error() == QKeychain::NoError ||
            (deleting && finished->error() == QKeychain::EntryNotFound)) {
            return;
        }
        handle_failure(*finished, deleting ? "clear" : "write");
    });
    job->start();
}

bool KeychainCredentialStore::wait_for_writes(int timeout_ms) {
    if (pending_writes_ == 0) return true;
    QEventLoop loop;
    flush_loop_ = &loop;
    QTimer::singleShot(timeout_ms, &loop, &QEventLoop::quit);
    loop.exec();
    // The callback in write must not be left with a pointer to this local loop.
    flush_loop_ = nullptr;
    return pending_writes_ == 0;
}

void KeychainCredentialStore::handle_failure(const QKeychain::Job& job, const char* action) {
    // The job's own message names the backend's trouble, never the secret.
    if (means_no_backend(job.error())) {
        fall_back_to_memory(job.errorString());
        return;
    }
    log_warning(QStringLiteral("Could not %1 the session credential \"%2\": %3")
                    .arg(QLatin1String(action), job.key(), job.errorString()));
}

void KeychainCredentialStore::fall_back_to_memory(const QString& reason) {
    if (memory_only_) return;
    memory_only_ = true;
    log_warning(
        QStringLiteral("No protected credential store is available (%1); the session tokens are "
                       "kept in memory for this run only")
            .arg(reason));
}

}  // namespace kelvaro
