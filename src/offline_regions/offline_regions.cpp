/*
 * Manages the map regions saved for offline use: their records in the store, their pins in the
 * tile cache, their saved rows and the one download that runs at a time. The records drive it:
 * start_next looks among them for a region marked DOWNLOADING, and the methods that queue, pause,
 * finish or remove one end by calling it. The download reports back through on_progress and
 * on_complete. Pins are rebuilt from the records at the start and when a region is added or
 * removed. Deleting a removed region's tiles goes to the thread pool.
 */
#include "offline_regions/offline_regions.h"

#include <QDirIterator>
#include <QFile>
#include <QFuture>
#include <QSet>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "map_canvas/map_projection.h"
#include "map_canvas/tile_cache.h"
#include "map_canvas/tile_request.h"
#include "offline_regions/region_files.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace kelvaro {

namespace {

const QString kDownloading = QStringLiteral("DOWNLOADING");
const QString kPaused = QStringLiteral("PAUSED");
const QString kReady = QStringLiteral("READY");
const QString kRegions = QStringLiteral("regions");
// Until the cache says otherwise: about what a street-map tile of open country weighs.
constexpr qint64 kAssumedTileBytes = 25000;
// The most files that average_tile_bytes looks at, so that an estimate does not walk a large
// cache.
constexpr int kSampledTiles = 256;

// Tile deletions under way, shared by the whole process, since one may outlive the OfflineRegions
// that started it. The mutex guards the vector.
struct Removals {
    std::mutex mutex;
    std::vector<QFuture<void>> running;
};

Removals& removals() {
    static Removals instance;
    return instance;
}

bool is_public_osm(const QString& url_template) {
    const QString host = tile_url(url_template, 0, 0, 0).host().toLower();
    // The leading dot admits subdomains such as "a.tile.openstreetmap.org" but not another host
    // whose name merely ends in the same letters.
    return host == u"tile.openstreetmap.org" || host.endsWith(u".tile.openstreetmap.org");
}

// Counts in powers of two: 1572864 bytes read "1.5 MB", and from 1 << 30 on the text changes to
// GB.
QString megabytes(qint64 bytes) {
    if (bytes >= (qint64(1) << 30))
        return QString::number(double(bytes) / double(qint64(1) << 30), 'f', 2) +
               QStringLiteral(" GB");
    return QString::number(double(bytes) / double(1 << 20), 'f', 1) + QStringLiteral(" MB");
}

// The edges count as inside. A NaN coordinate fails the comparisons, so a place without a position
// is held by no area.
bool holds(const PinnedArea& area, QPointF lonlat) {
    return lonlat.x() >= area.west && lonlat.x() <= area.east && lonlat.y() >= area.south &&
           lonlat.y() <= area.north;
}

// Squared distance in degrees with longitude shrunk by latitude: enough to order by.
double distance2(QPointF a, double lon, double lat) {
    // At latitude 60 the cosine is 0.5, so one degree of longitude counts as half a degree of
    // latitude.
    const double dx = (lon - a.x()) * std::cos(a.y() * M_PI / 180.0);
    const double dy = lat - a.y();
    return dx * dx + dy * dy;
}

// Unusable vertices are skipped one by one, so the rest of their line still counts.
template <typename F>
void for_each_vertex(const Map& trail, F&& visit) {
    for (const Value& part : trail.list(u"geometry_parts")) {
        const List* line = part.list_ptr();
        if (!line) continue;
        for (const Value& vertex : *line) {
            const List* position = vertex.list_ptr();
            if (position && position->size() >= 2 && position->at(0).is_number() &&
                position->at(1).is_number())
                visit(position->at(0).to_real(), position->at(1).to_real());
        }
    }
}

// One vertex within the area is enough; the trail is then kept whole, including what lies outside.
bool trail_inside(const Map& trail, const PinnedArea& area) {
    bool inside = false;
    for_each_vertex(trail, [&](double lon, double lat) {
        inside = inside || holds(area, {lon, lat});
    });
    return inside;
}

QPointF area_point(const Map& area) {
    const Map at = area.map(u"location");
    // NaN, not 0, stands for a missing coordinate, which would otherwise place the row at
    // longitude and latitude zero.
    return {at.real(u"longitude", NAN), at.real(u"latitude", NAN)};
}

double trail_distance2(const Map& trail, QPointF from) {
    // Stays infinite for a trail without usable vertices, which sorts it last.
    double best = INFINITY;
    for_each_vertex(
        trail, [&](double lon, double lat) { best = std::min(best, distance2(from, lon, lat)); });
    return best;
}

// Runs on a pool thread. The region's own pin must be gone before it starts, or it would find the
// tiles pinned and delete none. Tiles that an overlapping region shares are still pinned and stay.
void delete_tiles(const QString& root, const PinnedArea& gone) {
    const TileCache cache(root);
    for (int zoom = gone.min_zoom; zoom <= gone.max_zoom; ++zoom) {
        const TileSpan span = area_tiles(gone, zoom);
        for (qint64 row = span.first_row; row <= span.last_row; ++row) {
            for (qint64 column = span.first_column; column <= span.last_column; ++column) {
                // The pins as they are now: a region saved since the delete holds its tiles.
                if (!is_pinned(root, gone.space, zoom, column, row))
                    QFile::remove(cache.tile_path(gone.space, zoom, column, row));
            }
        }
    }
}

void keep_missing(List& rows, const List& kept) {
    QSet<QString> ids;
    for (const Value& row : rows) ids.insert(row.to_map().value(u"id").as_text());
    for (const Value& row : kept) {
        const QString id = row.to_map().value(u"id").as_text();
        // A new row wins over a kept one with the same id. Kept rows without an id are let go, as
        // nothing could tell whether the new rows hold them already.
        if (!id.isEmpty() && !ids.contains(id)) rows.append(row);
    }
}

}  // namespace

