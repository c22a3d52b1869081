#include "offline_store/offline_store.h"

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <array>
#include <limits>

#include "core/json.h"
#include "offline_store/store_journal.h"
#include "offline_store/store_writer.h"
#include "platform/files.h"
#include "platform/log.h"
#include "platform/mapped_file.h"
#include "records/pending_operation_view.h"

namespace kelvaro {

namespace {

Map start_document() {
    return Map{{QStringLiteral("rides"), Map()},    {QStringLiteral("ride_server_ids"), Map()},
               {QStringLiteral("pending"), List()}, {QStringLiteral("saved_trails"), List()},
               {QStringLiteral("regions"), List()}, {QStringLiteral("vehicles"), List()},
               {QStringLiteral("reports"), List()}};
}

// Removes every vehicle whose "id", taken as text, is `id`; entries that are not maps stay.
qsizetype remove_vehicles_with_id(List& vehicles, const QString& id) {
    qsizetype removed = 0;
    for (qsizetype i = vehicles.size() - 1; i >= 0; --i) {
        const Map* vehicle = vehicles.at(i).map_ptr();
        if (vehicle && vehicle->value(u"id").as_text() == id) {
            vehicles.remove_at(i);
            ++removed;
        }
    }
    return removed;
}

// The list or map under `key`. A value of another type (a damaged or foreign file) is replaced
// only now that something must be written there; the rest of the document is kept.
template <typename T>
T writable(Map& data, const QString& key) {
    Value* value = data.find(key);
    if (value) {
        T* held = nullptr;
        if constexpr (std::is_same_v<T, List>)
            held = value->list_ptr();
        else
            held = value->map_ptr();
        if (held) return *held;
    }
    T fresh;
    if (value) {
        log_warning(QStringLiteral("The offline store's \"%1\" had the wrong type; it starts again")
                        .arg(key));
        *value = fresh;
    } else {
        data.insert(key, fresh);
    }
    return fresh;
}

// The whole file, with room beyond its end for the fast JSON reader, and what it was when read.
std::optional<QByteArray> read_store_text(const QString& path,
                                          std::optional<FileIdentity>* identity) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    *identity = identity_of_open_file(file.handle());
    const qint64 size = file.size();
    if (size < 0 || size > qint64(std::numeric_limits<qsizetype>::max() - kJsonPadding))
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(size) + kJsonPadding);
    bytes.resize(qsizetype(size));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes.data() + got, size - got);
        if (n <= 0) break;
        got += n;
    }
    if (got != size || !file.atEnd()) {  // it changed under us
        identity->reset();
        return read_whole_file(path);
    }
    return bytes;
}

std::optional<StoreOutline> read_outline(const QString& store_path, qint64 store_size) {
    QFile file(outline_path(store_path));
    // Sixteen bytes per container of at least two kilobytes: anything far larger is not one.
    const qint64 largest = 4096 + store_size / 64;
    if (!file.open(QIODevice::ReadOnly) || file.size() > largest) return std::nullopt;
    return decode_outline(file.readAll());
}

// The file mapped into memory, with its outline, while the outline still describes it. The
// mapping lives as long as the bytes are shared; the writer replaces the file by renaming a new
// one over it, so the mapped bytes never change.
std::shared_ptr<const QByteArray> map_by_outline(const QString& path,
                                                 std::optional<StoreOutline>* outline,
                                                 const MappedFile** mapping) {
    struct Mapped {
        std::unique_ptr<MappedFile> file;
        QByteArray bytes;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;
    // One look at the open file bounds the outline and checks that it is this file's.
    const std::optional<FileIdentity> identity = identity_of_open_file(file.handle());
    if (!identity) return nullptr;
    *outline = read_outline(path, identity->size);
    if (!*outline || identity->size <= 0 || (*outline)->file != *identity) return nullptr;
    // Cut short by another program while mapped, the file reads as damaged, not as a crash.
    auto mapped = std::make_shared<Mapped>();
    mapped->file = MappedFile::map(file.handle(), identity->size);
    if (!mapped->file) return nullptr;
    mapped->bytes = QByteArray::fromRawData(mapped->file->data(), qsizetype(identity->size));
    *mapping = mapped->file.get();
    return std::shared_ptr<const QByteArray>(mapped, &mapped->bytes);
}

// The large containers of a document just read whole, as its outline names them: the
// containers held as the file's own text, in file order.
std::vector<OutlineHole> held_containers(const Map& document, const QByteArray& file) {
    std::vector<OutlineHole> holes;
    std::vector<std::pair<const Value*, int>> stack;
    for (const auto& [key, value] : document) stack.emplace_back(&value, 1);
    while (!stack.empty()) {
        auto [value, depth] = stack.back();
        stack.pop_back();
        if (const std::optional<TextRange> held = held_range(*value, file)) {
            if (held->size >= kOutlineHoleBytes) holes.push_back({held->offset, held->size});
            continue;
        }
        if (depth >= kOutlineDepth) continue;
        if (const Map* map = value->map_ptr())
            for (const auto& [key, child] : *map) stack.emplace_back(&child, depth + 1);
        else if (const List* list = value->list_ptr())
            for (const Value& child : *list) stack.emplace_back(&child, depth + 1);
    }
    std::sort(holes.begin(), holes.end(),
              [](const OutlineHole& a, const OutlineHole& b) { return a.offset < b.offset; });
    return holes;
}

// `held`, ranges of a skeleton, as ranges of the file it was cut from, together with the
// skeleton's own holes, in file order.
std::vector<OutlineHole> in_file(std::vector<OutlineHole> held, const std::vector<JsonHole>& cut,
                                 const std::vector<OutlineHole>& holes) {
    size_t next = 0;
    qint64 shift = 0;  // bytes cut out before the range
    for (OutlineHole& range : held) {
        for (; next < cut.size() && cut[next].skeleton_offset < range.offset; ++next)
            shift += cut[next].size - 2;
        range.offset += shift;
    }
    held.insert(held.end(), holes.begin(), holes.end());
    std::sort(held.begin(), held.end(),
              [](const OutlineHole& a, const OutlineHole& b) { return a.offset < b.offset; });
    return held;
}

}  // namespace

