#pragma once
// Generated 256-pixel map tiles for a desktop without internet: a muted terrain-like wash with
// faint contour bands and a faint grid. The wash is a function of world position, so tiles
// join seamlessly and a tile looks the same every time it is drawn.

#include <QByteArray>
#include <QCache>
#include <QString>
#include <optional>

namespace kelvaro::dev {

class TileRenderer {
public:
    explicit TileRenderer(int cached_tiles = 512);

    // The PNG bytes of tile z/x/y, or nullopt when the tile does not exist (z outside 0..22,
    // x or y outside 0..2^z-1). Cached in memory after the first request.
    std::optional<QByteArray> png(int z, qint64 x, qint64 y);

    static QByteArray render(int z, qint64 x, qint64 y);

private:
    QCache<QString, QByteArray> cache_;
};

}  // namespace kelvaro::dev
