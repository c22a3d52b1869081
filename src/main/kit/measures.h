#pragma once
// Figures in the rider's units and the locale's number form. What is stored and sent stays in
// the service's units (metres, metres per second, centimetres; a vehicle's mileage in miles);
// only the text changes. An absent figure (nullopt or not finite) reads "—"; so does a
// negative one where no negative makes sense (every figure but an altitude).

#include <QLocale>
#include <QString>
#include <optional>

namespace kelvaro {

enum class UnitSystem { metric, imperial };

// The rider's "Units" setting; `automatic` follows the locale's measurement system.
enum class UnitChoice { automatic, metric, imperial };

// "automatic", "metric", "imperial"; anything else reads as automatic.
UnitChoice unit_choice_from(const QString& key);
QString unit_choice_key(UnitChoice choice);
UnitSystem unit_system_for(UnitChoice choice, const QLocale& locale);

class Measures {
public:
    Measures(UnitSystem units, const QLocale& locale);

    // The app's figures: the rider's choice (set_choice) in the default QLocale.
    static Measures current();
    static void set_choice(UnitChoice choice);
    static UnitChoice choice();

    UnitSystem units() const { return units_; }
    const QLocale& locale() const { return locale_; }

    // "12.3 km" / "7.6 mi"; below 1 km or 0.1 mi, whole "850 m" / "492 ft". The unit is
    // chosen after rounding, so 999.6 m is "1.0 km", not "1000 m".
    QString distance(std::optional<double> metres) const;
    // The number of `distance` in the long unit only, one decimal ("12.3"), for a stat whose
    // caption names the unit (long_distance_caption: "KM" / "MILES").
    QString long_distance_number(std::optional<double> metres) const;
    QString long_distance_caption() const;
    // Whole long units, "16 km" / "10 mi": how far away a place lies.
    QString rough_distance(std::optional<double> metres) const;
    // Whole "42 km/h" / "26 mph"; speed_number without the unit, speed_unit alone.
    QString speed(std::optional<double> metres_per_second) const;
    QString speed_number(std::optional<double> metres_per_second) const;
    QString speed_unit() const;
    // Whole "350 m" / "1,148 ft": climb is never negative, an altitude may be.
    QString climb(std::optional<double> metres) const;
    QString altitude(std::optional<double> metres) const;
    // A vehicle's mileage, kept in miles: the number in the rider's unit with at most one
    // decimal ("1,234.5" / "1.986,7"), and its caption ("MILES" / "KM").
    QString mileage_number(std::optional<double> miles) const;
    QString mileage_caption() const;
    // A typed mileage in the rider's unit, back in miles.
    double miles_from_input(double shown) const;
    // Whole "180 cm" / "71 in".
    QString width(std::optional<double> centimetres) const;
    // The number of `width` alone ("" when absent), its unit ("cm" / "in"), and a typed width
    // in the rider's unit back in centimetres.
    QString width_number(std::optional<double> centimetres) const;
    QString width_unit() const;
    double centimetres_from_input(double shown) const;

    // A typed number in this locale's form ("1.234,5" in German, "1,234.5" in English), or in
    // the C form ("1234.5"); nullopt when it is neither or not finite.
    std::optional<double> read_number(const QString& text) const;

private:
    QString whole(double value, const char* unit) const;
    QString absent() const;

    UnitSystem units_;
    QLocale locale_;
};

}  // namespace kelvaro
