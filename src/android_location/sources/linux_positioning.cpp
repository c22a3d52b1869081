#include "android_location/sources/linux_positioning.h"

#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include "platform/log.h"

namespace kelvaro {

PositioningChoice parse_positioning_setting(const QString& setting) {
    PositioningChoice choice;
    const QString text = setting.trimmed();
    if (text.isEmpty()) return choice;
    if (text == u"geoclue2") {
        choice.plugin = text;
        // GeoClue grants location per desktop application id.
        choice.parameters.insert(QStringLiteral("desktopId"), QStringLiteral("kelvaro"));
        return choice;
    }
    if (text == u"nmea") {
        choice.plugin = text;
        return choice;
    }
    if (text.startsWith(u"nmea:") && text.size() > 5) {
        choice.plugin = QStringLiteral("nmea");
        choice.parameters.insert(QStringLiteral("nmea.source"), text.mid(5));
        return choice;
    }
    choice.error = QStringLiteral(
                       "KELVARO_POSITIONING must be \"geoclue2\", \"nmea\" or "
                       "\"nmea:<port, socket:// address or file>\", not \"%1\".")
                       .arg(text);
    return choice;
}

std::unique_ptr<QGeoPositionInfoSource> make_position_source(const QString& setting,
                                                             QObject* parent) {
    const PositioningChoice choice = parse_positioning_setting(setting);
    if (!choice.error.isEmpty()) {
        log_warning(choice.error);
        return nullptr;
    }
    if (choice.plugin.isEmpty()) return nullptr;
    std::unique_ptr<QGeoPositionInfoSource> source(
        QGeoPositionInfoSource::createSource(choice.plugin, choice.parameters, parent));
    if (!source) {
        log_warning(QStringLiteral("No position source \"%1\" could be opened; the demo track "
                                   "stands in for GPS.")
                        .arg(setting.trimmed()));
        return nullptr;
    }
    if (auto* nmea = qobject_cast<QNmeaPositionInfoSource*>(source.get()))
        nmea->setUserEquivalentRangeError(kNmeaRangeErrorM);
    return source;
}

std::unique_ptr<QGeoPositionInfoSource> make_position_source_from_environment() {
    return make_position_source(qEnvironmentVariable("KELVARO_POSITIONING"));
}

}  // namespace kelvaro
