#pragma once
// The log and the warning log. Tests can install a sink to read what was written.

#include <QLoggingCategory>
#include <QString>
#include <functional>

Q_DECLARE_LOGGING_CATEGORY(kelvaro_log)

namespace kelvaro {

enum class LogLevel { Info, Warning };

void log_info(const QString& message);
void log_warning(const QString& message);

// Receives every line as well as the Qt log; pass nullptr to remove. Returns the old sink.
using LogSink = std::function<void(LogLevel, const QString&)>;
LogSink set_log_sink(LogSink sink);

}  // namespace kelvaro
