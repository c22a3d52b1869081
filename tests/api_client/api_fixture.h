#pragma once
// The real shared objects on real files in a temporary data directory, a simulated plugin, and
// an ApiClient pointed at a loopback service.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDeadlineTimer>
#include <QHash>
#include <QTemporaryDir>
#include <memory>

#include "android_location/native_location.h"
#include "android_location/testing/simulated_device.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "core/json.h"
#include "http/loopback_service.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/clock.h"
#include "platform/random_source.h"
#include "support/distinct_bytes.h"
#include "support/memory_credentials.h"

namespace kelvaro::testing {

// Runs a task to completion on a nested event loop.
template <typename T>
T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

// Lets queued work (resumed coroutines, socket events) run for a moment.
inline void settle(int rounds = 20) {
    for (int i = 0; i < rounds; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Runs the event loop until `done()` holds or `timeout_ms` passed; returns `done()`.
template <typename Predicate>
bool wait_until(Predicate done, int timeout_ms = 5000) {
    QDeadlineTimer deadline(timeout_ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return done();
}

class ApiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(service.listen());
        qunsetenv("KELVARO_API_URL");
        app = std::make_unique<AppState>(
            AppState::Options{dir.filePath("session.cfg"), &credentials});
        store = std::make_unique<OfflineStore>(
            OfflineStore::Options{dir.filePath("kelvaro_offline.json"), &clock, &random});
        NativeLocation::Options location_options;
        location_options.runs_on_android = true;  // the plugin is only used on a phone
        location_options.plugin = &plugin;
        location_options.clock = &clock;
        location = std::make_unique<NativeLocation>(location_options);
        make_client();
    }

    // Operations still in flight finish (as failures) once the client is gone and the loop
    // runs; without this their coroutine frames would outlive the test.
    void TearDown() override {
        client.reset();
        settle();
    }

    void make_client(int timeout_ms = 3000) {
        client.reset();
        build.settings.insert(kSettingApiBaseUrl, service.base_url());
        ApiClient::Options options;
        options.build_info = &build;
        options.request_timeout_ms = timeout_ms;
        options.clock = &clock;
        client = std::make_unique<ApiClient>(*app, *store, *location, options);
    }

    // A session whose profile has come: the account is known.
    void sign_in(const QString& access = "access-1", const QString& refresh = "refresh-1",
                 const QString& account = "rider-1") {
        app->access_token = access;
        app->refresh_token = refresh;
        app->account_id = account;
    }

    QTemporaryDir dir;
    LoopbackService service;
    MemoryCredentials credentials;
    ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(14, 30, 5), Qt::UTC)};
    ScriptedRandom random{distinct_byte};
    SimulatedKelvaroLocation plugin;
    BuildInfo build;
    std::unique_ptr<AppState> app;
    std::unique_ptr<OfflineStore> store;
    std::unique_ptr<NativeLocation> location;
    std::unique_ptr<ApiClient> client;
};

}  // namespace kelvaro::testing
