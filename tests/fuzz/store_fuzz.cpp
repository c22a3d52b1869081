// The offline store on arbitrary file bytes, then a run of operations as the app makes them
// (rides stored, changed in place and marked, marks shared with reports, operations queued,
// top-level keys replaced, idle turns that warm the caches, reloads). After every save the
// file must be exactly what a full write of the document gives.

#include <QFile>
#include <cstdio>
#include <memory>

#include "core/json.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_support.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random_source.h"
#include "support/distinct_bytes.h"

using namespace kelvaro;

namespace {

const char* const kRideIds[] = {"r1", "r2", "r3", "old-key", ""};

Map ride_from(FuzzedDataProvider& in) {
    Map ride = fuzz::record_from(in, 2).to_map();
    ride.insert(QStringLiteral("id"), QString::fromLatin1(in.PickValueInArray(kRideIds)));
    List points;
    // Now and then a ride long enough to be held as text after a reload.
    const int count =
        in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 3) : in.ConsumeIntegralInRange(16, 60);
    for (int n = count; n > 0; --n)
        points.append(Map{{"latitude", in.ConsumeFloatingPoint<double>()},
                          {"longitude", in.ConsumeFloatingPoint<double>()}});
    ride.insert(QStringLiteral("points"), points);
    return ride;
}

// A ride the document holds now, as the recorder holds it: the same map.
std::optional<std::pair<QString, Map>> some_ride(OfflineStore& store, FuzzedDataProvider& in) {
    const Value* rides = store.data.find(u"rides");
    if (!rides || !rides->is_map() || rides->map_ptr()->size() == 0) return std::nullopt;
    const Map& map = *rides->map_ptr();
    const auto& [key, value] =
        *(map.begin() + in.ConsumeIntegralInRange<qsizetype>(0, map.size() - 1));
    if (!value.is_map()) return std::nullopt;
    return std::pair{key, value.to_map()};
}

// What a launch reads now (the file with its journal) is the document.
void expect_saved(OfflineStore& store) {
    store.flush();
    // A launch drops the demo vehicle and writes the file; that is another launch's story.
    const List vehicles = std::as_const(store.data).value(u"vehicles").to_list();
    for (const Value& vehicle : vehicles)
        if (vehicle.to_map().value(u"id").as_text() == u"demo-utv") return;
    const QByteArray saved = to_json(OfflineStore(OfflineStore::Options{store.path()}).data);
    if (saved != to_json(store.data))
        std::fprintf(stderr, "saved:    %s\ndocument: %s\n", saved.constData(),
                     to_json(store.data).constData());
    FUZZ_CHECK(saved == to_json(store.data));
}

// After a compaction the file alone is a full write of the document.
void expect_file_is_full_write(OfflineStore& store) {
    store.flush();
    const std::optional<QByteArray> bytes = read_whole_file(store.path());
    FUZZ_CHECK(bytes);
    if (*bytes != to_json(store.data))
        std::fprintf(stderr, "file:     %s\ndocument: %s\n", bytes->constData(),
                     to_json(store.data).constData());
    FUZZ_CHECK(*bytes == to_json(store.data));
}

void run_operation(OfflineStore& store, FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 13)) {
        case 0:
            store.create_ride(ride_from(in));
            break;
        case 1:
            store.update_ride(ride_from(in));
            break;
        case 2:
            store.finish_ride(ride_from(in));
            break;
        case 3:  // the recorder's way: change the ride in place, then store or mark it
            if (auto ride = some_ride(store, in); !ride) {
                return;
            } else {
                Map& map = ride->second;
                Value* points = map.find(u"points");
                if (points && points->is_list())
                    points->list_ptr()->append(
                        Map{{"latitude", in.ConsumeFloatingPoint<double>()}});
                else
                    map.insert(QStringLiteral("name"), fuzz::text_from(in));
                Value* marks = map.find(u"waypoints");
                if (marks && marks->is_list() && marks->list_ptr()->size() > 0)
                    if (Map* mark = (*marks->list_ptr())[0].map_ptr())
                        mark->insert(QStringLiteral("description"), fuzz::text_from(in));
                if (in.ConsumeBool())
                    store.update_ride(map);
                else {
                    // By the key it is stored under, or by its id where no ride has that key.
                    const QString id = map.value(u"id").as_text();
                    const bool id_is_a_key = store.data.map(u"rides").contains(id);
                    store.mark_ride_changed(id_is_a_key ? ride->first : id);
                    store.save_store();
                }
            }
            break;
        case 4:  // a mark: one map in the ride and in "reports"
            if (auto ride = some_ride(store, in); !ride) {
                return;
            } else {
                Map mark{{"id", fuzz::text_from(in)}, {"kind", "hazard"}};
                Value* marks = ride->second.find(u"waypoints");
                if (marks && marks->is_list())
                    marks->list_ptr()->append(mark);
                else
                    ride->second.insert(QStringLiteral("waypoints"), List{mark});
                store.add_report(mark, in.ConsumeBool());
                store.update_ride(ride->second);
            }
            break;
        case 5:
            store.queue_operation(fuzz::text_from(in), fuzz::record_from(in).to_map());
            break;
        case 6:
            store.add_region(fuzz::record_from(in).to_map());
            break;
        case 7: {
            Map vehicle = fuzz::record_from(in, 1).to_map();
            vehicle.insert(QStringLiteral("id"), fuzz::text_from(in, 8));
            store.add_vehicle(vehicle);
            break;
        }
        case 8:
            store.remove_vehicle(fuzz::text_from(in, 8));
            break;
        case 9:
            store.save_trail(fuzz::text_from(in, 8));
            break;
        case 10:  // a key replaced whole, as the sync replay does
            store.data.insert(QString::fromLatin1(in.PickValueInArray(
                                  {"rides", "pending", "reports", "vehicles", "future"})),
                              fuzz::record_from(in));
            store.save_store();
            break;
        case 11:
            for (int n = in.ConsumeIntegralInRange(1, 4); n > 0; --n)
                QCoreApplication::processEvents();
            return;
        case 12:
            store.load_store();
            return;
        default:
            store.save_store();
            break;
    }
    expect_saved(store);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const QString path = fuzz::scratch_directory() + QStringLiteral("/kelvaro_offline.json");
    const std::string file = in.ConsumeRandomLengthString(size);
    {
        QFile raw(path);
        FUZZ_CHECK(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
        raw.write(file.data(), qint64(file.size()));
    }
    ManualClock clock;
    ScriptedRandom random(distinct_byte);
    auto store = std::make_unique<OfflineStore>(OfflineStore::Options{path, &clock, &random});
    for (int n = 0; n < 24 && in.remaining_bytes() > 0; ++n) run_operation(*store, in);
    store->save_store();
    expect_file_is_full_write(*store);
    store.reset();
    // An unreadable file was moved aside under a new name; keep the directory small.
    for (const QString& name : QDir(fuzz::scratch_directory()).entryList(QDir::Files))
        QFile::remove(fuzz::scratch_directory() + QLatin1Char('/') + name);
    return 0;
}