OfflineStore::OfflineStore(Options options, QObject* parent)
    : QObject(parent),
      data(start_document()),
      path_(options.path.isEmpty() ? data_path(QStringLiteral("kelvaro_offline.json"))
                                   : options.path),
      clock_(options.clock ? options.clock : &system_clock()),
      random_(options.random ? options.random : &system_random()),
      writer_(std::make_unique<StoreWriter>(path_)) {
    idle_timer_.setSingleShot(true);
    idle_timer_.setInterval(kIdleCompactionMs);
    connect(&idle_timer_, &QTimer::timeout, this, &OfflineStore::on_idle);
    retry_timer_.setInterval(kRetryMs);
    connect(&retry_timer_, &QTimer::timeout, this, [this] {
        if (writer_->compaction_failed()) save_store();
        if (!writer_->failing()) retry_timer_.stop();
    });
    QPointer<OfflineStore> self(this);
    writer_->set_failing_notice([self](bool failing) {
        QMetaObject::invokeMethod(
            self,
            [self, failing] {
                if (self) self->on_failing(failing);
            },
            Qt::QueuedConnection);
    });
    writer_->set_written_notice([self](quint64 write) {
        QMetaObject::invokeMethod(
            self,
            [self, write] {
                if (self) emit self->written(write);
            },
            Qt::QueuedConnection);
    });
    load_store();
    purge_demo_vehicle();
}

OfflineStore::~OfflineStore() {
    flush();
}

QString OfflineStore::path() const {
    return path_;
}

bool OfflineStore::flush() {
    return writer_->flush();
}

quint64 OfflineStore::last_write() const {
    return writer_->submitted();
}

quint64 OfflineStore::disk_writes() const {
    return writer_->disk_writes();
}

bool OfflineStore::storage_failing() const {
    return writer_->failing();
}

void OfflineStore::on_failing(bool failing) {
    if (failing)
        retry_timer_.start();
    else
        retry_timer_.stop();
    emit storage_failing_changed(failing);
}

void OfflineStore::load_store() {
    finish_verifying();
    flush();  // read what this store wrote last, not an older file
    unchecked_.clear();
    data = start_document();
    loaded_by_outline_ = false;
    changes_ = List();
    ride_notes_.clear();
    dirty_rides_.clear();
    live_ride_.clear();
    journal_bytes_ = 0;
    store_bytes_ = 0;
    std::optional<FileIdentity> identity;
    const bool moved_aside = !read_file(&identity);
    replay_journal(identity, moved_aside);
    base_stamp_ = take_change_stamp();
    for (QHash<QString, ListNote>& notes : ride_notes_)
        for (ListNote& note : notes) note.stamp = base_stamp_;
    note_foreign_keys();
    top_ = top_entries();
    commit_stamp_ = base_stamp_;
    edited_in_place_ = false;
}

bool OfflineStore::read_file(std::optional<FileIdentity>* read) {
    if (!file_exists(path_)) return true;
    if (load_by_outline()) {
        loaded_by_outline_ = true;
        *read = mapped_identity_;
        store_bytes_ = mapped_identity_.size;
        warm_caches();
        return true;
    }

    std::optional<FileIdentity>& identity = *read;
    std::optional<QByteArray> bytes = read_store_text(path_, &identity);
    if (!bytes) {
        identity = identity_of(path_);
        keep_unreadable_file(QStringLiteral("it cannot be opened"));
        return false;
    }
    // Changed while read: the journal is judged against the file now there.
    if (!identity) identity = identity_of(path_);
    store_bytes_ = bytes->size();
    // Rides' points and other large nested lists stay as the file's text, shared with the
    // save that writes them back, until something reads them.
    auto text = std::make_shared<const QByteArray>(std::move(*bytes));
    JsonError error;
    const std::optional<Value> parsed = parse_json_lazily(text, &error, kLazyDepth);
    if (!parsed) {
        keep_unreadable_file(
            QStringLiteral("not JSON: %1 at byte %2").arg(error.message).arg(error.offset));
        return false;
    }
    const Map* file_document = parsed->map_ptr();
    if (!file_document) {
        keep_unreadable_file(QStringLiteral("its JSON is not an object"));
        return false;
    }
    for (const auto& [key, value] : *file_document) data.insert(key, value);
    if (identity) outline_loaded_file(text, *identity);
    warm_caches();
    return true;
}

