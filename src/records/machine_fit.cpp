/*
 * Compares a trail's published rules with one machine and a date, giving separate answers for
 * type, width and season that a verdict then sums up. Free closure text is parsed into month and
 * day pairs, and both sides of the type comparison go through the same normalisation. A check
 * stays unknown when either side lacks its data, so missing data alone never counts as a failure.
 */
#include "records/machine_fit.h"

#include <QRegularExpression>
#include <cmath>

#include "records/vehicle_view.h"

namespace kelvaro {

namespace {

// 1..12 for an English month name or its first three letters; 0 otherwise.
int month_of(const QString& word) {
    static const QStringList kMonths{"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
    const QString lower = word.toLower();
    if (lower.size() < 3) return 0;
    // The three-letter prefix picks the candidate month; longer words must still pass the
    // full-name test below.
    const int index = int(kMonths.indexOf(lower.left(3)));
    if (index < 0) return 0;
    static const QStringList kFull{"january",   "february", "march",    "april",
                                   "may",       "june",     "july",     "august",
                                   "september", "october",  "november", "december"};
    // "Mar" or "March", not "Marsh".
    const QString full = kFull[index];
    if (lower.size() > 3 && !(full.startsWith(lower) || lower == QStringLiteral("sept"))) return 0;
    return index + 1;
}

bool real_day(int month, int day) {
    // 2000 is a leap year: 29 Feb is a day a closure may name.
    return month >= 1 && month <= 12 && QDate(2000, month, day).isValid();
}

int day_of_year(int month, int day) {
    // This is an ordering key, not a count of days: 15 April gives 415 and 1 December gives 1201.
    // Days never reach 100, so keys sort in calendar order.
    return month * 100 + day;
}

// Zero stands for "not published" or "not known", which is why text, negative, infinite and NaN
// values all collapse to it.
double positive(const Value& value) {
    const double number = value.is_number() ? value.to_real() : 0.0;
    return std::isfinite(number) && number > 0.0 ? number : 0.0;
}

}  // namespace

bool SeasonalClosure::contains(const QDate& day) const {
    const int at = day_of_year(day.month(), day.day());
    const int from = day_of_year(from_month, from_day);
    const int to = day_of_year(to_month, to_day);
    // A start later than the end means the closure runs over the new year. For 1 Dec to 15 Apr the
    // keys are 1201 and 415: 10 January (110) is inside through the second test, while 1 July
    // (701) fails both.
    return from <= to ? (at >= from && at <= to) : (at >= from || at <= to);
}

std::optional<SeasonalClosure> read_seasonal_closure(const QString& text) {
    static const QString kBetween = QStringLiteral(R"(\s*(?:-|–|—|to)\s*)");
    static const QRegularExpression kDayMonth(
        QStringLiteral(R"(\bclosed\s+(\d{1,2})\s+([a-z]+)\.?)") + kBetween +
            QStringLiteral(R"((\d{1,2})\s+([a-z]+)\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kMonthDay(
        QStringLiteral(R"(\bclosed\s+([a-z]+)\.?\s+(\d{1,2}))") + kBetween +
            QStringLiteral(R"(([a-z]+)\.?\s+(\d{1,2})\b)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kNumeric(QStringLiteral(R"(\bclosed\s+(\d{1,2})/(\d{1,2}))") +
                                                 kBetween +
                                                 QStringLiteral(R"((\d{1,2})/(\d{1,2})\b)"),
                                             QRegularExpression::CaseInsensitiveOption);
    SeasonalClosure closure;
    if (const auto m = kDayMonth.match(text); m.hasMatch()) {
        closure = {month_of(m.captured(2)), m.captured(1).toInt(), month_of(m.captured(4)),
                   m.captured(3).toInt()};
    } else if (const auto m2 = kMonthDay.match(text); m2.hasMatch()) {
        closure = {month_of(m2.captured(1)), m2.captured(2).toInt(), month_of(m2.captured(3)),
                   m2.captured(4).toInt()};
    } else if (const auto m3 = kNumeric.match(text); m3.hasMatch()) {
        closure = {m3.captured(1).toInt(), m3.captured(2).toInt(), m3.captured(3).toInt(),
                   m3.captured(4).toInt()};
    } else {
        return std::nullopt;
    }
    // An unrecognised month name arrives here as 0 and is rejected together with days such as 31
    // April. The text then counts as having no readable closure; the other patterns are not tried.
    if (!real_day(closure.from_month, closure.from_day) ||
        !real_day(closure.to_month, closure.to_day))
        return std::nullopt;
    return closure;
}

QString vehicle_class(const QString& text) {
    // Separators are unified before the comparisons, so "side_by_side" and "Side-by-Side" both
    // reach the UTV alias.
    QString shown = text.trimmed().toUpper().replace(u'_', u' ').replace(u'-', u' ');
    if (shown == u"SIDE BY SIDE" || shown == u"SXS") return QStringLiteral("UTV");
    if (shown == u"DIRTBIKE" || shown == u"MOTORCYCLE") return QStringLiteral("DIRT BIKE");
    return shown;
}

bool MachineFit::may_ride() const {
    return type != Check::fails && width != Check::fails && season != Check::fails;
}

MachineFit::Verdict MachineFit::verdict() const {
    // Failures come first, so a machine that is too wide gets not_for even when its type is
    // unknown. An unknown season does not hold back fits.
    if (!may_ride()) return Verdict::not_for;
    if (type != Check::fits) return Verdict::check_rules;
    if (limit_cm > 0.0 && width != Check::fits) return Verdict::check_width;
    return Verdict::fits;
}

MachineFit machine_fit(const Map& trail, const Map& machine, const QDate& today) {
    MachineFit fit;
    for (const Value& entry : trail.list(u"vehicle_types")) {
        const QString type = entry.to_text().trimmed();
        if (!type.isEmpty()) fit.allowed_types << type;
    }
    const QString own = vehicle_class(VehicleView(machine).type());
    // An empty class list or a machine without a type leaves the check unknown instead of failing
    // it.
    if (!fit.allowed_types.isEmpty() && !own.isEmpty()) {
        bool listed = false;
        for (const QString& type : fit.allowed_types) listed = listed || vehicle_class(type) == own;
        fit.type = listed ? MachineFit::Check::fits : MachineFit::Check::fails;
    }
    fit.limit_cm = positive(trail.value(u"width_limit_cm"));
    fit.machine_width_cm = positive(machine.value(u"width_cm"));
    // Both figures must be known to compare them, and a machine exactly at the limit fits.
    if (fit.limit_cm > 0.0 && fit.machine_width_cm > 0.0) {
        fit.width = fit.machine_width_cm <= fit.limit_cm ? MachineFit::Check::fits
                                                         : MachineFit::Check::fails;
    }
    fit.seasonal_text = trail.text(u"seasonal_restrictions");
    fit.closure = read_seasonal_closure(fit.seasonal_text);
    // Without a valid date the season stays unknown even though the closure was read.
    if (fit.closure && today.isValid()) {
        fit.season =
            fit.closure->contains(today) ? MachineFit::Check::fails : MachineFit::Check::fits;
    }
    return fit;
}

}  // namespace kelvaro
