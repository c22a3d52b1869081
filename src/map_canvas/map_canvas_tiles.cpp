// The tile side of MapCanvas: which tiles the view needs, and their supply from memory, from
// the disk cache or from the tile server.

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>

#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "platform/build_info.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kelvaro {

namespace {

QUrl tile_url(QString url_template, int z, qint64 x, qint64 y) {
    url_template.replace(QLatin1String("{z}"), QString::number(z));
    url_template.replace(QLatin1String("{x}"), QString::number(x));
    url_template.replace(QLatin1String("{y}"), QString::number(y));
    return QUrl(url_template);
}

// The template comes from the service; only web addresses may be fetched with it, never a
// local file or an inline body.
bool is_web_url(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool is_png(const QByteArray& body) {
    return body.startsWith("\x89PNG\r\n\x1a\n");
}

}  // namespace

void MapCanvas::refresh_visible_tiles() {
    if (!isVisible() || width() < 2 || height() < 2) return;
    if (zoom < 0 || zoom > kMaxTileZoom) return;
    const TileRange range = visible_tile_range(lonlat_to_world(center, zoom), size(), zoom);
    QString signature = range.signature();
    if (signature == last_tile_signature_) return;
    last_tile_signature_ = std::move(signature);

    const qint64 n = qint64(1) << zoom;
    const qint64 last_row = std::min(n - 1, range.last_row);
    for (qint64 row = std::max<qint64>(0, range.first_row); row <= last_row; ++row)
        for (qint64 column = range.first_column; column <= range.last_column; ++column)
            load_tile(zoom, wrap_column(column, zoom), row);
    update();
}

void MapCanvas::load_tile(int z, qint64 x, qint64 y) {
    const QString key = tile_key(z, x, y);
    if (tiles_.contains(key) || requests_.contains(key)) return;

    // Read at every tile, so a new service configuration applies to the next one.
    const MapSettings s = settings();
    const QString space = TileCache::safe_namespace(s.provider);
    const QString path = cache_.tile_path(space, z, x, y);
    const Clock& clock = options_.clock ? *options_.clock : system_clock();
    QImage cached = TileCache::read_fresh(path, clock.unix_time_ms(), s.cache_seconds);
    if (!cached.isNull()) {
        tiles_.insert(key, std::move(cached));
        update();
        return;
    }

    // A directory that cannot be made only costs the disk copy.
    make_directories(cache_.tile_directory(space, z, x));

    const QUrl url = tile_url(s.tile_url, z, x, y);
    if (!is_web_url(url)) return;  // never started: the key stays absent and is tried again
    const BuildInfo& build = options_.build ? *options_.build : BuildInfo::current();
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent",
                         "Kelvaro/1.0 (+" + build.setting(kSettingHomepageUrl).toUtf8() + ")");
    request.setRawHeader("X-Requested-With", build.setting(kSettingApplicationId).toUtf8());
    QNetworkReply* reply = network_->get(request);
    if (!reply) return;
    requests_.insert(key, reply);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, key, path] { tile_completed(reply, key, path); });
}

void MapCanvas::tile_completed(QNetworkReply* reply, const QString& key,
                               const QString& cache_path) {
    requests_.remove(key);
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) return;
    const QByteArray body = reply->readAll();
    QImage image;
    if (!is_png(body) || !image.loadFromData(body, "PNG")) return;
    tiles_.insert(key, drawable_tile(std::move(image)));
    // The tile is shown even when its disk copy cannot be written.
    TileCache::store(cache_path, body);
    update();
}

void MapCanvas::abandon_downloads() {
    for (const QPointer<QNetworkReply>& reply : std::as_const(requests_)) {
        if (!reply) continue;  // its manager went first and took it along
        // Disconnect before aborting: abort() finishes the reply synchronously.
        disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    requests_.clear();
}

}  // namespace kelvaro
