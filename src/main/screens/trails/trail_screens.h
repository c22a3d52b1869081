#pragma once
// TrailScreens: trail discovery (MAP tab): the map screen with its search and filters, the trail
// and riding-area details, the offline data screen, and the actions behind them: searching,
// showing an area on the map, saving a trail and saving the trail list's metadata for offline
// use. The lists themselves arrive through MapDataFeed.

#include <QPointF>
#include <QPointer>

#include "core/value.h"
#include "main/shell/catalogue_rows.h"
#include "main/shell/screen_group.h"

class QScrollArea;

namespace kelvaro {

class TrailScreens : public ScreenGroup {
public:
    explicit TrailScreens(const ScreenContext& context);

    void map_();
    void trail_detail_();
    void riding_area_detail_();
    void offline_regions_();

    // The search of the map screen: a blank term browses around `map_center`, any other term
    // searches nationwide. The vehicle and kind values are the pickers' values.
    QCoro::Task<> _search_trails_filtered(QString query, QString vehicle, QString kind);
    // Toggles the trail on the phone, then tells the account (or queues it) where that applies.
    QCoro::Task<> _save_selected(Map trail);
    // Keeps the first trails of the current list on the phone as a new region.
    void _download_region();
    void _show_area_on_map(const Map& area);
    // The middle vertex of the trail's first line; `map_center` without one.
    QPointF _trail_center(const Map& trail) const;

    // The map screen lists at most this many of each; its map draws them all.
    static constexpr qsizetype kListed = 20;
    // A saved region keeps at most this many trails.
    static constexpr qsizetype kRegionTrails = 120;

    // The map screen's map; valid while the screen is shown.
    QPointer<MapCanvas> discovery_map;

private:
    QWidget* map_panel_(MapCanvas* map, int height) const;
    QWidget* trail_facts_(const Map& trail) const;
    QWidget* area_facts_(const Map& area) const;

    CatalogueRows rows_;
};

// Trail ids that exist only in map data: saved on the phone, never sent to the service.
bool is_map_data_trail(const QString& trail_id);

}  // namespace kelvaro
