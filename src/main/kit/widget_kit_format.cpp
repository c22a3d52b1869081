// The kit's formatters.
#include <QStringList>
#include <algorithm>

#include "main/kit/local_time.h"
#include "main/kit/measures.h"
#include "main/kit/widget_kit.h"
#include "platform/clock.h"

namespace kelvaro {

QString WidgetKit::_distance(double metres) {
    return Measures::current().distance(metres);
}

QString WidgetKit::_duration(qint64 seconds) {
    // A clock that stepped backwards must not print "-1:-5".
    seconds = std::max<qint64>(0, seconds);
    return QString::asprintf("%lld:%02lld", static_cast<long long>(seconds / 60),
                             static_cast<long long>(seconds % 60));
}

QString WidgetKit::_friendly_date(const QString& text) const {
    return shown_date(text, options_.clock ? *options_.clock : system_clock(), QLocale(),
                      tr("DATE TBD"));
}

QDate WidgetKit::_today() const {
    return (options_.clock ? *options_.clock : system_clock()).local_now().date();
}

QString WidgetKit::_friendly_datetime(const QString& text) const {
    return shown_date_time(text, options_.clock ? *options_.clock : system_clock(), QLocale(),
                           tr("DATE TBD"));
}

QString WidgetKit::_initials(const QString& name) {
    const QStringList pieces = name.trimmed().split(u' ', Qt::SkipEmptyParts);
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, pieces.size()); ++i) {
        // A letter outside the BMP is two UTF-16 units; half of it is no letter at all.
        const QString& piece = pieces[i];
        initials += piece.left(piece.front().isHighSurrogate() ? 2 : 1).toUpper();
    }
    return initials.isEmpty() ? QStringLiteral("R") : initials;
}

}  // namespace kelvaro
