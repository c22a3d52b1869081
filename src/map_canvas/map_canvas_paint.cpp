// The drawing side of MapCanvas: background, tiles, trails, riding areas, the ride track and
// the device position, each layer over the earlier ones.

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "map_canvas/map_canvas.h"
#include "map_canvas/map_projection.h"
#include "map_canvas/map_records.h"
#include "map_canvas/map_style.h"
#include "platform/colors.h"

namespace kelvaro {

namespace {

const QColor kDeviceHalo = QColor::fromRgbF(0.32f, 0.67f, 0.94f, 0.23f);

// Kinds are matched exactly, case included; a kind not listed here, such as the TRAIL_SYSTEM that
// follow_area_rows puts in when a row has none, comes out green.
QColor area_color(const QString& kind) {
    if (kind == QLatin1String("MUD_PARK")) return COLORS.orange;
    if (kind == QLatin1String("OFF_ROAD_PARK") || kind == QLatin1String("GUIDED_TOUR"))
        return COLORS.blue;
    return COLORS.green;
}

// An area's marker (a ring of the background, the kind's colour, a white centre) drawn once per
// colour and density: 20 areas of three antialiased circles each cost a redraw more than the
// rest of the map. Only the GUI thread paints, so the cache needs no lock.
constexpr double kMarkerRadius = 11.0;
// Returns a reference into the static cache, which a later call may clear or rehash, so use it
// before asking for another marker, as draw_areas does.
const QPixmap& area_marker(const QColor& color, qreal ratio) {
    static QHash<QPair<QRgb, qreal>, QPixmap> markers;
    const QPair<QRgb, qreal> key(color.rgba(), ratio);
    if (const auto found = markers.constFind(key); found != markers.constEnd()) return *found;
    if (markers.size() >= 32) markers.clear();  // a few colours at one or two densities
    // Size in device pixels, with two to spare so the antialiased rim is not cut: ratio 1 gives 22
    // + 2 = 24, ratio 1.5 gives 33 + 2 = 35.
    const int side = int(std::ceil(2.0 * kMarkerRadius * ratio)) + 2;
    QPixmap marker(side, side);
    marker.setDevicePixelRatio(ratio);
    marker.fill(Qt::transparent);
    QPainter painter(&marker);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The painter works in logical units once the pixmap has its ratio, so the middle of a 35
    // pixel marker at ratio 1.5 is 35 / 3, about 11.67. draw_areas computes the same half width to
    // centre it.
    const QPointF centre(side / (2.0 * ratio), side / (2.0 * ratio));
    dot(painter, centre, kMarkerRadius, COLORS.bg);
    dot(painter, centre, 8.0, color);
    dot(painter, centre, 3.0, Qt::white);
    return *markers.insert(key, marker);
}

// Text that reads on any tile: a dark outline around light letters.
void draw_with_halo(QPainter& painter, QPointF at, const QStaticText& text) {
    // The outline is eight translucent copies, each shifted by one pixel, so the white text must
    // come last. The point given is the text's top left corner, not its baseline.
    painter.setPen(QColor(0, 0, 0, 200));
    for (const QPointF offset : {QPointF(-1, -1), QPointF(0, -1), QPointF(1, -1), QPointF(-1, 0),
                                 QPointF(1, 0), QPointF(-1, 1), QPointF(0, 1), QPointF(1, 1)})
        painter.drawStaticText(at + offset, text);
    painter.setPen(Qt::white);
    painter.drawStaticText(at, text);
}

// The service's value in its text form, whatever its type; the default only when it sent none.
QString area_name(const Map& area) {
    const Value* name = area.find(u"name");
    if (!name || name->is_null()) return QStringLiteral("Riding area");
    return name->as_text();
}

}  // namespace

// The order matters: the centre is settled before screen_origin() is taken, and a change of
// density is handled before the layers that depend on it. Every layer gets the same origin, so
// they stay aligned within a frame.
void MapCanvas::paintEvent(QPaintEvent*) {
    // Following: a new fix since the last redraw moves the view with it.
    if (following) {
        // Comparing with the centre keeps a redraw without a new fix from refreshing the tiles
        // again.
        if (const std::optional<QPointF> own = own_position(); own && *own != center) {
            center = *own;
            refresh_visible_tiles();
        }
    }
    QPainter painter(this);
    follow_trail_rows();
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (ratio != composed_ratio_) {
        // Composed tiles are as sharp as the screen: made again at its new density.
        if (shown_.layer) store_.remove_layer(shown_.layer);
        if (latest_.layer) store_.remove_layer(latest_.layer);
        // Set before draw_ride runs, because reduce_ride compares its own ratio with this one and
        // starts its line, pieces and cells afresh when they differ.
        composed_ratio_ = ratio;
    }
    const QPointF origin = screen_origin();
    draw_tiles(painter, origin);
    painter.setRenderHint(QPainter::Antialiasing);
    draw_areas(painter, origin);
    draw_ride(painter, origin);
    draw_device(painter, origin);
    draw_scale_bar(painter);
    schedule_layers();
    post_read_ahead();
}

// Works in two passes: the walk collects what to paint in placed_ and learns whether a cell has a
// gap, then the background, if needed, and the images are painted. placed_ holds pointers to
// images in the store, so no entry may be removed between the passes.
void MapCanvas::draw_tiles(QPainter& painter, QPointF origin) {
    ++frame_;
    placed_.clear();
    bool covered = zoom >= 0 && zoom <= kMaxTileZoom;
    if (covered) {
        // Walk the visible cells rather than every tile kept: a column beyond the world's edge
        // shows the wrapped tile that was loaded for it, and tiles of other zooms cost nothing.
        const TileRange range = visible_tile_range(lonlat_to_world(center, zoom), size(), zoom);
        const qint64 n = qint64(1) << zoom;
        // Rows do not wrap as columns do, so a view past the top or bottom of the world needs the
        // background. At zoom 2, n is 4: a range of rows -1 to 2 clears covered and the walk
        // starts at row 0.
        covered = range.first_row >= 0 && range.last_row < n;
        const qint64 last_row = std::min(n - 1, range.last_row);
        // Whole pixels, so that tiles are copied rather than resampled.
        const QPointF corner(std::round(origin.x()), std::round(origin.y()));
        for (qint64 row = std::max<qint64>(0, range.first_row); row <= last_row; ++row) {
            for (qint64 column = range.first_column; column <= range.last_column; ++column) {
                const TileId street_id{0, zoom, wrap_column(column, zoom), row};
                // The composed tile keeps the unwrapped column while the street tile uses the
                // wrapped one, so one street tile can serve several columns when the view is wider
                // than the world.
                const TileId composed_id{shown_.layer, zoom, column, row};
                const TileStore::Entry* entry =
                    shown_.layer != 0 ? store_.find(composed_id) : nullptr;
                if (entry) store_.touch(composed_id, frame_);
                // The street tile is touched even when a composed one hides it, so both carry this
                // frame's number; it is shown itself only where no composed tile exists.
                if (const TileStore::Entry* street = store_.find(street_id)) {
                    store_.touch(street_id, frame_);
                    if (!entry) entry = street;
                }
                const QRectF target(corner.x() + TILE_SIZE * double(column),
                                    corner.y() + TILE_SIZE * double(row), TILE_SIZE, TILE_SIZE);
                if (entry)
                    placed_.push_back(
                        {&entry->image, target, QRectF(QPointF(), entry->image.size())});
                else if (!place_placeholder(composed_id, target))
                    covered = false;
            }
        }
    }
    // Filled only when some cell has a gap, under whatever partial placeholders were placed; with
    // every cell covered the tiles hide it anyway.
    if (!covered) painter.fillRect(rect(), kBackground);
    for (const PlacedTile& tile : placed_) painter.drawImage(tile.target, *tile.image, tile.source);
}

// Returns true only when the whole cell is covered. Otherwise it may still have placed some
// quarters, and draw_tiles paints the background beneath them.
bool MapCanvas::place_placeholder(const TileId& cell, const QRectF& target) {
    // While a new zoom's tiles come, the tile a level out is shown stretched, or the four of a
    // level in shrunk: composed ones first, so trails stay on screen.
    auto find = [this, &cell](int z, qint64 column, qint64 row) -> const TileStore::Entry* {
        // Lets the callers ask one level out or in without checking: at zoom 0 the outer lookup,
        // and at kMaxTileZoom the inner ones, simply find nothing.
        if (z < 0 || z > kMaxTileZoom) return nullptr;
        if (cell.layer != 0)
            if (const TileStore::Entry* e = store_.find(TileId{cell.layer, z, column, row}))
                return e;
        return store_.find(TileId{0, z, wrap_column(column, z), row});
    };
    const qint64 column = cell.column, row = cell.row;
    // Rounds down for negative columns too, where plain division rounds towards zero: column -1
    // gives -2 / 2 = -1 and column -3 gives -2. Rows need no such care, since draw_tiles starts at
    // row 0.
    const qint64 outer_column = column >= 0 ? column / 2 : (column - 1) / 2;
    if (const TileStore::Entry* outer = find(cell.zoom - 1, outer_column, row / 2)) {
        const QSizeF half = QSizeF(outer->image.size()) / 2.0;
        // Picks the quarter of the outer tile that this cell covers. Column 5, row 6 lies in outer
        // tile 2, 3, at its right half and upper half; column -1 gives -1 + 2 = 1, the right half
        // of outer column -1.
        const QPointF corner(half.width() * double(column - 2 * outer_column),
                             half.height() * double(row % 2));
        placed_.push_back({&outer->image, target, QRectF(corner, half)});
        return true;
    }
    bool whole = true;
    const QSizeF quarter = target.size() / 2.0;
    for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
            const TileStore::Entry* inner = find(cell.zoom + 1, 2 * column + dx, 2 * row + dy);
            if (!inner) {
                whole = false;
                // Goes on after a missing quarter so that the others still show.
                continue;
            }
            const QPointF at =
                target.topLeft() + QPointF(quarter.width() * dx, quarter.height() * dy);
            placed_.push_back(
                {&inner->image, QRectF(at, quarter), QRectF(QPointF(), inner->image.size())});
        }
    }
    return whole;
}

// Rebuilds the marks only when the list or its length has changed. Positions are kept in unit
// coordinates, free of zoom, so zooming and panning need no new projection.
void MapCanvas::follow_area_rows(const QFont& font) {
    AreaMarks& marks = area_marks_;
    if (marks.rows.same(area_rows) && marks.row_count == area_rows.size()) return;
    marks = AreaMarks{area_rows, area_rows.size(), QFontMetricsF(font).ascent(), {}};
    for (const Value& value : area_rows) {
        const std::optional<QPointF> where = area_lonlat(value);
        if (!where) continue;
        // Dereferenced unchecked: this relies on area_lonlat giving a position only for a value
        // that holds a map.
        const Map& area = *value.map_ptr();
        QStaticText label(area_name(area));
        // Names come from the service, so one with markup characters in it is shown as written
        // rather than read as rich text.
        label.setTextFormat(Qt::PlainText);
        label.prepare(QTransform(), font);
        marks.marks.push_back({lonlat_to_unit(*where),
                               area_color(area.text(u"kind", QStringLiteral("TRAIL_SYSTEM"))),
                               std::move(label)});
    }
}

void MapCanvas::draw_areas(QPainter& painter, QPointF origin) {
    constexpr double kMargin = 18.0;
    const bool labelled = zoom >= 10;
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    // Projected and laid out once per list: a redraw only places them.
    follow_area_rows(font);
    const double scale = world_scale(zoom);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const AreaMarks::Mark& mark : area_marks_.marks) {
        const QPointF p = mark.unit * scale + origin;
        // The margin exceeds the marker's radius of 11, so a marker whose centre is just outside
        // still shows its edge. Beyond it the marker and its label are both left out.
        if (!is_finite(p) || p.x() < -kMargin || p.y() < -kMargin || p.x() > width() + kMargin ||
            p.y() > height() + kMargin)
            continue;
        const QPixmap& marker = area_marker(mark.color, ratio);
        // The pixmap's width is in device pixels, while the painter places it in logical ones.
        const double half = marker.width() / (2.0 * ratio);
        painter.drawPixmap(p - QPointF(half, half), marker);
        // Its baseline 4 pixels below the marker's centre.
        if (labelled)
            draw_with_halo(painter, p + QPointF(12.0, 4.0 - area_marks_.ascent), mark.label);
    }
}

// Draws nothing without a location callback, with an empty fix or with a position that does not
// project to finite numbers. The circles go from largest to smallest, as each would cover the
// next.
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

// Takes the longest round length that fits. At 10 metres per pixel and 100 pixels at most, metric
// passes over 2 km (200 pixels) and takes 1 km (exactly 100); imperial passes over 1 mi (about
// 161) and takes 2000 ft (about 61).
ScaleBar scale_bar_for(double metres_per_pixel, bool imperial, double max_pixels) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // values.
    if (!(metres_per_pixel > 0.0) || !std::isfinite(metres_per_pixel)) return {};
    struct Step {
        double metres;
        const char* text;
    };
    // Longest first; whole numbers only, so no locale's decimal mark is needed.
    static const std::vector<Step> kMetric = [] {
        std::vector<Step> steps;
        static const char* const kTexts[] = {
            "5000 km", "2000 km", "1000 km", "500 km", "200 km", "100 km", "50 km",
            "20 km",   "10 km",   "5 km",    "2 km",   "1 km",   "500 m",  "200 m",
            "100 m",   "50 m",    "20 m",    "10 m",   "5 m",    "2 m",    "1 m"};
        const double kMetres[] = {5e6, 2e6, 1e6, 5e5, 2e5, 1e5, 5e4, 2e4, 1e4, 5e3, 2e3,
                                  1e3, 500, 200, 100, 50,  20,  10,  5,   2,   1};
        // Lengths and texts are paired by index, so both arrays must keep the same count and
        // order, and must run from longest to shortest for the search below.
        for (std::size_t i = 0; i < std::size(kMetres); ++i)
            steps.push_back({kMetres[i], kTexts[i]});
        return steps;
    }();
    constexpr double kFoot = 0.3048;
    constexpr double kMile = 1609.344;
    static const std::vector<Step> kImperial{{2000 * kMile, "2000 mi"}, {1000 * kMile, "1000 mi"},
                                             {500 * kMile, "500 mi"},   {200 * kMile, "200 mi"},
                                             {100 * kMile, "100 mi"},   {50 * kMile, "50 mi"},
                                             {20 * kMile, "20 mi"},     {10 * kMile, "10 mi"},
                                             {5 * kMile, "5 mi"},       {2 * kMile, "2 mi"},
                                             {kMile, "1 mi"},           {2000 * kFoot, "2000 ft"},
                                             {1000 * kFoot, "1000 ft"}, {500 * kFoot, "500 ft"},
                                             {200 * kFoot, "200 ft"},   {100 * kFoot, "100 ft"},
                                             {50 * kFoot, "50 ft"},     {20 * kFoot, "20 ft"},
                                             {10 * kFoot, "10 ft"},     {5 * kFoot, "5 ft"},
                                             {2 * kFoot, "2 ft"},       {kFoot, "1 ft"}};
    for (const Step& step : imperial ? kImperial : kMetric) {
        const double pixels = step.metres / metres_per_pixel;
        if (pixels <= max_pixels) return {pixels, QString::fromLatin1(step.text)};
    }
    // Even the shortest step is too wide; draw_scale_bar takes the empty text as nothing to draw.
    return {};
}