// Reads the file's small part by its outline and maps the rest, held as text until read. False
// when the outline is missing or does not match the file, which is then read whole.
bool OfflineStore::load_by_outline() {
    std::optional<StoreOutline> outline;
    const MappedFile* mapping = nullptr;
    std::shared_ptr<const QByteArray> file = map_by_outline(path_, &outline, &mapping);
    if (!file) return false;
    std::optional<StoreSkeleton> skeleton = cut_skeleton(*file, *outline);
    if (!skeleton) return false;
    auto skeleton_text = std::make_shared<const QByteArray>(std::move(skeleton->text));
    const std::optional<Value> parsed =
        parse_json_with_holes(skeleton_text, file, skeleton->holes, kLazyDepth);
    const Map* file_document = parsed ? parsed->map_ptr() : nullptr;
    if (!file_document) return false;  // the whole read gives the verdict
    for (const auto& [key, value] : *file_document) data.insert(key, value);
    // Large containers the outline did not name (a ride recorded in the last run) were read
    // from the skeleton; named in a new outline, the next launch skips them too.
    std::vector<OutlineHole> newly_held = held_containers(data, *skeleton_text);
    if (!newly_held.empty()) {
        std::vector<OutlineHole> holes =
            in_file(std::move(newly_held), skeleton->holes, outline->holes);
        writer_->submit_outline(file, outline->file, std::move(holes));
    }
    verifying_ = true;
    mapped_ = std::move(file);
    mapping_ = mapping;
    mapped_identity_ = outline->file;
    unreadable_before_ = unreadable_text_count();
    damage_noted_ = false;
    return true;
}

// A file read whole that no save replaces soon gets its outline all the same, so that the
// next launch is quick too.
void OfflineStore::outline_loaded_file(const std::shared_ptr<const QByteArray>& text,
                                       const FileIdentity& identity) {
    writer_->submit_outline(text, identity, held_containers(data, *text));
}

void OfflineStore::warm_caches() {
    unchecked_ = unchecked_texts(Value(data));
    warm_next_ = 0;
    schedule_warm_step();
}

void OfflineStore::schedule_warm_step() {
    if (warming_) return;
    warming_ = true;
    QTimer::singleShot(0, this, [this] {
        warming_ = false;
        if (!warm_step()) schedule_warm_step();
    });
}

// Checks a few milliseconds' worth of the text held in place of records; true when done.
bool OfflineStore::warm_step() {
    constexpr qint64 kSliceMs = 4;
    QElapsedTimer budget;
    budget.start();
    for (; warm_next_ < unchecked_.size(); ++warm_next_) {
        if (budget.elapsed() >= kSliceMs) {
            // What was checked holds its own copy now: the file's pages need not stay, so the
            // launch's peak stays near what the history settles at.
            if (verifying_ && mapping_) mapping_->release_pages();
            return false;
        }
        Value& held = unchecked_[warm_next_];
        check_text(held);
        if (!verifying_ || !held_text_unreadable(held)) continue;
        note_damage();
        if (List* list = held.list_ptr()) list->clear();
        if (Map* map = held.map_ptr()) map->clear();
    }
    unchecked_.clear();
    finish_verifying();
    return true;
}

void OfflineStore::note_damage() {
    if (!verifying_ || damage_noted_ || unreadable_text_count() == unreadable_before_) return;
    damage_noted_ = true;
    keep_damaged_file();
}

// Before anything replaces the file: the damaged part may still be read by hand.
void OfflineStore::keep_damaged_file() {
    const QString kept = aside_name(QStringLiteral("damaged"));
    const bool still_there = identity_of(path_) == mapped_identity_;
    const bool kept_ok = (still_there && ::link(QFile::encodeName(path_).constData(),
                                                QFile::encodeName(kept).constData()) == 0) ||
                         write_file_atomically(kept, *mapped_);
    if (kept_ok) {
        log_warning(QStringLiteral("Part of the offline store %1 could not be read (damaged on "
                                   "disk); what could be read is kept, the rest starts empty, "
                                   "and the file as it was is kept as %2")
                        .arg(path_, kept));
    } else {
        log_warning(QStringLiteral("Part of the offline store %1 could not be read (damaged on "
                                   "disk) and could not be kept aside; what could be read is "
                                   "kept, the rest starts empty")
                        .arg(path_));
    }
}

void OfflineStore::finish_verifying() {
    if (!verifying_) return;
    note_damage();
    verifying_ = false;
    mapped_.reset();
    mapping_ = nullptr;
    if (damage_noted_) save_store();  // what could be read, without the damaged text
}

QString OfflineStore::aside_name(const QString& kind) const {
    const QString base = path_ + QLatin1Char('.') + kind + QLatin1Char('-') +
                         clock_->utc_now().toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    QString kept = base;
    for (int n = 1; QFileInfo::exists(kept); ++n) kept = base + QStringLiteral("-%1").arg(n);
    return kept;
}

