#pragma once
// MapCanvas: the app's street map control. It shows raster tiles of an XYZ tile server in Web
// Mercator with trails, riding areas, the ride track and the device position over them, pans
// and zooms with mouse, wheel, touch, pinch and magnify input, and reports taps on areas and
// trails. Screens make one per map they show and discard it at their next render; the disk
// cache under "map_tiles/" carries tiles from one control to the next.
//
// Settings and the device position are read through functions each time they are needed, so
// the control depends on no shared object: the app passes lambdas over ApiClient's map fields
// and NativeLocation::get_last_location.

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "core/value.h"
#include "map_canvas/map_settings.h"
#include "map_canvas/polyline_runs.h"
#include "map_canvas/tile_cache.h"

class QLabel;
class QNativeGestureEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTouchEvent;

namespace kelvaro {

class Clock;
struct BuildInfo;

// What MapCanvas reaches outside itself through; every default is the real facility.
struct MapCanvasOptions {
    // Map settings, read at every use; default: the built-in MapSettings.
    std::function<MapSettings()> settings;
    // The last LocationFix; an empty map means no position. Default: never a position.
    std::function<Map()> last_location;
    // Carries the tile downloads; default: one manager shared by every control.
    QNetworkAccessManager* network = nullptr;
    // The "map_tiles" directory; default data_path("map_tiles").
    QString cache_root;
    // Unix time for cache freshness; default system_clock().
    Clock* clock = nullptr;
    // Home-page URL and application id for the request headers; default current().
    const BuildInfo* build = nullptr;
};

class MapCanvas : public QWidget {
    Q_OBJECT
public:
    using Options = MapCanvasOptions;

    explicit MapCanvas(Options options = {}, QWidget* parent = nullptr);
    // Abandons the downloads in flight: nothing of them is kept or written.
    ~MapCanvas() override;

    // (longitude, latitude) in degrees, shown at the middle of the control.
    QPointF center{-92.2896, 34.7465};
    int zoom = 12;
    bool active_mode = false;
    List ride_points;  // RidePoint maps, oldest first
    List trail_rows;   // TrailRow maps
    List area_rows;    // RidingArea maps

    // The lists are kept as given, not copied. Without a centre, active mode with points
    // centres on the last point; otherwise the centre stays. The zoom never changes here.
    void configure(bool is_active, List points = {}, List trails = {},
                   std::optional<QPointF> map_center = std::nullopt, List areas = {});

    // Read-only views of the tile state, for the screens' diagnostics and for tests.
    bool has_tile(const QString& key) const { return tiles_.contains(key); }
    qsizetype tile_count() const { return tiles_.size(); }
    qsizetype loading_count() const { return requests_.size(); }
    const QString& last_tile_signature() const { return last_tile_signature_; }

    QSize sizeHint() const override { return {360, 280}; }

signals:
    void area_selected(const Map& area);
    void trail_selected(const Map& trail);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Finger {
        int id = 0;
        QPointF position;
    };

    // Tiles (map_canvas_tiles.cpp).
    struct WantedTile {
        int zoom = 0;
        qint64 column = 0;
        qint64 row = 0;
        QString key;
        QString path;  // its cache file
        QImage cached;
    };
    void refresh_visible_tiles();
    // Fresh cache files first, read at once; a download for every other tile.
    void load_tiles(std::vector<WantedTile>& wanted, const MapSettings& s, const QString& space);
    void download_tile(const WantedTile& tile, const MapSettings& s, const QString& space);
    void tile_completed(QNetworkReply* reply, const QString& key, const QString& cache_path);
    void abandon_downloads();

    // Drawing (map_canvas_paint.cpp).
    void draw_tiles(QPainter& painter, QPointF origin) const;
    void draw_trails(QPainter& painter, QPointF origin);
    struct TrailLayer;
    void stroke_layer(TrailLayer& layer, qreal ratio) const;
    void stroke_trails(QPainter& painter, QPointF origin, QRectF bounds, PolylineRuns& runs) const;
    void draw_areas(QPainter& painter, QPointF origin) const;
    void draw_ride(QPainter& painter, QPointF origin);
    void draw_device(QPainter& painter, QPointF origin) const;
    // Screen position = world position + origin.
    QPointF screen_origin() const;

    // Input (map_canvas_input.cpp).
    void pan(QPointF motion);
    void change_zoom(int step);
    void change_zoom_at(int step, QPointF focal);
    void activate_map_item_at(QPointF position);
    void begin_pinch();
    void handle_pinch();
    void touch_event(QTouchEvent* event);
    bool touch_begins_on_button(const QTouchEvent* event) const;
    void finger_pressed(int id, QPointF position);
    void finger_released(int id, QPointF position);
    void finger_dragged(int id, QPointF position);
    void magnify(QNativeGestureEvent* event);

    void build_children();
    void keep_drags_from_scrollers();
    void place_children();
    QString attribution_text() const;
    MapSettings settings() const;

    Options options_;
    TileCache cache_;
    QNetworkAccessManager* network_ = nullptr;

    QHash<QString, QImage> tiles_;  // by tile key, of every zoom shown
    QHash<QString, QPointer<QNetworkReply>> requests_;
    QString last_tile_signature_;

    bool dragging_ = false;
    double mouse_drag_distance_ = 0.0;
    QPointF last_mouse_position_;
    std::vector<Finger> touches_;  // in touch-down order
    QHash<int, QPointF> touch_starts_;
    double pinch_distance_ = 0.0;
    QPointF pinch_centroid_;
    bool pinch_active_ = false;
    int wheel_remainder_ = 0;

    bool built_ = false;
    QList<Qt::GestureType> grabbed_gestures_;
    QLabel* attribution_ = nullptr;
    QPushButton* zoom_in_ = nullptr;
    QPushButton* zoom_out_ = nullptr;

    // Reused between redraws so that a frame allocates nothing for its polylines.
    PolylineRuns runs_;

    // The trails, stroked once into a transparent image a margin larger than the view and
    // blitted while the zoom, the size and the list stay the same and the view stays inside
    // it. Trail rows are replaced whole by their screens (a new list, through configure),
    // so the list's identity and length tell when the layer is out of date.
    struct TrailLayer {
        QImage image;
        QPointF world_origin;  // the world point at the image's top-left corner
        int zoom = -1;
        List rows;
        qsizetype row_count = -1;
        QSize logical;  // the view plus the margins, in control pixels
    };
    TrailLayer trail_layer_;
};

}  // namespace kelvaro
