#pragma once
// Instants as the app's texts write them: ISO 8601 dates with a time, "T" or a space between
// ("2026-05-01T14:30:00", "2026-05-01 14:30:00.250Z", "2026-05-01T16:30+02:00"). Seconds may be
// left out; a fraction of a second keeps its milliseconds; a time without a zone is UTC, as
// the store, the service and GPX all write it. Read by hand, without the machine's time zone
// (a zone-less time is never taken for a local one, whatever the zone's clocks do that day) and
// fast enough for every point of a long ride.

#include <QStringView>
#include <optional>

namespace kelvaro {

// Unix milliseconds of `text` (surrounding spaces ignored); none for anything else, a date
// alone included.
std::optional<qint64> utc_ms_of(QStringView text);

}  // namespace kelvaro