void OfflineStore::keep_unreadable_file(const QString& reason) {
    // The next save would replace the file, and with it whatever the rider had in it.
    const QString kept = aside_name(QStringLiteral("unreadable"));
    if (QDir().rename(path_, kept) || QFile::copy(path_, kept)) {
        log_warning(QStringLiteral("The offline store %1 could not be read (%2); it was kept as "
                                   "%3 and the store starts empty")
                        .arg(path_, reason, kept));
    } else {
        log_warning(QStringLiteral("The offline store %1 could not be read (%2) and could not be "
                                   "kept aside; the store starts empty")
                        .arg(path_, reason));
    }
}

void OfflineStore::purge_demo_vehicle() {
    Value* vehicles = data.find(u"vehicles");
    if (!vehicles || !vehicles->is_list()) return;
    if (remove_vehicles_with_id(*vehicles->list_ptr(), QStringLiteral("demo-utv")) > 0)
        save_store();
}

// ---- operations ----

namespace {

QString text_at(const List& change, qsizetype i) {
    return change.at(i).as_text();
}

// The saved trails with `trail_id` toggled: true when it is saved now.
bool toggle_trail(List& trails, const QString& trail_id) {
    bool was_saved = false;
    for (qsizetype i = trails.size() - 1; i >= 0; --i) {
        const QString* id = trails.at(i).text_ptr();
        if (id && *id == trail_id) {
            trails.remove_at(i);
            was_saved = true;
        }
    }
    if (!was_saved) trails.append(trail_id);
    return !was_saved;
}

void put_vehicle(List& vehicles, const Value& vehicle) {
    const QString id = vehicle.to_map().value(u"id").as_text();
    for (Value& entry : vehicles) {
        const Map* existing = entry.map_ptr();
        if (existing && existing->value(u"id").as_text() == id) {
            entry = vehicle;
            return;
        }
    }
    vehicles.append(vehicle);
}

}  // namespace

bool OfflineStore::save_trail(const QString& trail_id) {
    begin_change();
    List trails = writable<List>(data, QStringLiteral("saved_trails"));
    const bool saved = toggle_trail(trails, trail_id);
    changes_.append(List{"trail", trail_id});
    commit();
    return saved;
}

void OfflineStore::store_ride(const Map& ride) {
    const QString id = ride.value(u"id").as_text();
    Map rides = writable<Map>(data, QStringLiteral("rides"));
    const Value* held = std::as_const(rides).find(id);
    const bool was_held = held && held->map_ptr() && held->map_ptr()->same(ride);
    rides.insert(id, ride);
    Map(ride).note_changed();
    note_ride(id, ride, was_held);
}

void OfflineStore::create_ride(const Map& ride) {
    begin_change();
    store_ride(ride);
    change(List{"queue", make_operation(QStringLiteral("create_ride"), ride)});
    commit();
}

void OfflineStore::update_ride(const Map& ride) {
    begin_change();
    store_ride(ride);
    commit();
}

void OfflineStore::finish_ride(const Map& ride) {
    begin_change();
    store_ride(ride);
    change(List{"queue", make_operation(QStringLiteral("finish_ride"), ride)});
    commit();
    // The ride is whole: the next launch reads it from the file alone.
    if (journal_bytes_ > 0) compact(false);
}

void OfflineStore::mark_ride_changed(const QString& ride_id) {
    const Value* rides = std::as_const(data).find(u"rides");
    if (!rides || !rides->is_map()) return;
    if (const Value* ride = rides->map_ptr()->find(ride_id); ride && ride->is_map()) {
        Map(*ride->map_ptr()).note_changed();
        if (!dirty_rides_.contains(ride_id)) dirty_rides_.append(ride_id);
        return;
    }
    // Kept only under another key (a hand-made or older file): found by its id, and written
    // whole at the next save.
    for (const auto& [key, value] : *rides->map_ptr())
        if (const Map* ride = value.map_ptr(); ride && ride->value(u"id").as_text() == ride_id) {
            Map(*ride).note_changed();
            edited_in_place_ = true;
        }
}

Map OfflineStore::make_operation(const QString& kind, const Map& payload) {
    return Map{{QStringLiteral("client_id"), new_uuid()},
               {QStringLiteral("kind"), kind},
               {QStringLiteral("payload"), payload.deep_copy()},
               {QStringLiteral("queued_at"), clock_->utc_timestamp()},
               {QStringLiteral("user"), account_source_ ? account_source_() : QString()}};
}

void OfflineStore::set_account_source(std::function<QString()> source) {
    account_source_ = std::move(source);
}

void OfflineStore::queue_operation(const QString& kind, const Map& payload) {
    begin_change();
    change(List{"queue", make_operation(kind, payload)});
    commit();
}

void OfflineStore::add_region(const Map& region) {
    begin_change();
    change(List{"region", region});
    commit();
}

void OfflineStore::add_vehicle(const Map& vehicle) {
    begin_change();
    change(List{"vehicle", vehicle});
    commit();
}

void OfflineStore::remove_vehicle(const QString& local_id) {
    begin_change();
    change(List{"unvehicle", local_id});
    commit();
}

