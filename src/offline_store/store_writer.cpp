#include "offline_store/store_writer.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
// Android's C library declares sync_file_range from API level 26 on (fallocate earlier).
#if defined(__linux__) && (!defined(__ANDROID__) || __ANDROID_API__ >= 26)
#define KELVARO_HAS_SYNC_FILE_RANGE 1
#include <fcntl.h>
#endif

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

#include "platform/log.h"

namespace kelvaro {

namespace {

// Writes a file of `size` bytes in large runs and hands each few megabytes to the disk as soon
// as they are written, so that the disk works while the rest is produced and the sync at the end
// waits only for the tail. Starting the disk early changes nothing of what a crash can leave:
// the file still replaces the old one only after it is synced whole.
class StreamedWrite {
public:
    StreamedWrite(QSaveFile& file, size_t size) : file_(file), fd_(file.handle()) {
#ifdef KELVARO_HAS_SYNC_FILE_RANGE
        // The blocks in one go rather than page by page as they are written; the size stays
        // what is written. Only a hint, like the writeback below.
        if (fd_ >= 0) ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
#else
        Q_UNUSED(size);
#endif
    }

    bool ok() const {
        return ok_;
    }
    void put(const char* data, size_t size) {
        if (!ok_) return;
        if (file_.write(data, qint64(size)) != qint64(size)) {
            ok_ = false;
            return;
        }
        written_ += size;
        if (written_ - started_ >= kWritebackRun) start_writeback();
    }

private:
    static constexpr size_t kWritebackRun = 4 * 1024 * 1024;
    void start_writeback() {
#ifdef KELVARO_HAS_SYNC_FILE_RANGE
        // Only a hint: where it is refused, the final sync writes the range instead.
        if (fd_ >= 0)
            ::sync_file_range(fd_, off64_t(started_), off64_t(written_ - started_),
                              SYNC_FILE_RANGE_WRITE);
#endif
        started_ = written_;
    }

    QSaveFile& file_;
    const int fd_;
    bool ok_ = true;
    size_t written_ = 0;
    size_t started_ = 0;  // bytes handed to the disk so far
};

bool synced_to_disk(QSaveFile& file) {
    if (!file.flush()) return false;
#if defined(Q_OS_UNIX)
    return ::fdatasync(file.handle()) == 0;
#else
    return true;
#endif
}

}  // namespace

bool write_chunks_atomically(const QString& path, const StoreSnapshot& chunks, QString* error) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the directory");
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // Small runs (a ride's header, a key) are gathered so that the file sees few large writes;
    // large ones go straight through. Packed points are written out here, off the app thread.
    constexpr size_t kGather = 64 * 1024;
    constexpr size_t kSmallRun = 8 * 1024;
    std::string gathered;
    gathered.reserve(kGather);
    std::string scratch;
    size_t size = 0;
    for (const StoreChunk& chunk : chunks) size += chunk.size;
    StreamedWrite stream(file, size);
    auto put_gathered = [&] {
        stream.put(gathered.data(), gathered.size());
        gathered.clear();
    };
    auto on_bytes = [&](const char* data, size_t size) {
        if (size >= kSmallRun) {
            if (!gathered.empty()) put_gathered();
            stream.put(data, size);
            return;
        }
        if (gathered.size() + size > kGather) put_gathered();
        gathered.append(data, size);
    };
    for (const StoreChunk& chunk : chunks) chunk.visit_bytes(scratch, on_bytes);
    if (!gathered.empty()) put_gathered();
    if (!stream.ok()) {
        *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // commit() syncs too, but goes on to the rename when the sync fails, which would put a file
    // the disk may not hold in place of the last good one and call it saved.
    if (!synced_to_disk(file)) {
        *error = QStringLiteral("cannot sync the file to the disk: ") + qt_error_string(errno);
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

void write_outline(const QString& store_path, const std::optional<StoreOutline>& outline) {
    const QString path = outline_path(store_path);
    const QString temporary = path + QStringLiteral(".new");
    // Not synced: an outline lost or torn in a crash no longer matches, and the next launch
    // reads the whole file instead.
    bool written = false;
    if (outline) {
        QFile file(temporary);
        const QByteArray bytes = encode_outline(*outline);
        written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  file.write(bytes) == bytes.size() && file.flush();
        file.close();
        written = written && std::rename(QFile::encodeName(temporary).constData(),
                                         QFile::encodeName(path).constData()) == 0;
    }
    if (!written) {
        QFile::remove(temporary);
        QFile::remove(path);
    }
}

StoreWriter::StoreWriter(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void StoreWriter::submit(StoreSnapshot snapshot) {
    {
        std::lock_guard lock(mutex_);
        waiting_ = std::move(snapshot);
        waiting_outline_.reset();
        ++submitted_;
    }
    wake_.notify_one();
}

void StoreWriter::submit_outline(std::shared_ptr<const QByteArray> text, FileIdentity identity,
                                 std::vector<OutlineHole> holes) {
    {
        std::lock_guard lock(mutex_);
        if (waiting_ || finished_ != submitted_) return;  // a save will write its own
        waiting_outline_ = ReadFile{std::move(text), identity, std::move(holes)};
        ++submitted_;
    }
    wake_.notify_one();
}

void StoreWriter::flush() {
    std::unique_lock lock(mutex_);
    const quint64 wanted = submitted_;
    done_.wait(lock, [&] { return finished_ >= wanted; });
}

void StoreWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return waiting_ || waiting_outline_ || stop_; });
        if (!waiting_ && !waiting_outline_) return;  // stopping with nothing left to write
        const quint64 generation = submitted_;
        if (!waiting_) {
            ReadFile read = std::move(*waiting_outline_);
            waiting_outline_.reset();
            lock.unlock();
            std::optional<StoreOutline> outline =
                outline_of_text(*read.text, std::move(read.holes));
            read.text.reset();
            // Only while the file is still the one that was read.
            if (outline && identity_of(path_) == read.identity) {
                outline->file = read.identity;
                write_outline(path_, outline);
            }
            lock.lock();
            finished_ = generation;
            done_.notify_all();
            continue;
        }
        StoreSnapshot snapshot = std::move(*waiting_);
        waiting_.reset();
        lock.unlock();

        QString error;
        const bool ok = write_chunks_atomically(path_, snapshot, &error);
        if (ok) {
            std::optional<StoreOutline> outline = outline_of_chunks(snapshot);
            const std::optional<FileIdentity> written = identity_of(path_);
            if (written && written->size == outline->file.size)
                outline->file = *written;
            else
                outline.reset();
            write_outline(path_, outline);
        }
        if (!ok && !failing_) {
            // Once per streak: a full disk would otherwise log on every ride point.
            log_warning(QStringLiteral("Could not write the offline store %1: %2; it will be "
                                       "written again at the next change")
                            .arg(path_, error));
        }
        failing_ = !ok;
        snapshot.clear();  // release the chunks off the app thread's clock

        lock.lock();
        finished_ = generation;
        done_.notify_all();
    }
}

}  // namespace kelvaro
