/*
 * Holds tiles in one hash keyed by a packed id, with a running byte total and a count of layer 0
 * tiles. insert adds to both figures and the private erase takes from them, so a removal that went
 * round erase would leave them wrong. insert does not enforce the budget; that waits for the next
 * call of prune.
 */
#include "map_canvas/tile_store.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace kelvaro {

quint64 TileId::packed() const {
    // 12 bits of layer, 5 of zoom, 24 of column (offset, as columns west of the world are
    // negative) and 22 of row: unique for every zoom up to 22.
    const quint64 column_bits = quint64(column + (qint64(1) << 22)) & ((quint64(1) << 24) - 1);
    // Row takes bits 0 to 21, column 22 to 45, zoom 46 to 50 and layer 51 to 62. With the offset,
    // column -1 is stored as 4194303.
    return (quint64(layer % kLayerCount) << 51) | (quint64(zoom & 31) << 46) | (column_bits << 22) |
           (quint64(row) & ((quint64(1) << 22) - 1));
}

std::optional<TileId> parse_tile_key(const QString& key) {
    const QStringList parts = key.split(u'/');
    if (parts.size() != 3) return std::nullopt;
    bool ok[3] = {};
    // Judges the form only: "3/-1/2" is accepted, and ranges are left to the caller.
    const TileId id{0, parts[0].toInt(&ok[0]), parts[1].toLongLong(&ok[1]),
                    parts[2].toLongLong(&ok[2])};
    if (!ok[0] || !ok[1] || !ok[2]) return std::nullopt;
    return id;
}

const TileStore::Entry* TileStore::find(const TileId& id) const {
    const auto it = tiles_.constFind(id.packed());
    return it == tiles_.cend() ? nullptr : &it->entry;
}

void TileStore::insert(const TileId& id, QImage image, bool over_street_tile) {
    const auto it = tiles_.find(id.packed());
    // A replaced tile keeps its last shown frame. A new one starts at 0 and is among the first to
    // go unless touched or kept.
    quint64 last_shown = 0;
    if (it != tiles_.end()) {
        last_shown = it->entry.last_shown;
        erase(it);
    }
    // Counted before the image is moved into the hash below.
    bytes_ += image.sizeInBytes();
    if (id.layer == 0) ++street_count_;
    tiles_.insert(id.packed(), Held{id, Entry{std::move(image), last_shown, over_street_tile}});
}

void TileStore::touch(const TileId& id, quint64 frame) {
    const auto it = tiles_.find(id.packed());
    if (it != tiles_.end()) it->entry.last_shown = frame;
}

void TileStore::remove_layer(quint32 layer) {
    for (auto it = tiles_.begin(); it != tiles_.end();) {
        if (it->id.layer == layer % kLayerCount)
            it = erase(it);
        else
            ++it;
    }
}

QHash<quint64, TileStore::Held>::iterator TileStore::erase(QHash<quint64, Held>::iterator it) {
    bytes_ -= it->entry.image.sizeInBytes();
    if (it->id.layer == 0) --street_count_;
    return tiles_.erase(it);
}

void TileStore::prune(const std::function<bool(const TileId&)>& keep) {
    if (bytes_ <= budget_) return;
    std::vector<std::pair<quint64, quint64>> candidates;  // (last shown, packed id)
    for (auto it = tiles_.cbegin(); it != tiles_.cend(); ++it)
        if (!keep(it->id)) candidates.emplace_back(it->entry.last_shown, it.key());
    std::sort(candidates.begin(), candidates.end());
    // A little below the budget, so that the next few tiles do not each cost a sort.
    const qint64 target = budget_ - budget_ / 8;
    // A budget of 64 MiB prunes down to 56 MiB. The candidates can run out earlier, as tiles in
    // use are not among them.
    for (const auto& candidate : candidates) {
        if (bytes_ <= target) break;
        // Found again by key, because erasing from a QHash may invalidate iterators gathered
        // earlier.
        erase(tiles_.find(candidate.second));
    }
}

}  // namespace kelvaro
