/*
 * Turns a service's time texts into short wording in the user's zone and locale. A text is first
 * tried as an instant, which is moved to local time through the clock, and then as a bare calendar
 * date, which is never shifted. Either may be worded as yesterday, today or tomorrow; a text that
 * is neither gives the caller's fallback.
 */
#include "main/kit/local_time.h"

#include <QCoreApplication>

#include "core/utc_time.h"
#include "platform/clock.h"

namespace kelvaro {

namespace {

// Days from the wall clock's today to `day`: -1 yesterday, 0 today, 1 tomorrow.
qint64 days_from_today(const QDate& day, const Clock& clock) {
    // Counts calendar days, not spans of 24 hours: at 00:30 local time, 23:50 the evening before
    // is already -1.
    return clock.to_local(clock.utc_now()).date().daysTo(day);
}

// "Today", "Yesterday", "Tomorrow"; empty for any other day.
QString day_name(const QDate& day, const Clock& clock) {
    switch (days_from_today(day, clock)) {
        case -1:
            return QCoreApplication::translate("LocalTime", "Yesterday");
        case 0:
            return QCoreApplication::translate("LocalTime", "Today");
        case 1:
            return QCoreApplication::translate("LocalTime", "Tomorrow");
        default:
            return {};
    }
}

QString day_text(const QDate& day, const Clock& clock, const QLocale& locale) {
    const QString name = day_name(day, clock);
    return name.isEmpty() ? locale.toString(day, QLocale::ShortFormat) : name;
}

std::optional<QDate> read_calendar_date(const QString& text) {
    const QString trimmed = text.trimmed();
    // Ten characters is the length of a date such as 2024-05-01, so a longer text is refused. One
    // of the right length but with an impossible day, such as 2024-02-30, fails the validity check
    // below.
    if (trimmed.size() != 10) return std::nullopt;
    const QDate day = QDate::fromString(trimmed, Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    return day;
}

}  // namespace

std::optional<QDateTime> read_service_time(const QString& text) {
    // A date alone is a calendar day, not an instant; a time without a zone is the service's,
    // and the service keeps UTC.
    const std::optional<qint64> ms = utc_ms_of(text);
    if (!ms) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

QString local_date_time_text(const QDateTime& instant, const Clock& clock, const QLocale& locale) {
    const QDateTime local = clock.to_local(instant.toUTC());
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    // The day is named from the local date, since an instant late in the UTC day may already be
    // tomorrow for the user.
    const QString name = day_name(local.date(), clock);
    if (!name.isEmpty()) return name + u' ' + time;
    return locale.toString(local.date(), QLocale::ShortFormat) + u' ' + time;
}

QString local_date_text(const QDateTime& instant, const Clock& clock, const QLocale& locale) {
    return day_text(clock.to_local(instant.toUTC()).date(), clock, locale);
}

QString shown_date_time(const QString& text, const Clock& clock, const QLocale& locale,
                        const QString& fallback) {
    if (const std::optional<QDateTime> instant = read_service_time(text))
        return local_date_time_text(*instant, clock, locale);
    // Reached only when the text is no instant. Treating a bare date as midnight UTC would show
    // the day before in zones west of it.
    if (const std::optional<QDate> day = read_calendar_date(text))
        return day_text(*day, clock, locale);
    return fallback;
}

QString shown_date(const QString& text, const Clock& clock, const QLocale& locale,
                   const QString& fallback) {
    // The same order as in shown_date_time(), but an instant loses its time of day once its local
    // date is known.
    if (const std::optional<QDateTime> instant = read_service_time(text))
        return local_date_text(*instant, clock, locale);
    if (const std::optional<QDate> day = read_calendar_date(text))
        return day_text(*day, clock, locale);
    return fallback;
}

}  // namespace kelvaro
