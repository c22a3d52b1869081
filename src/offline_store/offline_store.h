#pragma once
// OfflineStore: the on-phone document of everything the rider records (rides, the queue of
// operations still to reach the service, saved trails, metadata regions, phone vehicles, trail
// reports) and the maker of the app's identifiers.
//
// Contract:
// - `data` is the live document; screens read it and the replay edits "pending" and
//   "ride_server_ids" in place, then calls `save_store()`.
// - Every operation that changes the document ends with a save. A save serialises the document on
//   the calling (app) thread and hands the bytes to the store's writer thread, which replaces the
//   file atomically; the app thread never waits on the disk. `flush()` blocks until the newest
//   save has been written (or has failed); the destructor flushes.
// - A ride's bytes are reused between saves until the ride changes. `create_ride`, `update_ride`
//   and `finish_ride` mark their ride; code that edits a stored ride map by hand calls
//   `mark_ride_changed` before saving, with the key the ride is stored under (its id; for a ride
//   a file keeps only under another key, its id finds it too). Every key that holds a changed
//   map is written afresh. A different map stored under a ride id is always noticed.
//   Queued operations and reports are never edited after being added, so their bytes are reused
//   by identity; a mark that is also a waypoint of a ride is written afresh whenever its ride is.
// - A store file that exists but cannot be read as a JSON object is moved aside, never
//   overwritten, and the document starts empty.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/value.h"
#include "platform/clock.h"
#include "platform/random_source.h"

namespace kelvaro {

class StoreWriter;

// Declared outside the class so that it is complete where it serves as a default argument.
struct OfflineStoreOptions {
    QString path;  // default data_path("kelvaro_offline.json")
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
};

class OfflineStore : public QObject {
    Q_OBJECT
public:
    using Options = OfflineStoreOptions;

    // Loads the store file and drops any phone vehicle with the id "demo-utv" (saving only when
    // one was dropped).
    explicit OfflineStore(Options options = {}, QObject* parent = nullptr);
    ~OfflineStore() override;

    Map data;

    void load_store();
    void save_store();
    // True when the trail is saved now, false when it was removed.
    bool save_trail(const QString& trail_id);
    void create_ride(const Map& ride);
    void update_ride(const Map& ride);
    void finish_ride(const Map& ride);
    void queue_operation(const QString& kind, const Map& payload);
    void add_region(const Map& region);
    void add_vehicle(const Map& vehicle);
    void remove_vehicle(const QString& local_id);
    // A phone vehicle edited or deleted while its "create_vehicle" is still queued: the queued
    // payload becomes a copy of `vehicle`, or the operation is withdrawn, so the account gets
    // what the rider sees. Each returns how many queued operations it touched.
    qsizetype update_queued_vehicle(const QString& local_id, const Map& vehicle);
    qsizetype withdraw_queued_vehicle(const QString& local_id);
    void add_report(const Map& report, bool should_sync = true);
    qsizetype pending_count() const;
    QString new_uuid();
    void flush();
    void mark_ride_changed(const QString& ride_id);
    QString path() const;

private:
    using Chunk = std::shared_ptr<const std::string>;
    struct CachedRide {
        Map ride;  // held so that the map cannot be freed and its address reused while cached
        Chunk bytes;
        quint64 seen = 0;
    };
    struct CachedEntry {
        Map entry;
        Chunk bytes;
        quint64 seen = 0;
    };
    using EntryCache = std::unordered_map<const void*, CachedEntry>;
    class Assembler;

    void store_ride(const Map& ride);
    void append_operation(const QString& kind, const Map& payload);
    void purge_demo_vehicle();
    void keep_unreadable_file(const QString& reason);

    void append_rides(const Map& rides, Assembler& out);
    void append_entries(const List& entries, EntryCache& cache, Assembler& out);
    CachedRide& cached_ride(const QString& id, const Map& ride);
    CachedEntry& cached_entry(const Map& entry, EntryCache& cache);
    // Fills the byte caches after a load, a slice per event-loop turn, so that the first save
    // after launch does not serialise the whole history on the app thread at once.
    void warm_caches();
    void schedule_warm_step();
    bool warm_step();
    void forget_cached_waypoints(const Map& ride);

    QString path_;
    Clock* clock_;
    RandomSource* random_;
    std::unique_ptr<StoreWriter> writer_;

    QHash<QString, CachedRide> ride_cache_;
    QSet<QString> changed_rides_;
    // The same maps by identity: a file may hold a ride under a key other than its id, and
    // every key holding a changed map must be written afresh.
    QSet<const void*> changed_ride_maps_;
    EntryCache pending_cache_;
    EntryCache report_cache_;
    quint64 save_generation_ = 0;
    qsizetype warm_rides_next_ = 0;
    qsizetype warm_pending_next_ = 0;
    bool warming_ = false;
};

}  // namespace kelvaro
