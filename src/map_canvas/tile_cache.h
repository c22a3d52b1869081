#pragma once
// The on-disk tile cache: "<root>/<namespace>/<z>/<x>/<y>.png", each file the tile server's
// body byte for byte. Freshness is the file's age against a limit; stale files stay until a
// good download replaces them. The cache keeps to a size: writes past it start a trim, away
// from the GUI thread, that deletes the least recently written tiles first, except those an
// offline region holds.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kelvaro {

class TileCache {
public:
    static constexpr qint64 kDefaultBudget = qint64(256) << 20;

    // `root` is the "map_tiles" directory; it need not exist yet.
    explicit TileCache(QString root, qint64 budget_bytes = kDefaultBudget);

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
    // store(), and a trim on the thread pool once the writes since the last one add up to a
    // sixteenth of the budget (and after the first write of the run).
    bool write(const QString& path, const QByteArray& body);

    // Deletes tile files below `root`, oldest modification first, until what is left takes
    // at most three quarters of `budget_bytes`; nothing when it is within the budget. Pinned
    // tiles (tile_pins.h) are neither counted nor deleted.
    static void trim(const QString& root, qint64 budget_bytes);
    // Waits for a trim under way, for tests and benchmarks; the app never waits.
    static void wait_for_trims();

private:
    QString root_;
    qint64 budget_;
};

// Tiles are kept in the format that the raster painter blits fastest.
QImage drawable_tile(QImage decoded);

}  // namespace kelvaro