OfflineRegions::OfflineRegions(OfflineStore& store, Options options, QObject* parent)
    : QObject(parent),
      store_(store),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &system_clock()) {
    if (options_.tiles_root.isEmpty()) options_.tiles_root = data_path(QStringLiteral("map_tiles"));
    if (options_.regions_root.isEmpty())
        options_.regions_root = data_path(QStringLiteral("map_regions"));
    // Pins go in before a download can start, so that tiles already on disk are held from the
    // beginning.
    update_pins();
    // Picks up a region that was still marked DOWNLOADING when the last run ended.
    start_next();
}

OfflineRegions::~OfflineRegions() {
    // The figures shown until the next launch counts the disk again.
    if (!download_) return;
    // The status is left at DOWNLOADING, which is what makes the next launch carry on with the
    // region.
    if (Map* region = record(downloading_id_)) {
        const RegionProgress& p = download_->progress();
        region->insert(QStringLiteral("tiles_done"), p.done);
        region->insert(QStringLiteral("bytes"), p.bytes);
        region->insert(QStringLiteral("progress"), p.total > 0 ? int(p.done * 100 / p.total) : 0);
        store_.save_store();
    }
}

RegionSource OfflineRegions::source() const {
    // Asked anew at each call, so a changed configuration counts from the next call on.
    return options_.source ? options_.source() : RegionSource{};
}

// An empty text means that downloads are allowed. The refusals are a missing template, one that
// does not make a web address, and the public OpenStreetMap servers.
QString OfflineRegions::source_refusal() const {
    const QString url = source().offline_tile_url;
    if (url.isEmpty() || !is_web_url(tile_url(url, 0, 0, 0)) || is_public_osm(url))
        return QStringLiteral("This map source does not allow offline downloads");
    return {};
}

std::optional<PinnedArea> OfflineRegions::area_of(const Map& region) {
    // All six must be there as numbers. A record without them has no tiles of its own, and
    // status_of shows it as METADATA.
    for (const char16_t* key : {u"west", u"south", u"east", u"north", u"min_zoom", u"max_zoom"}) {
        const Value* value = region.find(key);
        if (!value || !value->is_number()) return std::nullopt;
    }
    PinnedArea area;
    area.space = TileCache::safe_namespace(region.text(u"provider"));
    area.west = region.real(u"west");
    area.south = region.real(u"south");
    area.east = region.real(u"east");
    area.north = region.real(u"north");
    // Clamped while still 64 bits wide, as a huge stored number could otherwise wrap into a valid
    // zoom in the cast to int.
    area.min_zoom = int(std::clamp<qint64>(region.integer(u"min_zoom"), 0, kMaxTileZoom));
    area.max_zoom = int(std::clamp<qint64>(region.integer(u"max_zoom"), 0, kMaxTileZoom));
    if (!normalise_area(area)) return std::nullopt;
    return area;
}

