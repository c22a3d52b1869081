#pragma once
// OfflineStore: the on-phone document of everything the rider records (rides, the queue of
// operations still to reach the service, saved trails, metadata regions, phone vehicles, trail
// reports) and the maker of the app's identifiers.
//
// Contract:
// - Every queued operation has a "client_id" of its own, made when it is queued and never
//   changed: the replay finds it by that id, and the service takes a repeat of a creation under
//   it for the first. It also records in "user" the account it was made under (the
//   account source's answer then; empty when signed out, and then claimed by the next account
//   that replays the queue).
// - `data` is the live document; screens read it. Every operation that changes it is kept at
//   once as one small record appended to the store's journal (store_journal.h) on the store's
//   writer thread, synced before it counts as saved; the app thread never waits on the disk.
//   `flush()` blocks until everything handed over has been written (or has failed) and says
//   whether all of it is on the disk; `storage_failing()` and `storage_failing_changed` tell
//   the app, at once, when the disk refuses (full or read-only): the document keeps everything
//   and each write is tried again until the disk takes it.
// - The whole file is written (a compaction: store file replaced atomically, then the journal
//   emptied) only when that pays: after a ride is finished, when the journal passes a quarter
//   of the file, at idle with no ride being recorded, and by `save_store()`.
// - An edit made to `data` in place, outside the operations, is saved by `save_store()`. Any
//   top-level entry added, replaced or resized in place is noticed by the next operation,
//   which then writes the whole file. A ride's fields may be edited in place and saved with
//   `mark_ride_changed` and the next operation; items of a ride's lists, once saved, are
//   replaced rather than edited in place.
// - Compactions reuse the JSON of whatever did not change since the last one: the record type
//   notes every change made through its accessors. A reference obtained from a non-const
//   accessor must not be written through after the next save.
// - After a load, a ride's points (and other large nested lists) are held as the file's own text
//   and built on first access; until then the same bytes serve the compactions.
// - A store file that exists but cannot be read as a JSON object is moved aside, never
//   overwritten, and the document starts empty. A journal that belongs to another store file is
//   moved aside, never applied, with one warning.
// - Each compaction leaves the file's outline beside it (store_outline.h). A launch that finds
//   the outline matching the file reads only the file's small part and maps the rest, which is
//   checked at idle after the first frame: should any of it prove unreadable (damaged on disk),
//   what can be read is kept, the damaged part is left empty, and the file as it was is kept
//   aside under a new name, with one warning.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/value.h"
#include "offline_store/store_outline.h"
#include "platform/clock.h"
#include "platform/random_source.h"

namespace kelvaro {

class MappedFile;
class StoreWriter;

// Declared outside the class so that it is complete where it serves as a default argument.
struct OfflineStoreOptions {
    QString path;  // default data_path("kelvaro_offline.json")
    Clock* clock = nullptr;
    RandomSource* random = nullptr;
};

// The keys of a vehicle the app keeps itself when the service may not: its service plan and
// its width.
const QStringList& vehicle_extra_keys();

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
    // Who is signed in, for the "user" of each operation queued from now on; none: "".
    void set_account_source(std::function<QString()> source);
    // The queued operation whose "client_id" is `operation_id`, or null.
    Value queued_operation(const QString& operation_id) const;
    // Takes the operation off the queue (kept at once, as it completes); false when it was not
    // queued.
    bool remove_operation(const QString& operation_id);
    // Gives every queued operation made while signed out (or before operations named their
    // account) to `account`, and an id to any that lacks one; saves when anything changed.
    // Returns how many were given to the account.
    qsizetype claim_operations(const QString& account);
    void add_region(const Map& region);
    void add_vehicle(const Map& vehicle);
    void remove_vehicle(const QString& local_id);
    // The phone vehicle `local_id` reached the account as `account_id`: its rides, the default
    // machine and what the service may not keep of it (its "vehicle_extras": service plan and
    // width, kept on the phone under "vehicle_extras" by the account id) follow it, and the
    // phone's copy goes.
    void adopt_account_vehicle(const QString& local_id, const QString& account_id);
    // A phone vehicle edited or deleted while its "create_vehicle" is still queued: the queued
    // payload becomes a copy of `vehicle` (the operation keeps its id and place), or the
    // operation is withdrawn, so the account gets what the rider sees. Each returns how many
    // queued operations it touched.
    qsizetype update_queued_vehicle(const QString& local_id, const Map& vehicle);
    // A creation that may already have reached the service (noted by `note_operation_sent`) is
    // not dropped but marked "withdrawn": its replay then takes the machine off the account.
    qsizetype withdraw_queued_vehicle(const QString& local_id);
    // The operation's request is about to go out: from now on the service may hold its result.
    void note_operation_sent(const QString& operation_id);
    // Queued operations of the ride `local_id` (payload "id") whose kind is one of `kinds`,
    // withdrawn; returns how many.
    qsizetype withdraw_queued_ride(const QString& local_id, const QStringList& kinds);
    // Takes the ride off the phone: true when "rides" held it.
    bool remove_ride(const QString& local_id);
    // The service's id of the ride `local_id`, kept at once.
    void set_ride_server_id(const QString& local_id, const QString& server_id);
    void add_report(const Map& report, bool should_sync = true);
    qsizetype pending_count() const;
    QString new_uuid();
    bool flush();
    // The ride's fields are saved with the next operation (or compaction).
    void mark_ride_changed(const QString& ride_id);
    // Whether something the rider did is not on the disk yet because the disk refused it.
    bool storage_failing() const;
    // The number of the newest write handed to the store's writer; `written(n)` tells when it
    // and every write before it is on the disk.
    quint64 last_write() const;
    // How many writes the store has synced to the disk (see StoreWriter::disk_writes).
    quint64 disk_writes() const;
    QString path() const;

