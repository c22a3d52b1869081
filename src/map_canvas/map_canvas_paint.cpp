// The drawing side of MapCanvas: background, tiles, trails, riding areas, the ride track and
// the device position, each layer over the earlier ones.

#include <QPainter>
#include <QPen>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <cmath>

#include "app_state/colors.h"
#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/map_records.h"

namespace kelvaro {

namespace {

const QColor kBackground(0x15, 0x1b, 0x17);
const QColor kTrailCasing(0x18, 0x20, 0x17);
const QColor kRideCasing(0x10, 0x13, 0x11);
const QColor kRideLine(0x9c, 0xe6, 0x4e);
const QColor kDeviceHalo = QColor::fromRgbF(0.32f, 0.67f, 0.94f, 0.23f);

// Lines are stroked only where they can reach the view: the widest pen is 9 pixels.
constexpr double kCullMargin = 8.0;
// The trail layer is drawn this far beyond each edge of the view, so that pans within it
// reuse the layer instead of stroking every trail again.
constexpr int kLayerMargin = 160;

// Bevel joins stroke about a third faster than round ones and look the same on vertices a few
// pixels apart; the round caps keep line ends and the joins between pieces smooth.
QPen line_pen(const QColor& color, double width) {
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin);
}

void dot(QPainter& painter, QPointF at, double radius, const QColor& color) {
    painter.setBrush(color);
    painter.drawEllipse(at, radius, radius);
}

bool is_finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// The screen position of a GeoJSON position (a list whose first two entries are longitude
// and latitude); false when the entry is not such a list.
bool coordinate_position(const Value& entry, int zoom, QPointF origin, QPointF& out) {
    const List* coordinate = entry.list_ptr();
    if (!coordinate || coordinate->size() < 2) return false;
    out =
        lonlat_to_world({coordinate->at(0).to_real(), coordinate->at(1).to_real()}, zoom) + origin;
    return is_finite(out);
}

QColor trail_color(const Map& row) {
    const QString* text = row.find(u"color") ? row.find(u"color")->text_ptr() : nullptr;
    if (text) {
        const QColor color = QColor::fromString(*text);
        if (color.isValid()) return color;
    }
    return COLORS.green;
}

QColor area_color(const QString& kind) {
    if (kind == QLatin1String("MUD_PARK")) return COLORS.orange;
    if (kind == QLatin1String("OFF_ROAD_PARK") || kind == QLatin1String("GUIDED_TOUR"))
        return COLORS.blue;
    return COLORS.green;
}

// The service's value in its text form, whatever its type; the default only when it sent none.
QString area_name(const Map& area) {
    const Value* name = area.find(u"name");
    if (!name || name->is_null()) return QStringLiteral("Riding area");
    return name->as_text();
}

}  // namespace

void MapCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const QPointF origin = screen_origin();
    draw_tiles(painter, origin);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_trails(painter, origin);
    draw_areas(painter, origin);
    draw_ride(painter, origin);
    draw_device(painter, origin);
}

void MapCanvas::draw_tiles(QPainter& painter, QPointF origin) const {
    if (zoom < 0 || zoom > kMaxTileZoom) return;
    // Walk the visible cells rather than every tile kept: a column beyond the world's edge
    // shows the wrapped tile that was loaded for it, and tiles of other zooms cost nothing.
    const TileRange range = visible_tile_range(lonlat_to_world(center, zoom), size(), zoom);
    const qint64 n = qint64(1) << zoom;
    const qint64 last_row = std::min(n - 1, range.last_row);
    for (qint64 row = std::max<qint64>(0, range.first_row); row <= last_row; ++row) {
        for (qint64 column = range.first_column; column <= range.last_column; ++column) {
            const auto it = tiles_.constFind(tile_key(zoom, wrap_column(column, zoom), row));
            if (it == tiles_.cend()) continue;
            const QRectF target(origin.x() + TILE_SIZE * double(column),
                                origin.y() + TILE_SIZE * double(row), TILE_SIZE, TILE_SIZE);
            painter.drawImage(target, *it);
        }
    }
}

void MapCanvas::draw_trails(QPainter& painter, QPointF origin) {
    TrailLayer& layer = trail_layer_;
    if (trail_rows.empty()) {
        layer = TrailLayer{};  // frees the image
        return;
    }
    // The view in world pixels: screen = world + origin.
    const QRectF view(-origin, QSizeF(size()));
    const QSize logical = size() + QSize(2 * kLayerMargin, 2 * kLayerMargin);
    // Sharp on high-density screens: the layer has as many pixels as the screen shows.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const bool reusable = !layer.image.isNull() && layer.zoom == zoom &&
                          layer.rows.same(trail_rows) && layer.row_count == trail_rows.size() &&
                          layer.logical == logical && layer.image.devicePixelRatio() == ratio &&
                          QRectF(layer.world_origin, QSizeF(logical)).contains(view);
    if (!reusable) {
        const QSize pixels = (QSizeF(logical) * ratio).toSize();
        if (layer.image.size() != pixels)
            layer.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        layer.image.setDevicePixelRatio(ratio);
        layer.image.fill(Qt::transparent);
        layer.world_origin = view.topLeft() - QPointF(kLayerMargin, kLayerMargin);
        layer.zoom = zoom;
        layer.rows = trail_rows;
        layer.row_count = trail_rows.size();
        layer.logical = logical;
        stroke_layer(layer, ratio);
    }
    painter.drawImage(layer.world_origin + origin, layer.image);
}

