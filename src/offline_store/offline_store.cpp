#include "offline_store/offline_store.h"

#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <array>
#include <limits>

#include "core/json.h"
#include "offline_store/store_writer.h"
#include "platform/files.h"
#include "platform/log.h"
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
                                                 std::optional<StoreOutline>* outline) {
    struct Mapped {
        QFile file;
        QByteArray bytes;
    };
    auto mapped = std::make_shared<Mapped>();
    mapped->file.setFileName(path);
    if (!mapped->file.open(QIODevice::ReadOnly)) return nullptr;
    // One look at the open file bounds the outline and checks that it is this file's.
    const std::optional<FileIdentity> identity = identity_of_open_file(mapped->file.handle());
    if (!identity) return nullptr;
    *outline = read_outline(path, identity->size);
    if (!*outline || identity->size <= 0 || (*outline)->file != *identity) return nullptr;
    const uchar* at = mapped->file.map(0, identity->size);
    if (!at) return nullptr;
    mapped->bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(at), qsizetype(identity->size));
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
    load_store();
    purge_demo_vehicle();
}

OfflineStore::~OfflineStore() {
    flush();
}

QString OfflineStore::path() const {
    return path_;
}

void OfflineStore::flush() {
    writer_->flush();
}

void OfflineStore::load_store() {
    finish_verifying();
    flush();  // read what this store wrote last, not an older file
    unchecked_.clear();
    data = start_document();
    loaded_by_outline_ = false;
    if (!file_exists(path_)) return;
    if (load_by_outline()) {
        loaded_by_outline_ = true;
        warm_caches();
        return;
    }

    std::optional<FileIdentity> identity;
    std::optional<QByteArray> bytes = read_store_text(path_, &identity);
    if (!bytes) {
        keep_unreadable_file(QStringLiteral("it cannot be opened"));
        return;
    }
    // Rides' points and other large nested lists stay as the file's text, shared with the
    // save that writes them back, until something reads them.
    auto text = std::make_shared<const QByteArray>(std::move(*bytes));
    JsonError error;
    const std::optional<Value> parsed = parse_json_lazily(text, &error, kLazyDepth);
    if (!parsed) {
        keep_unreadable_file(
            QStringLiteral("not JSON: %1 at byte %2").arg(error.message).arg(error.offset));
        return;
    }
    const Map* file_document = parsed->map_ptr();
    if (!file_document) {
        keep_unreadable_file(QStringLiteral("its JSON is not an object"));
        return;
    }
    for (const auto& [key, value] : *file_document) data.insert(key, value);
    if (identity) outline_loaded_file(text, *identity);
    warm_caches();
}

