/*
 * Formats a clock's time through its virtual utc_now() and local_now(), so the text follows
 * whichever clock is used, the system's or one moved by hand.
 */
#include "platform/clock.h"

#include <QElapsedTimer>
#include <QTimeZone>

namespace kelvaro {

QString Clock::utc_timestamp() const {
    // The text carries no zone mark and drops the milliseconds.
    return utc_now().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}
QString Clock::local_time_text() const {
    return local_now().toString(QStringLiteral("HH:mm:ss"));
}
QString Clock::local_date_text() const {
    return local_now().toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime SystemClock::utc_now() const {
    return QDateTime::currentDateTimeUtc();
}
QDateTime SystemClock::local_now() const {
    return QDateTime::currentDateTime();
}
qint64 SystemClock::unix_time_ms() const {
    return QDateTime::currentMSecsSinceEpoch();
}
qint64 SystemClock::monotonic_ms() const {
    // Starts at the first call, so only differences between readings mean anything.
    static QElapsedTimer since_start = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return since_start.elapsed();
}
int SystemClock::utc_offset_seconds() const {
    return QDateTime::currentDateTime().offsetFromUtc();
}

ManualClock::ManualClock(QDateTime utc, int offset_seconds)
    : utc_(utc.toUTC()), offset_(offset_seconds) {}

QDateTime ManualClock::local_now() const {
    return utc_.toOffsetFromUtc(offset_);
}

void ManualClock::advance_ms(qint64 ms) {
    // Wall and monotonic time move together here, whereas set_utc() leaves the monotonic count
    // alone.
    utc_ = utc_.addMSecs(ms);
    monotonic_ms_ += ms;
}

Clock& system_clock() {
    static SystemClock clock;
    return clock;
}

}  // namespace kelvaro