void OfflineStore::adopt_account_vehicle(const QString& local_id, const QString& account_id) {
    if (account_id.isEmpty() || account_id == local_id) {
        remove_vehicle(local_id);
        return;
    }
    for (const Value& entry : std::as_const(data).list(u"vehicles")) {
        const Map* phone = entry.map_ptr();
        if (!phone || phone->value(u"id").as_text() != local_id) continue;
        Map kept;
        for (const QString& key : vehicle_extra_keys()) {
            if (phone->contains(key)) kept.insert(key, phone->value(key).deep_copy());
        }
        if (kept.empty()) break;
        Map extras = writable<Map>(data, QStringLiteral("vehicle_extras"));
        extras.insert(account_id, kept);
        break;
    }
    if (data.text(u"default_vehicle_id") == local_id)
        data.insert(QStringLiteral("default_vehicle_id"), account_id);
    QList<Map> moved;
    for (const auto& [id, entry] : std::as_const(data).map(u"rides")) {
        const Map* ride = entry.map_ptr();
        if (!ride || ride->value(u"vehicle_id").as_text() != local_id) continue;
        Map copy = ride->deep_copy();
        copy.insert(QStringLiteral("vehicle_id"), account_id);
        const Value share = copy.value(u"machine_share");
        if (share.is_map()) {
            Map named = share.to_map().deep_copy();
            named.insert(QStringLiteral("vehicle_id"), account_id);
            copy.insert(QStringLiteral("machine_share"), named);
        }
        moved.append(copy);
    }
    for (const Map& ride : moved) update_ride(ride);
    remove_vehicle(local_id);
    save_store();
}

const QStringList& vehicle_extra_keys() {
    static const QStringList keys{QStringLiteral("service_intervals"), QStringLiteral("width_cm")};
    return keys;
}

namespace {

// Queued creations of the phone vehicle `local_id`, by index, last first.
QList<qsizetype> queued_creations(const List& pending, const QString& local_id) {
    QList<qsizetype> found;
    for (qsizetype i = pending.size() - 1; i >= 0; --i) {
        const Map* operation = pending.at(i).map_ptr();
        if (!operation) continue;
        const PendingOperationView queued(*operation);
        if (queued.kind() == u"create_vehicle" && queued.is_about(local_id)) found << i;
    }
    return found;
}

QString operation_id(const Value& entry) {
    const Map* operation = entry.map_ptr();
    return operation ? operation->value(u"client_id").as_text() : QString();
}

List pending_of(const Map& data) {
    const Value* pending = data.find(u"pending");
    return pending && pending->is_list() ? *pending->list_ptr() : List();
}

}  // namespace

qsizetype OfflineStore::update_queued_vehicle(const QString& local_id, const Map& vehicle) {
    if (!std::as_const(data).value(u"pending").is_list()) return 0;
    const QList<qsizetype> found = queued_creations(pending_of(data), local_id);
    if (found.isEmpty()) return 0;
    begin_change();
    for (qsizetype i : found) {
        // The same entry, edited: a replay under way finds the operation by its id and sends
        // what it holds now.
        Map operation = pending_of(data).at(i).to_map();
        operation.insert(QStringLiteral("payload"), vehicle.deep_copy());
        change(List{"requeue", i, operation});
    }
    commit();
    return found.size();
}

qsizetype OfflineStore::withdraw_queued_vehicle(const QString& local_id) {
    if (!std::as_const(data).value(u"pending").is_list()) return 0;
    const QList<qsizetype> found = queued_creations(pending_of(data), local_id);
    if (found.isEmpty()) return 0;
    begin_change();
    for (qsizetype i : found) {
        Map operation = pending_of(data).at(i).to_map();
        if (operation.boolean(u"sent")) {
            operation.insert(QStringLiteral("withdrawn"), true);
            change(List{"requeue", i, operation});
        } else {
            change(List{"unqueue", i});
        }
    }
    commit();
    return found.size();
}

namespace {

// The index of the queued operation `wanted` names, or -1.
qsizetype index_of_operation(const List& operations, const QString& wanted) {
    if (wanted.isEmpty()) return -1;
    for (qsizetype i = 0; i < operations.size(); ++i)
        if (operation_id(operations.at(i)) == wanted) return i;
    return -1;
}

}  // namespace

void OfflineStore::note_operation_sent(const QString& operation_id_wanted) {
    const List operations = pending_of(data);
    const qsizetype i = index_of_operation(operations, operation_id_wanted);
    if (i < 0) return;
    Map operation = operations.at(i).to_map();
    if (operation.boolean(u"sent")) return;
    begin_change();
    operation.insert(QStringLiteral("sent"), true);
    change(List{"requeue", i, operation});
    commit();
}

qsizetype OfflineStore::withdraw_queued_ride(const QString& local_id, const QStringList& kinds) {
    if (!std::as_const(data).value(u"pending").is_list()) return 0;
    const List operations = pending_of(data);
    QList<qsizetype> found;
    for (qsizetype i = operations.size() - 1; i >= 0; --i) {
        const Map* operation = operations.at(i).map_ptr();
        if (!operation) continue;
        const PendingOperationView queued(*operation);
        if (!kinds.contains(queued.kind()) || queued.subject_id() != local_id) continue;
        found << i;
    }
    if (found.isEmpty()) return 0;
    begin_change();
    for (qsizetype i : found) change(List{"unqueue", i});
    commit();
    return found.size();
}

