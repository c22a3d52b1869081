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

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QStaticText>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/value.h"
#include "map_canvas/map_settings.h"
#include "map_canvas/polyline_runs.h"
#include "map_canvas/tile_cache.h"
#include "map_canvas/tile_store.h"
#include "map_canvas/trail_geometry.h"

class QLabel;
class QNativeGestureEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTouchEvent;

namespace kelvaro {

class Clock;
struct BuildInfo;
struct TileRange;

// What MapCanvas reaches outside itself through; every default is the real facility.
struct MapCanvasOptions {
    // Map settings, read at every use; default: the built-in MapSettings.
    std::function<MapSettings()> settings;
    // The last LocationFix; an empty map means no position. Default: never a position.
    std::function<Map()> last_location;
    // Whether the rider reads distances in feet and miles; default: metres and kilometres.
    std::function<bool()> imperial_units;
    // Carries the tile downloads; default: one manager shared by every control.
    QNetworkAccessManager* network = nullptr;
    // The "map_tiles" directory; default data_path("map_tiles").
    QString cache_root;
    // Unix time for cache freshness; default system_clock().
    Clock* clock = nullptr;
    // Home-page URL and application id for the request headers; default current().
    const BuildInfo* build = nullptr;
    // Memory for the street and composed tiles; past it, tiles not shown are dropped, least
    // recently shown first.
    qint64 tile_memory_bytes = qint64(96) << 20;
    // Size of the disk cache; past it, the oldest tiles are deleted away from the GUI thread.
    qint64 disk_cache_bytes = qint64(256) << 20;
};

// The scale bar: a round length in the rider's units ("200 m", "2 km", "500 ft", "1 mi") and
// the pixels it spans at `metres_per_pixel`, the longest such length within `max_pixels`.
struct ScaleBar {
    double pixels = 0.0;
    QString text;
};
ScaleBar scale_bar_for(double metres_per_pixel, bool imperial, double max_pixels);
inline constexpr double kScaleBarMaxPixels = 100.0;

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
    // Indices into `ride_points` where a segment of the ride starts: the line breaks there.
    // Set before `configure` hands over the points it applies to.
    List ride_segment_starts;
    List trail_rows;  // TrailRow maps
    List area_rows;   // RidingArea maps
    // Locate-me: the view keeps the rider's position in its middle, through zooms and updates,
    // until a drag moves it.
    bool following = false;

    // The lists are kept as given, not copied. Without a centre, active mode with points
    // centres on the last point; otherwise the centre stays. The zoom never changes here.
    void configure(bool is_active, List points = {}, List trails = {},
                   std::optional<QPointF> map_center = std::nullopt, List areas = {});

    // Read-only views of the tile state, for the screens' diagnostics and for tests.
    bool has_tile(const QString& key) const;
    qsizetype tile_count() const { return store_.street_count(); }
    // Street and composed tiles together.
    qint64 tile_bytes() const { return store_.bytes(); }
    qsizetype loading_count() const { return requests_.size(); }
    const QString& last_tile_signature() const { return last_tile_signature_; }
    // The shown rectangle in degrees: left is the west edge, top the south edge (so a
    // QRectF's width and height stay positive), clamped to the world.
    QRectF visible_bounds() const;
    // Work for the view still under way away from the GUI thread: trail geometry, composed
    // tiles, or a new trail list not yet on screen.
    bool layers_pending() const;
    // The locate-me button: centres on the rider and follows; nothing without a position.
    void locate_me();
    // The rider's position: the ride's last point in active mode, else the last fix.
    std::optional<QPointF> own_position() const;
    // Ground metres one pixel spans at the middle of the view.
    double metres_per_pixel() const;
    // The scale bar drawn at the bottom right.
    ScaleBar scale_bar() const;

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
    // A double click zooms in a level about the point, as a double tap does.
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Finger {
        int id = 0;
        QPointF position;
    };