void MapCanvas::stroke_layer(TrailLayer& layer, qreal ratio) const {
    // Bands of rows stroked on the thread pool, each into its own view of the layer's pixels;
    // twice as many bands as threads, as trails crowd some bands. Every band walks all trails
    // in order and only its clip differs, so each pixel gets the strokes one pass would give.
    const int rows = layer.image.height();
    const int count = std::clamp(2 * QThreadPool::globalInstance()->maxThreadCount(), 1, 16);
    const int band_rows = (rows + count - 1) / count;
    const qsizetype stride = layer.image.bytesPerLine();
    uchar* const pixels = layer.image.bits();
    std::vector<int> firsts;
    for (int first = 0; first < rows; first += band_rows) firsts.push_back(first);
    const QPointF origin = -layer.world_origin;
    QtConcurrent::blockingMap(firsts, [&](int first) {
        const int height = std::min(band_rows, rows - first);
        QImage band(pixels + first * stride, layer.image.width(), height, stride,
                    layer.image.format());
        QPainter painter(&band);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(0, -first);
        painter.scale(ratio, ratio);
        const QRectF bounds(0.0, first / ratio, layer.logical.width(), height / ratio);
        PolylineRuns runs;
        stroke_trails(painter, origin, bounds, runs);
    });
}

void MapCanvas::stroke_trails(QPainter& painter, QPointF origin, QRectF bounds,
                              PolylineRuns& runs) const {
    const QRectF cull = bounds.adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
    for (const Value& value : trail_rows) {
        const Map* row = value.map_ptr();
        if (!row) continue;
        const QColor color = trail_color(*row);
        for_each_trail_part(*row, [&](const Value& part) {
            const List* entries = part.list_ptr();
            if (!entries || entries->size() < 2) return;
            runs.begin(cull);
            QPointF p;
            for (const Value& entry : *entries)
                if (coordinate_position(entry, zoom, origin, p)) runs.add(p);
            runs.finish();
            if (runs.kept() < 2 || !runs.has_runs()) return;
            // Casing and line per part, so a later trail's casing covers an earlier line.
            painter.setPen(line_pen(kTrailCasing, 8.0));
            runs.draw(painter);
            painter.setPen(line_pen(color, 4.0));
            runs.draw(painter);
        });
    }
}

void MapCanvas::draw_areas(QPainter& painter, QPointF origin) const {
    constexpr double kMargin = 18.0;
    const bool labelled = zoom >= 10;
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    for (const Value& value : area_rows) {
        const std::optional<QPointF> where = area_lonlat(value);
        if (!where) continue;
        const Map& area = *value.map_ptr();
        const QPointF p = lonlat_to_world(*where, zoom) + origin;
        if (!is_finite(p) || p.x() < -kMargin || p.y() < -kMargin || p.x() > width() + kMargin ||
            p.y() > height() + kMargin)
            continue;
        painter.setPen(Qt::NoPen);
        dot(painter, p, 11.0, COLORS.bg);
        dot(painter, p, 8.0, area_color(area.text(u"kind", QStringLiteral("TRAIL_SYSTEM"))));
        dot(painter, p, 3.0, Qt::white);
        if (labelled) {
            painter.setPen(Qt::white);
            painter.drawText(p + QPointF(12.0, 4.0), area_name(area));
        }
    }
}

void MapCanvas::draw_ride(QPainter& painter, QPointF origin) {
    const QRectF view =
        QRectF(rect()).adjusted(-kCullMargin, -kCullMargin, kCullMargin, kCullMargin);
    runs_.begin(view);
    QPointF first, last;
    bool any = false;
    for (const Value& value : ride_points) {
        const Map* point = value.map_ptr();
        if (!point) continue;
        const QPointF p =
            lonlat_to_world({point->real(u"longitude"), point->real(u"latitude")}, zoom) + origin;
        if (!is_finite(p)) continue;
        if (!any) first = p;
        last = p;
        any = true;
        runs_.add(p);
    }
    runs_.finish();
    if (!any) return;
    if (runs_.kept() >= 2 && runs_.has_runs()) {
        painter.setPen(line_pen(kRideCasing, 9.0));
        runs_.draw(painter);
        painter.setPen(line_pen(kRideLine, 5.0));
        runs_.draw(painter);
    }
    painter.setPen(Qt::NoPen);
    dot(painter, first, 7.0, COLORS.orange);
    dot(painter, last, 8.0, COLORS.green);
    dot(painter, last, 3.0, Qt::white);
}

void MapCanvas::draw_device(QPainter& painter, QPointF origin) const {
    if (!options_.last_location) return;
    const Map fix = options_.last_location();
    if (fix.empty()) return;
    const QPointF p =
        lonlat_to_world({fix.real(u"longitude"), fix.real(u"latitude")}, zoom) + origin;
    if (!is_finite(p)) return;
    painter.setPen(Qt::NoPen);
    dot(painter, p, 13.0, kDeviceHalo);
    dot(painter, p, 6.0, COLORS.blue);
    dot(painter, p, 2.0, Qt::white);
}

}  // namespace kelvaro
