#pragma once
// TrailScreens: trail discovery (MAP tab): the map screen with its search and filters, the trail
// and riding-area details, the offline data screen with its regions and their chooser, and the
// actions behind them: searching, showing an area on the map, saving a trail and keeping a
// region for offline use. The lists themselves arrive through MapDataFeed; without coverage the
// map screen lists what the regions holding its centre keep.

#include <QCoreApplication>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <optional>

#include "core/value.h"
#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_group.h"
#include "map_canvas/tile_pins.h"

class QFrame;
class QLabel;
class QProgressBar;
class QScrollArea;

namespace kelvaro {

class OfflineRegions;
class RouteOverlay;

class TrailScreens : public ScreenGroup {
    Q_DECLARE_TR_FUNCTIONS(TrailScreens)

public:
    explicit TrailScreens(const ScreenContext& context);
    ~TrailScreens() override;

    void map_();
    // The map screen takes in new lists in place: the map's layers and the two list sections.
    bool refresh_shown(const QString& screen) override;
    void trail_detail_();
    void riding_area_detail_();
    void offline_regions_();
    void region_chooser_();

    // The search of the map screen: a blank term browses around `map_center`, any other term
    // searches nationwide. The vehicle and kind values are the pickers' values.
    QCoro::Task<> _search_trails_filtered(QString query, QString vehicle, QString kind);
    // Toggles the trail on the phone, then tells the account (or queues it) where that applies.
    QCoro::Task<> _save_selected(Map trail);
    // Opens the region chooser over `bounds` (degrees, top the south edge) from zoom - 2 to
    // 16, or says why the map source allows none. Without bounds: the map screen's view, or
    // 10 km around the map's centre.
    void _download_region(std::optional<QRectF> bounds = std::nullopt,
                          QString legacy_id = QString());
    // The chooser's region kept and its download started, then its trails and areas looked up.
    QCoro::Task<> _start_region();
    // The region's trails and areas through the catalogue's lookups around its middle.
    QCoro::Task<> _save_region_rows(QString id);
    OfflineRegions& regions() { return *regions_; }
    void _show_area_on_map(const Map& area);
    // The middle vertex of the trail's first line; `map_center` without one.
    QPointF _trail_center(const Map& trail) const;

    // The map screen lists at most this many of each; its map draws them all.
    static constexpr qsizetype kListed = 20;
    // The highest zoom a region keeps.
    static constexpr int kRegionMaxZoom = 16;

    // The map screen's map; valid while the screen is shown.
    QPointer<MapCanvas> discovery_map;
    // The trail detail's marks over its map, when the trail has any; valid while it is shown.
    QPointer<RouteOverlay> trail_marks;
    // The imported trails' marks over the map screen's map, when they have any.
    QPointer<RouteOverlay> discovery_marks;

private:
    // What the chooser shows until the download starts.
    struct RegionDraft {
        PinnedArea area;
        QString name;
        QString legacy_id;  // an older record to turn into this region
    };
    // What the shown map screen lists, and the parts that change when the lists do.
    struct MapScreenParts {
        QPointer<QLabel> tally, trails_heading;
        QPointer<QWidget> no_areas, area_rows, no_trails, trail_rows;
        List shown_areas, shown_trails;
        QPointF shown_center;
    };

    QWidget* map_panel_(MapCanvas* map, int height) const;
    // The lists the map screen shows: the service's, or without them the saved regions' there.
    struct Listed {
        List trails, areas;
    };
    Listed listed_() const;
    // The trails the map draws: the listed ones, then the phone's own (imported files).
    List map_trails_(const List& listed) const;
    // The parts that follow the lists: rows, empty notes, the trails' heading, the tally.
    void show_lists_(MapScreenParts& parts, const Listed& listed) const;
    QString tally_text_(const Listed& listed) const;
    QWidget* trail_facts_(const Map& trail) const;
    // Whether the starred machine may ride `trail`, its seasonal line, and that the source's
    // rules decide.
    QFrame* machine_card_(const Map& trail) const;
    // The garage's starred machine; empty when none.
    Map starred_machine_() const;
    QWidget* area_facts_(const Map& area) const;
    QWidget* region_panel_(const Map& region);
    QWidget* budget_row_();
    void show_region_progress_(const QString& id);
    void on_region_changed_(const QString& id);

    CatalogueRows rows_;
    std::unique_ptr<OfflineRegions> regions_;
    RegionDraft draft_;
    // The offline screen's progress of each downloading region, updated in place.
    struct ProgressWidgets {
        QPointer<QProgressBar> bar;
        QPointer<QLabel> line;
        QString status;  // as rendered: a change renders the screen again
    };
    QHash<QString, ProgressWidgets> progress_widgets_;
    MapScreenParts map_parts_;
};

// Trail ids that exist only in map data: saved on the phone, never sent to the service.
bool is_map_data_trail(const QString& trail_id);

}  // namespace kelvaro
