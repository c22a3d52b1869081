#pragma once
// What the fuzz targets share: one Qt application for the process, a scratch directory on a
// memory file system where there is one, and records built from the fuzzer's bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "core/value.h"
#include "platform/log.h"

namespace kelvaro::fuzz {

// Call from LLVMFuzzerInitialize: the objects under test use timers and queued calls. Their
// warnings about hostile input are expected by the thousand and would only slow the run.
inline void start_application(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    qputenv("TZ", "UTC");
    set_log_sink([](LogLevel, const QString&) {});
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// Writes every few runs would wear a disk and slow the run; /dev/shm keeps them in memory.
inline QString scratch_directory() {
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString base =
            QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        return std::make_unique<QTemporaryDir>(base + QStringLiteral("/kelvaro-fuzz-XXXXXX"));
    }();
    return dir->path();
}

inline QString text_from(FuzzedDataProvider& in, size_t max_length = 24) {
    const std::string bytes = in.ConsumeRandomLengthString(max_length);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// A record of any shape, at most `depth` containers deep.
inline Value record_from(FuzzedDataProvider& in, int depth = 3) {
    switch (in.ConsumeIntegralInRange(0, depth > 0 ? 7 : 5)) {
        case 0:
            return Value();
        case 1:
            return Value(in.ConsumeBool());
        case 2:
            return Value(in.ConsumeIntegral<qint64>());
        case 3:
            return Value(in.ConsumeFloatingPoint<double>());
        case 4:
            return Value(text_from(in));
        case 5:
            return Value(QString::fromLatin1(in.PickValueInArray(
                {"id", "r1", "r2", "demo-utv", "COMPLETED", "2026-03-04 05:06:07", ""})));
        case 6: {
            List list;
            for (int n = in.ConsumeIntegralInRange(0, 4); n > 0; --n)
                list.append(record_from(in, depth - 1));
            return list;
        }
        default: {
            Map map;
            for (int n = in.ConsumeIntegralInRange(0, 5); n > 0; --n)
                map.insert(QString::fromLatin1(in.PickValueInArray(
                               {"id", "points", "waypoints", "name", "latitude", "x"})),
                           record_from(in, depth - 1));
            return map;
        }
    }
}

}  // namespace kelvaro::fuzz
