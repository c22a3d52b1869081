#include "offline_store/store_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "offline_store/store_journal.h"
#include "platform/log.h"

// Android's C library declares sync_file_range from API level 26 on (fallocate earlier).
#if defined(__linux__) && (!defined(__ANDROID__) || __ANDROID_API__ >= 26)
#define KELVARO_HAS_SYNC_FILE_RANGE 1
#endif

namespace kelvaro {

namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

QString last_error() {
    return qt_error_string(errno);
}

// Writes all of `size` bytes at the descriptor's position (or at `offset` when given).
bool write_all(int fd, const char* data, size_t size, qint64 offset = -1) {
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        size -= size_t(n);
        if (offset >= 0) offset += n;
    }
    return true;
}

// A rename or a new name only lasts a crash once the directory holding it is synced.
void sync_directory_of(const QString& path) {
    const int fd = ::open(native(QFileInfo(path).absolutePath()).constData(),
                          O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes a file of `size` bytes in large runs and hands each few megabytes to the disk as soon
// as they are written, so that the disk works while the rest is produced and the sync at the end
// waits only for the tail. Starting the disk early changes nothing of what a crash can leave:
// the file still replaces the old one only after it is synced whole.
class StreamedWrite {
public:
    StreamedWrite(int fd, size_t size) : fd_(fd) {
#ifdef KELVARO_HAS_SYNC_FILE_RANGE
        // The blocks in one go rather than page by page as they are written; the size stays
        // what is written. Only a hint, like the writeback below.
        ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, off_t(size));
#else
        Q_UNUSED(size);
#endif
    }

    bool ok() const {
        return ok_;
    }
    void put(const char* data, size_t size) {
        if (!ok_) return;
        if (!write_all(fd_, data, size)) {
            ok_ = false;
            error_ = last_error();
            return;
        }
        written_ += size;
        if (written_ - started_ >= kWritebackRun) start_writeback();
    }
    QString error() const {
        return error_;
    }

private:
    static constexpr size_t kWritebackRun = 4 * 1024 * 1024;
    void start_writeback() {
#ifdef KELVARO_HAS_SYNC_FILE_RANGE
        // Only a hint: where it is refused, the final sync writes the range instead.
        ::sync_file_range(fd_, off64_t(started_), off64_t(written_ - started_),
                          SYNC_FILE_RANGE_WRITE);
#endif
        started_ = written_;
    }

    const int fd_;
    bool ok_ = true;
    QString error_;
    size_t written_ = 0;
    size_t started_ = 0;  // bytes handed to the disk so far
};

// A file written beside `path` (`path`.new), renamed over it once whole.
struct NewFile {
    QString path;
    int fd = -1;
    FileIdentity identity;
};

std::optional<NewFile> open_new_file(const QString& path, QString* error) {
    NewFile out{path + QStringLiteral(".new"), -1, {}};
    out.fd = ::open(native(out.path).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out.fd < 0) {
        *error = last_error();
        return std::nullopt;
    }
    return out;
}

// The new file given up: closed and removed.
void discard(NewFile& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
    QFile::remove(file.path);
}

// The new file renamed over `path` (discarded when that fails); with `durable` the rename
// is synced too. What the file holds is the caller's to sync first. The descriptor stays open.
bool put_in_place(NewFile& file, const QString& path, bool durable, QString* error) {
    if (::rename(native(file.path).constData(), native(path).constData()) != 0) {
        if (error) *error = last_error();
        discard(file);
        return false;
    }
    if (durable) sync_directory_of(path);
    return true;
}

// `chunks` written and synced whole into a new file beside `path`, not yet in its place.
std::optional<NewFile> write_new_file(const QString& path, const StoreSnapshot& chunks,
                                      QString* error) {
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("cannot create the directory");
        return std::nullopt;
    }
    std::optional<NewFile> out = open_new_file(path, error);
    if (!out) return std::nullopt;
    const int fd = out->fd;
    // Small runs (a ride's header, a key) are gathered so that the file sees few large writes;
    // large ones go straight through. Packed points are written out here, off the app thread.
    constexpr size_t kGather = 64 * 1024;
    constexpr size_t kSmallRun = 8 * 1024;
    std::string gathered;
    gathered.reserve(kGather);
    std::string scratch;
    size_t size = 0;
    for (const StoreChunk& chunk : chunks) size += chunk.size;
    StreamedWrite stream(fd, size);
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
    bool ok = stream.ok();
    if (!ok) *error = stream.error();
    if (ok && ::fdatasync(fd) != 0) {
        *error = QStringLiteral("cannot sync the file to the disk: ") + last_error();
        ok = false;
    }
    std::optional<FileIdentity> identity = ok ? identity_of_open_file(fd) : std::nullopt;
    if (!identity) {
        if (ok) *error = last_error();
        discard(*out);
        return std::nullopt;
    }
    out->identity = *identity;
    return out;
}

}  // namespace

