#include "map_canvas/tile_cache.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

#include "platform/files.h"

namespace kelvaro {

TileCache::TileCache(QString root) : root_(QDir::cleanPath(std::move(root))) {}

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

bool TileCache::is_fresh(const QString& path, qint64 now_ms, qint64 max_age_seconds) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    const qint64 age_ms = now_ms - info.lastModified().toMSecsSinceEpoch();
    // Over 30000 years counts as forever; keeps the product below from overflowing.
    const qint64 limit_s = std::min<qint64>(max_age_seconds, qint64(1) << 40);
    // Whole seconds below a whole-second limit: the same as comparing milliseconds.
    return age_ms < limit_s * 1000;
}

QImage TileCache::read_fresh(const QString& path, qint64 now_ms, qint64 max_age_seconds) {
    if (!is_fresh(path, now_ms, max_age_seconds)) return {};
    QImage image;
    if (!image.load(path)) return {};
    return drawable_tile(std::move(image));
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
