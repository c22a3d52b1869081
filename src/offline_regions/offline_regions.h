#pragma once
// OfflineRegions: the map, trails and riding areas of chosen rectangles kept on the phone for
// riding without coverage. A region's facts live in the store's "regions" (a few hundred bytes
// each); its tiles are the map's own cache files, pinned while the region exists; its trails
// and areas are a file of their own (region_files.h). Regions download one at a time, resume
// after a restart or a lost connection, and together keep within an offline budget.
//
// A region record ("regions" entry): "id", "name", "status" ("DOWNLOADING", "PAUSED" or
// "READY"), "size" (text shown), "updated" (local date), "progress" (0-100), and "west",
// "south", "east", "north", "min_zoom", "max_zoom", "provider" (the tile namespace),
// "tile_count", "tiles_done", "bytes", "trail_count", "area_count", "rows_saved" (whether its
// trails and areas were looked up) and "downloaded_at" (Unix milliseconds of the last complete
// download). Records of older versions hold "trails"
// instead of the rest: they are listed as they are and offered for a real download.
//
// Bulk downloads come only from the template the service names for them
// (`map_offline_tile_url`), never from the public OpenStreetMap standard tile server.

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/value.h"
#include "map_canvas/tile_pins.h"
#include "offline_regions/region_download.h"
#include "offline_regions/region_files.h"

namespace kelvaro {

class Clock;
class OfflineStore;
struct BuildInfo;

// What the service says about tiles, read at every use.
struct RegionSource {
    QString provider;
    QString offline_tile_url;
    qint64 cache_seconds = 604800;
};

struct OfflineRegionsOptions {
    QString tiles_root;    // default data_path("map_tiles")
    QString regions_root;  // default data_path("map_regions")
    std::function<RegionSource()> source;
    Clock* clock = nullptr;            // default system_clock()
    const BuildInfo* build = nullptr;  // default current()
    int retry_ms = 2000;
    int parallel = 4;
};

struct RegionEstimate {
    qint64 tiles = 0;
    qint64 bytes = 0;         // tiles times the average tile size measured from the cache
    qint64 used_bytes = 0;    // by the regions kept
    qint64 budget_bytes = 0;  // the offline budget
    qint64 free_bytes() const { return std::max<qint64>(0, budget_bytes - used_bytes); }
};

class OfflineRegions : public QObject {
    Q_OBJECT
public:
    using Options = OfflineRegionsOptions;
    static constexpr qint64 kDefaultBudget = qint64(2) << 30;
    // The store document's key of the budget setting.
    static inline const QString kBudgetKey = QStringLiteral("offline_budget_bytes");

    // Resumes the downloads the last run left under way.
    OfflineRegions(OfflineStore& store, Options options = {}, QObject* parent = nullptr);
    ~OfflineRegions() override;

    // The message when the map source allows no bulk download; empty when it does.
    QString source_refusal() const;
    // `area.space` is taken from the source.
    RegionEstimate estimate(PinnedArea area) const;
    // The message when the region may not be downloaded (the source, or the budget with its
    // figures); empty when it may.
    QString refusal(const PinnedArea& area) const;
    // Keeps the region and starts its download; its id, or empty when refused or when an older
    // record's trails could not be moved to their file. A `legacy_id` of an older record turns
    // that record into this region.
    QString add(const QString& name, PinnedArea area, const QString& legacy_id = {});
    // The region's trails and areas: those of the lists inside its rectangle, beside those
    // already kept that the lists lack.
    void set_rows(const QString& id, const List& trails, const List& areas);
    void pause(const QString& id);
    void resume(const QString& id);
    // Fetches again what has gone stale.
    void update(const QString& id);
    void rename(const QString& id, const QString& name);
    // Deletes its tiles (those no other region holds) away from the GUI thread, and its rows.
    void remove(const QString& id);

    // The store's region records, oldest first.
    List regions() const;
    std::optional<Map> region(const QString& id) const;
    // The download under way of that region, if any.
    const RegionProgress* progress(const QString& id) const;
    // "READY" past the tile freshness limit reads "OUT OF DATE"; an older record "METADATA".
    QString status_of(const Map& region) const;
    static std::optional<PinnedArea> area_of(const Map& region);

    // Trails and areas of the regions that hold `lonlat`, nearest to it first, each marked
    // "saved_offline"; read from their files once, then kept.
    RegionRows saved_rows_at(QPointF lonlat);

    qint64 budget_bytes() const;
    void set_budget_bytes(qint64 bytes);
    qint64 used_bytes() const;

    // Starts the downloads waiting for a source, after a new service configuration.
    void source_changed();
    // Waits for the deletions under way, for tests; the app never waits.
    static void wait_for_removals();

signals:
    // A region's record or progress changed.
    void region_changed(const QString& id);
    // A download finished; `failed` of its tiles could not be had.
    void region_ready(const QString& id, qint64 failed);

private:
    Map* record(const QString& id);
    List writable_regions();
    void save_record(const QString& id);
    void start_next();
    void start_download(const QString& id, const PinnedArea& area, const QString& url);
    void on_progress(const QString& id, const RegionProgress& progress);
    void on_complete(const QString& id, const RegionProgress& progress);
    void update_pins();
    qint64 average_tile_bytes(const QString& space) const;
    RegionSource source() const;

    OfflineStore& store_;
    Options options_;
    Clock* clock_;
    // At most one region downloads at a time; the others wait in store order.
    QString downloading_id_;
    std::unique_ptr<RegionDownload> download_;
    QHash<QString, std::shared_ptr<const RegionRows>> rows_;
};

}  // namespace kelvaro
