#pragma once
// The store's one writer thread. It owns the file: snapshots are handed over as immutable
// chunks and written one after another into a temporary file that replaces the store file
// atomically. Only the newest waiting snapshot is written; older ones are dropped unwritten.
// After each write the file's outline (store_outline.h) is written beside it.

#include <QString>
#include <condition_variable>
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

// Writes `chunks` in order as the whole content of `path`, atomically. Returns false, with a
// reason in `error`, when anything fails; the old file is then left as it was.
bool write_chunks_atomically(const QString& path, const StoreSnapshot& chunks, QString* error);

// Writes the outline of the store file at `store_path` beside it; without the file's identity
// in it, or on failure, no outline is left there.
void write_outline(const QString& store_path, const std::optional<StoreOutline>& outline);

class StoreWriter {
public:
    explicit StoreWriter(QString path);
    ~StoreWriter();  // writes what is waiting, then stops
    StoreWriter(const StoreWriter&) = delete;
    StoreWriter& operator=(const StoreWriter&) = delete;

    void submit(StoreSnapshot snapshot);
    // The outline of the file as it was read (not written) by this store, `text`, with its
    // large containers at `holes`: written while the file is still the one read and no
    // snapshot has been handed over since.
    void submit_outline(std::shared_ptr<const QByteArray> text, FileIdentity identity,
                        std::vector<OutlineHole> holes);
    // Blocks until every snapshot submitted so far has been written or superseded.
    void flush();

private:
    void run();

    const QString path_;
    std::mutex mutex_;
    std::condition_variable wake_;  // a snapshot waits, or stop
    std::condition_variable done_;  // a write has ended
    std::optional<StoreSnapshot> waiting_;
    struct ReadFile {
        std::shared_ptr<const QByteArray> text;
        FileIdentity identity;
        std::vector<OutlineHole> holes;
    };
    std::optional<ReadFile> waiting_outline_;
    quint64 submitted_ = 0;
    quint64 finished_ = 0;  // generation of the newest snapshot whose write has ended
    bool stop_ = false;
    bool failing_ = false;  // touched only by the writer thread
    std::thread thread_;
};

}  // namespace kelvaro
