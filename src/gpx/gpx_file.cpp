#include "gpx/gpx_file.h"

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>
#include <utility>

#include "core/utc_time.h"

namespace kelvaro {

namespace {

std::optional<double> number_in(QStringView text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Receivers without a fix write 0,0; nobody rides there.
bool usable_position(std::optional<double> lat, std::optional<double> lon) {
    if (!lat || !lon || std::fabs(*lat) > 90.0 || std::fabs(*lon) > 180.0) return false;
    return *lat != 0.0 || *lon != 0.0;
}

// The points of one kind (tracks or routes) as they are read.
struct Collected {
    QList<GpxPoint> points;
    qsizetype skipped = 0;
    QString name;
};

class Reader {
public:
    Reader(QXmlStreamReader& xml, bool stop_at_first, GpxProgress progress = {})
        : xml_(xml), stop_at_first_(stop_at_first), progress_(std::move(progress)) {}

    GpxRead run() {
        if (!xml_.readNextStartElement()) {
            return failure(xml_.hasError() ? xml_error() : QStringLiteral("the file is empty"));
        }
        if (xml_.name() != u"gpx") return failure(QStringLiteral("the document is not GPX"));
        namespace_ = xml_.namespaceUri().toString();
        while (!done() && xml_.readNextStartElement()) {
            if (!ours()) {
                xml_.skipCurrentElement();
            } else if (xml_.name() == u"trk") {
                read_track();
            } else if (xml_.name() == u"rte") {
                read_segment(routes_, u"rtept", &routes_.name);
            } else if (xml_.name() == u"wpt") {
                read_waypoint();
            } else if (xml_.name() == u"metadata") {
                read_metadata();
            } else if (xml_.name() == u"name") {
                keep_first(file_name_, xml_.readElementText());
            } else {
                xml_.skipCurrentElement();
            }
        }
        return result();
    }

private:
    bool done() const { return found_ || stopped_ || xml_.hasError(); }
    // Tells the progress every kProgressEvery points; stops reading when it answers false.
    void count_point() {
        constexpr int kProgressEvery = 512;
        if (!progress_ || ++since_progress_ < kProgressEvery) return;
        since_progress_ = 0;
        const QIODevice* device = xml_.device();
        if (!progress_(device ? device->pos() : 0, device ? device->size() : 0)) stopped_ = true;
    }
    bool ours() const { return xml_.namespaceUri().isEmpty() || xml_.namespaceUri() == namespace_; }
    QString xml_error() const {
        return QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(xml_.errorString());
    }
    std::optional<double> attribute(QLatin1StringView name) const {
        return number_in(xml_.attributes().value(name));
    }
    static GpxRead failure(const QString& why) {
        GpxRead read;
        read.error = why;
        return read;
    }
    static void keep_first(QString& name, const QString& text) {
        if (name.isEmpty()) name = text.trimmed();
    }

    void read_metadata() {
        while (!done() && xml_.readNextStartElement()) {
            if (ours() && xml_.name() == u"name") {
                keep_first(file_name_, xml_.readElementText());
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    // A <trk>: its name and its segments.
    void read_track() {
        while (!done() && xml_.readNextStartElement()) {
            if (ours() && xml_.name() == u"trkseg") {
                read_segment(tracks_, u"trkpt", nullptr);
            } else if (ours() && xml_.name() == u"name") {
                keep_first(tracks_.name, xml_.readElementText());
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    // A <trkseg>, or a <rte> (which also carries the route's name).
    void read_segment(Collected& into, QStringView point, QString* name) {
        bool first = true;
        while (!done() && xml_.readNextStartElement()) {
            if (ours() && xml_.name() == point) {
                std::optional<GpxPoint> p = read_point();
                if (xml_.hasError()) return;  // a point cut short is not a point
                if (!p) {
                    ++into.skipped;
                    continue;
                }
                p->starts_segment = std::exchange(first, false);
                into.points.append(*p);
                found_ = stop_at_first_;
                count_point();
            } else if (name && ours() && xml_.name() == u"name") {
                keep_first(*name, xml_.readElementText());
            } else {
                xml_.skipCurrentElement();
            }
        }
    }

    // Consumes the <wpt> the reader stands on; one without a usable position is left out.
    void read_waypoint() {
        const std::optional<double> lat = attribute(QLatin1StringView("lat"));
        const std::optional<double> lon = attribute(QLatin1StringView("lon"));
        GpxWaypoint w;
        while (xml_.readNextStartElement()) {
            if (!ours()) {
                xml_.skipCurrentElement();
            } else if (xml_.name() == u"name") {
                w.name = xml_.readElementText().trimmed();
            } else if (xml_.name() == u"desc") {
                w.description = xml_.readElementText().trimmed();
            } else if (xml_.name() == u"type") {
                w.type = xml_.readElementText().trimmed();
            } else if (xml_.name() == u"time") {
                w.time_ms = utc_ms_of(xml_.readElementText());
            } else {
                xml_.skipCurrentElement();
            }
        }
        if (xml_.hasError() || !usable_position(lat, lon)) return;
        w.latitude = *lat;
        w.longitude = *lon;
        waypoints_.append(w);
    }

    // Consumes the point element the reader stands on.
    std::optional<GpxPoint> read_point() {
        const std::optional<double> lat = attribute(QLatin1StringView("lat"));
        const std::optional<double> lon = attribute(QLatin1StringView("lon"));
        GpxPoint p;
        while (xml_.readNextStartElement()) {
            if (!ours()) {
                xml_.skipCurrentElement();
            } else if (xml_.name() == u"ele") {
                p.elevation_m = number_in(xml_.readElementText());
            } else if (xml_.name() == u"time") {
                p.time_ms = utc_ms_of(xml_.readElementText());
            } else if (xml_.name() == u"speed") {
                const std::optional<double> v = number_in(xml_.readElementText());
                if (v && *v >= 0.0) p.speed_mps = v;
            } else {
                xml_.skipCurrentElement();
            }
        }
        if (!usable_position(lat, lon)) return std::nullopt;
        p.latitude = *lat;
        p.longitude = *lon;
        return p;
    }

    GpxRead result() {
        GpxRead read;
        // A file with any usable track point is a track; its routes are plans, not the ride.
        Collected& chosen =
            !tracks_.points.isEmpty() || routes_.points.isEmpty() ? tracks_ : routes_;
        read.kind = &chosen == &tracks_ ? GpxKind::Track : GpxKind::Route;
        read.points = std::move(chosen.points);
        read.points.squeeze();
        if (&chosen == &tracks_) read.routes = std::move(routes_.points);
        read.skipped = chosen.skipped;
        read.waypoints = std::move(waypoints_);
        read.name = chosen.name.isEmpty() ? file_name_ : chosen.name;
        if (stopped_) {
            read.cancelled = true;
            read.error = QStringLiteral("reading was stopped");
        } else if (xml_.hasError()) {
            read.error = xml_error();
            read.error_line = xml_.lineNumber();
            read.ends_early = xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError;
        } else if (read.points.isEmpty()) {
            read.error = QStringLiteral("it holds no usable track or route points");
        }
        return read;
    }

    QXmlStreamReader& xml_;
    const bool stop_at_first_;
    const GpxProgress progress_;
    bool found_ = false;
    bool stopped_ = false;
    int since_progress_ = 0;
    QString namespace_;
    QString file_name_;
    Collected tracks_;
    Collected routes_;
    QList<GpxWaypoint> waypoints_;
};

GpxRead read_device(QIODevice& device, bool stop_at_first, const GpxProgress& progress = {}) {
    QXmlStreamReader xml(&device);
    return Reader(xml, stop_at_first, progress).run();
}

}  // namespace

GpxRead parse_gpx(const QByteArray& document) {
    QXmlStreamReader xml(document);
    return Reader(xml, false).run();
}

GpxRead read_gpx_file(const QString& path, const GpxProgress& progress) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        GpxRead read;
        read.error = QStringLiteral("it cannot be read");
        return read;
    }
    return read_device(file, false, progress);
}

bool gpx_file_has_points(const QString& path, QString* why) {
    QFile file(path);
    GpxRead read;
    if (file.open(QIODevice::ReadOnly)) {
        read = read_device(file, true);
    } else {
        read.error = QStringLiteral("it cannot be read");
    }
    if (!read.usable() && why) *why = read.error;
    return read.usable();
}

}  // namespace kelvaro