void write_outline(const QString& store_path, const std::optional<StoreOutline>& outline) {
    const QString path = outline_path(store_path);
    // Not synced: an outline lost or torn in a crash no longer matches, and the next launch
    // reads the whole file instead.
    std::optional<NewFile> file;
    QString error;
    bool written = false;
    if (outline && (file = open_new_file(path, &error))) {
        const QByteArray bytes = encode_outline(*outline);
        written = write_all(file->fd, bytes.data(), size_t(bytes.size()));
        if (!written) discard(*file);
        written = written && put_in_place(*file, path, false, nullptr);
        if (file->fd >= 0) ::close(file->fd);
    }
    if (!written) QFile::remove(path);
}

StoreWriter::StoreWriter(QString path) : path_(std::move(path)), thread_([this] { run(); }) {}

StoreWriter::~StoreWriter() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
    close_journal();
}

void StoreWriter::set_failing_notice(std::function<void(bool)> notice) {
    std::lock_guard lock(mutex_);
    failing_notice_ = std::move(notice);
}

quint64 StoreWriter::submitted() const {
    std::lock_guard lock(mutex_);
    return submitted_;
}

void StoreWriter::set_written_notice(std::function<void(quint64)> notice) {
    std::lock_guard lock(mutex_);
    written_notice_ = std::move(notice);
}

void StoreWriter::start_journal(const std::optional<FileIdentity>& store, qint64 valid_end) {
    std::lock_guard lock(mutex_);
    // Set while nothing is written: a load flushes first.
    close_journal();
    journal_base_ = store.value_or(FileIdentity{});
    journal_end_ = valid_end;
}

void StoreWriter::append(QByteArray record) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back(Job{std::move(record), std::nullopt, false});
        ++submitted_;
    }
    wake_.notify_one();
}

void StoreWriter::submit(StoreSnapshot snapshot, bool needed) {
    {
        std::lock_guard lock(mutex_);
        // A newer snapshot holds whatever an older waiting one would write.
        for (Job& job : waiting_)
            if (job.snapshot) {
                needed = needed || job.needed;
                job.snapshot->clear();
            }
        waiting_.push_back(Job{QByteArray(), std::move(snapshot), needed});
        waiting_outline_.reset();
        ++submitted_;
    }
    wake_.notify_one();
}

void StoreWriter::submit_outline(std::shared_ptr<const QByteArray> text, FileIdentity identity,
                                 std::vector<OutlineHole> holes) {
    {
        std::lock_guard lock(mutex_);
        if (!waiting_.empty() || finished_ != submitted_) return;  // a save will write its own
        waiting_outline_ = ReadFile{std::move(text), identity, std::move(holes)};
        ++submitted_;
    }
    wake_.notify_one();
}

bool StoreWriter::flush() {
    std::unique_lock lock(mutex_);
    const quint64 wanted = submitted_;
    done_.wait(lock, [&] { return finished_ >= wanted; });
    return !failing_.load();
}

void StoreWriter::run() {
    using namespace std::chrono_literals;
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto has_work = [&] { return !waiting_.empty() || waiting_outline_ || stop_; };
        if (unwritten_.empty()) {
            wake_.wait(lock, has_work);
        } else if (!wake_.wait_for(lock, 2s, has_work)) {
            // A full disk may have room again: what failed is tried again on its own.
            const quint64 handled = finished_;
            lock.unlock();
            write_changes();
            announce_written(handled);
            lock.lock();
            continue;
        }
        if (waiting_.empty() && !waiting_outline_) return;  // stopping with nothing left
        const quint64 generation = submitted_;
        if (waiting_.empty()) {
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
        std::deque<Job> jobs = std::move(waiting_);
        waiting_.clear();
        lock.unlock();

        // Changes are written in batches, one sync each; changes a snapshot after them holds
        // are written only should the snapshot fail.
        for (Job& job : jobs) {
            if (!job.snapshot) {
                unwritten_.push_back(std::move(job.record));
                continue;
            }
            if (job.snapshot->empty()) continue;  // superseded
            write_snapshot(*job.snapshot, job.needed);
            job.snapshot->clear();  // release the chunks off the app thread's clock
        }
        write_changes();
        jobs.clear();
        announce_written(generation);

        lock.lock();
        finished_ = generation;
        done_.notify_all();
    }
}

void StoreWriter::write_snapshot(const StoreSnapshot& snapshot, bool needed) {
    QString error;
    if (!compact(snapshot, &error)) {
        // The changes before it are still to be kept, in the journal.
        if (needed) compaction_failed_ = true;
        snapshot_failed_ = true;
        note_failure(QStringLiteral("the offline store"), error);
        return;
    }
    // Every change before the snapshot is in the new file.
    unwritten_.clear();
    compaction_failed_ = false;
    snapshot_failed_ = false;
    std::optional<StoreOutline> outline = outline_of_chunks(snapshot);
    if (outline->file.size == journal_base_.size)
        outline->file = journal_base_;
    else
        outline.reset();
    write_outline(path_, outline);
    update_failing();
}

