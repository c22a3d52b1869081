// What a render of the root screen costs: every state change rebuilds the whole screen, so a
// render of the home screen, a tab switch and opening a 12-action sheet must each fit well
// inside one 60 Hz frame (16.7 ms) on the phone. Drawing is included (grab of the window).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QTemporaryDir>
#include <memory>

#include "android_location/native_location.h"
#include "api_client/api_client.h"
#include "app_state/app_state.h"
#include "main/main_screen.h"
#include "offline_store/offline_store.h"
#include "platform/build_info.h"
#include "platform/frame_loop.h"
#include "ride_recorder/ride_recorder.h"

using namespace kelvaro;

namespace {

class NoCredentials final : public CredentialStore {
public:
    QString read(const QString& key) override { return values.value(key); }
    void write(const QString& key, const QString& value) override { values.insert(key, value); }
    QHash<QString, QString> values;
};

// The app on a temporary data directory, its service address closed so nothing answers.
struct App {
    QTemporaryDir dir;
    NoCredentials credentials;
    BuildInfo build;
    FrameLoop frames;
    std::unique_ptr<AppState> app;
    std::unique_ptr<OfflineStore> store;
    std::unique_ptr<NativeLocation> location;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<RideRecorder> recorder;
    std::unique_ptr<MainScreen> screen;

    App() {
        build.settings.insert(kSettingApiBaseUrl, QStringLiteral("http://127.0.0.1:9/api/v1"));
        app = std::make_unique<AppState>(
            AppState::Options{dir.filePath("session.cfg"), &credentials});
        store = std::make_unique<OfflineStore>(
            OfflineStore::Options{dir.filePath("kelvaro_offline.json"), nullptr, nullptr});
        location = std::make_unique<NativeLocation>();
        ApiClient::Options options;
        options.build_info = &build;
        api = std::make_unique<ApiClient>(*app, *store, *location, options);
        recorder = std::make_unique<RideRecorder>(*store, *location);
        MainScreen::Options screen_options;
        screen_options.build_info = &build;
        screen_options.preview_screen = QString();
        screen = std::make_unique<MainScreen>(*app, *store, *location, *api, *recorder, frames,
                                              screen_options);
        screen->resize(412, 915);
        screen->show();
        screen->open_screen(QStringLiteral("home"));
        frames.advance(0.016);
    }
};

void draw(MainScreen& screen, QImage& target) {
    target.fill(Qt::black);
    screen.render(&target);
}

void BM_RenderHome(benchmark::State& state) {
    App app;
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        app.screen->_render();
        app.frames.advance(0.016);  // releases the replaced screen
        draw(*app.screen, target);
    }
}
BENCHMARK(BM_RenderHome)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawHome(benchmark::State& state) {
    App app;
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) draw(*app.screen, target);
}
BENCHMARK(BM_DrawHome)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SwitchTabs(benchmark::State& state) {
    App app;
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    bool home = false;
    for (auto _ : state) {
        app.screen->_select_tab(home ? QStringLiteral("HOME") : QStringLiteral("PROFILE"));
        home = !home;
        app.frames.advance(0.016);
        draw(*app.screen, target);
    }
}
BENCHMARK(BM_SwitchTabs)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenTwelveActionSheet(benchmark::State& state) {
    App app;
    QImage target(412, 915, QImage::Format_ARGB32_Premultiplied);
    QList<MainScreen::Action> actions;
    for (int i = 0; i < 12; ++i) actions.append({QStringLiteral("ACTION %1").arg(i), [] {}});
    for (auto _ : state) {
        app.screen->_show_action_sheet(QStringLiteral("MARK THE TRAIL"),
                                       QStringLiteral("GPS coordinates and time are captured."),
                                       actions);
        draw(*app.screen, target);
        app.screen->_close_dialog();
        app.frames.advance(0.016);
    }
}
BENCHMARK(BM_OpenTwelveActionSheet)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
