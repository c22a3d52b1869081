#include "offline_store/offline_store.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <array>
#include <limits>

#include "core/json.h"
#include "offline_store/store_writer.h"
#include "platform/files.h"
#include "platform/log.h"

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

// The whole file, with room beyond its end for the fast JSON reader.
std::optional<QByteArray> read_store_text(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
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
    if (got != size || !file.atEnd()) return read_whole_file(path);  // it changed under us
    return bytes;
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
    flush();  // read what this store wrote last, not an older file
    unchecked_.clear();
    data = start_document();
    if (!file_exists(path_)) return;

    std::optional<QByteArray> bytes = read_store_text(path_);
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
    warm_caches();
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
        check_text(unchecked_[warm_next_]);
    }
    unchecked_.clear();
    return true;
}

void OfflineStore::keep_unreadable_file(const QString& reason) {
    // The next save would replace the file, and with it whatever the rider had in it.
    const QString base = path_ + QStringLiteral(".unreadable-") +
                         clock_->utc_now().toUTC().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    QString kept = base;
    for (int n = 1; QFileInfo::exists(kept); ++n) kept = base + QStringLiteral("-%1").arg(n);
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
                    {QStringLiteral("queued_at"), clock_->utc_timestamp()}});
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
        if (!operation || operation->value(u"kind").as_text() != u"create_vehicle") continue;
        const Map payload = operation->map(u"payload");
        if (payload.value(u"id").as_text() == local_id ||
            payload.value(u"client_id").as_text() == local_id) {
            found << i;
        }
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
        // A new entry rather than an edit: queued entries are cached by identity, and a replay
        // under way must not take this one for the operation it has sent.
        Map changed = operations.at(i).to_map().deep_copy();
        changed.insert(QStringLiteral("payload"), vehicle.deep_copy());
        operations[i] = changed;
    }
    if (!found.isEmpty()) save_store();
    return found.size();
}

qsizetype OfflineStore::withdraw_queued_vehicle(const QString& local_id) {
    Value* pending = data.find(u"pending");
    if (!pending || !pending->is_list()) return 0;
    List& operations = *pending->list_ptr();
    const QList<qsizetype> found = queued_creations(operations, local_id);
    for (qsizetype i : found) operations.remove_at(i);
    if (!found.isEmpty()) save_store();
    return found.size();
}

qsizetype OfflineStore::withdraw_queued_ride(const QString& local_id, const QStringList& kinds) {
    Value* pending = data.find(u"pending");
    if (!pending || !pending->is_list()) return 0;
    List& operations = *pending->list_ptr();
    qsizetype withdrawn = 0;
    for (qsizetype i = operations.size() - 1; i >= 0; --i) {
        const Map* operation = operations.at(i).map_ptr();
        if (!operation || !kinds.contains(operation->value(u"kind").as_text())) continue;
        if (operation->map(u"payload").value(u"id").as_text() != local_id) continue;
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
    writer_->submit(out.finish());
}

size_t OfflineStore::held_bytes() const {
    return kelvaro::held_bytes(Value(data));
}

}  // namespace kelvaro