Value OfflineStore::queued_operation(const QString& operation_id_wanted) const {
    const List operations = pending_of(data);
    const qsizetype i = index_of_operation(operations, operation_id_wanted);
    return i < 0 ? Value() : operations.at(i);
}

bool OfflineStore::remove_operation(const QString& operation_id_wanted) {
    const qsizetype i = index_of_operation(pending_of(data), operation_id_wanted);
    if (i < 0) return false;
    begin_change();
    change(List{"unqueue", i});
    commit();
    return true;
}

qsizetype OfflineStore::claim_operations(const QString& account) {
    if (!std::as_const(data).value(u"pending").is_list()) return 0;
    const List operations = pending_of(data);
    qsizetype claimed = 0;
    bool began = false;
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const Map* held = operations.at(i).map_ptr();
        if (held == nullptr) continue;
        const bool needs_id = held->value(u"client_id").as_text().isEmpty();
        const Value* user = held->find(u"user");
        const bool unclaimed = user == nullptr || user->is_null() || user->as_text().isEmpty();
        if (!needs_id && !unclaimed) continue;
        if (!began) begin_change();
        began = true;
        Map operation = *held;
        if (needs_id) operation.insert(QStringLiteral("client_id"), new_uuid());
        if (unclaimed) {
            operation.insert(QStringLiteral("user"), account);
            ++claimed;
        }
        change(List{"requeue", i, operation});
    }
    if (began) commit();
    return claimed;
}

void OfflineStore::set_ride_server_id(const QString& local_id, const QString& server_id) {
    begin_change();
    change(List{"server_id", local_id, server_id});
    commit();
}

bool OfflineStore::remove_ride(const QString& local_id) {
    const Value* rides = std::as_const(data).find(u"rides");
    if (!rides || !rides->is_map() || !rides->map_ptr()->contains(local_id)) return false;
    begin_change();
    change(List{"unride", local_id});
    commit();
    return true;
}

void OfflineStore::add_report(const Map& report, bool should_sync) {
    begin_change();
    change(List{"report", report});
    if (should_sync) change(List{"queue", make_operation(QStringLiteral("trail_report"), report)});
    commit();
}

// ---- the journal ----

OfflineStore::TopEntry OfflineStore::top_entry(const QString& key, const Value& value) {
    TopEntry entry{key, Value(), nullptr, 0};
    if (const List* list = value.list_ptr()) {
        entry.container = list->identity();
        entry.size = list->size();
    } else if (const Map* map = value.map_ptr()) {
        entry.container = map->identity();
        entry.size = map->size();
    } else {
        entry.scalar = value;
    }
    return entry;
}

std::vector<OfflineStore::TopEntry> OfflineStore::top_entries() const {
    std::vector<TopEntry> out;
    out.reserve(size_t(data.size()));
    for (const auto& [key, value] : data) out.push_back(top_entry(key, value));
    return out;
}

// Compared in place: this runs twice for every ride point.
bool OfflineStore::top_unchanged() const {
    if (size_t(data.size()) != top_.size()) return false;
    size_t i = 0;
    for (const auto& [key, value] : data)
        if (!(top_entry(key, value) == top_[i++])) return false;
    return true;
}

// An operation begins: anything added, replaced or resized at the top since the last one was
// done in place, and only a whole write keeps it.
void OfflineStore::begin_change() {
    if (edited_in_place_) return;
    if (!top_unchanged()) {
        edited_in_place_ = true;
        return;
    }
    // An item of a list changed within (a mark both in its ride and in the reports): the rides
    // are the operations' own, and queued entries are never edited.
    for (const auto& [key, value] : std::as_const(data)) {
        const List* list = value.list_ptr();
        if (list && key != u"pending" && !items_unchanged_since(*list, commit_stamp_)) {
            edited_in_place_ = true;
            return;
        }
    }
}

void OfflineStore::change(List change) {
    apply(change);
    changes_.append(std::move(change));
}