// Tries the figures of regions on the same map first, then a sample of cached files, then the
// fixed assumption. Regions of 300 tiles in 6000000 bytes and 100 tiles in 1000000 bytes give
// 7000000 / 400 = 17500.
qint64 OfflineRegions::average_tile_bytes(const QString& space) const {
    qint64 tiles = 0, bytes = 0;
    for (const Value& entry : regions()) {
        const Map* region = entry.map_ptr();
        if (!region || TileCache::safe_namespace(region->text(u"provider")) != space) continue;
        tiles += region->integer(u"tiles_done");
        bytes += region->integer(u"bytes");
    }
    if (tiles > 0 && bytes > 0) return bytes / tiles;
    QDirIterator it(options_.tiles_root + QLatin1Char('/') + space, {QStringLiteral("*.png")},
                    QDir::Files, QDirIterator::Subdirectories);
    for (int seen = 0; seen < kSampledTiles && it.hasNext(); ++seen) {
        bytes += it.nextFileInfo().size();
        ++tiles;
    }
    return tiles > 0 && bytes > 0 ? bytes / tiles : kAssumedTileBytes;
}

RegionEstimate OfflineRegions::estimate(PinnedArea area) const {
    // The caller's namespace is overwritten, as a new region is downloaded from the current
    // source.
    area.space = TileCache::safe_namespace(source().provider);
    RegionEstimate e;
    if (normalise_area(area)) {
        e.tiles = area_tile_count(area);
        e.bytes = e.tiles * average_tile_bytes(area.space);
    }
    e.used_bytes = used_bytes();
    e.budget_bytes = budget_bytes();
    return e;
}

QString OfflineRegions::refusal(const PinnedArea& area) const {
    // The source is asked first: the estimate that follows may have to read the disk.
    QString refused = source_refusal();
    if (!refused.isEmpty()) return refused;
    const RegionEstimate e = estimate(area);
    if (e.tiles == 0) return QStringLiteral("This area holds no map tiles");
    // A region that fills the budget exactly is accepted: with 300 used of 500, one of 200 fits
    // and one of 201 does not.
    if (e.used_bytes + e.bytes > e.budget_bytes) {
        return QStringLiteral(
                   "This region needs about %1, but only %2 of the %3 offline budget "
                   "is free")
            .arg(megabytes(e.bytes), megabytes(e.free_bytes()), megabytes(e.budget_bytes));
    }
    return {};
}

List OfflineRegions::regions() const {
    return store_.data.list(kRegions);
}

List OfflineRegions::writable_regions() {
    Value* value = store_.data.find(kRegions);
    if (value && value->list_ptr()) return *value->list_ptr();
    List fresh;
    // An entry that is missing or no list is replaced in the store, so that later changes have a
    // list to go to.
    store_.data.insert(kRegions, fresh);
    return fresh;
}

// Callers write through the returned pointer and expect the stored record to change, which relies
// on a copied List sharing its rows with the store. Null when no record has the id, so callers
// test it.
Map* OfflineRegions::record(const QString& id) {
    List list = writable_regions();
    for (qsizetype i = 0; i < list.size(); ++i) {
        Map* region = list[i].map_ptr();
        if (region && region->value(u"id").as_text() == id) return region;
    }
    return nullptr;
}

std::optional<Map> OfflineRegions::region(const QString& id) const {
    for (const Value& entry : regions()) {
        const Map* region = entry.map_ptr();
        if (region && region->value(u"id").as_text() == id) return *region;
    }
    return std::nullopt;
}

