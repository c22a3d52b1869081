#pragma once
// What the region tests and their child process share: the area, and options over a data
// directory and a tile template.

#include <QString>

#include "map_canvas/tile_pins.h"
#include "offline_regions/offline_regions.h"

namespace kelvaro::testing {

// Zooms 12-15 around Little Rock: some hundred tiles.
inline PinnedArea test_area() {
    return {.space = "kelvaro-dev",
            .west = -92.33,
            .south = 34.71,
            .east = -92.25,
            .north = 34.77,
            .min_zoom = 12,
            .max_zoom = 15};
}

inline OfflineRegionsOptions region_options(const QString& dir, const QString& url) {
    OfflineRegionsOptions options;
    options.tiles_root = dir + "/map_tiles";
    options.regions_root = dir + "/map_regions";
    options.retry_ms = 50;
    options.source = [url] { return RegionSource{"kelvaro-dev", url, 3600}; };
    return options;
}

}  // namespace kelvaro::testing
