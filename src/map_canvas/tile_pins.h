#pragma once
// Areas of the disk cache that offline regions hold: a rectangle of one tile namespace over a
// range of zooms. A tile inside one is pinned: the cache's trim never deletes it and the map
// shows it whatever its age, so a region keeps working offline for as long as it exists.
// The set of pinned areas is kept per cache root for the whole run, as the trim and the
// controls that read tiles come and go; it may be read from any thread.

#include <QString>
#include <vector>

namespace kelvaro {

struct PinnedArea {
    QString space;  // a namespace that went through TileCache::safe_namespace()
    double west = 0, south = 0, east = 0, north = 0;  // degrees, west < east, south < north
    int min_zoom = 0, max_zoom = 0;
};

// The tiles of a rectangle at one zoom, inclusive at both ends, all within the world.
struct TileSpan {
    int zoom = 0;
    qint64 first_column = 0, last_column = -1, first_row = 0, last_row = -1;

    qint64 count() const;
    bool contains(qint64 column, qint64 row) const;
};

TileSpan area_tiles(const PinnedArea& area, int zoom);
// Over every zoom of the area.
qint64 area_tile_count(const PinnedArea& area);
bool area_covers(const PinnedArea& area, const QString& space, int zoom, qint64 column, qint64 row);
// Zooms clamped into 0..kMaxTileZoom, bounds ordered and latitudes clamped; false when no
// tile is left in it.
bool normalise_area(PinnedArea& area);

// Replaces the areas pinned below the cache root `root`.
void set_pinned_areas(const QString& root, std::vector<PinnedArea> areas);
bool is_pinned(const QString& root, const QString& space, int zoom, qint64 column, qint64 row);
// A tile file's path below `root` ("<space>/<z>/<x>/<y>.png"): pinned or not.
bool is_pinned_path(const QString& root, const QString& path);

}  // namespace kelvaro