// Creates a region, or gives the record named by legacy_id bounds and a download while keeping its
// id. An empty result means that nothing was added: the area was unusable or refused, or the
// trails file could not be written.
QString OfflineRegions::add(const QString& name, PinnedArea area, const QString& legacy_id) {
    area.space = TileCache::safe_namespace(source().provider);
    if (!normalise_area(area) || !refusal(area).isEmpty()) return {};
    const RegionEstimate e = estimate(area);
    Map* legacy = legacy_id.isEmpty() ? nullptr : record(legacy_id);
    const QString id = legacy ? legacy_id : store_.new_uuid();
    if (legacy) {
        // Its trails go to a file of their own; the record keeps only facts, and keeps them
        // all when that file cannot be written.
        if (!write_region_rows(options_.regions_root, id, {legacy->list(u"trails"), List{}}))
            return {};
        legacy->remove(u"trails");
    }
    Map fresh{{"id", id}};
    // A legacy record is edited in place; a fresh one is built aside and reaches the store
    // complete, through add_region.
    Map& region = legacy ? *legacy : fresh;
    const QString trimmed = name.trimmed();
    region.insert(QStringLiteral("name"),
                  trimmed.isEmpty() ? QStringLiteral("Offline region") : trimmed);
    region.insert(QStringLiteral("status"), kDownloading);
    region.insert(QStringLiteral("size"), megabytes(e.bytes));
    region.insert(QStringLiteral("updated"), clock_->local_date_text());
    region.insert(QStringLiteral("progress"), 0);
    region.insert(QStringLiteral("west"), area.west);
    region.insert(QStringLiteral("south"), area.south);
    region.insert(QStringLiteral("east"), area.east);
    region.insert(QStringLiteral("north"), area.north);
    region.insert(QStringLiteral("min_zoom"), area.min_zoom);
    region.insert(QStringLiteral("max_zoom"), area.max_zoom);
    region.insert(QStringLiteral("provider"), area.space);
    // Figures from the estimate stand in until on_complete replaces the count and size with the
    // real ones.
    region.insert(QStringLiteral("tile_count"), e.tiles);
    region.insert(QStringLiteral("estimated_bytes"), e.bytes);
    region.insert(QStringLiteral("tiles_done"), 0);
    region.insert(QStringLiteral("bytes"), 0);
    // A legacy record may already carry these counts, which are kept.
    if (!region.contains(u"trail_count")) region.insert(QStringLiteral("trail_count"), 0);
    if (!region.contains(u"area_count")) region.insert(QStringLiteral("area_count"), 0);
    if (legacy) {
        legacy->note_changed();
        store_.save_store();
    } else {
        store_.add_region(fresh);
    }
    // Rows cached under this id may be older than the file just written for a legacy record.
    rows_.remove(id);
    // Pinned before the download begins, so that a trim cannot take tiles it has just stored.
    update_pins();
    emit region_changed(id);
    start_next();
    return id;
}

// Keeps the rows that belong to the region's rectangle, merges them with those saved before, and
// writes file and counts. An unknown id, or a record without usable bounds, is ignored.
void OfflineRegions::set_rows(const QString& id, const List& trails, const List& areas) {
    Map* region = record(id);
    if (!region) return;
    const std::optional<PinnedArea> area = area_of(*region);
    if (!area) return;
    RegionRows rows;
    for (const Value& entry : trails) {
        const Map* trail = entry.map_ptr();
        if (trail && trail_inside(*trail, *area)) rows.trails.append(*trail);
    }
    for (const Value& entry : areas) {
        const Map* riding_area = entry.map_ptr();
        if (riding_area && holds(*area, area_point(*riding_area))) rows.areas.append(*riding_area);
    }
    // A lookup answers nothing when it fails too, and the catalogue may since have dropped a
    // trail the rider saved: rows already kept stay unless the answer holds them anew.
    if (const std::optional<RegionRows> kept = read_region_rows(options_.regions_root, id)) {
        keep_missing(rows.trails, kept->trails);
        keep_missing(rows.areas, kept->areas);
    }
    // Leaves before the counts change, so that the record goes on matching the file that is still
    // there.
    if (!write_region_rows(options_.regions_root, id, rows)) return;
    region->insert(QStringLiteral("trail_count"), rows.trails.size());
    region->insert(QStringLiteral("area_count"), rows.areas.size());
    // Nothing answered: looked up again when the service next answers.
    region->insert(QStringLiteral("rows_saved"), !trails.empty() || !areas.empty());
    // Makes the next saved_rows_at read the new file.
    rows_.remove(id);
    store_.save_store();
    emit region_changed(id);
}

