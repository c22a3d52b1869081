#pragma once
// Times as the rider reads them: on the phone's wall clock (the clock's zone) in the locale's
// short form, the days around today by name. What is stored and sent stays UTC ISO 8601.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

namespace kelvaro {

class Clock;

// An ISO 8601 date-time of the service or of a record ("2027-01-09T08:00:00Z", with an offset,
// with fractions, a space for the "T"); one that names no zone is UTC. nullopt for anything
// else, a bare date included.
std::optional<QDateTime> read_service_time(const QString& text);

// "Today 08:00", "Yesterday 17:30", "Tomorrow 09:00", else the short date and time ("1/9/27
// 8:00 AM" in en_US, "09.01.27 08:00" in de_DE) of `instant` on `clock`'s wall clock.
QString local_date_time_text(const QDateTime& instant, const Clock& clock, const QLocale& locale);
// The same day naming, without the time: "Today", "Yesterday", "1/9/27".
QString local_date_text(const QDateTime& instant, const Clock& clock, const QLocale& locale);

// For a text: a date-time as above; a bare "YYYY-MM-DD" as that calendar day (named the same
// way, never moved across zones); anything else `fallback`.
QString shown_date_time(const QString& text, const Clock& clock, const QLocale& locale,
                        const QString& fallback);
QString shown_date(const QString& text, const Clock& clock, const QLocale& locale,
                   const QString& fallback);

}  // namespace kelvaro
