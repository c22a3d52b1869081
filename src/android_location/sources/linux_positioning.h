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
// A recorded log is handed to Qt cleaned (clean_nmea_log): Qt 6.4's simulated NMEA reader stops
// for good at the first sentence it cannot take, and real logs are full of them (ZDA, GSV, TXT,
// receivers' own). A log with no position fix Qt can read still gives a source, which never
// delivers; `problem` then says why, for the rider to see.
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
                                                             QObject* parent = nullptr,
                                                             QString* problem = nullptr);
std::unique_ptr<QGeoPositionInfoSource> make_position_source_from_environment(
    QString* problem = nullptr);

// The sentences of a recorded NMEA log that Qt's reader takes (GGA, RMC, GLL, VTG, GSA from any
// talker), each with its checksum right, one a line; `fixes` counts those that place the
// receiver (RMC with status A, GGA with a fix quality, GLL with status A).
struct CleanNmeaLog {
    QByteArray sentences;
    qsizetype kept = 0;
    qsizetype left_out = 0;
    qsizetype fixes = 0;
};
CleanNmeaLog clean_nmea_log(const QByteArray& log);

// Metres of error per unit of HDOP assumed for an NMEA receiver that reports no accuracy of its
// own: a typical consumer GPS chip in open sky.
inline constexpr double kNmeaRangeErrorM = 5.0;

}  // namespace kelvaro
