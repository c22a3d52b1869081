/*
 * Turns stored figures into the text a rider reads, and typed figures back into stored units. A
 * raw value first passes usable(), is then converted, rounded by rounded() and printed by the
 * locale. Where a unit or a number of decimals has to be chosen, the rounded value decides, so the
 * choice and the printed text agree. A Measures object holds its own unit system and locale. The
 * rider's choice lives in one process-wide atomic that current() reads when it builds an object,
 * so an object made earlier keeps its old units after set_choice().
 */
#include "main/kit/measures.h"

#include <QCoreApplication>
#include <atomic>
#include <cmath>

namespace kelvaro {

namespace {

constexpr double kMetresPerFoot = 0.3048;
constexpr double kMetresPerMile = 1609.344;
constexpr double kCentimetresPerInch = 2.54;
constexpr double kKilometresPerMile = kMetresPerMile / 1000.0;
constexpr double kMpsToKmh = 3.6;
constexpr double kMpsToMph = 3600.0 / kMetresPerMile;
// 0.1 mi: below it a distance is told in feet.
constexpr double kShortestMileFeet = 528.0;

std::atomic<UnitChoice> the_choice{UnitChoice::automatic};

// Callers test the result before they convert, so NaN, infinity and an unwanted negative do not
// reach the rounding or the locale.
std::optional<double> usable(std::optional<double> value, bool may_be_negative = false) {
    if (!value || !std::isfinite(*value)) return std::nullopt;
    if (*value < 0.0 && !may_be_negative) return std::nullopt;
    return value;
}

// Rounding may leave -0, which the locale would print with its minus sign.
double rounded(double value, int decimals) {
    // Halves round away from zero. With one decimal 7.64 becomes 76.4, then 76, then 7.6; with
    // none, -0.4 rounds to -0 and adding 0.0 turns that into plain 0.
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale + 0.0;
}

}  // namespace

UnitChoice unit_choice_from(const QString& key) {
    if (key == u"metric") return UnitChoice::metric;
    if (key == u"imperial") return UnitChoice::imperial;
    return UnitChoice::automatic;
}

QString unit_choice_key(UnitChoice choice) {
    switch (choice) {
        case UnitChoice::metric:
            return QStringLiteral("metric");
        case UnitChoice::imperial:
            return QStringLiteral("imperial");
        case UnitChoice::automatic:
            break;
    }
    return QStringLiteral("automatic");
}

UnitSystem unit_system_for(UnitChoice choice, const QLocale& locale) {
    switch (choice) {
        case UnitChoice::metric:
            return UnitSystem::metric;
        case UnitChoice::imperial:
            return UnitSystem::imperial;
        case UnitChoice::automatic:
            break;
    }
    // The UK's roads are signed in miles and mph, as the USA's are.
    return locale.measurementSystem() == QLocale::MetricSystem ? UnitSystem::metric
                                                               : UnitSystem::imperial;
}

Measures::Measures(UnitSystem units, const QLocale& locale) : units_(units), locale_(locale) {}

Measures Measures::current() {
    // A default-built QLocale is the application's default one, so a change through
    // QLocale::setDefault shows in the next object built here.
    const QLocale locale;
    return Measures(unit_system_for(choice(), locale), locale);
}

void Measures::set_choice(UnitChoice choice) {
    the_choice.store(choice);
}

UnitChoice Measures::choice() {
    return the_choice.load();
}

QString Measures::absent() const {
    return QStringLiteral("\u2014");
}

QString Measures::whole(double value, const char* unit) const {
    return locale_.toString(rounded(value, 0), 'f', 0) + u' ' + QLatin1String(unit);
}

QString Measures::distance(std::optional<double> metres) const {
    const std::optional<double> m = usable(metres);
    if (!m) return absent();
    if (units_ == UnitSystem::metric) {
        if (rounded(*m, 0) < 1000.0) return whole(*m, "m");
        return locale_.toString(rounded(*m / 1000.0, 1), 'f', 1) + QStringLiteral(" km");
    }
    const double feet = *m / kMetresPerFoot;
    // 160.9 m is 527.9 ft, which rounds to 528 and so goes on to the miles branch as "0.1 mi".
    // Comparing the unrounded feet would print "528 ft" instead.
    if (rounded(feet, 0) < kShortestMileFeet) return whole(feet, "ft");
    return locale_.toString(rounded(*m / kMetresPerMile, 1), 'f', 1) + QStringLiteral(" mi");
}

// There is no switch to metres or feet here, so a short way stays in the long unit: 320 m gives
// "0.3" in metric.
QString Measures::long_distance_number(std::optional<double> metres) const {
    const std::optional<double> m = usable(metres);
    if (!m) return absent();
    const double per_unit = units_ == UnitSystem::metric ? 1000.0 : kMetresPerMile;
    return locale_.toString(rounded(*m / per_unit, 1), 'f', 1);
}

QString Measures::rough_distance(std::optional<double> metres) const {
    const std::optional<double> m = usable(metres);
    if (!m) return absent();
    return units_ == UnitSystem::metric ? whole(*m / 1000.0, "km")
                                        : whole(*m / kMetresPerMile, "mi");
}

QString Measures::long_distance_caption() const {
    return units_ == UnitSystem::metric ? QCoreApplication::translate("Measures", "KM")
                                        : QCoreApplication::translate("Measures", "MILES");
}

QString Measures::speed(std::optional<double> metres_per_second) const {
    // Tested here as well as in speed_number(), or an absent speed would read as the dash followed
    // by a unit.
    if (!usable(metres_per_second)) return absent();
    return speed_number(metres_per_second) + u' ' + speed_unit();
}

QString Measures::speed_number(std::optional<double> metres_per_second) const {
    const std::optional<double> mps = usable(metres_per_second);
    if (!mps) return absent();
    // 11.7 m/s gives 42.12, shown as 42 km/h, or 26.17, shown as 26 mph.
    const double factor = units_ == UnitSystem::metric ? kMpsToKmh : kMpsToMph;
    return locale_.toString(rounded(*mps * factor, 0), 'f', 0);
}

QString Measures::speed_unit() const {
    return units_ == UnitSystem::metric ? QStringLiteral("km/h") : QStringLiteral("mph");
}

QString Measures::climb(std::optional<double> metres) const {
    const std::optional<double> m = usable(metres);
    if (!m) return absent();
    return units_ == UnitSystem::metric ? whole(*m, "m") : whole(*m / kMetresPerFoot, "ft");
}

QString Measures::altitude(std::optional<double> metres) const {
    // The flag keeps places below sea level: -3.2 m reads "-3 m" here, where climb() would give
    // the dash.
    const std::optional<double> m = usable(metres, true);
    if (!m) return absent();
    return units_ == UnitSystem::metric ? whole(*m, "m") : whole(*m / kMetresPerFoot, "ft");
}

QString Measures::mileage_number(std::optional<double> miles) const {
    const std::optional<double> mi = usable(miles);
    if (!mi) return absent();
    // Rounded before the test for a whole figure, so 1234.04 miles counts as whole and prints
    // without a decimal. In metric, 1234.5 miles is 1986.735 km, shown with one decimal as 1986.7.
    const double shown = rounded(units_ == UnitSystem::metric ? *mi * kKilometresPerMile : *mi, 1);
    // Whole figures without a ".0": most odometers are read in whole units.
    return locale_.toString(shown, 'f', shown == std::trunc(shown) ? 0 : 1);
}

QString Measures::mileage_caption() const {
    return long_distance_caption();
}

// Converts without any check, so the caller has to deal with negative or non-finite input. A shown
// figure does not come back exactly: 1234.5 miles is shown as 1986.7 km, which converts to about
// 1234.48 miles.
double Measures::miles_from_input(double shown) const {
    return units_ == UnitSystem::metric ? shown / kKilometresPerMile : shown;
}

QString Measures::width(std::optional<double> centimetres) const {
    const std::optional<double> cm = usable(centimetres);
    if (!cm) return absent();
    return units_ == UnitSystem::metric ? whole(*cm, "cm") : whole(*cm / kCentimetresPerInch, "in");
}

// Absent is an empty string here, not the dash that width() gives.
QString Measures::width_number(std::optional<double> centimetres) const {
    const std::optional<double> cm = usable(centimetres);
    if (!cm) return QString();
    return locale_.toString(
        std::round(units_ == UnitSystem::metric ? *cm : *cm / kCentimetresPerInch), 'f', 0);
}

QString Measures::width_unit() const {
    return units_ == UnitSystem::metric ? QStringLiteral("cm") : QStringLiteral("in");
}

// 71 in becomes 180.34 cm, which width_number() shows as 71 again.
double Measures::centimetres_from_input(double shown) const {
    return units_ == UnitSystem::metric ? shown : shown * kCentimetresPerInch;
}

std::optional<double> Measures::read_number(const QString& text) const {
    const QString trimmed = text.trimmed();
    bool ok = false;
    double value = locale_.toDouble(trimmed, &ok);
    // The locale's reading goes first because the two forms can clash: in German "1.234" is 1234,
    // while the C form would make it 1.234. The C form is tried only when the locale rejects the
    // text. Empty text fails both.
    if (!ok) value = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace kelvaro
