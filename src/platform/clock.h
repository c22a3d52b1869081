#pragma once
// Time sources, injectable so that tests fix "now".

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <cstdint>

namespace kelvaro {

class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime utc_now() const = 0;
    virtual QDateTime local_now() const = 0;
    virtual qint64 unix_time_ms() const = 0;
    virtual qint64 monotonic_ms() const = 0;
    virtual int utc_offset_seconds() const = 0;
    // `utc` on the phone's wall clock; the default applies the current offset.
    virtual QDateTime to_local(const QDateTime& utc) const {
        return utc.toOffsetFromUtc(utc_offset_seconds());
    }

    // "YYYY-MM-DDTHH:MM:SS" in UTC, the timestamp form of records.
    QString utc_timestamp() const;
    // "HH:MM:SS" local wall-clock time.
    QString local_time_text() const;
    // "YYYY-MM-DD" local date.
    QString local_date_text() const;
};

class SystemClock final : public Clock {
public:
    QDateTime utc_now() const override;
    QDateTime local_now() const override;
    qint64 unix_time_ms() const override;
    qint64 monotonic_ms() const override;
    int utc_offset_seconds() const override;
    // With the zone's own rules, so a summer ride reads in summer time all year.
    QDateTime to_local(const QDateTime& utc) const override { return utc.toLocalTime(); }
};

// A clock that stands still until moved; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime utc = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC),
                         int offset_seconds = 0);
    QDateTime utc_now() const override { return utc_; }
    QDateTime local_now() const override;
    qint64 unix_time_ms() const override { return utc_.toMSecsSinceEpoch(); }
    qint64 monotonic_ms() const override { return monotonic_ms_; }
    int utc_offset_seconds() const override { return offset_; }

    void set_utc(QDateTime utc) { utc_ = utc.toUTC(); }
    void advance_ms(qint64 ms);
    void set_offset_seconds(int offset) { offset_ = offset; }

private:
    QDateTime utc_;
    qint64 monotonic_ms_ = 0;
    int offset_ = 0;
};

// The process-wide clock the app uses unless one is injected.
Clock& system_clock();

}  // namespace kelvaro
