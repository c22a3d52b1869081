#pragma once
// Collects the app's log lines for the life of the object.

#include <QStringList>

#include "platform/log.h"

namespace kelvaro::testing {

class LogCapture {
public:
    LogCapture() {
        previous_ = set_log_sink([this](LogLevel level, const QString& line) {
            (level == LogLevel::Warning ? warnings : infos) << line;
        });
    }
    ~LogCapture() { set_log_sink(std::move(previous_)); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList all() const { return infos + warnings; }

    QStringList infos;
    QStringList warnings;

private:
    LogSink previous_;
};

}  // namespace kelvaro::testing
