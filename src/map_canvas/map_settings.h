#pragma once
// The map settings that the service hands out (ApiClient's map_* fields), as the map reads
// them. The defaults are the app's built-in ones, used until a configuration arrives.

#include <QString>

namespace kelvaro {

struct MapSettings {
    QString provider = QStringLiteral("openstreetmap");
    QString tile_url = QStringLiteral("https://tile.openstreetmap.org/{z}/{x}/{y}.png");
    QString attribution = QStringLiteral("\u00a9 OpenStreetMap contributors");
    qint64 cache_seconds = 604800;
    qint64 min_zoom = 3;
    qint64 max_zoom = 18;
};

}  // namespace kelvaro
