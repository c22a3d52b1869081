#include "map_canvas/map_canvas.h"

#include <QCoreApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QResizeEvent>
#include <QScroller>
#include <QShowEvent>
#include <cmath>

#include "map_canvas/map_projection.h"
#include "platform/colors.h"
#include "platform/files.h"

namespace kelvaro {

namespace {

constexpr int kMinimumHeight = 280;
constexpr int kButtonSize = 44;
constexpr int kChildMargin = 10;

// One manager for every control that is not handed its own: controls live for a single
// render, and a manager per control would throw away its connections each time.
QNetworkAccessManager* shared_network() {
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) manager = new QNetworkAccessManager(QCoreApplication::instance());
    return manager;
}

QString data_cache_root() {
    return data_path(QStringLiteral("map_tiles"));
}

}  // namespace

MapCanvas::MapCanvas(Options options, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      mailbox_(make_mailbox(this)),
      cache_(options_.cache_root.isEmpty() ? data_cache_root() : options_.cache_root,
             options_.disk_cache_bytes),
      store_(options_.tile_memory_bytes) {
    network_ = options_.network ? options_.network : shared_network();
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumHeight(kMinimumHeight);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Map"));
    setAccessibleDescription(
        QStringLiteral("Street map with trails, riding areas and the ride track"));
}

MapCanvas::~MapCanvas() {
    close_mailbox();  // first: no result of the pool may reach a control half torn down
    abandon_downloads();
}

MapSettings MapCanvas::settings() const {
    MapSettings s = options_.settings ? options_.settings() : MapSettings{};
    // The tile indices stop fitting beyond this; the service's own limits stay inside it.
    s.min_zoom = std::clamp<qint64>(s.min_zoom, 0, kMaxTileZoom);
    s.max_zoom = std::clamp<qint64>(s.max_zoom, s.min_zoom, kMaxTileZoom);
    return s;
}

void MapCanvas::configure(bool is_active, List points, List trails,
                          std::optional<QPointF> map_center, List areas) {
    active_mode = is_active;
    ride_points = std::move(points);
    trail_rows = std::move(trails);
    area_rows = std::move(areas);
    if (attribution_) {
        attribution_->setText(attribution_text());
        place_children();  // the label keeps its old size otherwise and cuts a longer text
    }

    auto finite_or = [](double value, double fallback) {
        return std::isfinite(value) ? value : fallback;
    };
    const std::optional<QPointF> own = following ? own_position() : std::nullopt;
    if (own) {
        center = *own;
    } else if (map_center) {
        center = QPointF(wrap_lon(finite_or(map_center->x(), center.x())),
                         clamp_lat(finite_or(map_center->y(), center.y())));
    } else if (active_mode && !ride_points.empty()) {
        const Map last = ride_points.at(ride_points.size() - 1).to_map();
        // The recorder's points are already in range; this only keeps odd ones drawable.
        center = QPointF(wrap_lon(finite_or(last.real(u"longitude", center.x()), center.x())),
                         clamp_lat(finite_or(last.real(u"latitude", center.y()), center.y())));
    }
    follow_trail_rows();
    if (isVisible() && width() >= 2 && height() >= 2) prepare_ride_cells();
    last_tile_signature_.clear();
    refresh_visible_tiles();
    update();
}

QString MapCanvas::attribution_text() const {
    QString text = settings().attribution;
    for (const Value& row : trail_rows) {
        const Map* map = row.map_ptr();
        if (map && map->boolean(u"is_official")) {
            text += QStringLiteral(" \u2022 Trails: U.S. Forest Service");
            break;
        }
    }
    return text;
}

QPointF MapCanvas::screen_origin() const {
    return QPointF(width() / 2.0, height() / 2.0) - lonlat_to_world(center, zoom);
}

void MapCanvas::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!built_) {
        built_ = true;
        build_children();
    }
    keep_drags_from_scrollers();
    // Also reached when a hidden page comes back: it never processed its range while hidden.
    refresh_visible_tiles();
    update();
}

void MapCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place_children();
    refresh_visible_tiles();
}

