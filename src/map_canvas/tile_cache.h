#pragma once
// The on-disk tile cache: "<root>/<namespace>/<z>/<x>/<y>.png", each file the tile server's
// body byte for byte. Freshness is the file's age against a limit; stale files stay until a
// good download replaces them, and nothing here deletes a tile.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kelvaro {

class TileCache {
public:
    // `root` is the "map_tiles" directory; it need not exist yet.
    explicit TileCache(QString root);

    const QString& root() const { return root_; }

    // A directory name for a provider that can never leave the root: trimmed, the characters
    // that file systems refuse replaced by "_", lower-cased, "map" when nothing is left, and
    // names made only of dots ("." and "..") turned into underscores.
    static QString safe_namespace(const QString& provider);

    // Both take a namespace that went through safe_namespace().
    QString tile_directory(const QString& space, int zoom, qint64 column) const;
    QString tile_path(const QString& space, int zoom, qint64 column, qint64 row) const;

    // The file exists and its age (now minus modification time) is below `max_age_seconds`.
    static bool is_fresh(const QString& path, qint64 now_ms, qint64 max_age_seconds);
    // The decoded file when it is fresh and decodes; a null image otherwise.
    static QImage read_fresh(const QString& path, qint64 now_ms, qint64 max_age_seconds);
    // Replaces the file whole (temporary file and rename), so a reader never sees half a tile.
    static bool store(const QString& path, const QByteArray& body);

private:
    QString root_;
};

// Tiles are kept in the format that the raster painter blits fastest.
QImage drawable_tile(QImage decoded);

}  // namespace kelvaro
