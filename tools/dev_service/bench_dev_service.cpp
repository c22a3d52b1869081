// What the stand-in service costs per request, without the network: drawing a tile the first
// time and handing out a cached one; storing a batch of 250 points in an in-memory database,
// and in a database file that already holds 20 rides of 1,000 points. Then the binary itself
// under loopback load, below.
#include <benchmark/benchmark.h>

#include <QProcess>
#include <QTemporaryDir>

#include "catalogue/tile_renderer.h"
#include "core/json.h"
#include "dev_service.h"
#include "load_client.h"

using namespace kelvaro;
using namespace kelvaro::dev;

namespace {

void BM_RenderTile(benchmark::State& state) {
    // Zoom 12 has 2^12 = 4096 tile columns, so the modulo keeps x a valid column however long the
    // run gets. Stepping x makes each pass draw a different tile until the columns wrap round.
    qint64 x = 1000;
    for (auto _ : state) benchmark::DoNotOptimize(TileRenderer::render(12, x++ % 4096, 1630));
}
BENCHMARK(BM_RenderTile)->Unit(benchmark::kMillisecond);

void BM_CachedTile(benchmark::State& state) {
    TileRenderer tiles;
    (void)tiles.png(12, 1000, 1630);
    // The same tile was asked for once before this loop, so its first drawing stays out of the
    // timing.
    for (auto _ : state) benchmark::DoNotOptimize(tiles.png(12, 1000, 1630));
}
BENCHMARK(BM_CachedTile);

// Builds a request to pass straight to DevService::handle, with no socket involved. Without a
// token no Authorization header is added, which is how registering and signing in are sent.
HttpRequest post(const QString& path, const Value& body, const QByteArray& token = {}) {
    HttpRequest request;
    request.method = "POST";
    request.path = "/api/v1" + path;
    request.body = to_json(body);
    if (!token.isEmpty()) request.headers.append({"Authorization", "Bearer " + token});
    return request;
}

List batch(int ride, int from, int count) {
    List points;
    for (int i = from; i < from + count; ++i) {
        points.append(
            Map{{"client_id", QString("r%1-p%2").arg(ride).arg(i)},
                {"location", Map{{"longitude", -92.2896}, {"latitude", 34.7465 + i * 1e-5}}},
                {"recorded_at", "2026-05-01T14:00:00"},
                {"altitude_m", 120.0},
                {"speed_mps", 6.0},
                {"accuracy_m", 4.0}});
    }
    return points;
}

// A running service with one registered account and its access token. Registering and signing in
// happen in the constructor, so they are over before a benchmark loop starts.
struct Rig {
    explicit Rig(const QString& data_file) {
        DevService::Options options;
        options.port = 0;
        options.data_file = data_file;
        options.password_iterations = 1000;
        service = std::make_unique<DevService>(options);
        service->start();
        service->handle(
            post("/auth/register/", Map{{"username", "bench"}, {"password", "bench-pass-1"}}));
        const auto tokens =
            parse_json(service
                           ->handle(post("/auth/token/",
                                         Map{{"username", "bench"}, {"password", "bench-pass-1"}}))
                           .body);
        token = tokens->to_map().text(u"access").toUtf8();
    }
    QString new_ride() {
        const auto ride = parse_json(service->handle(post("/rides/", Map{}, token)).body);
        return ride->to_map().text(u"id");
    }
    std::unique_ptr<DevService> service;
    QByteArray token;
};

// Sends batches of 250 and opens a new ride after four of them: next goes 0, 250, 500, 750, and at
// 1000 starts again from 0. The ride number rises with each new ride, so the point ids stay new
// although the indexes repeat.
void run_batches(benchmark::State& state, Rig& rig) {
    int ride = 0;
    QString ride_id;
    int next = 0;
    for (auto _ : state) {
        // Opening a ride and building the JSON body are kept off the clock; only handle() is
        // timed.
        state.PauseTiming();
        if (next % 1000 == 0) {
            ride_id = rig.new_ride();
            ++ride;
            next = 0;
        }
        const HttpRequest request =
            post("/rides/" + ride_id + "/points/", batch(ride, next, 250), rig.token);
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.service->handle(request));
        next += 250;
    }
}