void OfflineRegions::start_next() {
    // One download at a time. Calling this too often is harmless, which lets the other methods
    // call it without looking first.
    if (download_) return;
    if (!source_refusal().isEmpty()) return;  // until a configuration allows it
    // The first waiting region in stored order is taken; the others keep their status until a
    // later call reaches them.
    for (const Value& entry : regions()) {
        const Map* region = entry.map_ptr();
        if (!region || region->text(u"status") != kDownloading) continue;
        const std::optional<PinnedArea> area = area_of(*region);
        // The template serves the service's map of now: a region of another map waits for it,
        // as its tiles would land among that map's.
        if (!area || area->space != TileCache::safe_namespace(source().provider)) continue;
        start_download(region->value(u"id").as_text(), *area, source().offline_tile_url);
        return;
    }
}

void OfflineRegions::start_download(const QString& id, const PinnedArea& area, const QString& url) {
    RegionDownloadJob job;
    job.area = area;
    job.url_template = url;
    job.cache_root = options_.tiles_root;
    job.max_age_seconds = source().cache_seconds;
    job.parallel = options_.parallel;
    job.retry_ms = options_.retry_ms;
    job.build = options_.build;
    // The id and the object are set and the signals connected before start(), so that a signal
    // sent from within it finds them in place.
    downloading_id_ = id;
    download_ = std::make_unique<RegionDownload>(job);
    // The id is captured by value, as the caller's string may be gone when the signal comes.
    connect(download_.get(), &RegionDownload::progressed, this,
            [this, id](const RegionProgress& p) { on_progress(id, p); });
    connect(download_.get(), &RegionDownload::completed, this,
            [this, id](const RegionProgress& p) { on_complete(id, p); });
    download_->start();
}

namespace {

void note_progress(Map& region, const RegionProgress& p) {
    region.insert(QStringLiteral("tiles_done"), p.done);
    region.insert(QStringLiteral("bytes"), p.bytes);
    // Rounds down: 37 of 120 tiles show as 30. A download with nothing to fetch counts as
    // complete.
    region.insert(QStringLiteral("progress"), p.total > 0 ? int(p.done * 100 / p.total) : 100);
}

}  // namespace

void OfflineRegions::on_progress(const QString& id, const RegionProgress& progress) {
    // Kept in memory only: the next save writes it, and a restart counts the disk anyway.
    if (Map* region = record(id)) note_progress(*region, progress);
    emit region_changed(id);
}

void OfflineRegions::on_complete(const QString& id, const RegionProgress& progress) {
    // Called from the download's own signal: it goes once that has returned.
    download_.release()->deleteLater();
    // With both members cleared, the start_next at the end can begin another region; before that
    // it would return at once.
    downloading_id_.clear();
    if (Map* region = record(id)) {
        note_progress(*region, progress);
        region->insert(QStringLiteral("tile_count"), progress.total);
        // Ready even when some tiles failed; their number is stored and goes out with
        // region_ready.
        region->insert(QStringLiteral("status"), kReady);
        region->insert(QStringLiteral("size"), megabytes(progress.bytes));
        region->insert(QStringLiteral("updated"), clock_->local_date_text());
        // The moment from which status_of measures the region's age.
        region->insert(QStringLiteral("downloaded_at"), clock_->unix_time_ms());
        region->insert(QStringLiteral("failed_tiles"), progress.failed);
        store_.save_store();
    }
    emit region_changed(id);
    emit region_ready(id, progress.failed);
    start_next();
}

void OfflineRegions::save_record(const QString& id) {
    store_.save_store();
    emit region_changed(id);
}

void OfflineRegions::pause(const QString& id) {
    Map* region = record(id);
    if (!region || region->text(u"status") != kDownloading) return;
    if (downloading_id_ == id) {
        // The figures live in the download object, so they are copied to the record before it is
        // destroyed.
        if (download_) note_progress(*region, download_->progress());
        download_.reset();
        downloading_id_.clear();
    }
    region->insert(QStringLiteral("status"), kPaused);
    save_record(id);
    // The slot is free now, so another waiting region moves up.
    start_next();
}

void OfflineRegions::resume(const QString& id) {
    Map* region = record(id);
    if (!region || region->text(u"status") != kPaused) return;
    // Only marks the region as waiting: if another download is running, this one starts when its
    // turn comes.
    region->insert(QStringLiteral("status"), kDownloading);
    save_record(id);
    start_next();
}

void OfflineRegions::update(const QString& id) {
    Map* region = record(id);
    // Only a finished region can be fetched anew, and only one with bounds, as start_next would
    // pass over the others and leave them waiting.
    if (!region || region->text(u"status") != kReady || !area_of(*region)) return;
    region->insert(QStringLiteral("status"), kDownloading);
    save_record(id);
    start_next();
}

void OfflineRegions::rename(const QString& id, const QString& name) {
    Map* region = record(id);
    const QString trimmed = name.trimmed();
    // A blank name is ignored and the old one stays; a long one is cut to 80 characters.
    if (!region || trimmed.isEmpty()) return;
    region->insert(QStringLiteral("name"), trimmed.left(80));
    save_record(id);
}

void OfflineRegions::remove(const QString& id) {
    // The download is dropped first, so that it is not still fetching tiles of the area about to
    // be deleted.
    if (downloading_id_ == id) {
        download_.reset();
        downloading_id_.clear();
    }
    List list = writable_regions();
    std::optional<PinnedArea> gone;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Map* region = list.at(i).map_ptr();
        if (!region || region->value(u"id").as_text() != id) continue;
        // Read before the record goes, as nothing else holds the bounds that the deletion needs.
        gone = area_of(*region);
        list.remove_at(i);
        break;
    }
    store_.save_store();
    remove_region_rows(options_.regions_root, id);
    rows_.remove(id);
    // Must come before the deletion is started, because delete_tiles spares whatever is still
    // pinned.
    update_pins();
    if (gone) {
        Removals& r = removals();
        std::lock_guard lock(r.mutex);
        // Drops finished deletions, so that the list does not grow with each removal.
        std::erase_if(r.running, [](const QFuture<void>& f) { return f.isFinished(); });
        // Root and area are captured by value, so the task does not depend on this object still
        // being there.
        r.running.push_back(QtConcurrent::run(
            [root = options_.tiles_root, area = *gone] { delete_tiles(root, area); }));
    }
    emit region_changed(id);
    start_next();
}

void OfflineRegions::wait_for_removals() {
    std::vector<QFuture<void>> running;
    {
        // The futures are copied and waited for outside the lock, so that a removal elsewhere can
        // still add its own; one added after the copy is not waited for.
        std::lock_guard lock(removals().mutex);
        running = removals().running;
    }
    for (QFuture<void>& f : running) f.waitForFinished();
}

// Null unless this region is the one being downloaded. The pointer leads into the download object,
// so it must not be kept past a pause, a removal or the download's end.
const RegionProgress* OfflineRegions::progress(const QString& id) const {
    return download_ && downloading_id_ == id ? &download_->progress() : nullptr;
}

QString OfflineRegions::status_of(const Map& region) const {
    if (!area_of(region)) return QStringLiteral("METADATA");
    const QString status = region.text(u"status");
    if (status == kReady) {
        const qint64 age_ms = clock_->unix_time_ms() - region.integer(u"downloaded_at");
        // Reaching the limit is enough: with cache_seconds at 86400 the region turns old at
        // 86400000 ms.
        if (age_ms >= source().cache_seconds * 1000) return QStringLiteral("OUT OF DATE");
    }
    return status;
}