// The ride's entries as the journal keeps them: each list the journal or the file holds
// already as it was, or only its new items, or whole.
void OfflineStore::note_ride(const QString& id, const Map& ride, bool was_held) {
    // Under another key as well (a hand-made or older file): the journal would part them.
    if (foreign_keyed_.contains(ride.identity())) edited_in_place_ = true;
    QHash<QString, ListNote>& notes = ride_notes_[id];
    QHash<QString, ListNote> next;
    List entries;
    for (const auto& [key, value] : ride) {
        const List* list = value.list_ptr();
        if (!list) {
            entries.append(List{key, value});
            continue;
        }
        const auto noted = notes.constFind(key);
        const bool same = noted != notes.constEnd() && noted->list.same(*list);
        ListNote note{*list, -1, 0};
        if (same && unchanged_since(*list, noted->stamp)) {
            entries.append(List{key});
            note.size = noted->size;
        } else if (noted == notes.constEnd() && was_held && unchanged_since(*list, base_stamp_)) {
            entries.append(List{key});
        } else if (same && noted->size >= 0 && list->size() >= noted->size &&
                   only_appended_since(*list, noted->stamp, noted->size)) {
            List added;
            for (qsizetype i = noted->size; i < list->size(); ++i) added.append(list->at(i));
            entries.append(List{key, noted->size, added});
            note.size = list->size();
        } else {
            entries.append(List{key, value});
            note.size = list->size();
        }
        next.insert(key, note);
    }
    const quint64 stamp = take_change_stamp();
    for (ListNote& note : next) note.stamp = stamp;
    notes = std::move(next);
    changes_.append(List{"ride", id, entries});
    if (ride.value(u"status").as_text() == u"RECORDING")
        live_ride_ = id;
    else if (live_ride_ == id)
        live_ride_.clear();
    dirty_rides_.removeAll(id);
}

void OfflineStore::commit() {
    const Map rides = data.map(u"rides");
    for (const QString& id : QStringList(dirty_rides_))
        if (const Value* ride = std::as_const(rides).find(id); ride && ride->is_map())
            note_ride(id, *ride->map_ptr(), true);
    dirty_rides_.clear();
    if (edited_in_place_) {
        compact(true);
        return;
    }
    if (changes_.empty()) return;
    QByteArray record = encode_journal_change(to_json(changes_));
    changes_ = List();
    journal_bytes_ += record.size();
    writer_->append(std::move(record));
    if (!top_unchanged()) top_ = top_entries();
    commit_stamp_ = take_change_stamp();
    if (journal_bytes_ > std::max(store_bytes_ / 4, kLeastCompactedJournal)) {
        compact(false);
        return;
    }
    idle_timer_.start();
}

void OfflineStore::note_foreign_keys() {
    foreign_keyed_.clear();
    const Value* rides = std::as_const(data).find(u"rides");
    if (!rides || !rides->is_map()) return;
    for (const auto& [key, value] : *rides->map_ptr())
        if (const Map* ride = value.map_ptr(); ride && ride->value(u"id").as_text() != key)
            foreign_keyed_.insert(ride->identity());
}

void OfflineStore::on_idle() {
    if (journal_bytes_ > 0 && live_ride_.isEmpty()) compact(edited_in_place_);
}

// One change as the operations make it and the journal keeps it; false for one that does not
// fit the document (then nothing of it was applied).
bool OfflineStore::apply(const List& change) {
    const QString op = text_at(change, 0);
    if (op == u"ride") return apply_ride(text_at(change, 1), change.at(2).to_list());
    if (op == u"queue") {
        writable<List>(data, QStringLiteral("pending")).append(change.at(1));
        return true;
    }
    if (op == u"unqueue" || op == u"requeue") {
        List pending = writable<List>(data, QStringLiteral("pending"));
        const qint64 at = change.at(1).to_int(-1);
        if (at < 0 || at >= pending.size()) return false;
        if (op == u"unqueue")
            pending.remove_at(at);
        else
            pending[at] = change.at(2);
        return true;
    }
    if (op == u"server_id") {
        writable<Map>(data, QStringLiteral("ride_server_ids"))
            .insert(text_at(change, 1), change.at(2));
        return true;
    }
    if (op == u"unride") {
        writable<Map>(data, QStringLiteral("rides")).remove(text_at(change, 1));
        ride_notes_.remove(text_at(change, 1));
        if (live_ride_ == text_at(change, 1)) live_ride_.clear();
        return true;
    }
    if (op == u"trail") {
        List trails = writable<List>(data, QStringLiteral("saved_trails"));
        toggle_trail(trails, text_at(change, 1));
        return true;
    }
    if (op == u"region") {
        writable<List>(data, QStringLiteral("regions")).append(change.at(1));
        return true;
    }
    if (op == u"vehicle") {
        List vehicles = writable<List>(data, QStringLiteral("vehicles"));
        put_vehicle(vehicles, change.at(1));
        return true;
    }
    if (op == u"unvehicle") {
        Value* vehicles = data.find(u"vehicles");
        if (vehicles && vehicles->is_list())
            remove_vehicles_with_id(*vehicles->list_ptr(), text_at(change, 1));
        return true;
    }
    if (op == u"report") {
        writable<List>(data, QStringLiteral("reports")).append(change.at(1));
        return true;
    }
    return false;
}

// A ride as the journal keeps it, over the ride the document holds.
bool OfflineStore::apply_ride(const QString& id, const List& entries) {
    Map rides = writable<Map>(data, QStringLiteral("rides"));
    const Value* held = std::as_const(rides).find(id);
    const Map before = held && held->is_map() ? *held->map_ptr() : Map();
    Map ride;
    QHash<QString, ListNote> notes;
    for (const Value& item : entries) {
        const List entry = item.to_list();
        const QString key = text_at(entry, 0);
        const Value* old = std::as_const(before).find(key);
        if (entry.size() == 2) {
            ride.insert(key, entry.at(1));
            if (const List* list = entry.at(1).list_ptr()) notes.insert(key, {*list, list->size()});
        } else if (entry.size() == 1) {
            if (!old) return false;
            ride.insert(key, *old);
            if (const List* list = old->list_ptr()) {
                const ListNote noted = ride_notes_.value(id).value(key);
                notes.insert(key, {*list, noted.list.same(*list) ? noted.size : -1});
            }
        } else {
            const qint64 from = entry.at(1).to_int(-1);
            if (!old || !old->is_list() || old->list_ptr()->size() != from) return false;
            List list = *old->list_ptr();
            for (const Value& added : entry.at(2).to_list()) list.append(added);
            ride.insert(key, list);
            notes.insert(key, {list, list.size()});
        }
    }
    rides.insert(id, ride);
    ride_notes_.insert(id, notes);
    return true;
}

