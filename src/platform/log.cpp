/*
 * Writes each message to the Qt log first and then to the sink, if one is set.
 */
#include "platform/log.h"

Q_LOGGING_CATEGORY(kelvaro_log, "kelvaro")

namespace kelvaro {

namespace {
LogSink& sink() {
    // Built at first use, so logging during static initialisation finds it ready.
    static LogSink s;
    return s;
}
}  // namespace

void log_info(const QString& message) {
    qCInfo(kelvaro_log).noquote() << message;
    if (sink()) sink()(LogLevel::Info, message);
}

void log_warning(const QString& message) {
    qCWarning(kelvaro_log).noquote() << message;
    if (sink()) sink()(LogLevel::Warning, message);
}

LogSink set_log_sink(LogSink s) {
    LogSink old = std::move(sink());
    sink() = std::move(s);
    return old;
}

}  // namespace kelvaro
