// One main for every test program: a QApplication on the offscreen platform, a pinned
// locale and time zone, and Qt's test mode for standard paths.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QStandardPaths>
#include <cstdlib>

// Under ASan, whatever runs the test (ctest alone, a debugger, tools/dev.sh): the leak checker's
// reading of dynamic TLS takes a stale slot of glibc's for a block ("DTLS at 0x15e0-0x8000026e2"
// on the main thread) whenever the libraries loaded happen to lay it out so, and its tracer
// crashes at exit (google/sanitizers#1322). Not intercepting __tls_get_addr avoids it; the
// environment's ASAN_OPTIONS still come on top.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    qputenv("TZ", "UTC");
    QLocale::setDefault(QLocale::c());
    QStandardPaths::setTestModeEnabled(true);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
    // Downloads the last test abandoned finish their teardown in Qt's network thread: give it
    // a few turns while the application still stands, or their objects are left at exit.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 20) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return result;
}
