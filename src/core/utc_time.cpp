/*
 * Parses a date and time by hand into Unix milliseconds. utc_ms_of reads fixed positions up to the
 * minute, then optional seconds and fraction, and leaves the rest to zone_minutes, which must
 * reach the end of the text. Date and clock ranges are checked last, and a failure at any step
 * gives an empty result.
 */
#include "core/utc_time.h"

#include <QDate>

namespace kelvaro {

namespace {

// Reads `length` digits at `at` into `out`.
bool digits(QStringView t, qsizetype at, int length, int* out) {
    // On failure `out` keeps its old value.
    if (at + length > t.size()) return false;
    int value = 0;
    for (qsizetype i = at; i < at + length; ++i) {
        const char16_t c = t[i].unicode();
        if (c < u'0' || c > u'9') return false;
        value = value * 10 + (c - u'0');
    }
    *out = value;
    return true;
}

// The zone's offset from UTC in minutes, from `at` to the end: "Z", "+HH:MM", "+HHMM", "+HH".
std::optional<int> zone_minutes(QStringView t, qsizetype at) {
    if (at == t.size()) return 0;
    if (t[at] == u'Z' || t[at] == u'z')
        return at + 1 == t.size() ? std::optional<int>(0) : std::nullopt;
    if (t[at] != u'+' && t[at] != u'-') return std::nullopt;
    const int sign = t[at] == u'-' ? -1 : 1;
    int hours = 0, minutes = 0;
    if (!digits(t, at + 1, 2, &hours)) return std::nullopt;
    qsizetype next = at + 3;
    if (next < t.size() && t[next] == u':') ++next;
    if (next < t.size() && !digits(t, next, 2, &minutes)) return std::nullopt;
    if (next < t.size()) next += 2;
    if (next != t.size() || hours > 23 || minutes > 59) return std::nullopt;
    // "+02:00" gives 120 and "-05:30" gives -330.
    return sign * (hours * 60 + minutes);
}

}  // namespace

std::optional<qint64> utc_ms_of(QStringView text) {
    const QStringView t = text.trimmed();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    // The length test must come before the direct indexing that follows it; digits() checks its
    // own bounds.
    if (!digits(t, 0, 4, &year) || t.size() < 16 || t[4] != u'-' || !digits(t, 5, 2, &month) ||
        t[7] != u'-' || !digits(t, 8, 2, &day) || (t[10] != u'T' && t[10] != u' ') ||
        !digits(t, 11, 2, &hour) || t[13] != u':' || !digits(t, 14, 2, &minute))
        return std::nullopt;
    qsizetype at = 16;
    if (at < t.size() && t[at] == u':') {
        if (!digits(t, at + 1, 2, &second)) return std::nullopt;
        at += 3;
        if (at < t.size() && (t[at] == u'.' || t[at] == u',')) {
            // Milliseconds from the first three digits of the fraction, however many it has.
            const qsizetype first = ++at;
            int scale = 100;
            while (at < t.size() && t[at] >= u'0' && t[at] <= u'9') {
                // ".25" gives 200 + 50 = 250 and ".1239" gives 123, as the scale has fallen to 0
                // by the fourth digit.
                if (scale > 0) ms += (t[at].unicode() - u'0') * scale;
                scale /= 10;
                ++at;
            }
            if (at == first) return std::nullopt;
        }
    }
    const std::optional<int> zone = zone_minutes(t, at);
    const QDate date(year, month, day);
    if (!zone || !date.isValid() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const qint64 days = date.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    // The offset is subtracted to reach UTC: 16:30+02:00 is 990 - 120 = 870 minutes, or 14:30.
    return ((days * 24 + hour) * 60 + minute - *zone) * 60000ll + second * 1000ll + ms;
}

}  // namespace kelvaro