void BM_PointsBatchInMemory(benchmark::State& state) {
    Rig rig{QString()};
    run_batches(state, rig);
}
BENCHMARK(BM_PointsBatchInMemory)->Unit(benchmark::kMicrosecond);

void BM_PointsBatchPersisted(benchmark::State& state) {
    // Declared before the rig so that it is destroyed after it: the service is gone before its
    // directory is deleted.
    QTemporaryDir dir;
    Rig rig{dir.filePath("service.db")};
    // Fills the file with 20 rides of four batches, 20,000 points in all. Ride numbers 1000 to
    // 1019 keep these point ids apart from those of run_batches, which counts from 1.
    for (int r = 0; r < 20; ++r) {
        const QString id = rig.new_ride();
        for (int from = 0; from < 1000; from += 250) {
            rig.service->handle(
                post("/rides/" + id + "/points/", batch(1000 + r, from, 250), rig.token));
        }
    }
    run_batches(state, rig);
}
// The count is fixed because every batch makes the database larger: 40 batches add ten rides, or
// 10,000 points, to the 20,000 already there.
BENCHMARK(BM_PointsBatchPersisted)->Unit(benchmark::kMillisecond)->Iterations(40);

// The service binary itself under loopback load: 50 riders at once, each replaying a ride of
// 200 requests, spread over ten accounts; with its state on disk, and beside it the same load on
// a service that keeps everything in memory.
void run_service_load(benchmark::State& state, bool persisted) {
    QTemporaryDir dir;
    // Port 0 lets the system pick a free port, which is then read from the service's first line of
    // output.
    QStringList arguments{"--port", "0"};
    if (persisted) arguments << "--data" << dir.filePath("service.db");
    constexpr int kAccounts = 10;
    // arg() fills both places, giving for example load3:load-pass-3; the sign-ins below must build
    // the same pairs.
    for (int i = 0; i < kAccounts; ++i)
        arguments << "--user" << QString("load%1:load-pass-%1").arg(i);
    for (auto _ : state) {
        QProcess service;
        service.setStandardErrorFile(QProcess::nullDevice());
        service.start(QStringLiteral(KELVARO_DEV_SERVICE_BINARY), arguments);
        if (!service.waitForStarted() || !service.waitForReadyRead(30000)) {
            state.SkipWithError("the service did not start");
            return;
        }
        const QByteArray line = service.readLine().trimmed();
        LoadPlan plan;
        plan.deadline_ms = 5 * 60 * 1000;
        // Takes the digits between the last colon and the next slash: a line ending in
        // ":45123/api/v1" gives 45123.
        plan.port = quint16(line.mid(line.lastIndexOf(':') + 1).split('/').value(0).toUInt());
        // All accounts sign in before run_load starts, so password checks are not part of the
        // measured load.
        for (int i = 0; i < kAccounts; ++i) {
            const Exchange answer =
                exchange(plan.host, plan.port, "POST", "/auth/token/",
                         to_json(Map{{"username", QString("load%1").arg(i)},
                                     {"password", QString("load-pass-%1").arg(i)}}));
            const auto tokens = parse_json(answer.body);
            if (answer.status != 200 || !tokens) {
                // Returning here destroys the QProcess, which also kills the service.
                state.SkipWithError("sign-in failed");
                return;
            }
            plan.tokens.push_back(tokens->to_map().text(u"access").toUtf8());
        }
        const LoadResult result = run_load(plan);
        // With UseManualTime this is the time reported, so starting the process and signing in are
        // left out.
        state.SetIterationTime(result.seconds);
        service.kill();
        // Waits until the process is really gone, since its data directory is removed when this
        // function ends.
        service.waitForFinished();
        // A service too slow for the deadline still reports what it answered in that time.
        state.counters["unanswered"] = plan.clients * plan.requests_per_client - result.answered;
        state.counters["failed"] = result.failed;
        state.counters["requests_per_s"] = result.requests_per_second();
        state.counters["p50_ms"] = result.p50_ms;
        state.counters["p99_ms"] = result.p99_ms;
        state.counters["requests"] = result.answered;
    }
}

void BM_LoadPersisted(benchmark::State& state) {
    run_service_load(state, true);
}
BENCHMARK(BM_LoadPersisted)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

void BM_LoadInMemory(benchmark::State& state) {
    run_service_load(state, false);
}
BENCHMARK(BM_LoadInMemory)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace
