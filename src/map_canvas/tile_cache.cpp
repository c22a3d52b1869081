#include "map_canvas/tile_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <vector>

#include "map_canvas/png_tile.h"
#include "map_canvas/tile_pins.h"
#include "platform/files.h"

namespace kelvaro {

namespace {

// One trim at a time for the whole run; the count of bytes written since the last trim is
// kept per root, as the controls that write come and go.
struct Trims {
    std::mutex mutex;
    QHash<QString, qint64> written;  // -1: never trimmed in this run
    QFuture<void> running;
};

Trims& trims() {
    static Trims instance;
    return instance;
}

}  // namespace

TileCache::TileCache(QString root, qint64 budget_bytes)
    : root_(QDir::cleanPath(std::move(root))), budget_(budget_bytes) {}

bool TileCache::write(const QString& path, const QByteArray& body) {
    const bool stored = store(path, body);
    Trims& t = trims();
    std::lock_guard lock(t.mutex);
    qint64& written = t.written.insert(root_, t.written.value(root_, -1)).value();
    const bool due = written < 0 || written + body.size() >= budget_ / 16;
    written = std::max<qint64>(written, 0) + body.size();
    if (due && !t.running.isRunning()) {
        written = 0;
        t.running = QtConcurrent::run([root = root_, budget = budget_] { trim(root, budget); });
    }
    return stored;
}

void TileCache::wait_for_trims() {
    QFuture<void> running;
    {
        std::lock_guard lock(trims().mutex);
        running = trims().running;
    }
    running.waitForFinished();
}

void TileCache::trim(const QString& root, qint64 budget_bytes) {
    struct File {
        qint64 modified;
        qint64 size;
        QString path;
    };
    std::vector<File> files;
    qint64 total = 0;
    QDirIterator it(root, {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info = it.nextFileInfo();
        // Offline regions keep to a budget of their own.
        if (is_pinned_path(root, info.filePath())) continue;
        files.push_back({info.lastModified().toMSecsSinceEpoch(), info.size(), info.filePath()});
        total += info.size();
    }
    if (total <= budget_bytes) return;
    std::sort(files.begin(), files.end(),
              [](const File& a, const File& b) { return a.modified < b.modified; });
    const qint64 target = budget_bytes / 4 * 3;
    for (const File& file : files) {
        if (total <= target) break;
        if (QFile::remove(file.path)) total -= file.size;
    }
}

QString TileCache::safe_namespace(const QString& provider) {
    static const QString refused = QStringLiteral(":/\\?*\"|%<>");
    QString name = provider.trimmed();
    for (QChar& c : name)
        if (refused.contains(c)) c = QLatin1Char('_');
    name = name.toLower();
    if (name.isEmpty()) return QStringLiteral("map");
    // With separators gone, only "." and ".." still name a directory other than a child of
    // the root; a name made only of dots is kept apart from real providers as underscores.
    if (name.count(QLatin1Char('.')) == name.size()) name.fill(QLatin1Char('_'));
    return name;
}

QString TileCache::tile_directory(const QString& space, int zoom, qint64 column) const {
    return QStringLiteral("%1/%2/%3/%4").arg(root_, space).arg(zoom).arg(column);
}

QString TileCache::tile_path(const QString& space, int zoom, qint64 column, qint64 row) const {
    return QStringLiteral("%1/%2.png").arg(tile_directory(space, zoom, column)).arg(row);
}

namespace {

bool young_enough(qint64 modified_ms, qint64 now_ms, qint64 max_age_seconds) {
    // Over 30000 years counts as forever; keeps the product below from overflowing.
    const qint64 limit_s = std::min<qint64>(max_age_seconds, qint64(1) << 40);
    // Whole seconds below a whole-second limit: the same as comparing milliseconds.
    return now_ms - modified_ms < limit_s * 1000;
}

// The file's age and bytes from one open descriptor: a phone view reads some 60 tiles at
// once, and each path lookup and buffered read adds up.
std::optional<QByteArray> read_if_fresh(const QString& path, qint64 now_ms,
                                        qint64 max_age_seconds) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<QByteArray> body;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        young_enough(qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, now_ms,
                     max_age_seconds) &&
        info.st_size < (qint64(1) << 30)) {
        QByteArray bytes(qsizetype(info.st_size), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        bytes.truncate(done);  // a file cut short meanwhile decodes as what it now holds
        body = std::move(bytes);
    }
    ::close(fd);
    return body;
}

}  // namespace

bool TileCache::is_fresh(const QString& path, qint64 now_ms, qint64 max_age_seconds) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    return young_enough(info.lastModified().toMSecsSinceEpoch(), now_ms, max_age_seconds);
}

QImage TileCache::read_fresh(const QString& path, qint64 now_ms, qint64 max_age_seconds) {
    const std::optional<QByteArray> body = read_if_fresh(path, now_ms, max_age_seconds);
    if (!body) return {};
    return decode_tile(*body);
}

bool TileCache::store(const QString& path, const QByteArray& body) {
    return write_file_atomically(path, body);
}

QImage drawable_tile(QImage decoded) {
    const QImage::Format format =
        decoded.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (decoded.format() == format) return decoded;
    return std::move(decoded).convertToFormat(format);
}

}  // namespace kelvaro