    // Tiles (map_canvas_tiles.cpp).
    struct WantedTile {
        TileId id;
        QString key;
        QString path;  // its cache file
        QImage cached;
        bool pinned = false;  // an offline region holds it: shown whatever its age
    };
    void refresh_visible_tiles();
    // The tiles of `range`, less those of `inner`, neither kept nor on their way; each once.
    void collect_missing(const TileRange& range, const TileRange* inner, const QString& space,
                         QSet<QString>& seen, std::vector<WantedTile>& wanted) const;
    void queue_read_ahead(const TileRange& range, const QString& space, QSet<QString>& seen,
                          const MapSettings& s);
    void post_read_ahead();
    void read_ahead();
    bool awaiting_read_ahead(const TileId& street) const;
    const Clock& clock() const;
    // Fresh cache files first, read at once; a download for every other tile.
    void load_tiles(std::vector<WantedTile>& wanted, const MapSettings& s);
    void download_tile(const WantedTile& tile, const MapSettings& s);
    void tile_completed(QNetworkReply* reply, const WantedTile& tile);
    void abandon_downloads();
    // Within the memory budget again, keeping every tile of the view.
    void prune_tiles();
    bool in_view(const TileId& id) const;

    // Trails composed over the street tiles away from the GUI thread (map_canvas_layers.cpp).
    void follow_trail_rows();
    void read_trail_rows();
    void schedule_layers();
    void start_level(int level_zoom);
    void compose(const TileId& cell, const TileStore::Entry* street);
    void composed(const TileId& cell, QImage image, bool over_street_tile);
    void land_when_ready();
    quint32 take_layer();
    // Runs `work` on the map's pool and hands its result to `deliver` on the GUI thread,
    // unless this control is gone by then.
    template <typename Work, typename Deliver>
    void run_in_pool(Work work, Deliver deliver);
    struct Mailbox;
    static std::shared_ptr<Mailbox> make_mailbox(MapCanvas* canvas);
    void close_mailbox();

    // Drawing (map_canvas_paint.cpp).
    void draw_tiles(QPainter& painter, QPointF origin);
    // Tiles of the zoom a level out or in, for a cell whose own is still to come; false when
    // they do not cover it.
    bool place_placeholder(const TileId& cell, const QRectF& target);
    void draw_areas(QPainter& painter, QPointF origin);
    void follow_area_rows(const QFont& font);
    void draw_ride(QPainter& painter, QPointF origin);
    void follow_ride_points();
    void reduce_ride();
    void commit_ride_pieces();
    void draw_device(QPainter& painter, QPointF origin) const;
    void draw_scale_bar(QPainter& painter) const;
    // Screen position = world position + origin.
    QPointF screen_origin() const;

    // Input (map_canvas_input.cpp).
    bool dispatch_event(QEvent* event);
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
    std::shared_ptr<Mailbox> mailbox_;
    TileCache cache_;
    QNetworkAccessManager* network_ = nullptr;

    TileStore store_;
    quint64 frame_ = 0;  // counts redraws, for the store's least recently shown
    QHash<QString, QPointer<QNetworkReply>> requests_;
    QString last_tile_signature_;
    // Fresh cache files just outside the view, read a slice per turn; the next at the back.
    struct ReadAhead {
        std::vector<WantedTile> tiles;
        qint64 max_age_seconds = 0;
        bool posted = false;
        // Cache files found missing or stale, so that each ride update does not try them
        // again; a download of the tile takes it off.
        QSet<QString> not_on_disk;
    };
    ReadAhead read_ahead_;

    bool dragging_ = false;
    double mouse_drag_distance_ = 0.0;
    QPointF last_mouse_position_;
    std::vector<Finger> touches_;  // in touch-down order
    QHash<int, QPointF> touch_starts_;
    double pinch_distance_ = 0.0;
    QPointF pinch_centroid_;
    bool pinch_active_ = false;
    // The last single-finger tap, for a second one to make a double tap.
    std::optional<QPointF> last_tap_at_;
    QElapsedTimer last_tap_timer_;
    int wheel_remainder_ = 0;

    bool built_ = false;
    QList<Qt::GestureType> grabbed_gestures_;
    QLabel* attribution_ = nullptr;
    QPushButton* zoom_in_ = nullptr;
    QPushButton* zoom_out_ = nullptr;
    QPushButton* locate_ = nullptr;

