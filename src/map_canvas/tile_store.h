#pragma once
// The control's tiles in memory: decoded street tiles and composed tiles (a street tile with
// the trails stroked over it), both in the format the painter blits fastest. The store holds
// a byte budget: past it, the tiles shown least recently are dropped first, except those
// the caller still shows. A dropped street tile is read from the disk cache or downloaded
// again when it is shown again. Private to map_canvas.

#include <QHash>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace kelvaro {

// A cell of one layer: layer 0 is the street map, layer g > 0 the composed tiles of trail
// generation g. The column is the view's own, so it may lie beyond the world's edges.
struct TileId {
    quint32 layer = 0;
    int zoom = 0;
    qint64 column = 0;
    qint64 row = 0;

    quint64 packed() const;
    bool operator==(const TileId&) const = default;
};
// Generations wrap within this; older ones are dropped long before their number returns.
inline constexpr quint32 kLayerCount = 1u << 12;

// "z/x/y" back into a street tile id; nothing when the text is no tile key.
std::optional<TileId> parse_tile_key(const QString& key);

class TileStore {
public:
    explicit TileStore(qint64 budget_bytes) : budget_(budget_bytes) {}

    struct Entry {
        QImage image;
        quint64 last_shown = 0;
        bool over_street_tile = false;  // composed tiles: made with the street tile present
    };

    const Entry* find(const TileId& id) const;
    bool contains(const TileId& id) const { return find(id) != nullptr; }
    void insert(const TileId& id, QImage image, bool over_street_tile = false);
    // Marks the tile as shown in frame `frame`.
    void touch(const TileId& id, quint64 frame);
    void remove_layer(quint32 layer);

    qint64 bytes() const { return bytes_; }
    qint64 budget() const { return budget_; }
    qsizetype street_count() const { return street_count_; }

    // Back within the budget, least recently shown first; `keep` names tiles in use.
    void prune(const std::function<bool(const TileId&)>& keep);

private:
    struct Held {
        TileId id;
        Entry entry;
    };
    QHash<quint64, Held>::iterator erase(QHash<quint64, Held>::iterator it);

    qint64 budget_;
    qint64 bytes_ = 0;
    qsizetype street_count_ = 0;
    QHash<quint64, Held> tiles_;
};

}  // namespace kelvaro
