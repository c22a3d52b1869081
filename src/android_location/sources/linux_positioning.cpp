/*
 * Turns a positioning setting into a Qt position source. The setting is parsed into a plugin name
 * and parameters; one that names a regular file is filtered in memory and replayed from there, and
 * the rest goes to Qt's plugin factory. An empty setting gives null without a warning, while a
 * malformed one or a plugin that cannot be opened is logged first.
 */
#include "android_location/sources/linux_positioning.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>

#include "platform/log.h"

namespace kelvaro {

namespace {

// A log larger than this is no ride recording.
constexpr qint64 kMaxLogBytes = 512ll * 1024 * 1024;

// The checksum is the XOR of the bytes between the first character and the last '*', written after
// it as two hex digits. For "$A*41" the star is at 2, 2 + 3 fits the size of 5, and the sum is
// 0x41, so it holds. A sentence with no checksum is refused.
bool checksum_right(const QByteArray& sentence) {
    const qsizetype star = sentence.lastIndexOf('*');
    if (star < 1 || star + 3 > sentence.size()) return false;
    quint8 sum = 0;
    for (qsizetype i = 1; i < star; ++i) sum ^= quint8(sentence[i]);
    bool ok = false;
    const uint given = sentence.mid(star + 1, 2).toUInt(&ok, 16);
    return ok && given == sum;
}

// Field 0 is the sentence's own name, and '*' ends the last field so that the checksum stays out
// of it: field 2 of "$GPGLL,1,N*5A" is "N". An index past the last comma gives an empty result,
// which the callers treat as a missing value.
QByteArray field(const QByteArray& sentence, int index) {
    qsizetype from = 0;
    for (int i = 0; i < index; ++i) {
        from = sentence.indexOf(',', from);
        if (from < 0) return {};
        ++from;
    }
    qsizetype to = from;
    while (to < sentence.size() && sentence[to] != ',' && sentence[to] != '*') ++to;
    return sentence.mid(from, to - from);
}

// A valid status is not enough: the latitude field must also be filled. VTG and GSA carry no
// position, so they are kept in the log but not counted as fixes.
bool places_the_receiver(const QByteArray& type, const QByteArray& sentence) {
    if (type == "RMC") return field(sentence, 2) == "A" && !field(sentence, 3).isEmpty();
    if (type == "GGA") {
        const QByteArray quality = field(sentence, 6);
        return !quality.isEmpty() && quality != "0" && !field(sentence, 2).isEmpty();
    }
    if (type == "GLL") return field(sentence, 6) == "A" && !field(sentence, 1).isEmpty();
    return false;
}

std::unique_ptr<QGeoPositionInfoSource> replay_log(const QString& path, QObject* parent,
                                                   QString* problem) {
    QFile file(path);
    QByteArray bytes;
    // The size is checked before anything is read into memory. A log that is too large or cannot
    // be opened leaves `bytes` empty, and so ends in the no-fix branch below with its message.
    if (file.size() <= kMaxLogBytes && file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    const CleanNmeaLog log = clean_nmea_log(bytes);
    auto source =
        std::make_unique<QNmeaPositionInfoSource>(QNmeaPositionInfoSource::SimulationMode, parent);
    // As a child of the source, the buffer lives as long as the source that reads from it. The
    // data must be set before opening, because QBuffer ignores setData while open.
    auto* device = new QBuffer(source.get());
    device->setData(log.sentences);
    device->open(QIODevice::ReadOnly);
    source->setDevice(device);
    source->setUserEquivalentRangeError(kNmeaRangeErrorM);
    // The source is returned even without a fix. `problem` is written only in this branch and
    // otherwise keeps the value it came with.
    if (log.fixes == 0) {
        const QString why =
            QStringLiteral("The NMEA log %1 holds no position fix that can be read.")
                .arg(QFileInfo(path).fileName());
        log_warning(why);
        if (problem) *problem = why;
    } else if (log.left_out > 0) {
        log_info(QStringLiteral("NMEA log %1: %2 sentences replayed, %3 left out.")
                     .arg(path)
                     .arg(log.kept)
                     .arg(log.left_out));
    }
    return source;
}

}  // namespace

CleanNmeaLog clean_nmea_log(const QByteArray& log) {
    CleanNmeaLog out;
    for (QByteArray line : log.split('\n')) {
        // Trimming drops a trailing '\r', so logs with either line ending come out the same. Blank
        // lines and '#' lines count neither as kept nor as left out.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        // Skips '$' and the two-letter talker: "$GPRMC" and "$GNRMC" both give "RMC". A line
        // shorter than six characters gets an empty type, which matches none of those accepted.
        const QByteArray type = line.size() >= 6 ? line.mid(3, 3) : QByteArray();
        const bool readable =
            line.startsWith('$') &&
            (type == "GGA" || type == "RMC" || type == "GLL" || type == "VTG" || type == "GSA") &&
            checksum_right(line);
        if (!readable) {
            ++out.left_out;
            continue;
        }
        ++out.kept;
        if (places_the_receiver(type, line)) ++out.fixes;
        out.sentences += line;
        out.sentences += "\r\n";
    }
    return out;
}

PositioningChoice parse_positioning_setting(const QString& setting) {
    PositioningChoice choice;
    const QString text = setting.trimmed();
    if (text.isEmpty()) return choice;
    // The names are compared with case, after trimming, so "GeoClue2" ends in the error at the
    // bottom.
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
    // "nmea:" alone is 5 characters long and falls through to the error. From "nmea:/dev/ttyACM0"
    // the source becomes "/dev/ttyACM0".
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
                                                             QObject* parent, QString* problem) {
    const PositioningChoice choice = parse_positioning_setting(setting);
    if (!choice.error.isEmpty()) {
        log_warning(choice.error);
        return nullptr;
    }
    if (choice.plugin.isEmpty()) return nullptr;
    const QString path = choice.parameters.value(QStringLiteral("nmea.source")).toString();
    // A serial device, a socket address and a path that does not exist are not regular files, so
    // they go on to the plugin. Plain "nmea" has no source parameter, and its empty path goes the
    // same way.
    if (choice.plugin == u"nmea" && QFileInfo(path).isFile()) {
        return replay_log(path, parent, problem);
    }
    std::unique_ptr<QGeoPositionInfoSource> source(
        QGeoPositionInfoSource::createSource(choice.plugin, choice.parameters, parent));
    if (!source) {
        log_warning(QStringLiteral("No position source \"%1\" could be opened; the demo track "
                                   "stands in for GPS.")
                        .arg(setting.trimmed()));
        return nullptr;
    }
    // Qt needs this value to turn a receiver's HDOP into an accuracy in metres. Sources of other
    // types fail the cast and are left as they are.
    if (auto* nmea = qobject_cast<QNmeaPositionInfoSource*>(source.get()))
        nmea->setUserEquivalentRangeError(kNmeaRangeErrorM);
    return source;
}

std::unique_ptr<QGeoPositionInfoSource> make_position_source_from_environment(QString* problem) {
    // An unset variable reads as an empty string, so it is handled just like an empty setting.
    return make_position_source(qEnvironmentVariable("KELVARO_POSITIONING"), nullptr, problem);
}

}  // namespace kelvaro
