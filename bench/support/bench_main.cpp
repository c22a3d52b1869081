// One main for every benchmark program: a QApplication (offscreen unless a platform is set), so
// widgets, timers and event loops behave as in the app, and the core count in the report context.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThread>
#include <string>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("cores", std::to_string(QThread::idealThreadCount()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
