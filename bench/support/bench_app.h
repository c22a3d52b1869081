#pragma once
// The whole app for screen benchmarks: the five shared objects and MainScreen on a temporary
// data directory, with the service address closed so nothing answers.

#include <QSize>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "android_location/kelvaro_location.h"
#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/app/screen_routes.h"
#include "main/shell/main_screen.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/frame_loop.h"
#include "ride_recorder/ride_recorder.h"
#include "support/memory_credentials.h"

namespace kelvaro::bench {

struct BenchApp {
    // `before_screen` runs once the shared objects exist and before MainScreen is built;
    // `make_device`, when it gives one, is the native plugin the location bridge talks to;
    // `store_file`, when given, is the store file in place of a fresh one in the directory.
    explicit BenchApp(
        QSize window = {412, 915}, const std::function<void(BenchApp&)>& before_screen = {},
        const std::function<std::unique_ptr<KelvaroLocation>(FrameLoop&)>& make_device = {},
        const QString& store_file = {}) {
        build.settings.insert(kSettingApiBaseUrl, QStringLiteral("http://127.0.0.1:9/api/v1"));
        app = std::make_unique<AppState>(
            AppState::Options{dir.filePath("session.cfg"), &credentials});
        store = std::make_unique<OfflineStore>(OfflineStore::Options{
            store_file.isEmpty() ? dir.filePath("kelvaro_offline.json") : store_file, nullptr,
            nullptr});
        if (make_device) device = make_device(frames);
        NativeLocation::Options where;
        if (device) {
            where.plugin = device.get();
            where.runs_on_android = true;
        }
        location = std::make_unique<NativeLocation>(where);
        ApiClient::Options options;
        options.build_info = &build;
        api = std::make_unique<ApiClient>(*app, *store, *location, options);
        recorder = std::make_unique<RideRecorder>(*store, *location);
        if (before_screen) before_screen(*this);
        MainScreen::Options screen_options;
        screen_options.build_info = &build;
        screen_options.preview_screen = QString();
        screen = std::make_unique<MainScreen>(*app, *store, *location, *api, *recorder, frames,
                                              screen_routes(), screen_options);
        screen->resize(window);
        screen->show();
        screen->open_screen(QStringLiteral("home"));
    }

    QTemporaryDir dir;
    testing::MemoryCredentials credentials;
    BuildInfo build;
    FrameLoop frames;
    std::unique_ptr<KelvaroLocation> device;
    std::unique_ptr<AppState> app;
    std::unique_ptr<OfflineStore> store;
    std::unique_ptr<NativeLocation> location;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<RideRecorder> recorder;
    std::unique_ptr<MainScreen> screen;
};

}  // namespace kelvaro::bench