void MapCanvas::keep_drags_from_scrollers() {
    // A kinetic scroller on a page around the map would start its flick on the map's own
    // drags (gestures start on children). Grabbing the scroller's gesture type here makes
    // Qt skip the ancestor's recogniser for events sent to the map, and as the map has no
    // scroller of its own, nothing recognises it here either.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        const Qt::GestureType type = QScroller::grabbedGesture(w);
        if (type != Qt::GestureType(0) && !grabbed_gestures_.contains(type)) {
            grabbed_gestures_.append(type);
            grabGesture(type);
        }
    }
}

void MapCanvas::build_children() {
    attribution_ = new QLabel(attribution_text(), this);
    attribution_->setObjectName(QStringLiteral("attribution"));
    // Taps on the attribution belong to the map underneath.
    attribution_->setAttribute(Qt::WA_TransparentForMouseEvents);
    attribution_->setWordWrap(true);
    attribution_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(0, 0, 0, "
                                               "150); border-radius: 6px; padding: 2px 6px; "
                                               "font-size: 10px; }")
                                    .arg(COLORS.text.name()));

    const QString button_style =
        QStringLiteral(
            "QPushButton { color: %1; background: %2; border: 1px solid %3; "
            "border-radius: 8px; font-size: 20px; font-weight: bold; }"
            "QPushButton:pressed { background: %3; }")
            .arg(COLORS.text.name(), COLORS.surface.name(), COLORS.line.name());
    auto make_button = [&](const QString& text, const QString& name, const QString& spoken,
                           std::function<void()> press) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(name);
        button->setAccessibleName(spoken);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setStyleSheet(button_style);
        connect(button, &QPushButton::clicked, this, std::move(press));
        button->show();
        return button;
    };
    zoom_in_ = make_button(QStringLiteral("+"), QStringLiteral("zoom_in"),
                           QStringLiteral("Zoom in"), [this] { change_zoom(1); });
    zoom_out_ = make_button(QStringLiteral("\u2212"), QStringLiteral("zoom_out"),
                            QStringLiteral("Zoom out"), [this] { change_zoom(-1); });
    locate_ = make_button(QStringLiteral("\u25ce"), QStringLiteral("locate_me"),
                          QStringLiteral("Locate me and follow"), [this] { locate_me(); });
    attribution_->show();
    place_children();
}

void MapCanvas::place_children() {
    if (!built_) return;
    attribution_->setMaximumWidth(std::max(0, width() - 2 * kChildMargin));
    attribution_->adjustSize();
    attribution_->move(kChildMargin, height() - kChildMargin - attribution_->height());
    const int x = width() - kChildMargin - kButtonSize;
    zoom_in_->move(x, kChildMargin);
    zoom_out_->move(x, kChildMargin + kButtonSize + 6);
    locate_->move(x, kChildMargin + 2 * (kButtonSize + 6));
}

std::optional<QPointF> MapCanvas::own_position() const {
    Map at;
    if (active_mode && !ride_points.empty())
        at = ride_points.at(ride_points.size() - 1).to_map();
    else if (options_.last_location)
        at = options_.last_location();
    const Value* lon = at.find(u"longitude");
    const Value* lat = at.find(u"latitude");
    if (!lon || !lat || !lon->is_number() || !lat->is_number()) return std::nullopt;
    const double x = lon->to_real();
    const double y = lat->to_real();
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return QPointF(wrap_lon(x), clamp_lat(y));
}

void MapCanvas::locate_me() {
    const std::optional<QPointF> own = own_position();
    if (!own) return;
    following = true;
    center = *own;
    last_tile_signature_.clear();
    refresh_visible_tiles();
    update();
}

QRectF MapCanvas::visible_bounds() const {
    const QPointF middle = lonlat_to_world(center, zoom);
    const QPointF half(width() / 2.0, height() / 2.0);
    const QPointF north_west = world_to_lonlat(middle - half, zoom);
    const QPointF south_east = world_to_lonlat(middle + half, zoom);
    // A view wider than the world, or across the date line, is taken as the whole width.
    double west = north_west.x(), east = south_east.x();
    if (east <= west) {
        west = -180.0;
        east = 180.0;
    }
    return QRectF(QPointF(west, south_east.y()), QPointF(east, north_west.y()));
}

}  // namespace kelvaro
