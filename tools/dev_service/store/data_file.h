#pragma once
// The service's data file: opened and brought up to date, a JSON state file of earlier versions
// imported into it once, and a file that cannot be read moved aside, never overwritten.

#include <QString>

#include "store/database.h"

namespace kelvaro {
class Clock;
}

namespace kelvaro::dev {

// Opens `path` (empty: memory for the run) in `db` with the whole schema; false with `error`.
bool open_service_database(Database& db, const QString& path, Clock& clock, QString* error);

}  // namespace kelvaro::dev
