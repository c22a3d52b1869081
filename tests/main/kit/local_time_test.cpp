// Service and record times as the rider reads them: zones, the days around today, each locale's
// short form, and texts that are no time.
#include "main/kit/local_time.h"

#include <gtest/gtest.h>

#include <QScopeGuard>
#include <ctime>

#include "main/kit/widget_kit.h"
#include "platform/clock.h"
#include "platform/frame_loop.h"

namespace kelvaro {
namespace {

struct TimeCase {
    const char* name;
    const char* text;
    const char* locale;
    const char* date_time;  // shown_date_time
    const char* date;       // shown_date
};

void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

// Now is Saturday 9 January 2027, 12:00 UTC; the phone is an hour ahead (Berlin in winter).
const TimeCase kTimes[] = {
    {"TodayEnglish", "2027-01-09T08:00:00Z", "en_US", "Today 9:00 AM", "Today"},
    {"TodayGerman", "2027-01-09T08:00:00Z", "de_DE", "Today 09:00", "Today"},
    // 22:30 UTC on the 8th is 23:30 on the phone, the day before.
    {"YesterdayLateEvening", "2027-01-08T22:30:00Z", "en_GB", "Yesterday 23:30", "Yesterday"},
    // Without a zone the text is UTC: 23:30 UTC is already the 9th on the phone.
    {"ZonelessIsUtc", "2027-01-08T23:30:00", "de_DE", "Today 00:30", "Today"},
    {"SpaceForTheT", "2027-01-08 23:30:00", "de_DE", "Today 00:30", "Today"},
    {"Fractions", "2027-01-09T08:00:00.123Z", "de_DE", "Today 09:00", "Today"},
    {"OwnOffset", "2027-01-09T08:00:00+02:00", "de_DE", "Today 07:00", "Today"},
    {"Tomorrow", "2027-01-10T08:00:00Z", "en_GB", "Tomorrow 09:00", "Tomorrow"},
    {"OlderEnglish", "2026-12-30T08:00:00Z", "en_US", "12/30/26 9:00 AM", "12/30/26"},
    {"OlderBritish", "2026-12-30T08:00:00Z", "en_GB", "30/12/2026 09:00", "30/12/2026"},
    {"OlderGerman", "2026-12-30T08:00:00Z", "de_DE", "30.12.26 09:00", "30.12.26"},
    {"OlderCanadianFrench", "2026-12-30T08:00:00Z", "fr_CA", "2026-12-30 09 h 00", "2026-12-30"},
    // A calendar day is the same day everywhere: no zone moves it.
    {"BareDate", "2026-12-30", "de_DE", "30.12.26", "30.12.26"},
    {"BareDateToday", "2027-01-09", "en_US", "Today", "Today"},
    {"NotADate", "soon", "en_US", "TBD", "TBD"},
    {"Empty", "", "de_DE", "TBD", "TBD"},
    {"NotAValidDay", "2026-02-30T08:00:00Z", "en_US", "TBD", "TBD"},
};

class LocalTimes : public ::testing::TestWithParam<TimeCase> {};

TEST_P(LocalTimes, OnThePhonesWallClock) {
    const TimeCase& c = GetParam();
    // A system zone far from UTC, so a zone-less text read as system time would show.
    const QByteArray earlier = qgetenv("TZ");
    qputenv("TZ", "America/Los_Angeles");
    tzset();
    const auto restore = qScopeGuard([&] {
        qputenv("TZ", earlier);
        tzset();
    });
    const ManualClock clock(QDateTime(QDate(2027, 1, 9), QTime(12, 0), QTimeZone::utc()), 3600);
    const QLocale locale(QString::fromLatin1(c.locale));
    EXPECT_EQ(shown_date_time(QString::fromUtf8(c.text), clock, locale, "TBD"),
              QString::fromUtf8(c.date_time));
    EXPECT_EQ(shown_date(QString::fromUtf8(c.text), clock, locale, "TBD"),
              QString::fromUtf8(c.date));
}

INSTANTIATE_TEST_SUITE_P(Table, LocalTimes, ::testing::ValuesIn(kTimes),
                         [](const ::testing::TestParamInfo<TimeCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(LocalTimes, ReadServiceTimeKeepsTheInstantInUtc) {
    const std::optional<QDateTime> read = read_service_time("2027-01-09T08:00:00-05:00");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->timeSpec(), Qt::UTC);
    EXPECT_EQ(read->toString(Qt::ISODate), "2027-01-09T13:00:00Z");
    EXPECT_FALSE(read_service_time("2027-01-09"));
    EXPECT_FALSE(read_service_time("2027-01-09Tnoon"));
}

TEST(LocalTimes, TheKitShowsDatesOnItsClock) {
    FrameLoop frames;
    const ManualClock clock(QDateTime(QDate(2027, 1, 9), QTime(12, 0), QTimeZone::utc()),
                            -5 * 3600);
    WidgetKit::Options options;
    options.clock = &clock;
    const WidgetKit kit(frames, options);
    // 03:00 UTC on the 9th is 22:00 on the 8th five hours behind.
    EXPECT_EQ(kit._friendly_datetime("2027-01-09T03:00:00Z").left(10), "Yesterday ");
    EXPECT_EQ(kit._friendly_date("2027-01-09T03:00:00Z"), "Yesterday");
    EXPECT_EQ(kit._friendly_date("2026-05-0"), "DATE TBD");
    EXPECT_EQ(kit._friendly_datetime(""), "DATE TBD");
}

}  // namespace
}  // namespace kelvaro