    // Reused between redraws so that a frame allocates nothing for its polylines and tiles.
    PolylineRuns runs_;
    struct PlacedTile {
        const QImage* image;
        QRectF target;
        QRectF source;
    };
    std::vector<PlacedTile> placed_;

    // The ride track projected once (unit Mercator) and reduced once per zoom, carried on as
    // the recorder adds points, so a ride update reads only its new points.
    struct RideTrack {
        List list;
        qsizetype count = 0;  // entries of `list` read
        Map first, last;      // the first and last entries read, when they are maps
        std::vector<QPointF> unit;
        int zoom = -1;
        size_t reduced = 0;         // entries of `unit` taken into `kept`
        std::vector<QPointF> kept;  // world pixels of `zoom`
        QPointF pending;            // the last point, when it lies too near the last kept one
        bool has_pending = false;
        qreal ratio = 1.0;
        // What is stroked: `kept` and the pending point, in pieces of kPiece vertices.
        std::vector<QPointF> line;
        struct Piece {
            quint32 first = 0;
            quint32 count = 0;
            QRectF box;
        };
        std::vector<Piece> pieces;
        size_t committed = 0;  // pieces stroked into the cells
        struct Cell {
            qint64 column = 0;
            qint64 row = 0;
            QImage casing, line;  // null where no committed piece passes
        };
        QHash<quint64, Cell> cells;  // of a grid in world pixels of `zoom`
        quint64 epoch = 0;           // changes whenever the cells start afresh
    };
    RideTrack ride_;
    quint64 ride_epochs_ = 0;
    bool ride_job_ = false;  // cells being stroked on the pool
    // The previous zoom's cells, shown scaled while the new zoom's are stroked.
    struct RidePlaceholder {
        int zoom = -1;
        QHash<quint64, RideTrack::Cell> cells;
    };
    RidePlaceholder ride_placeholder_;
    void start_ride_cells(std::vector<RideTrack::Cell> cells);
    // The ride cells that a view with its top-left world pixel at -corner touches.
    QRect ride_cell_range(QPointF corner) const;
    // Strokes the few cells of the view that are missing at once, or sends many to the pool;
    // true when the view's cells are all there.
    bool prepare_ride_cells();
    void draw_ride_placeholder(QPainter& painter, QPointF corner) const;

    // The riding areas as drawn: projected once (unit Mercator), colour and label laid out.
    struct AreaMarks {
        List rows;
        qsizetype row_count = -1;
        qreal ascent = 0.0;  // of the label font
        struct Mark {
            QPointF unit;
            QColor color;
            QStaticText label;
        };
        std::vector<Mark> marks;
    };
    AreaMarks area_marks_;
    std::vector<const RideTrack::Cell*> shown_cells_;
    // Strokes pieces [first, end) of `line` into the cell's casing and line.
    static void stroke_ride_cell(const std::vector<QPointF>& line,
                                 const std::vector<RideTrack::Piece>& pieces, qreal ratio,
                                 RideTrack::Cell& cell, size_t first, size_t end);

    // A trail list as the layers know it. Trail rows are replaced whole by their screens (a
    // new list, through configure), so the list's identity and length tell a new one. Its
    // composed tiles are the store's layer `layer`.
    struct TrailGeneration {
        quint32 layer = 0;  // 0: no trails to draw
        List rows;
        qsizetype row_count = -1;
        std::shared_ptr<const TrailSource> unit;                  // projected; null while that runs
        std::map<int, std::shared_ptr<const TrailLevel>> levels;  // by zoom
    };
    // The newest list, and the one on screen: the one shown stays until every tile of the
    // view is composed for the newest, so a new list never leaves a frame without trails.
    TrailGeneration latest_;
    TrailGeneration shown_;
    // The newest list's rows being read, a slice per turn; null once read.
    struct TrailReading {
        List rows;
        qsizetype next = 0;
        TrailSource source;
    };
    std::shared_ptr<TrailReading> reading_;
    quint32 last_layer_ = 0;
    qreal composed_ratio_ = 1.0;  // pixel ratio of the composed tiles
    bool projecting_ = false;
    QSet<int> levels_in_flight_;  // zoom levels of the newest list being prepared
    QSet<quint64> composing_;     // composed tiles under way
};

}  // namespace kelvaro
