// Replaying finished rides to a loopback service: what the offline queue costs beyond the bytes
// themselves. BM_ReplayFinishedRides replays 20 rides of 1,000 points and 5 marks each (creation,
// four point batches, marks, finish per ride: 220 requests) through the real ApiClient against a
// service running on a thread of its own, in three settings:
//   0: a service with Linux's default delayed ACKs;
//   1: the same service acknowledging every segment at once (TCP_QUICKACK), the baseline of 0:
//      a client that lets a request wait for the peer's ACK is slower in 0 than here;
//   2: a service answering each request 50 ms after reading it, as over a phone link;
//   3: a service writing each answer's head and body apart with Nagle's algorithm on, as a plain
//      scripting-language HTTP server does: its body leaves only once the client acknowledged
//      the head, so a client that delays its ACKs is slower here than in 1, the baseline.
// Counters: requests and bytes per replay, GUI-thread CPU time per request (the service's work is
// on its own thread, so this is the client's) and the kernel's part of it, the CPU time of the
// app's other threads per request (the client's workers and the store's writer), and the store's
// writes to the disk per replay (synced journal batches and whole files). Each round replays new
// rides into the same store: the previous round's rides are taken off the phone first.
// BM_SameBytesInOneStream sends as many bytes through one loopback TCP stream, the floor for 0
// and 1.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <ctime>
#include <memory>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "http/loopback_service.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"

using namespace kelvaro;

