/*
 * Answers map tile requests over loopback HTTP with pictures computed from the tile's own z, x and
 * y, so no image files are needed. The constructor routes GET requests under the tile prefix to
 * serve(), which turns the path into a "z/x/y" key, looks up the answer chosen for that key or
 * else the default, and builds the reply. The same key form is used to choose answers and to count
 * requests, so a test names a tile one way throughout.
 */
#include "support/tile_server.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>

namespace kelvaro {

namespace {

// Shared by the route and the URL template. The pattern in key_of() spells the same prefix out
// again, so the two must change together.
const QString kPrefix = QStringLiteral("/tiles/");

// "/tiles/3/1/2.png" -> "3/1/2"; empty when the path is not a tile.
QString key_of(const QString& path) {
    static const QRegularExpression pattern(QStringLiteral("^/tiles/(\\d+)/(\\d+)/(\\d+)\\.png$"));
    const QRegularExpressionMatch match = pattern.match(path);
    if (!match.hasMatch()) return {};
    return match.captured(1) + u'/' + match.captured(2) + u'/' + match.captured(3);
}

QByteArray encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace

TileServer::TileServer(QObject* parent) : QObject(parent) {
    service_.on_prefix(QStringLiteral("GET"), kPrefix,
                       [this](const LoopbackRequest& request) { return serve(request); });
}

bool TileServer::listen() {
    return service_.listen();
}

QString TileServer::url_template() const {
    return service_.base_url() + kPrefix + QStringLiteral("{z}/{x}/{y}.png");
}

QStringList TileServer::requested_keys() const {
    QStringList keys;
    // The list is rebuilt from the service's log on each call. Paths that are no tile are skipped
    // and repeats are kept, so request_count() sees a tile fetched twice as 2.
    for (const LoopbackRequest& request : service_.requests()) {
        const QString key = key_of(request.path);
        if (!key.isEmpty()) keys.append(key);
    }
    return keys;
}

qsizetype TileServer::request_count(const QString& key) const {
    return requested_keys().count(key);
}

bool TileServer::wait_for_requests(qsizetype count, int timeout_ms) {
    return service_.wait_for_requests(count, timeout_ms);
}

QColor TileServer::tile_color(int z, qint64 x, qint64 y) {
    // For coordinates from zero up, each channel stays within 40 to 239. Tile 3/1/2 gets red 40 +
    // 47 = 87, green 40 + 142 = 182 and blue 40 + 87 = 127.
    return QColor(int(40 + (x * 47) % 200), int(40 + (y * 71) % 200), int(40 + (z * 29) % 200));
}

QImage TileServer::tile_image(int z, qint64 x, qint64 y) {
    QImage image(256, 256, QImage::Format_RGB32);
    image.fill(tile_color(z, x, y));
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // The label is drawn over the fill, so a test that compares colours should sample away from
    // the top-left corner.
    painter.drawText(QPointF(4, 14), QStringLiteral("%1/%2/%3").arg(z).arg(x).arg(y));
    return image;
}

QByteArray TileServer::png_tile(int z, qint64 x, qint64 y) {
    return encode(tile_image(z, x, y), "PNG");
}

QByteArray TileServer::jpeg_tile(int z, qint64 x, qint64 y) {
    return encode(tile_image(z, x, y), "JPEG");
}

LoopbackResponse TileServer::serve(const LoopbackRequest& request) {
    const QString key = key_of(request.path);
    // Past this check the key has exactly three numeric parts, which the indexing below relies on.
    if (key.isEmpty()) return LoopbackResponse::empty(404);
    const QStringList parts = key.split(u'/');
    const int z = parts[0].toInt();
    const qint64 x = parts[1].toLongLong();
    const qint64 y = parts[2].toLongLong();
    switch (answers_.value(key, default_answer_)) {
        case Answer::Png:
            return LoopbackResponse::raw(200, png_tile(z, x, y), "image/png");
        case Answer::NotFound:
            return LoopbackResponse::raw(404, png_tile(z, x, y), "image/png");
        case Answer::Jpeg:
            // The type still says image/png, so a client finds the JPEG only by looking at the
            // bytes.
            return LoopbackResponse::raw(200, jpeg_tile(z, x, y), "image/png");
        case Answer::Drop:
            return LoopbackResponse::drop();
        case Answer::Hold:
            return LoopbackResponse::hold();
        case Answer::Busy:
            return LoopbackResponse::raw(503, QByteArray("busy"), "text/plain");
    }
    return LoopbackResponse::empty(500);
}

}  // namespace kelvaro
