/*
 * Checks that utc_ms_of turns date-time text into milliseconds since the epoch, or into nullopt
 * when the text does not fit. The expected values come from utc(), which goes through Qt's
 * calendar, so the tables can hold readable dates. The last test runs the same function under
 * another process time zone.
 */
#include "core/utc_time.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>
#include <ctime>

using namespace kelvaro;

namespace {

qint64 utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc()).toMSecsSinceEpoch();
}

TEST(UtcTime, ReadsTheFormsTheAppsTextsHave) {
    // An offset is subtracted to reach UTC: 00:10 at +01:00 is 23:10 on the day before. A fraction
    // is read as decimals and cut to milliseconds, so .2 gives 200 and .123456789 gives 123. One
    // millisecond before the epoch is -1, a valid result, so failure needs nullopt.
    struct Case {
        const char* text;
        qint64 ms;
    } cases[] = {
        {"2026-05-01T14:30:00", utc(2026, 5, 1, 14, 30)},
        {"2026-05-01 14:30:00", utc(2026, 5, 1, 14, 30)},
        {" 2026-05-01T14:30:00Z ", utc(2026, 5, 1, 14, 30)},
        {"2026-05-01T14:30:00.250", utc(2026, 5, 1, 14, 30, 0, 250)},
        {"2026-05-01T14:30:00.2Z", utc(2026, 5, 1, 14, 30, 0, 200)},
        {"2026-05-01T14:30:00.123456789Z", utc(2026, 5, 1, 14, 30, 0, 123)},
        {"2026-05-01T14:30", utc(2026, 5, 1, 14, 30)},
        {"2026-05-01T16:30:00+02:00", utc(2026, 5, 1, 14, 30)},
        {"2026-05-01T09:00:00-0530", utc(2026, 5, 1, 14, 30)},
        {"2026-05-01T16:30+02", utc(2026, 5, 1, 14, 30)},
        {"2026-05-01T00:10:00+01:00", utc(2026, 4, 30, 23, 10)},
        {"1969-12-31T23:59:59.999Z", -1},
        {"2024-02-29T12:00:00", utc(2024, 2, 29, 12, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utc_ms_of(QString::fromUtf8(c.text)), c.ms);
    }
}

TEST(UtcTime, RefusesAnythingElse) {
    for (const char* text :
         {"", "2026-05-01", "2026-05-01T", "2026-05-01T14", "2026-13-01T10:00:00",
          "2025-02-29T10:00:00", "2026-05-01T24:00:00", "2026-05-01T10:60:00",
          "2026-05-01T10:00:60", "2026-05-01T10:00:00.", "2026-05-01T10:00:00Q",
          "2026-05-01T10:00:00Z junk", "2026-05-01T10:00:00+2", "2026-05-01T10:00:00+25:00",
          "2026/05/01 10:00:00", "26-05-01T10:00:00", "2026-05-01X10:00:00", "today"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(utc_ms_of(QString::fromUtf8(text)), std::nullopt);
    }
}

// A zone-less time is UTC however the machine's zone runs its clocks that day: 02:30 on the
// morning New York springs forward does not exist there, and is still 02:30 UTC here.
TEST(UtcTime, TheMachinesZoneChangesNothing) {
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    // Makes the C library take up the changed TZ.
    tzset();
    const std::optional<qint64> gap = utc_ms_of(u"2024-03-10T02:30:00");
    // New York is four hours behind UTC in July, so a local reading would give 16:00 UTC instead
    // of 12:00.
    const std::optional<qint64> plain = utc_ms_of(u"2024-07-01 12:00:00");
    qputenv("TZ", previous);
    tzset();
    EXPECT_EQ(gap, utc(2024, 3, 10, 2, 30));
    EXPECT_EQ(plain, utc(2024, 7, 1, 12, 0));
}

}  // namespace
