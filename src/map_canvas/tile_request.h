#pragma once
// One tile's request as every tile download makes it, the map's own and an offline region's
// alike: the template's placeholders filled in and the two headers the tile servers see.

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <optional>

namespace kelvaro {

struct BuildInfo;

// Every "{z}", "{x}" and "{y}" of the template replaced by the decimal numbers.
QUrl tile_url(QString url_template, int zoom, qint64 column, qint64 row);
// The template comes from the service; only web addresses may be fetched with it, never a
// local file or an inline body.
bool is_web_url(const QUrl& url);
// Nothing when the URL is no web address.
std::optional<QNetworkRequest> tile_request(const QString& url_template, int zoom, qint64 column,
                                            qint64 row, const BuildInfo& build);
bool is_png_body(const QByteArray& body);

}  // namespace kelvaro
