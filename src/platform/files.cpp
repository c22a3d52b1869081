/*
 * Finds the data directory, reads and writes whole files, and holds a lock file through flock.
 * data_path() looks the directory up anew, and creates it if needed, on each call. FileLock tries
 * once, in its constructor, without waiting, and its state then stays fixed until it is destroyed.
 */
#include "platform/files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace kelvaro {

QString data_directory() {
    QString dir = qEnvironmentVariable("KELVARO_DATA_DIR");
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.kelvaro");
    QDir().mkpath(dir);
    return QDir::cleanPath(dir);
}

QString data_path(const QString& name) {
    return data_directory() + QLatin1Char('/') + name;
}

bool write_file_atomically(const QString& path, const QByteArray& bytes) {
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent)) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();  // flushes and syncs before the rename
}

std::optional<QByteArray> read_whole_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = file.readAll();
    // readAll() returns what it got even when a read fails, so the error tells a partial read from
    // a whole one.
    if (file.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

bool file_exists(const QString& path) {
    return QFileInfo::exists(path);
}

std::optional<QDateTime> file_modified(const QString& path) {
    QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    return info.lastModified();
}

bool make_directories(const QString& path) {
    return QDir().mkpath(path);
}

FileLock::FileLock(const QString& path) {
    // O_CLOEXEC keeps a program started from this process from inheriting the descriptor, which
    // would hold the lock on after the close here.
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close(), which may overwrite it.
        held_elsewhere_ = errno == EWOULDBLOCK;
        ::close(fd_);
        fd_ = -1;
    }
}

FileLock::~FileLock() {
    // Closing the descriptor releases the lock; the file itself stays.
    if (fd_ >= 0) ::close(fd_);
}

bool FileLock::held() const {
    return fd_ >= 0;
}

bool FileLock::held_elsewhere() const {
    return held_elsewhere_;
}

}  // namespace kelvaro