// `file` is the store file found, `moved_aside` whether it was unreadable and is gone now.
void OfflineStore::replay_journal(const std::optional<FileIdentity>& found, bool moved_aside) {
    const JournalContents journal = read_journal(path_, found);
    const std::optional<FileIdentity> file = moved_aside ? std::nullopt : found;
    using State = JournalContents::State;
    if (journal.state == State::Foreign) {
        set_journal_aside(QStringLiteral("it belongs to another store file"));
        writer_->start_journal(file, 0);
        return;
    }
    if (journal.state == State::Included) QFile::remove(journal_path(path_));
    if (journal.state == State::Current && moved_aside)
        set_journal_aside(QStringLiteral("its store file could not be read"));
    if (journal.state != State::Current || moved_aside) {
        writer_->start_journal(file, 0);
        return;
    }
    qsizetype applied = 0;
    for (const QByteArray& body : journal.changes) {
        const std::optional<Value> record = parse_json(body);
        const List changes = record ? record->to_list() : List();
        bool ok = record && record->is_list();
        for (qsizetype i = 0; ok && i < changes.size(); ++i) ok = apply(changes.at(i).to_list());
        if (!ok) break;
        ++applied;
    }
    journal_bytes_ = journal.valid_end;
    writer_->start_journal(file, journal.valid_end);
    if (applied == qsizetype(journal.changes.size())) return;
    // Written by this store's own writer and whole by its CRC, yet not for this document: the
    // rest is not guessed at. What was applied goes into the file before anything else.
    set_journal_aside(QStringLiteral("change %1 of %2 does not fit the store")
                          .arg(applied + 1)
                          .arg(journal.changes.size()));
    writer_->start_journal(file, 0);
    edited_in_place_ = true;
}

void OfflineStore::set_journal_aside(const QString& reason) {
    const QString journal = journal_path(path_);
    const QString kept = aside_name(QStringLiteral("journal-aside"));
    if (QDir().rename(journal, kept)) {
        log_warning(QStringLiteral("The offline store's journal %1 was not applied (%2); it was "
                                   "kept as %3")
                        .arg(journal, reason, kept));
    } else {
        QFile::remove(journal);
        log_warning(QStringLiteral("The offline store's journal %1 was not applied (%2) and "
                                   "could not be kept aside")
                        .arg(journal, reason));
    }
}

qsizetype OfflineStore::pending_count() const {
    const Value* pending = data.find(u"pending");
    return pending && pending->is_list() ? pending->list_ptr()->size() : 0;
}

QString OfflineStore::new_uuid() {
    std::array<std::byte, 16> bytes{};
    random_->fill(bytes);
    bytes[6] = (bytes[6] & std::byte{0x0F}) | std::byte{0x40};
    bytes[8] = (bytes[8] & std::byte{0x3F}) | std::byte{0x80};
    static constexpr char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out.append(QLatin1Char('-'));
        const auto b = std::to_integer<unsigned>(bytes[i]);
        out.append(QLatin1Char(hex[b >> 4]));
        out.append(QLatin1Char(hex[b & 15]));
    }
    return out;
}

// ---- saving ----

void OfflineStore::save_store() {
    compact(true);
}

void OfflineStore::compact(bool needed) {
    // The whole document goes out, so nothing of the journal is needed after it.
    changes_ = List();
    dirty_rides_.clear();
    // Rides, queued operations and reports keep their JSON between compactions; only what
    // changed since the last one is serialised again (see append_json).
    JsonChunks out;
    append_json(Value(data), out);
    note_damage();  // text that failed to build just now, before the file is replaced
    StoreSnapshot snapshot = out.finish();
    store_bytes_ = 0;
    for (const StoreChunk& chunk : snapshot) store_bytes_ += qint64(chunk.size);
    writer_->submit(std::move(snapshot), needed);
    // The lists the journal noted are in the file now as they stand.
    base_stamp_ = take_change_stamp();
    for (QHash<QString, ListNote>& notes : ride_notes_)
        for (ListNote& note : notes) {
            if (note.size >= 0) note.size = note.list.size();
            note.stamp = base_stamp_;
        }
    journal_bytes_ = 0;
    top_ = top_entries();
    commit_stamp_ = base_stamp_;
    edited_in_place_ = false;
    idle_timer_.stop();
}

size_t OfflineStore::held_bytes() const {
    return kelvaro::held_bytes(Value(data));
}

}  // namespace kelvaro
