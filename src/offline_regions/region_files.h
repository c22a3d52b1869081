#pragma once
// The trails and riding areas of a region, kept in a file of their own beside the tile cache
// ("map_regions/<id>.json", {"trails": [...], "areas": [...]}), so that the store file holds
// only the region's few facts. Written whole and atomically. Private to offline_regions.

#include <QString>
#include <optional>

#include "core/value.h"

namespace kelvaro {

struct RegionRows {
    List trails;  // TrailRow maps, as the map screen lists them
    List areas;   // RidingArea maps
};

// `id` may come from an old or foreign store file: anything but a plain identifier gets a name
// made from its digest, so it never leaves `root`.
QString region_rows_path(const QString& root, const QString& id);
bool write_region_rows(const QString& root, const QString& id, const RegionRows& rows);
// Nothing when the file is missing or is not such a document; lists of the wrong type read
// as empty.
std::optional<RegionRows> read_region_rows(const QString& root, const QString& id);
void remove_region_rows(const QString& root, const QString& id);

}  // namespace kelvaro
