/*
 * Puts a RecordingHealth into the words a rider reads, one part per fact, joined by a middle dot.
 * The live line leads with the age of the last fix and of the last save, then adds dropped fixes
 * and gaps; the summary keeps just those last two, gaps first. Both take them from the same
 * helpers, which give empty text for a zero count so that the part and its dot disappear.
 */
#include "main/screens/ride/recording_health.h"

#include <QCoreApplication>
#include <QStringList>
#include <cmath>

#include "main/kit/measures.h"

namespace kelvaro {

namespace {

const QString kDot = QStringLiteral(" \u00b7 ");

// Whole seconds, rounded down: 2.9 reads as 2. A negative age counts as 0.
QString age(double seconds) {
    return QCoreApplication::translate("RideScreens", "%1 s ago")
        .arg(qint64(std::floor(std::max(0.0, seconds))));
}

QString dropped_text(const RecordingHealth& h) {
    const qsizetype total = h.dropped_accuracy + h.dropped_jump + h.dropped_off_globe;
    if (total == 0) return {};
    QStringList why;
    if (h.dropped_accuracy)
        why << QCoreApplication::translate("RideScreens", "%1 vague").arg(h.dropped_accuracy);
    const int jumps = int(h.dropped_jump);
    if (jumps) why << QCoreApplication::translate("RideScreens", "%n jump(s)", nullptr, jumps);
    if (h.dropped_off_globe)
        why << QCoreApplication::translate("RideScreens", "%1 off the globe")
                   .arg(h.dropped_off_globe);
    return QCoreApplication::translate("RideScreens", "%n fix(es) dropped", nullptr, int(total)) +
           QStringLiteral(": ") + why.join(QStringLiteral(", "));
}

QString gaps_text(const RecordingHealth& h) {
    if (h.gaps == 0) return {};
    const int gaps = int(h.gaps);
    return QCoreApplication::translate("RideScreens", "%n GPS gap(s)", nullptr, gaps) +
           QStringLiteral(" (%1%2)").arg(
               gap_length(h.gap_seconds),
               h.gaps > 1 ? QCoreApplication::translate("RideScreens", " in all") : QString());
}

}  // namespace

// Rounds before picking the form, so 59.6 becomes 60 and reads 1:00, not 60 s. 3723 gives 1, 62 %
// 60 = 2 and 3, which reads 1:02:03. A negative length reads 0 s.
QString gap_length(double seconds) {
    const qint64 s = qint64(std::llround(std::max(0.0, seconds)));
    if (s < 60) return QStringLiteral("%1 s").arg(s);
    if (s < 3600) return QString::asprintf("%lld:%02lld", s / 60, s % 60);
    return QString::asprintf("%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

QString health_line(const RecordingHealth& h) {
    // A source problem replaces the whole line; no ages or counts are shown beside it.
    if (!h.source_problem.isEmpty()) return h.source_problem;
    QStringList parts;
    if (h.fix_age_s) {
        parts << QCoreApplication::translate("RideScreens", "GPS ") + age(*h.fix_age_s);
        // In the rider's units, like every figure.
        if (h.accuracy_m)
            parts << QStringLiteral("\u00b1") + Measures::current().climb(h.accuracy_m);
    } else {
        parts << QCoreApplication::translate("RideScreens", "No GPS fix yet");
    }
    // A save age wins over the unsaved flag; with neither, the line says nothing about saving.
    if (h.save_age_s)
        parts << QCoreApplication::translate("RideScreens", "saved ") + age(*h.save_age_s);
    else if (h.unsaved)
        parts << QCoreApplication::translate("RideScreens", "not saved yet");
    const QString dropped = dropped_text(h);
    if (!dropped.isEmpty()) parts << dropped;
    const QString gaps = gaps_text(h);
    if (!gaps.isEmpty()) parts << gaps;
    return parts.join(kDot);
}

QString health_summary(const RecordingHealth& h) {
    QStringList parts;
    const QString gaps = gaps_text(h);
    if (!gaps.isEmpty()) parts << gaps;
    const QString dropped = dropped_text(h);
    if (!dropped.isEmpty()) parts << dropped;
    return parts.join(kDot);
}

}  // namespace kelvaro