namespace {

constexpr int kRides = 20;
constexpr int kPointsPerRide = 1000;
constexpr int kMarksPerRide = 5;
constexpr int kPhoneRoundTripMs = 50;

class MemoryCredentials final : public CredentialStore {
public:
    QString read(const QString& key) override { return values.value(key); }
    void write(const QString& key, const QString& value) override { values.insert(key, value); }
    QHash<QString, QString> values;
};

Map make_ride(const QString& id) {
    List points;
    points.reserve(kPointsPerRide);
    for (int i = 0; i < kPointsPerRide; ++i) {
        points.append(Map{{"client_id", QString("%1-p%2").arg(id).arg(i)},
                          {"latitude", 34.7465 + i * 1e-5},
                          {"longitude", -92.2896 - i * 1e-5},
                          {"altitude_m", 120.0 + i * 0.1},
                          {"speed_mps", 6.5},
                          {"accuracy_m", 4.0},
                          {"recorded_at", "2026-05-01T14:00:00"}});
    }
    List marks;
    for (int i = 0; i < kMarksPerRide; ++i) {
        marks.append(Map{{"id", QString("%1-w%2").arg(id).arg(i)},
                         {"latitude", 34.75},
                         {"longitude", -92.29},
                         {"kind", "HAZARD"},
                         {"severity", 2}});
    }
    return Map{{"id", id},
               {"name", "Bench ride"},
               {"started_at", "2026-05-01T13:00:00"},
               {"points", points},
               {"waypoints", marks}};
}

double cpu_ms_of(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The loopback service on a thread of its own, so that its parsing and answering do not count
// as the client's GUI-thread time.
class ServiceThread {
public:
    ServiceThread(bool quick_ack, int delay_ms, bool split_writes) {
        context_.moveToThread(&thread_);
        thread_.start();
        on_service_thread([&] {
            service_ = new LoopbackService;
            service_->set_quick_ack(quick_ack);
            service_->set_split_writes(split_writes);
            service_->set_fallback([this, delay_ms](const LoopbackRequest& r) {
                ++requests_;
                // A creation (ride, mark) is answered with what it made, as the client checks.
                const bool creates = r.path == "/rides/" || r.path == "/waypoints/";
                LoopbackResponse answer = creates
                                              ? LoopbackResponse::json(201, Map{{"id", ++made_}})
                                              : LoopbackResponse::raw(201, "{}");
                return delay_ms > 0 ? answer.after(delay_ms) : answer;
            });
            listening_ = service_->listen();
        });
    }
    ~ServiceThread() {
        on_service_thread([&] { delete service_; });
        thread_.quit();
        thread_.wait();
    }
    bool listening() const { return listening_; }
    QString base_url() {
        QString url;
        on_service_thread([&] { url = service_->base_url(); });
        return url;
    }
    qint64 bytes_received() {
        qint64 bytes = 0;
        on_service_thread([&] { bytes = service_->bytes_received(); });
        return bytes;
    }
    int requests() const { return requests_; }
    double cpu_ms() {
        double ms = 0;
        on_service_thread([&] { ms = cpu_ms_of(CLOCK_THREAD_CPUTIME_ID); });
        return ms;
    }

private:
    template <typename F>
    void on_service_thread(F&& work) {
        QMetaObject::invokeMethod(&context_, std::forward<F>(work), Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    QObject context_;
    LoopbackService* service_ = nullptr;
    bool listening_ = false;
    std::atomic<int> requests_{0};
    int made_ = 0;  // touched on the service thread only
};

double thread_kernel_ms() {
#ifdef RUSAGE_THREAD
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_stime.tv_sec) * 1e3 + double(usage.ru_stime.tv_usec) / 1e3;
#else
    return 0.0;
#endif
}

qint64 g_replay_bytes = 0;  // bytes one replay sends, for the one-stream baseline

void BM_ReplayFinishedRides(benchmark::State& state) {
    const int setting = int(state.range(0));
    QTemporaryDir dir;
    ServiceThread service(setting == 1, setting == 2 ? kPhoneRoundTripMs : 0, setting == 3);
    if (!service.listening()) {
        state.SkipWithError("no loopback port");
        return;
    }
    MemoryCredentials credentials;
    AppState app(AppState::Options{dir.filePath("session.cfg"), &credentials});
    OfflineStore store(OfflineStore::Options{dir.filePath("kelvaro_offline.json")});
    NativeLocation location;
    BuildInfo build;
    build.settings.insert(kSettingApiBaseUrl, service.base_url());
    ApiClient::Options options;
    options.build_info = &build;
    ApiClient client(app, store, location, options);
    app.access_token = "bench";
    app.account_id = "bench";  // the account the queued rides are made under

    int round = 0;
    qint64 requests = 0, bytes = 0, writes = 0;
    double gui_ms = 0, kernel_ms = 0, other_ms = 0;
    const auto ride_id = [](int round, int ride) { return QString("r%1-%2").arg(round).arg(ride); };
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; round > 0 && i < kRides; ++i) store.remove_ride(ride_id(round - 1, i));
        for (int i = 0; i < kRides; ++i) store.finish_ride(make_ride(ride_id(round, i)));
        store.flush();
        const quint64 writes_before = store.disk_writes();
        ++round;
        const int requests_before = service.requests();
        const qint64 bytes_before = service.bytes_received();
        const double service_before = service.cpu_ms();
        const double process_before = cpu_ms_of(CLOCK_PROCESS_CPUTIME_ID);
        const double kernel_before = thread_kernel_ms();
        const double gui_before = cpu_ms_of(CLOCK_THREAD_CPUTIME_ID);
        state.ResumeTiming();

        const int completed = QCoro::waitFor(client.sync_pending());

        state.PauseTiming();
        const double gui = cpu_ms_of(CLOCK_THREAD_CPUTIME_ID) - gui_before;
        gui_ms += gui;
        kernel_ms += thread_kernel_ms() - kernel_before;
        store.flush();
        other_ms += cpu_ms_of(CLOCK_PROCESS_CPUTIME_ID) - process_before - gui -
                    (service.cpu_ms() - service_before);
        if (completed != kRides) {
            state.SkipWithError("replay did not complete every ride");
            break;
        }
        requests += service.requests() - requests_before;
        g_replay_bytes = service.bytes_received() - bytes_before;
        bytes += g_replay_bytes;
        writes += qint64(store.disk_writes() - writes_before);
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["requests"] = double(requests) / iterations;
    state.counters["bytes_sent"] = double(bytes) / iterations;
    state.counters["bytes_per_second"] =
        benchmark::Counter(double(bytes), benchmark::Counter::kIsRate);
    const auto per_request = [&](double ms) { return requests > 0 ? ms / double(requests) : 0.0; };
    state.counters["gui_ms_per_request"] = per_request(gui_ms);
    state.counters["gui_kernel_ms_per_request"] = per_request(kernel_ms);
    state.counters["other_threads_ms_per_request"] = per_request(other_ms);
    state.counters["store_writes"] = double(writes) / iterations;
}
BENCHMARK(BM_ReplayFinishedRides)
    ->ArgName("setting")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SameBytesInOneStream(benchmark::State& state) {
    const qint64 total = g_replay_bytes > 0 ? g_replay_bytes : 10 * 1024 * 1024;
    const QByteArray chunk(64 * 1024, 'x');
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0)) {
        state.SkipWithError("no loopback port");
        return;
    }
    qint64 received = 0;
    QTcpSocket* peer = nullptr;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] { received += peer->readAll().size(); });
    });
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    if (!client.waitForConnected(5000)) {
        state.SkipWithError("no connection");
        return;
    }
    QDeadlineTimer accept(5000);
    while (!peer && !accept.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);

    for (auto _ : state) {
        received = 0;
        for (qint64 sent = 0; sent < total; sent += chunk.size()) {
            client.write(chunk.constData(), std::min<qint64>(chunk.size(), total - sent));
        }
        while (received < total) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    state.counters["bytes_sent"] = double(total);
    state.counters["bytes_per_second"] =
        benchmark::Counter(double(total) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SameBytesInOneStream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
