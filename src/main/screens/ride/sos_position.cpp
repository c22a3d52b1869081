#include "main/screens/ride/sos_position.h"

#include <GeographicLib/UTMUPS.hpp>
#include <QRegularExpression>
#include <cmath>
#include <exception>

namespace kelvaro {

namespace {

// One angle in degrees, minutes and seconds to a tenth, with its hemisphere letter.
QString dms_angle(double degrees, char positive, char negative) {
    const char hemisphere = degrees < 0.0 ? negative : positive;
    // Counted in tenths of a second, so that 59.96" carries into the minute.
    const qint64 tenths = std::llround(std::abs(degrees) * 36000.0);
    return QString::asprintf("%lld\u00b0%02lld'%04.1f\"%c", tenths / 36000, tenths / 600 % 60,
                             double(tenths % 600) / 10.0, hemisphere);
}

// The UTM latitude band: 8° bands C to X from 80°S, without I and O; X reaches 84°N.
QChar latitude_band(double latitude) {
    static const QString kBands = QStringLiteral("CDEFGHJKLMNPQRSTUVWX");
    const int band = std::clamp(int(std::floor((latitude + 80.0) / 8.0)), 0, 19);
    return kBands.at(band);
}

const QRegularExpression& number_pattern() {
    // A leading + or an area code's bracket, then digits with the usual separators between them.
    static const QRegularExpression kNumber(QStringLiteral("\\+?[\\d(][\\d ()./-]*\\d"));
    return kNumber;
}

QRegularExpressionMatch number_in(const QString& contact) {
    QRegularExpressionMatchIterator it = number_pattern().globalMatch(contact);
    while (it.hasNext()) {
        QRegularExpressionMatch match = it.next();
        qsizetype digits = 0;
        for (const QChar c : match.capturedView()) digits += c.isDigit() ? 1 : 0;
        if (digits >= 3) return match;
    }
    return {};
}

}  // namespace

QString decimal_degrees_text(double latitude, double longitude) {
    return QString::asprintf("%.6f, %.6f", latitude, longitude);
}

QString dms_text(double latitude, double longitude) {
    return dms_angle(latitude, 'N', 'S') + u' ' + dms_angle(longitude, 'E', 'W');
}

QString utm_text(double latitude, double longitude) {
    int zone = 0;
    bool north = true;
    double easting = 0.0;
    double northing = 0.0;
    try {
        GeographicLib::UTMUPS::Forward(latitude, longitude, zone, north, easting, northing);
    } catch (const std::exception&) {
        return {};  // off the globe: no grid holds it
    }
    const QString grid = zone == GeographicLib::UTMUPS::UPS
                             ? QStringLiteral("UPS %1").arg(QChar(north ? u'N' : u'S'))
                             : QStringLiteral("%1%2").arg(zone).arg(latitude_band(latitude));
    // Truncated, as grid references are: the metre square the position lies in.
    return QStringLiteral("%1 %2 E %3 N")
        .arg(grid)
        .arg(qint64(std::floor(easting)))
        .arg(qint64(std::floor(northing)));
}

QString map_link(double latitude, double longitude) {
    return QString::asprintf("https://www.openstreetmap.org/?mlat=%.6f&mlon=%.6f#map=16/%.6f/%.6f",
                             latitude, longitude, latitude, longitude);
}

QString emergency_number(QLocale::Territory territory) {
    switch (territory) {
        case QLocale::UnitedStates:
        case QLocale::Canada:
        case QLocale::Mexico:
        case QLocale::PuertoRico:
        case QLocale::UnitedStatesVirginIslands:
        case QLocale::Guam:
        case QLocale::AmericanSamoa:
        case QLocale::NorthernMarianaIslands:
            return QStringLiteral("911");
        case QLocale::UnitedKingdom:
            return QStringLiteral("999");
        case QLocale::Australia:
            return QStringLiteral("000");
        case QLocale::NewZealand:
            return QStringLiteral("111");
        case QLocale::Japan:
            return QStringLiteral("119");
        default:
            return QStringLiteral("112");
    }
}

QString contact_number(const QString& contact) {
    return number_in(contact).captured().trimmed();
}

QString contact_name(const QString& contact) {
    static const QRegularExpression kEdges(QStringLiteral("^[\\s,;:/()-]+|[\\s,;:/()-]+$"));
    const QRegularExpressionMatch match = number_in(contact);
    if (!match.hasMatch()) return contact.simplified();
    // The name is usually written before the number, else after it.
    QString before = contact.left(match.capturedStart()).remove(kEdges).simplified();
    if (!before.isEmpty()) return before;
    return contact.mid(match.capturedEnd()).remove(kEdges).simplified();
}

}  // namespace kelvaro
