#pragma once
// The store's one writer thread. It owns the store file and its journal: changes are handed over
// as journal records and appended, each batch synced, in the order they came; a compaction is
// handed over as a snapshot of the whole document (immutable chunks), written into a temporary
// file that replaces the store file atomically, after which the journal starts again empty. Only
// the newest waiting snapshot is written. After each compaction the file's outline
// (store_outline.h) is written beside it.
//
// A write that fails (a full or read-only disk) is kept and tried again with the next one and
// every few seconds, in order, so that nothing after it lands on the disk before it.

#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/json.h"
#include "offline_store/store_outline.h"

namespace kelvaro {

using StoreChunk = JsonChunk;
using StoreSnapshot = std::vector<StoreChunk>;

// Writes the outline of the store file at `store_path` beside it; without the file's identity
// in it, or on failure, no outline is left there.
void write_outline(const QString& store_path, const std::optional<StoreOutline>& outline);

class StoreWriter {
public:
    explicit StoreWriter(QString path);
    ~StoreWriter();  // writes what is waiting, then stops
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    // Where the journal stands after a load: the store file its records apply to, and where
    // its last whole record ends (0: a new journal is started at the first change).
    void start_journal(const std::optional<FileIdentity>& store, qint64 valid_end);
    // Appends one change record (store_journal.h) to the journal.
    void append(QByteArray record);
    // Writes the whole document in place of the store file, then empties the journal. `needed`:
    // the snapshot holds edits the journal does not, so a failure leaves them unsaved.
    void submit(StoreSnapshot snapshot, bool needed = true);
    // The outline of the file as it was read (not written) by this store, `text`, with its
    // large containers at `holes`: written while the file is still the one read and no
    // snapshot has been handed over since.
    void submit_outline(std::shared_ptr<const QByteArray> text, FileIdentity identity,
                        std::vector<OutlineHole> holes);
    // Blocks until every change and snapshot submitted so far has been written, superseded or
    // has failed; true when all of them are on the disk.
    bool flush();
    // Whether a change or snapshot is waiting to be written again after a failure.
    bool failing() const { return failing_.load(); }
    // Whether a needed snapshot could not be written: a new one is wanted.
    bool compaction_failed() const { return compaction_failed_.load(); }
    // Called on the writer thread whenever `failing()` turns.
    void set_failing_notice(std::function<void(bool)> notice);
    // How many changes, snapshots and outlines were handed over so far.
    quint64 submitted() const;
    // How many writes synced to the disk so far: batches of journal records, new journals and
    // whole store files (a batch holds every change that waited, so it may hold many).
    quint64 disk_writes() const { return disk_writes_.load(std::memory_order_relaxed); }
    // Called on the writer thread with `submitted()` as it stood when everything handed over up
    // to then is on the disk (synced), after each write that leaves nothing failing.
    void set_written_notice(std::function<void(quint64)> notice);

private:
    // A change record, or (empty record) a snapshot to write whole.
    struct Job {
        QByteArray record;
        std::optional<StoreSnapshot> snapshot;
        bool needed = false;
    };
    void run();
    void write_changes();
    void write_snapshot(const StoreSnapshot& snapshot, bool needed);
    bool compact(const StoreSnapshot& snapshot, QString* error);
    bool open_journal(QString* error);
    bool append_synced(const QByteArray& bytes, QString* error);
    void close_journal();
    void note_failure(const QString& what, const QString& error);
    void update_failing();
    void announce_written(quint64 generation);

    const QString path_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;  // work waits, or stop
    std::condition_variable done_;  // a write has ended
    std::deque<Job> waiting_;
    struct ReadFile {
        std::shared_ptr<const QByteArray> text;
        FileIdentity identity;
        std::vector<OutlineHole> holes;
    };
    std::optional<ReadFile> waiting_outline_;
    quint64 submitted_ = 0;
    quint64 finished_ = 0;  // submissions handled
    bool stop_ = false;
    std::atomic<bool> failing_{false};
    std::atomic<bool> compaction_failed_{false};
    std::atomic<quint64> disk_writes_{0};
    std::function<void(bool)> failing_notice_;
    std::function<void(quint64)> written_notice_;

    // Touched only by the writer thread.
    std::vector<QByteArray> unwritten_;  // changes not yet on the disk, in order
    bool warned_ = false;                // for the current streak of failures
    bool snapshot_failed_ = false;       // the last snapshot, needed or not
    FileIdentity journal_base_;          // the store file the journal's records apply to
    qint64 journal_end_ = 0;             // 0: the journal must be started anew
    int journal_fd_ = -1;
    qint64 reserved_end_ = 0;
    std::thread thread_;  // last: starts once everything above is set
};

}  // namespace kelvaro
