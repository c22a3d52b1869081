/*
 * Builds the network request for one map tile: tile_url fills in the template, is_web_url judges
 * the result, and tile_request adds the headers once it has passed. is_png_body serves the other
 * end, telling from its first bytes whether a body is a PNG.
 */
#include "map_canvas/tile_request.h"

#include "platform/build_info.h"

namespace kelvaro {

QUrl tile_url(QString url_template, int zoom, qint64 column, qint64 row) {
    url_template.replace(QLatin1String("{z}"), QString::number(zoom));
    url_template.replace(QLatin1String("{x}"), QString::number(column));
    url_template.replace(QLatin1String("{y}"), QString::number(row));
    return QUrl(url_template);
}

bool is_web_url(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

std::optional<QNetworkRequest> tile_request(const QString& url_template, int zoom, qint64 column,
                                            qint64 row, const BuildInfo& build) {
    const QUrl url = tile_url(url_template, zoom, column, row);
    // Judged after the placeholders are filled in, so the check covers the URL that is really
    // fetched.
    if (!is_web_url(url)) return std::nullopt;
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent",
                         "Kelvaro/1.0 (+" + build.setting(kSettingHomepageUrl).toUtf8() + ")");
    request.setRawHeader("X-Requested-With", build.setting(kSettingApplicationId).toUtf8());
    return request;
}

bool is_png_body(const QByteArray& body) {
    // The eight-byte PNG signature; a body that carries it may still fail to decode.
    return body.startsWith("\x89PNG\r\n\x1a\n");
}

}  // namespace kelvaro
