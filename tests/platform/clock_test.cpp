/*
 * Pins down the text forms and timing of a hand-driven clock, and the bytes handed out by the
 * system and scripted random sources.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <array>

#include "platform/random_source.h"

using namespace kelvaro;

TEST(Clock, TimestampForms) {
    // The offset is 3600 seconds, so 22:13:20 UTC reads 23:13:20 locally. The 999 ms are cut off,
    // not rounded up to :21.
    ManualClock clock(QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20, 999), Qt::UTC), 3600);
    EXPECT_EQ(clock.utc_timestamp(), "2023-11-14T22:13:20");
    EXPECT_EQ(clock.local_time_text(), "23:13:20");
    EXPECT_EQ(clock.local_date_text(), "2023-11-14");
    // One more hour makes it 00:13:20 locally, so the local date turns while UTC is still on the
    // 14th.
    clock.advance_ms(3600 * 1000);
    EXPECT_EQ(clock.local_date_text(), "2023-11-15");
    EXPECT_EQ(clock.monotonic_ms(), 3600 * 1000);
}

TEST(RandomSource, SystemSourceFillsAndScriptedSourceIsExact) {
    std::array<std::byte, 64> a{}, b{};
    system_random().fill(a);
    system_random().fill(b);
    EXPECT_NE(a, b);
    ScriptedRandom scripted([](std::size_t i) { return std::byte(i); });
    std::array<std::byte, 3> c{};
    scripted.fill(c);
    // The index runs on across calls: the first fill takes 0 to 2, the second 3 to 5.
    scripted.fill(c);
    EXPECT_EQ(c[0], std::byte(3));
}
