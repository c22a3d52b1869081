#include "gpx/gpx_writer.h"

#include <QDateTime>
#include <QIODevice>
#include <QTimeZone>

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
    xml_.writeTextElement(kGpx, QStringLiteral("time"),
                          QDateTime::fromMSecsSinceEpoch(time_ms, QTimeZone::utc())
                              .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")));
}

void GpxWriter::waypoint(const GpxWaypoint& mark) {
    if (in_track_) return;  // GPX 1.1 puts every waypoint before the tracks
    xml_.writeStartElement(kGpx, QStringLiteral("wpt"));
    coordinates(mark.latitude, mark.longitude);
    if (mark.time_ms) time(*mark.time_ms);
    if (!mark.name.isEmpty()) xml_.writeTextElement(kGpx, QStringLiteral("name"), mark.name);
    if (!mark.description.isEmpty())
        xml_.writeTextElement(kGpx, QStringLiteral("desc"), mark.description);
    xml_.writeEndElement();
}

void GpxWriter::begin_track() {
    in_track_ = true;
    xml_.writeStartElement(kGpx, QStringLiteral("trk"));
    if (!name_.isEmpty()) xml_.writeTextElement(kGpx, QStringLiteral("name"), name_);
    xml_.writeStartElement(kGpx, QStringLiteral("trkseg"));
}

void GpxWriter::point(const GpxPoint& p) {
    if (!in_track_) begin_track();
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
