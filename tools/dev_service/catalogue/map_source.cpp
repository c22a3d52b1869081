/*
 * Answers two kinds of address: the map settings, and the tile pictures those settings can point
 * to. The local_tiles option governs both together: with it on, the settings name this service's
 * own tile address and tiles are served; with it off, they name the public OpenStreetMap server
 * and every tile request gets a 404.
 */
#include "catalogue/map_source.h"

namespace kelvaro::dev {

AreaAnswer MapSource::route(Call& call) {
    // Tiles are split off first because their paths have four segments and would fail the
    // one-segment check that follows.
    if (call.segments.value(0) == u"tiles") return tile(call);
    if (call.segments.size() != 1) return not_found();
    if (call.request.method != u"GET") return method_not_allowed(call.request.method);
    return client_config();
}

HttpResponse MapSource::client_config() const {
    Map map{{"provider", "openstreetmap"},
            {"tile_url", "https://tile.openstreetmap.org/{z}/{x}/{y}.png"},
            {"attribution", "© OpenStreetMap contributors"},
            {"tile_cache_seconds", 604800},
            {"min_zoom", 3},
            {"max_zoom", 18},
            {"offline_downloads_enabled", false}};
    // Replaces the public values set above; the zoom limits stay as they are.
    if (context_.options.local_tiles) {
        map.insert("provider", "kelvaro-dev");
        map.insert("tile_url", context_.base_url() + "/tiles/{z}/{x}/{y}.png");
        map.insert("attribution", "Generated development tiles");
        map.insert("tile_cache_seconds", 3600);
        // Its own tiles may be downloaded in bulk; the public server's never are.
        map.insert("offline_downloads_enabled", true);
        map.insert("offline_tile_url", context_.base_url() + "/tiles/{z}/{x}/{y}.png");
    }
    return json_response(200, Map{{"map", map}});
}

HttpResponse MapSource::tile(const Call& call) {
    if (!context_.options.local_tiles) return not_found();
    if (call.request.method != u"GET") return method_not_allowed(call.request.method);
    const QStringList& s = call.segments;
    if (s.size() != 4 || !s[3].endsWith(u".png")) return not_found();
    bool ok_z = false, ok_x = false, ok_y = false;
    const int z = s[1].toInt(&ok_z);
    const qint64 x = s[2].toLongLong(&ok_x);
    // For tiles/12/1000/1630.png, cutting the four characters of ".png" leaves 1630 as y.
    const qint64 y = s[3].chopped(4).toLongLong(&ok_y);
    if (!ok_z || !ok_x || !ok_y) return not_found();
    const auto png = tiles_.png(z, x, y);
    if (!png) return not_found();
    HttpResponse response;
    response.content_type = "image/png";
    response.body = *png;
    response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600")));
    return response;
}

}  // namespace kelvaro::dev