// The scale holds at the latitude of the view's centre: the projection stretches distances away
// from the equator, so at 60 degrees a pixel spans half the metres it does there, cos 60 being
// 0.5. The clamp keeps the cosine above zero.
double MapCanvas::metres_per_pixel() const {
    constexpr double kEquatorM = 40075016.686;  // the WGS84 equator, which the tiles project
    const double latitude = std::clamp(center.y(), -kMaxLatitude, kMaxLatitude);
    return kEquatorM * std::cos(latitude * std::numbers::pi / 180.0) / world_scale(zoom);
}

// Without a units callback the bar is metric. The callback is asked again on each call, so a
// changed setting shows at the next redraw.
ScaleBar MapCanvas::scale_bar() const {
    const bool imperial = options_.imperial_units && options_.imperial_units();
    return scale_bar_for(metres_per_pixel(), imperial, kScaleBarMaxPixels);
}

void MapCanvas::draw_scale_bar(QPainter& painter) const {
    const ScaleBar bar = scale_bar();
    if (bar.text.isEmpty()) return;
    constexpr double kMargin = 10.0;
    const double right = width() - kMargin;
    const double bottom = height() - kMargin - 4.0;
    // The right end is fixed and the left end moves with the length.
    const double left = right - bar.pixels;
    QPainterPath ticks;
    ticks.moveTo(left, bottom - 6.0);
    ticks.lineTo(left, bottom);
    ticks.lineTo(right, bottom);
    ticks.lineTo(right, bottom - 6.0);
    // drawPath also fills with the current brush, which would colour the area between the ticks.
    painter.setBrush(Qt::NoBrush);
    // The dark stroke is 4 wide and the white one over it 2, which leaves a dark edge of one pixel
    // on either side.
    painter.setPen(QPen(QColor(0, 0, 0, 200), 4.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(ticks);
    painter.setPen(QPen(Qt::white, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.drawPath(ticks);
    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    QStaticText text(bar.text);
    text.setTextFormat(Qt::PlainText);
    text.prepare(QTransform(), font);
    // Right-aligned with the bar, its lower edge 8 pixels above the line and so clear of the 6
    // pixel ticks. The height is subtracted because static text is placed by its top left corner.
    draw_with_halo(painter,
                   QPointF(right - text.size().width(), bottom - 8.0 - text.size().height()), text);
}

}  // namespace kelvaro