// The whole file replaced, then the journal emptied. A crash in between leaves the new file and
// the old journal, sealed for the new file, so the launch knows its changes are in it already.
bool StoreWriter::compact(const StoreSnapshot& snapshot, QString* error) {
    std::optional<NewFile> file = write_new_file(path_, snapshot, error);
    if (!file) return false;
    if (journal_end_ > 0) {
        if (!open_journal(error) || !append_synced(encode_journal_seal(file->identity), error)) {
            discard(*file);
            return false;
        }
    }
    const bool placed = put_in_place(*file, path_, true, error);
    if (file->fd >= 0) ::close(file->fd);
    if (!placed) return false;
    disk_writes_.fetch_add(1, std::memory_order_relaxed);
    close_journal();
    QFile::remove(journal_path(path_));
    journal_base_ = file->identity;
    journal_end_ = 0;
    return true;
}

void StoreWriter::write_changes() {
    if (unwritten_.empty()) return;
    QByteArray batch;
    for (const QByteArray& record : unwritten_) batch.append(record);
    QString error;
    if (!open_journal(&error) || !append_synced(batch, &error)) {
        note_failure(QStringLiteral("a change to the offline store"), error);
        return;
    }
    unwritten_.clear();
    update_failing();
}

// The journal open for appending; a new one (header only) is put in place first when needed.
bool StoreWriter::open_journal(QString* error) {
    if (journal_fd_ >= 0) return true;
    const QString path = journal_path(path_);
    if (journal_end_ > 0) {
        journal_fd_ = ::open(native(path).constData(), O_RDWR | O_CLOEXEC);
        if (journal_fd_ < 0) {
            *error = last_error();
            return false;
        }
        // A torn record the launch passed over is written over.
        (void)::ftruncate(journal_fd_, journal_end_);
        reserved_end_ = journal_end_;
        return true;
    }
    std::optional<NewFile> file = open_new_file(path, error);
    if (!file) return false;
    const QByteArray header = encode_journal_header(journal_base_);
    if (!write_all(file->fd, header.data(), size_t(header.size())) || ::fdatasync(file->fd) != 0) {
        *error = last_error();
        discard(*file);
        return false;
    }
    if (!put_in_place(*file, path, true, error)) return false;
    disk_writes_.fetch_add(1, std::memory_order_relaxed);
    journal_fd_ = file->fd;
    journal_end_ = header.size();
    reserved_end_ = journal_end_;
    return true;
}

bool StoreWriter::append_synced(const QByteArray& bytes, QString* error) {
    // Blocks held ahead of the journal's end, zeros within its size: a disk that fills up
    // meanwhile still takes the next records, and a record written there never moves the end
    // of the file, so each sync writes the one page it lands in (a write past the end also
    // rewrites the page the end was in).
    constexpr qint64 kReserve = 1024 * 1024;
    const qint64 at = journal_append_offset(journal_end_, bytes.size());
    if (at + bytes.size() > reserved_end_) {
        // Up to a page's end, so that the next reserve starts there and writes no page twice.
        const qint64 end =
            (at + std::max<qint64>(kReserve, bytes.size())) / kJournalPage * kJournalPage +
            kJournalPage;
#ifdef KELVARO_HAS_SYNC_FILE_RANGE
        if (::fallocate(journal_fd_, 0, off_t(at), off_t(end - at)) == 0) reserved_end_ = end;
#endif
    }
    if (!write_all(journal_fd_, bytes.data(), size_t(bytes.size()), at) ||
        ::fdatasync(journal_fd_) != 0) {
        *error = last_error();
        // Whatever part landed is written over by the next try.
        (void)::ftruncate(journal_fd_, journal_end_);
        reserved_end_ = journal_end_;
        return false;
    }
    journal_end_ = at + bytes.size();
    disk_writes_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void StoreWriter::close_journal() {
    if (journal_fd_ < 0) return;
    // The zeros held ahead go; a journal closed in a kill keeps them, and the launch passes
    // them over.
    (void)::ftruncate(journal_fd_, journal_end_);
    ::close(journal_fd_);
    journal_fd_ = -1;
}

void StoreWriter::note_failure(const QString& what, const QString& error) {
    if (!warned_) {
        // Once per streak: a full disk would otherwise log on every ride point.
        log_warning(QStringLiteral("Could not write %1 (%2): %3; it is kept and written again "
                                   "as soon as the disk takes it")
                        .arg(what, path_, error));
        warned_ = true;
    }
    update_failing();
}

void StoreWriter::announce_written(quint64 generation) {
    if (failing_.load()) return;
    std::function<void(quint64)> notice;
    {
        std::lock_guard lock(mutex_);
        notice = written_notice_;
    }
    if (notice) notice(generation);
}

void StoreWriter::update_failing() {
    const bool failing = !unwritten_.empty() || compaction_failed_.load();
    if (!failing && !snapshot_failed_) warned_ = false;
    if (failing_.exchange(failing) == failing) return;
    std::function<void(bool)> notice;
    {
        std::lock_guard lock(mutex_);
        notice = failing_notice_;
    }
    if (notice) notice(failing);
}

}  // namespace kelvaro