    // What the document holds in memory, caches included (see kelvaro::held_bytes).
    size_t held_bytes() const;
    // Whether the last load went by the file's outline rather than reading the whole file.
    bool loaded_by_outline() const { return loaded_by_outline_; }

signals:
    void storage_failing_changed(bool failing);
    // Every write up to `last_write()` == `write` is on the disk (synced).
    void written(quint64 write);

private:
    // Lists and maps this many levels down in the file (a ride's points) are held as its text.
    static constexpr int kLazyDepth = 3;
    static constexpr int kIdleCompactionMs = 30'000;
    static constexpr int kRetryMs = 2'000;
    // The journal is folded into the file once it passes a quarter of it (and this much).
    static constexpr qint64 kLeastCompactedJournal = 64 * 1024;

    // What of a ride's list the journal holds: `size` items of `list` as of `stamp` (-1: what
    // the store file held, unchanged since).
    struct ListNote {
        List list;
        qsizetype size = -1;
        quint64 stamp = 0;
    };
    // What stands at the top of the document, to tell an edit made in place.
    struct TopEntry {
        QString key;
        Value scalar;
        const void* container = nullptr;
        qsizetype size = 0;
        bool operator==(const TopEntry&) const = default;
    };

    void store_ride(const Map& ride);
    Map make_operation(const QString& kind, const Map& payload);
    // Journal changes: each is applied to the document and kept for the next commit.
    void begin_change();
    void change(List change);
    void note_ride(const QString& id, const Map& ride, bool was_held);
    void commit();
    bool apply(const List& change);
    bool apply_ride(const QString& id, const List& entries);
    void replay_journal(const std::optional<FileIdentity>& found, bool moved_aside);
    void set_journal_aside(const QString& reason);
    static TopEntry top_entry(const QString& key, const Value& value);
    std::vector<TopEntry> top_entries() const;
    bool top_unchanged() const;
    void note_foreign_keys();
    // The whole document written; `needed` when it holds what the journal does not.
    void compact(bool needed);
    void on_idle();
    void on_failing(bool failing);
    void purge_demo_vehicle();
    // False when the file was unreadable and moved aside.
    bool read_file(std::optional<FileIdentity>* read);
    bool load_by_outline();
    void outline_loaded_file(const std::shared_ptr<const QByteArray>& text,
                             const FileIdentity& identity);
    void keep_unreadable_file(const QString& reason);
    QString aside_name(const QString& kind) const;
    // Damage found in the text a load by outline did not read: noted once, the file kept.
    void note_damage();
    void keep_damaged_file();
    void finish_verifying();
    // Compares the text held in place of records with what the writer would make of it, a
    // slice per event-loop turn after a load, so the first save does not do it all at once.
    void warm_caches();
    void schedule_warm_step();
    bool warm_step();

    QString path_;
    Clock* clock_;
    RandomSource* random_;
    std::function<QString()> account_source_;
    std::unique_ptr<StoreWriter> writer_;

    List changes_;  // applied, to be kept by the next commit
    QHash<QString, QHash<QString, ListNote>> ride_notes_;
    QStringList dirty_rides_;
    QSet<const void*> foreign_keyed_;  // rides held under a key other than their id
    QString live_ride_;
    std::vector<TopEntry> top_;
    bool edited_in_place_ = false;
    quint64 base_stamp_ = 0;    // the document as of then is the store file and its journal
    quint64 commit_stamp_ = 0;  // the last commit
    qint64 journal_bytes_ = 0;
    qint64 store_bytes_ = 0;
    QTimer idle_timer_;
    QTimer retry_timer_;

    std::vector<Value> unchecked_;
    size_t warm_next_ = 0;
    bool warming_ = false;

    // After a load by outline, until the idle-time check has read all of the file.
    bool loaded_by_outline_ = false;
    bool verifying_ = false;
    std::shared_ptr<const QByteArray> mapped_;
    const MappedFile* mapping_ = nullptr;  // mapped_'s, while it is held
    FileIdentity mapped_identity_;
    quint64 unreadable_before_ = 0;
    bool damage_noted_ = false;
};

}  // namespace kelvaro
