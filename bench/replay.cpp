// Replaying finished rides to a loopback service: what the offline queue costs beyond the bytes
// themselves. BM_ReplayFinishedRides replays 20 rides of 1,000 points each (creation, four point
// batches, marks, finish per ride) through the real ApiClient and QNetworkAccessManager;
// BM_SameBytesInOneStream sends as many bytes through one loopback TCP stream. Point batches
// are written by the network stack as headers, then body; against a peer that delays its ACKs,
// Nagle's algorithm holds the body back until that ACK comes, so the replay runs both ways.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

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

qint64 g_replay_bytes = 0;  // bytes one replay sends, for the one-stream baseline

void BM_ReplayFinishedRides(benchmark::State& state) {
    QTemporaryDir dir;
    LoopbackService service;
    if (!service.listen()) {
        state.SkipWithError("no loopback port");
        return;
    }
    service.set_quick_ack(state.range(0) != 0);
    int next_id = 0;
    service.set_fallback([&](const LoopbackRequest& r) {
        if (r.path == "/rides/") return LoopbackResponse::json(201, Map{{"id", ++next_id}});
        return LoopbackResponse::raw(201, "{}");
    });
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

    int round = 0;
    qint64 requests = 0, bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < kRides; ++i)
            store.finish_ride(make_ride(QString("r%1-%2").arg(round).arg(i)));
        store.flush();
        ++round;
        service.clear_requests();
        const qint64 bytes_before = service.bytes_received();
        state.ResumeTiming();

        const int completed = QCoro::waitFor(client.sync_pending());

        state.PauseTiming();
        if (completed != kRides) state.SkipWithError("replay did not complete every ride");
        requests += service.requests().size();
        bytes += service.bytes_received() - bytes_before;
        g_replay_bytes = service.bytes_received() - bytes_before;
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    state.counters["requests"] = double(requests) / iterations;
    state.counters["bytes_sent"] = double(bytes) / iterations;
    state.counters["bytes_per_second"] =
        benchmark::Counter(double(bytes), benchmark::Counter::kIsRate);
}
// Argument 0: a service with Linux's default delayed ACKs; 1: one that acknowledges at once.
BENCHMARK(BM_ReplayFinishedRides)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
