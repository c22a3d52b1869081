#pragma once
// The app's private data directory and whole-file access within it.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

namespace kelvaro {

// KELVARO_DATA_DIR when set, else the platform's app data location; created when missing.
QString data_directory();
// `name` joined onto the data directory.
QString data_path(const QString& name);

// Writes `bytes` as the whole content of `path` atomically: a temporary file beside it is
// written, flushed to disk and renamed over the target, so an interruption leaves the old
// file whole. Creates missing parent directories. Returns false on any failure.
bool write_file_atomically(const QString& path, const QByteArray& bytes);

// The whole content of `path`, or nullopt when it is missing or cannot be read.
std::optional<QByteArray> read_whole_file(const QString& path);

bool file_exists(const QString& path);
std::optional<QDateTime> file_modified(const QString& path);
bool make_directories(const QString& path);

// An exclusive hold on the file `path` (created when missing) for as long as the object lives,
// so that one process at a time works in a directory. The system lets go of it when the
// process ends, however it ends: a copy killed leaves no stale hold behind.
class FileLock {
public:
    explicit FileLock(const QString& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const;
    // Not held because another process holds it (rather than a file that cannot be opened).
    bool held_elsewhere() const;

private:
    int fd_ = -1;
    bool held_elsewhere_ = false;
};

}  // namespace kelvaro
