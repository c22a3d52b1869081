// Service answers of any status and body through the client's own readers: sign-in, the
// profile, the client configuration, trail and collection lists, invitations, account
// registration and the offline replay of queued rides, vehicles and reports. Afterwards the
// store file must still equal its document.

#include <QCoro/QCoroTask>

#include "android_location/native_location.h"
#include "android_location/testing/simulated_device.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "core/json.h"
#include "fuzz/canned_network.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_support.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random_source.h"
#include "support/distinct_bytes.h"
#include "support/memory_credentials.h"

using namespace kelvaro;

namespace {

// One is drawn for each answer independently of its body, so a 204 can carry text and a 500 a
// well-formed record.
constexpr int kStatuses[] = {200, 201, 204, 400, 401, 403, 404, 429, 500, 0};

// Turns a client coroutine into a plain call. Waiting runs the Qt event loop until the task ends,
// so events posted meanwhile are handled too, and the application object must already exist.
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Member order matters here: the options hold raw pointers to the clock, network, build and
// plugin, and members are destroyed in reverse, so the client and location at the end go before
// what they were given.
struct Phone {
    Phone() {
        // The .invalid domain never resolves, so a request that missed the canned network could
        // not reach a real host.
        build.settings.insert(kSettingApiBaseUrl, QStringLiteral("http://service.invalid/api"));
        NativeLocation::Options location_options;
        location_options.runs_on_android = true;
        location_options.plugin = &plugin;
        location_options.clock = &clock;
        location = std::make_unique<NativeLocation>(location_options);
        ApiClient::Options options;
        options.network = &network;
        options.build_info = &build;
        options.clock = &clock;
        // That is 65536 bytes, while the bodies made below end at 8192, so the fuzzed text stays
        // under this cap.
        options.max_body_bytes = 64 * 1024;
        client = std::make_unique<ApiClient>(app, store, *location, options);
    }

    // Static, because the cleanup needs the names after the Phone is gone.
    static QString file(const char* name) {
        return fuzz::scratch_directory() + QLatin1Char('/') + QLatin1String(name);
    }

    // A fixed start moment and scripted random bytes keep a run repeatable from its input alone.
    ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(14, 30), Qt::UTC)};
    ScriptedRandom random{distinct_byte};
    testing::MemoryCredentials credentials;
    fuzz::CannedNetwork network;
    BuildInfo build;
    SimulatedKelvaroLocation plugin;
    AppState app{AppState::Options{file("session.cfg"), &credentials}};
    OfflineStore store{OfflineStore::Options{file("api_store.json"), &clock, &random}};
    std::unique_ptr<NativeLocation> location;
    std::unique_ptr<ApiClient> client;
};

// Leaves a finished ride, a vehicle, a report and a saved trail for sync_pending to replay. The
// report carries the ride's id, so one queued record refers to another.
void queue_work(OfflineStore& store) {
    const Map ride{
        {"id", "ride-1"},
        {"name", "Loop"},
        {"status", "COMPLETED"},
        {"points", List{Map{{"client_id", "p1"}, {"latitude", 34.7}, {"longitude", -92.3}}}},
        {"waypoints", List{}}};
    store.create_ride(ride);
    store.finish_ride(ride);
    store.queue_operation(QStringLiteral("create_vehicle"),
                          Map{{"local_id", "v1"}, {"name", "UTV"}});
    store.add_report(Map{{"id", "w1"}, {"kind", "MUD"}, {"ride_id", "ride-1"}});
    store.queue_operation(QStringLiteral("save_trail"), Map{{"trail_id", "t1"}, {"saved", true}});
}

// Makes one client call chosen by the input. Results are mostly dropped, because the point is that
// no answer may crash a reader.
void call_something(Phone& phone, FuzzedDataProvider& in) {
    ApiClient& client = *phone.client;
    // 11 is the one value that reaches the default branch, the replay. A new case needs a higher
    // upper bound as well.
    switch (in.ConsumeIntegralInRange(0, 11)) {
        case 0:
            (void)run(client.login(QStringLiteral("rider"), QStringLiteral("secret")));
            break;
        case 1:
            (void)run(client.load_profile());
            break;
        case 2:
            (void)run(client.load_client_config());
            break;
        case 3:
            (void)run(client.load_trails(fuzz::text_from(in, 8)));
            break;
        case 4:
            (void)run(client.load_riding_areas(34.7, -92.3));
            break;
        case 5:
            (void)run(client.load_nearby_trails(34.7, -92.3));
            break;
        case 6:
            (void)run(client.load_collection(QStringLiteral("/groups/")));
            break;
        case 7:
            (void)run(client.get_group_invite(QStringLiteral("token")));
            break;
        case 8: {
            const Map answer = run(
                client.register_account(QStringLiteral("rider"), QStringLiteral("r@example.org"),
                                        QStringLiteral("pw"), QStringLiteral("Rider")));
            // Whatever the service sent, the caller must find a real bool under "ok", not a
            // missing value or the body's own text.
            FUZZ_CHECK(answer.value(u"ok").is_bool());
            break;
        }
        case 9:
            (void)run(client.refresh_session());
            break;
        case 10: {
            // The status is not looked at first, so the error reader also meets the data of
            // successful answers.
            const ApiResponse response = run(client.request(QStringLiteral("/journal/")));
            (void)ApiClient::error_message(response.data, QStringLiteral("fallback"));
            break;
        }
        default:
            (void)run(client.sync_pending());
            break;
    }
}

}  // namespace

// Runs once per process, before the first input; the event loops used for each input depend on it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // On the heap, so that it can be destroyed before the last events are run.
    auto phone = std::make_unique<Phone>();
    phone->app.access_token = QStringLiteral("access-1");
    phone->app.refresh_token = QStringLiteral("refresh-1");
    // Known at times, so that the replay runs without a profile answer before it as well.
    if (in.ConsumeBool()) phone->app.account_id = QStringLiteral("rider-1");
    // Queued before the first call, so that even a replay chosen first has work to send.
    queue_work(phone->store);
    // Drawn apart from the number of answers: six calls may meet a single answer, or one call may
    // leave fifteen or more unused.
    const int calls = in.ConsumeIntegralInRange(1, 6);
    for (int n = in.ConsumeIntegralInRange(1, 16); n > 0; --n) {
        const std::string body = in.ConsumeRandomLengthString(8192);
        phone->network.answers.push_back(
            {in.PickValueInArray(kStatuses), QByteArray(body.data(), qsizetype(body.size()))});
    }
    for (int n = 0; n < calls; ++n) call_something(*phone, in);

    phone->store.save_store();
    phone->store.flush();
    const std::optional<QByteArray> bytes = read_whole_file(phone->store.path());
    // The file's own bytes are compared, not a document reloaded from them, so a change held only
    // in the journal would fail here. The flush must come first.
    FUZZ_CHECK(bytes && *bytes == to_json(phone->store.data));
    // The client goes while the store, app state and network it was given are still alive, and the
    // events this leaves run before those go too.
    phone->client.reset();
    QCoreApplication::processEvents();
    phone.reset();
    // Replays still in flight resume from posted events once their replies are gone. Left
    // queued, the application object would drop them at exit with their coroutine frames.
    for (int turn = 0; turn < 16; ++turn) QCoreApplication::processEvents();
    // Removed only once the store is gone. A file left behind would be loaded by the next input,
    // whose result would then depend on this one.
    QFile::remove(Phone::file("api_store.json"));
    QFile::remove(Phone::file("session.cfg"));
    return 0;
}