// Reads the file's small part by its outline and maps the rest, held as text until read. False
// when the outline is missing or does not match the file, which is then read whole.
bool OfflineStore::load_by_outline() {
    std::optional<StoreOutline> outline;
    std::shared_ptr<const QByteArray> file = map_by_outline(path_, &outline);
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
        if (budget.elapsed() >= kSliceMs) return false;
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

bool OfflineStore::save_trail(const QString& trail_id) {
    List trails = writable<List>(data, QStringLiteral("saved_trails"));
    bool was_saved = false;
    for (qsizetype i = trails.size() - 1; i >= 0; --i) {
        const QString* id = trails.at(i).text_ptr();
        if (id && *id == trail_id) {
            trails.remove_at(i);
            was_saved = true;
        }
    }
    if (!was_saved) trails.append(trail_id);
    save_store();
    return !was_saved;
}

void OfflineStore::store_ride(const Map& ride) {
    const QString id = ride.value(u"id").as_text();
    writable<Map>(data, QStringLiteral("rides")).insert(id, ride);
    Map(ride).note_changed();
}

void OfflineStore::create_ride(const Map& ride) {
    store_ride(ride);
    append_operation(QStringLiteral("create_ride"), ride);
    save_store();
}

void OfflineStore::update_ride(const Map& ride) {
    store_ride(ride);
    save_store();
}

void OfflineStore::finish_ride(const Map& ride) {
    store_ride(ride);
    append_operation(QStringLiteral("finish_ride"), ride);
    save_store();
}

void OfflineStore::mark_ride_changed(const QString& ride_id) {
    const Value* rides = std::as_const(data).find(u"rides");
    if (!rides || !rides->is_map()) return;
    if (const Value* ride = rides->map_ptr()->find(ride_id); ride && ride->is_map()) {
        Map(*ride->map_ptr()).note_changed();
        return;
    }
    // Kept only under another key (a hand-made or older file): found by its id.
    for (const auto& [key, value] : *rides->map_ptr())
        if (const Map* ride = value.map_ptr(); ride && ride->value(u"id").as_text() == ride_id)
            Map(*ride).note_changed();
}

void OfflineStore::append_operation(const QString& kind, const Map& payload) {
    writable<List>(data, QStringLiteral("pending"))
        .append(Map{{QStringLiteral("client_id"), new_uuid()},
                    {QStringLiteral("kind"), kind},
                    {QStringLiteral("payload"), payload.deep_copy()},
                    {QStringLiteral("queued_at"), clock_->utc_timestamp()},
                    {QStringLiteral("user"), account_source_ ? account_source_() : QString()}});
}

void OfflineStore::set_account_source(std::function<QString()> source) {
    account_source_ = std::move(source);
}

namespace {

QString operation_id(const Value& entry) {
    const Map* operation = entry.map_ptr();
    return operation ? operation->value(u"client_id").as_text() : QString();
}

}  // namespace

Value OfflineStore::queued_operation(const QString& operation_id_wanted) const {
    if (operation_id_wanted.isEmpty()) return Value();
    for (const Value& entry : data.list(u"pending"))
        if (operation_id(entry) == operation_id_wanted) return entry;
    return Value();
}

bool OfflineStore::remove_operation(const QString& operation_id_wanted) {
    Value* pending = data.find(u"pending");
    if (operation_id_wanted.isEmpty() || !pending || !pending->is_list()) return false;
    List& operations = *pending->list_ptr();
    for (qsizetype i = 0; i < operations.size(); ++i) {
        if (operation_id(operations.at(i)) != operation_id_wanted) continue;
        operations.remove_at(i);
        save_store();
        return true;
    }
    return false;
}

qsizetype OfflineStore::claim_operations(const QString& account) {
    Value* pending = data.find(u"pending");
    if (!pending || !pending->is_list()) return 0;
    qsizetype claimed = 0;
    bool changed = false;
    for (Value& entry : *pending->list_ptr()) {
        Map* operation = entry.map_ptr();
        if (operation == nullptr) continue;
        if (operation->value(u"client_id").as_text().isEmpty()) {
            operation->insert(QStringLiteral("client_id"), new_uuid());
            changed = true;
        }
        const Value* user = operation->find(u"user");
        if (user == nullptr || user->is_null() || user->as_text().isEmpty()) {
            operation->insert(QStringLiteral("user"), account);
            ++claimed;
            changed = true;
        }
    }
    if (changed) save_store();
    return claimed;
}

void OfflineStore::queue_operation(const QString& kind, const Map& payload) {
    append_operation(kind, payload);
    save_store();
}

void OfflineStore::add_region(const Map& region) {
    writable<List>(data, QStringLiteral("regions")).append(region);
    save_store();
}

void OfflineStore::add_vehicle(const Map& vehicle) {
    List vehicles = writable<List>(data, QStringLiteral("vehicles"));
    const QString id = vehicle.value(u"id").as_text();
    bool replaced = false;
    for (Value& entry : vehicles) {
        const Map* existing = entry.map_ptr();
        if (existing && existing->value(u"id").as_text() == id) {
            entry = vehicle;
            replaced = true;
            break;
        }
    }
    if (!replaced) vehicles.append(vehicle);
    save_store();
}

void OfflineStore::remove_vehicle(const QString& local_id) {
    Value* vehicles = data.find(u"vehicles");
    if (vehicles && vehicles->is_list()) remove_vehicles_with_id(*vehicles->list_ptr(), local_id);
    save_store();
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

}  // namespace

qsizetype OfflineStore::update_queued_vehicle(const QString& local_id, const Map& vehicle) {
    Value* pending = data.find(u"pending");
    if (!pending || !pending->is_list()) return 0;
    List& operations = *pending->list_ptr();
    const QList<qsizetype> found = queued_creations(operations, local_id);
    for (qsizetype i : found) {
        // The same entry, edited: a replay under way finds the operation by its id and sends
        // what it holds now.
        if (Map* operation = operations[i].map_ptr())
            operation->insert(QStringLiteral("payload"), vehicle.deep_copy());
    }
    if (!found.isEmpty()) save_store();
    return found.size();
}

qsizetype OfflineStore::withdraw_queued_vehicle(const QString& local_id) {
    Value* pending = data.find(u"pending");
    if (!pending || !pending->is_list()) return 0;
    List& operations = *pending->list_ptr();
    const QList<qsizetype> found = queued_creations(operations, local_id);
    for (qsizetype i : found) {
        Map* operation = operations[i].map_ptr();
        if (operation && operation->value(u"sent").is_bool() &&
            operation->value(u"sent").to_bool()) {
            operation->insert(QStringLiteral("withdrawn"), true);
        } else {
            operations.remove_at(i);
        }
    }
    if (!found.isEmpty()) save_store();
    return found.size();
}

void OfflineStore::note_operation_sent(const QString& operation_id_wanted) {
    Value* pending = data.find(u"pending");
    if (operation_id_wanted.isEmpty() || !pending || !pending->is_list()) return;
    for (Value& entry : *pending->list_ptr()) {
        Map* operation = entry.map_ptr();
        if (!operation || operation_id(entry) != operation_id_wanted) continue;
        if (operation->value(u"sent").is_bool() && operation->value(u"sent").to_bool()) return;
        operation->insert(QStringLiteral("sent"), true);
        save_store();
        return;
    }
}

qsizetype OfflineStore::withdraw_queued_ride(const QString& local_id, const QStringList& kinds) {
    Value* pending = data.find(u"pending");
    if (!pending || !pending->is_list()) return 0;
    List& operations = *pending->list_ptr();
    qsizetype withdrawn = 0;
    for (qsizetype i = operations.size() - 1; i >= 0; --i) {
        const Map* operation = operations.at(i).map_ptr();
        if (!operation) continue;
        const PendingOperationView queued(*operation);
        if (!kinds.contains(queued.kind()) || queued.subject_id() != local_id) continue;
        operations.remove_at(i);
        ++withdrawn;
    }
    if (withdrawn > 0) save_store();
    return withdrawn;
}

bool OfflineStore::remove_ride(const QString& local_id) {
    Value* rides = data.find(u"rides");
    if (!rides || !rides->is_map() || !rides->map_ptr()->remove(local_id)) return false;
    save_store();
    return true;
}

void OfflineStore::add_report(const Map& report, bool should_sync) {
    writable<List>(data, QStringLiteral("reports")).append(report);
    if (should_sync) append_operation(QStringLiteral("trail_report"), report);
    save_store();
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
    // Rides, queued operations and reports keep their JSON between saves; only what changed
    // since the last save is serialised again (see append_json).
    JsonChunks out;
    append_json(Value(data), out);
    note_damage();  // text that failed to build just now, before the file is replaced
    writer_->submit(out.finish());
}

size_t OfflineStore::held_bytes() const {
    return kelvaro::held_bytes(Value(data));
}

}  // namespace kelvaro
