// What a render of the root screen costs: every state change rebuilds the whole screen, so a
// render of the home screen, a tab switch and opening a 12-action sheet must each fit well
// inside one 60 Hz frame (16.7 ms) on the phone. Drawing is included (grab of the window).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "main/shell/main_screen.h"
#include "support/bench_app.h"

using namespace kelvaro;

namespace {

// The app showing home, its first frame run.
struct App : bench::BenchApp {
    App() { frames.advance(0.016); }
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
