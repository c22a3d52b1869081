#include "gpx/gpx_writer.h"

#include <QIODevice>
#include <cstdio>

namespace kelvaro {

namespace {

const QString kGpx = QStringLiteral("http://www.topografix.com/GPX/1/1");
const QString kTrackPointExtension =
    QStringLiteral("http://www.garmin.com/xmlschemas/TrackPointExtension/v2");

// Eight decimals keep a coordinate within a millimetre of what was recorded.
QString degrees(double value) {
    return QString::number(value, 'f', 8);
}

}  // namespace

GpxWriter::GpxWriter(QIODevice& out, const QString& name, std::optional<qint64> time_ms)
    : xml_(&out), name_(name) {
    xml_.setAutoFormatting(true);
    xml_.setAutoFormattingIndent(1);
    xml_.writeStartDocument();
    xml_.writeDefaultNamespace(kGpx);
    xml_.writeNamespace(kTrackPointExtension, QStringLiteral("gpxtpx"));
    xml_.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                        QStringLiteral("xsi"));
    xml_.writeStartElement(kGpx, QStringLiteral("gpx"));
    xml_.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
    xml_.writeAttribute(QStringLiteral("creator"), QStringLiteral("Kelvaro"));
    xml_.writeAttribute(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                        QStringLiteral("schemaLocation"),
                        kGpx + QStringLiteral(" http://www.topografix.com/GPX/1/1/gpx.xsd"));
    xml_.writeStartElement(kGpx, QStringLiteral("metadata"));
    if (!name.isEmpty()) xml_.writeTextElement(kGpx, QStringLiteral("name"), name);
    if (time_ms) time(*time_ms);
    xml_.writeEndElement();
}

void GpxWriter::coordinates(double latitude, double longitude) {
    xml_.writeAttribute(QStringLiteral("lat"), degrees(latitude));
    xml_.writeAttribute(QStringLiteral("lon"), degrees(longitude));
}

void GpxWriter::time(qint64 time_ms) {
    // By hand: QDateTime's formatting would be most of the cost of a long track.
    const qint64 seconds = time_ms >= 0 ? time_ms / 1000 : -((-time_ms + 999) / 1000);
    qint64 days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const qint64 in_day = seconds - days * 86400;
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const qint64 doe = days - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    const qint64 day = doy - (153 * mp + 2) / 5 + 1;
    const qint64 month = mp < 10 ? mp + 3 : mp - 9;
    const qint64 year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[96];
    const int length = std::snprintf(
        text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lld",
        static_cast<long long>(year), static_cast<long long>(month), static_cast<long long>(day),
        static_cast<long long>(in_day / 3600), static_cast<long long>(in_day / 60 % 60),
        static_cast<long long>(in_day % 60));
    const qint64 ms = time_ms - seconds * 1000;
    if (ms > 0) {
        std::snprintf(text + length, sizeof text - length, ".%03lldZ", static_cast<long long>(ms));
    } else {
        std::snprintf(text + length, sizeof text - length, "Z");
    }
    xml_.writeTextElement(kGpx, QStringLiteral("time"), QString::fromLatin1(text));
}

void GpxWriter::waypoint(const GpxWaypoint& mark) {
    if (in_track_) return;  // GPX 1.1 puts every waypoint before the tracks
    xml_.writeStartElement(kGpx, QStringLiteral("wpt"));
    coordinates(mark.latitude, mark.longitude);
    if (mark.time_ms) time(*mark.time_ms);
    if (!mark.name.isEmpty()) xml_.writeTextElement(kGpx, QStringLiteral("name"), mark.name);
    if (!mark.description.isEmpty())
        xml_.writeTextElement(kGpx, QStringLiteral("desc"), mark.description);
    if (!mark.type.isEmpty()) xml_.writeTextElement(kGpx, QStringLiteral("type"), mark.type);
    xml_.writeEndElement();
}

void GpxWriter::begin_track() {
    in_track_ = true;
    xml_.writeStartElement(kGpx, QStringLiteral("trk"));
    if (!name_.isEmpty()) xml_.writeTextElement(kGpx, QStringLiteral("name"), name_);
    xml_.writeStartElement(kGpx, QStringLiteral("trkseg"));
}

void GpxWriter::point(const GpxPoint& p) {
    if (!in_track_) {
        begin_track();
    } else if (p.starts_segment && segment_has_points_) {
        xml_.writeEndElement();
        xml_.writeStartElement(kGpx, QStringLiteral("trkseg"));
    }
    segment_has_points_ = true;
    xml_.writeStartElement(kGpx, QStringLiteral("trkpt"));
    coordinates(p.latitude, p.longitude);
    if (p.elevation_m)
        xml_.writeTextElement(kGpx, QStringLiteral("ele"), QString::number(*p.elevation_m, 'f', 2));
    if (p.time_ms) time(*p.time_ms);
    if (p.speed_mps) {
        xml_.writeStartElement(kGpx, QStringLiteral("extensions"));
        xml_.writeStartElement(kTrackPointExtension, QStringLiteral("TrackPointExtension"));
        xml_.writeTextElement(kTrackPointExtension, QStringLiteral("speed"),
                              QString::number(*p.speed_mps, 'f', 2));
        xml_.writeEndElement();
        xml_.writeEndElement();
    }
    xml_.writeEndElement();
}

bool GpxWriter::finish() {
    if (!in_track_) begin_track();  // a ride without points is still one (empty) track
    xml_.writeEndElement();         // trkseg
    xml_.writeEndElement();         // trk
    xml_.writeEndElement();         // gpx
    xml_.writeEndDocument();
    return !xml_.hasError();
}

}  // namespace kelvaro