// Merges the saved rows of the regions that contain the point, without repeating an id, nearest
// first. Rows are read from disk once per region and then served from rows_.
RegionRows OfflineRegions::saved_rows_at(QPointF lonlat) {
    RegionRows found;
    QSet<QString> trail_ids, area_ids;
    for (const Value& entry : regions()) {
        const Map* region = entry.map_ptr();
        if (!region) continue;
        const std::optional<PinnedArea> area = area_of(*region);
        if (!area || !holds(*area, lonlat)) continue;
        const QString id = region->value(u"id").as_text();
        std::shared_ptr<const RegionRows> rows = rows_.value(id);
        if (!rows) {
            // A file that cannot be read counts as empty rows, and these are cached too, so it is
            // not tried again until the region's entry is dropped from rows_.
            RegionRows read = read_region_rows(options_.regions_root, id).value_or(RegionRows{});
            // Rows are marked here, once per read, because they are const as soon as they enter
            // the cache.
            for (List* list : {&read.trails, &read.areas})
                for (qsizetype i = 0; i < list->size(); ++i)
                    if (Map* row = (*list)[i].map_ptr())
                        row->insert(QStringLiteral("saved_offline"), true);
            rows = std::make_shared<const RegionRows>(std::move(read));
            rows_.insert(id, rows);
        }
        for (const Value& trail : rows->trails) {
            const QString key = trail.to_map().value(u"id").as_text();
            // For an id saved in several regions the first region's row is used. Rows without an
            // id are all kept, as they cannot be told apart.
            if (key.isEmpty() || !trail_ids.contains(key)) {
                trail_ids.insert(key);
                found.trails.append(trail);
            }
        }
        for (const Value& riding_area : rows->areas) {
            const QString key = riding_area.to_map().value(u"id").as_text();
            if (key.isEmpty() || !area_ids.contains(key)) {
                area_ids.insert(key);
                found.areas.append(riding_area);
            }
        }
    }
    auto by_distance = [](const List& list, auto distance) {
        // Each distance is worked out once and stored beside its row, not again at each
        // comparison. The stable sort leaves rows at equal distance in region order.
        std::vector<std::pair<double, Value>> keyed;
        keyed.reserve(size_t(list.size()));
        for (const Value& row : list) keyed.emplace_back(distance(row.to_map()), row);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        List sorted;
        sorted.reserve(list.size());
        for (auto& [d, row] : keyed) sorted.append(std::move(row));
        return sorted;
    };
    found.trails = by_distance(
        found.trails, [lonlat](const Map& trail) { return trail_distance2(trail, lonlat); });
    found.areas = by_distance(found.areas, [lonlat](const Map& area) {
        const QPointF at = area_point(area);
        const double d = distance2(lonlat, at.x(), at.y());
        // A NaN would break the strict order that the sort requires; as infinity the row goes to
        // the end.
        return std::isnan(d) ? INFINITY : d;
    });
    return found;
}

qint64 OfflineRegions::budget_bytes() const {
    const qint64 set = store_.data.integer(kBudgetKey, kDefaultBudget);
    // A stored zero or negative number counts as not set.
    return set > 0 ? set : kDefaultBudget;
}

void OfflineRegions::set_budget_bytes(qint64 bytes) {
    if (bytes <= 0) return;
    store_.data.insert(kBudgetKey, bytes);
    store_.save_store();
}

qint64 OfflineRegions::used_bytes() const {
    qint64 used = 0;
    for (const Value& entry : regions()) {
        const Map* region = entry.map_ptr();
        if (!region || !area_of(*region)) continue;
        const qint64 bytes = region->integer(u"bytes");
        // A region that is not ready reserves at least its estimate, so that several waiting ones
        // cannot together promise more than the budget: with 10 of an estimated 50 bytes on disk
        // it counts as 50.
        used += region->text(u"status") == kReady
                    ? bytes
                    : std::max(bytes, region->integer(u"estimated_bytes"));
    }
    return used;
}

void OfflineRegions::source_changed() {
    // A waiting region may now be allowed, or its map may be the current one again.
    start_next();
}

// Rebuilds the whole list from the records whatever their status, so a paused region holds its
// tiles too. Records without usable bounds pin nothing.
void OfflineRegions::update_pins() {
    std::vector<PinnedArea> areas;
    for (const Value& entry : regions())
        if (const Map* region = entry.map_ptr())
            if (const std::optional<PinnedArea> area = area_of(*region)) areas.push_back(*area);
    set_pinned_areas(options_.tiles_root, std::move(areas));
}

}  // namespace kelvaro
