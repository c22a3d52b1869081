#pragma once
// Real positioning off Android: a Qt Positioning source that NativeLocation takes fixes from,
// chosen by KELVARO_POSITIONING:
//
//   geoclue2                    the GeoClue2 service (Linux phones and laptops)
//   nmea                        the first serial port that looks like a GPS receiver
//   nmea:/dev/ttyACM0           an NMEA receiver on that serial or USB port
//   nmea:socket://host:port     NMEA sentences from a TCP server (gpsd's raw port, a phone app)
//   nmea:/path/to/ride.nmea     a recorded NMEA log, replayed at its own pace
//
// Unset or empty: no source, and the recorder keeps to its demo track.

#include <QString>
#include <QVariantMap>
#include <memory>

class QGeoPositionInfoSource;
class QObject;

namespace kelvaro {

struct PositioningChoice {
    QString plugin;  // the Qt Positioning plugin; "" for none
    QVariantMap parameters;
    QString error;  // set when the setting names nothing known
};

PositioningChoice parse_positioning_setting(const QString& setting);

// Null (with one warning) when the setting is malformed or the plugin cannot be loaded.
std::unique_ptr<QGeoPositionInfoSource> make_position_source(const QString& setting,
                                                             QObject* parent = nullptr);
std::unique_ptr<QGeoPositionInfoSource> make_position_source_from_environment();

// Metres of error per unit of HDOP assumed for an NMEA receiver that reports no accuracy of its
// own: a typical consumer GPS chip in open sky.
inline constexpr double kNmeaRangeErrorM = 5.0;

}  // namespace kelvaro
