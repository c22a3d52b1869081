/*
 * Checks the GPX reader from three sides: small documents written in the tests, real recordings in
 * the fixture directory, and GPSBabel run as a child process on the same files. Bytes go through
 * parse_gpx and paths through read_gpx_file, while gpx_file_has_points only says whether a file is
 * usable; some tests hold these against one another. Expected times are built in UTC, and the
 * tests that depend on a zone switch TZ for the whole process, so they must not run beside other
 * threads that use local time.
 */
#include "gpx/gpx_file.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <ctime>

using namespace kelvaro;

namespace {

// The root sets the GPX namespace as the default, so unprefixed elements in the body belong to it.
// The body is not checked, which lets tests pass in broken markup.
QByteArray gpx(const QByteArray& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">)" +
           body + "</gpx>";
}

// The closing tags are added whatever the points hold, so a point left open runs into a mismatched
// end tag rather than the end of the data.
QByteArray track(const QByteArray& points) {
    return gpx("<trk><trkseg>" + points + "</trkseg></trk>");
}

// The directory macro must expand to a string literal, because it is joined to the slash at
// compile time.
QString fixture(const char* name) {
    return QStringLiteral(KELVARO_FIXTURE_DIR "/") + name;
}

// Built with Qt::UTC, so expected values stay the same while a TimeZone object has changed the
// local zone.
qint64 utc_ms(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch();
}

// Sets the process's time zone for the life of the object.
class TimeZone {
public:
    // The old value is taken in the initialiser, before the body overwrites it. The C library
    // takes up a new TZ at tzset, so that call has to follow qputenv.
    explicit TimeZone(const char* zone) : previous_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone() {
        qputenv("TZ", previous_);
        tzset();
    }

private:
    QByteArray previous_;
};

}  // namespace

// The traps in this document are a file name beside the track name, a waypoint outside the track,
// and a point and an elevation nested in extensions. Reading any of them as track data would
// change the name, the count of four or the second point.
TEST(GpxFile, ReadsTrackPointsWithWhatTheyCarry) {
    const GpxRead read = parse_gpx(gpx(R"(
  <metadata><name>File name</name></metadata>
  <wpt lat="1" lon="1"><name>not a track point</name></wpt>
  <trk><name>Loop above the river</name><trkseg>
    <trkpt lat="34.7465" lon="-92.2896"><ele>185.0</ele><time>2026-05-01T10:00:00Z</time></trkpt>
    <trkpt lat="34.7475" lon="-92.2896"><ele>187.5</ele><time>2026-05-01T10:00:02Z</time>
      <extensions><trkpt lat="9" lon="9"/><ele>1</ele></extensions></trkpt>
  </trkseg><trkseg>
    <trkpt lat=" 34.7485 " lon="-92.2896"><time>2026-05-01T10:00:05.500Z</time><speed>7.25</speed></trkpt>
    <trkpt lat="34.7486" lon="-92.2896"><ele>high</ele><time>yesterday</time><speed>-3</speed></trkpt>
  </trkseg></trk>)"));
    // An assertion rather than an expectation, since the lines below index into the points.
    ASSERT_TRUE(read.usable()) << read.error.toStdString();
    EXPECT_TRUE(read.error.isEmpty());
    EXPECT_EQ(read.kind, GpxKind::Track);
    EXPECT_EQ(read.name, "Loop above the river");
    ASSERT_EQ(read.points.size(), 4);
    const GpxPoint& second = read.points[1];
    // Exact comparison is intended: the decimal text and the literal must give the same double,
    // with no rounding on the way.
    EXPECT_EQ(second.latitude, 34.7475);
    EXPECT_EQ(second.longitude, -92.2896);
    EXPECT_EQ(second.elevation_m, 187.5);  // not the extension's
    EXPECT_EQ(second.time_ms, utc_ms(2026, 5, 1, 10, 0, 2));
    // The attribute has spaces around the number, which must not make the position unusable.
    EXPECT_EQ(read.points[2].latitude, 34.7485);
    EXPECT_EQ(read.points[2].speed_mps, 7.25);
    EXPECT_EQ(read.points[2].time_ms, utc_ms(2026, 5, 1, 10, 0, 5, 500));
    // Unreadable values count as missing.
    EXPECT_FALSE(read.points[3].elevation_m || read.points[3].time_ms || read.points[3].speed_mps);
    QList<bool> starts;
    for (const GpxPoint& p : read.points) starts << p.starts_segment;
    // Each segment's first point carries the flag, so two segments of two points give true, false,
    // true, false.
    EXPECT_EQ(starts, QList<bool>({true, false, true, false}));
}

// Of nine points only the second and the last are kept. "nan" is a trap because number parsers may
// accept it, and comparing NaN with a limit is false both ways. Zero for both coordinates is in
// range but still counts as no position, even with a time.
TEST(GpxFile, PointsWithoutAUsablePositionAreSkippedAndCounted) {
    const GpxRead read = parse_gpx(track(R"(
    <trkpt lon="2"/>
    <trkpt lat="1.5" lon="2"/>
    <trkpt lat="91" lon="2"/>
    <trkpt lat="1" lon="180.5"/>
    <trkpt lat="1" lon="east"/>
    <trkpt lat="nan" lon="2"/>
    <trkpt lat="undefined" lon="undefined"/>
    <trkpt lat="0" lon="0"><time>2026-05-01T10:00:00Z</time></trkpt>
    <trkpt lat="1.6" lon="2"/>)"));
    ASSERT_TRUE(read.usable());
    EXPECT_EQ(read.points.size(), 2);
    EXPECT_EQ(read.skipped, 7);
    // The segment's first element was skipped, so the flag has to move to the first point that is
    // kept.
    EXPECT_TRUE(read.points[0].starts_segment);
    // Six skipped points lie between the two kept ones, and such a gap does not start a new
    // segment.
    EXPECT_FALSE(read.points[1].starts_segment);
}

// Some of these are well-formed XML, such as an empty segment or a latitude of 91. They too must
// come with an error text, so that a caller always has a reason to show.
TEST(GpxFile, DocumentsWithoutAUsablePointAreRejected) {
    const QByteArray cases[] = {
        "",
        "not xml at all",
        track(R"(<trkpt lat="1" lon="2">)"),  // cut off inside the only point
        R"(<kml><trkpt lat="1" lon="2"/></kml>)",
        track(R"(<trkpt lat="91" lon="2"/>)"),
        track(""),
        gpx(R"(<wpt lat="1" lon="2"/>)"),
        // A point in another namespace is not GPX.
        gpx(R"(<trk><trkseg><x:trkpt xmlns:x="urn:other" lat="1" lon="2"/></trkseg></trk>)"),
    };
    for (const QByteArray& document : cases) {
        SCOPED_TRACE(document.toStdString());
        const GpxRead read = parse_gpx(document);
        EXPECT_FALSE(read.usable());
        EXPECT_FALSE(read.error.isEmpty());
    }
}

TEST(GpxFile, AFileThatBreaksOffKeepsThePointsBeforeTheBreak) {
    // A logger that died mid-ride leaves no closing tags.
    const GpxRead read = parse_gpx(R"(<gpx version="1.1" xmlns="http://www.topografix.com/GPX/1/1">
      <trk><trkseg><trkpt lat="1" lon="2"/><trkpt lat="1.1" lon="2"/><trkpt lat="1.2" lo)");
    // The third point ends inside an attribute name and is dropped without disturbing the two
    // before it.
    EXPECT_EQ(read.points.size(), 2);
    EXPECT_TRUE(read.error.startsWith("line 2:")) << read.error.toStdString();
}

// New York makes a wrong reading visible: 12:00:04 taken as local time in January would come out
// as 17:00:04 UTC, five hours off.
TEST(GpxFile, TimesAreUtcAndZoneLessOnesTooWhateverTheMachinesZone) {
    const TimeZone new_york("America/New_York");
    // The zone really changed for this process.
    ASSERT_EQ(QDateTime(QDate(2013, 1, 1), QTime(12, 0), Qt::LocalTime).offsetFromUtc(), -5 * 3600);
    struct Case {
        const char* text;
        qint64 ms;
    } cases[] = {
        {"2013-01-01T12:00:04", utc_ms(2013, 1, 1, 12, 0, 4)},
        // The hour a New York clock skips in spring exists in UTC.
        {"2026-03-08T02:30:00", utc_ms(2026, 3, 8, 2, 30, 0)},
        {"2013-01-01T12:00:04.250", utc_ms(2013, 1, 1, 12, 0, 4, 250)},
        {"2013-01-01T12:00:04Z", utc_ms(2013, 1, 1, 12, 0, 4)},
        {"2013-01-01T14:00:04+02:00", utc_ms(2013, 1, 1, 12, 0, 4)},
        {"2013-01-01T07:00:04.000-05:00", utc_ms(2013, 1, 1, 12, 0, 4)},
        {" 2013-01-01T12:00:04Z ", utc_ms(2013, 1, 1, 12, 0, 4)},
    };
    // An offset in the text is applied, so 14:00:04+02:00 and 07:00:04-05:00 both give 12:00:04
    // UTC, and spaces around the time are ignored.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const GpxRead read = parse_gpx(
            track(QByteArray(R"(<trkpt lat="1" lon="2"><time>)") + c.text + "</time></trkpt>"));
        ASSERT_TRUE(read.usable());
        EXPECT_EQ(read.points[0].time_ms, c.ms);
    }
    // A real file written with zone-less times.
    const GpxRead all_fields = read_gpx_file(fixture("gpx1.1_with_all_fields.gpx"));
    ASSERT_EQ(all_fields.points.size(), 1);
    EXPECT_EQ(all_fields.points[0].time_ms, utc_ms(2013, 1, 1, 12, 0, 4));
}

TEST(GpxFile, RoutesAreReadOnlyWithoutATrack) {
    // Tracks with no usable point leave the routes.
    const GpxRead route = parse_gpx(gpx(R"(
      <rte><name>Planned</name><rtept lat="1" lon="2"><ele>10</ele></rtept><rtept lat="1.1" lon="2"/></rte>
      <rte><rtept lat="1.2" lon="2"/></rte>
      <trk><trkseg><trkpt lat="95" lon="2"/></trkseg></trk>)"));
    // The track's only point has latitude 95 and is unusable, so the mere presence of a track does
    // not hide the routes.
    EXPECT_EQ(route.kind, GpxKind::Route);
    EXPECT_EQ(route.name, "Planned");
    // Both routes go into one list and each begins a segment: points 0 and 1 come from the first,
    // point 2 from the second. The name is that of the route that has one.
    ASSERT_EQ(route.points.size(), 3);
    EXPECT_EQ(route.points[0].elevation_m, 10.0);
    EXPECT_TRUE(route.points[0].starts_segment && route.points[2].starts_segment);
    EXPECT_FALSE(route.points[1].starts_segment);

    // With both, the track is the ride.
    const GpxRead both = read_gpx_file(fixture("gpx1.1_with_all_fields.gpx"));
    // This fixture holds a route as well, and the kind, name and position must all come from the
    // track.
    EXPECT_EQ(both.kind, GpxKind::Track);
    EXPECT_EQ(both.name, "example name t");
    EXPECT_EQ(both.points[0].latitude, 10.1);
}

TEST(GpxFile, RealFilesReadAsTheyAre) {
    // The elevation and time flags mean all or nothing: either every point of the file has the
    // value or none does.
    struct Case {
        const char* file;
        GpxKind kind;
        qsizetype points, segments;
        bool elevation, time;
        const char* name;
    } cases[] = {
        {"cerknicko-jezero.gpx", GpxKind::Track, 296, 7, true, true, "ACTIVE LOG"},
        {"mousehole_to_paul.gpx", GpxKind::Track, 111, 1, false, false,
         "N Cliff to The Church Of Paul"},
        {"trek.gpx", GpxKind::Route, 120, 1, true, false, ""},
        {"gpx1.1_with_all_fields.gpx", GpxKind::Track, 1, 1, true, true, "example name t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const GpxRead read = read_gpx_file(fixture(c.file));
        ASSERT_TRUE(read.usable()) << read.error.toStdString();
        EXPECT_TRUE(read.error.isEmpty());
        EXPECT_EQ(read.kind, c.kind);
        EXPECT_EQ(read.points.size(), c.points);
        EXPECT_EQ(read.skipped, 0);
        EXPECT_EQ(read.name, c.name);
        qsizetype segments = 0, with_elevation = 0, with_time = 0;
        for (const GpxPoint& p : read.points) {
            // A bool adds 0 or 1, so this counts segments by their first points.
            segments += p.starts_segment;
            with_elevation += p.elevation_m.has_value();
            with_time += p.time_ms.has_value();
        }
        EXPECT_EQ(segments, c.segments);
        EXPECT_EQ(with_elevation, c.elevation ? c.points : 0);
        EXPECT_EQ(with_time, c.time ? c.points : 0);

        QFile file(fixture(c.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The same bytes without the path must give as many points, and the quick probe must agree
        // that there are some.
        const GpxRead from_bytes = parse_gpx(file.readAll());
        EXPECT_EQ(from_bytes.points.size(), read.points.size());
        EXPECT_TRUE(gpx_file_has_points(fixture(c.file)));
    }
}

// GPSBabel reads the same files: every point, its position, altitude and UTC time must agree.
TEST(GpxFile, GpsBabelReadsTheFixturesAlike) {
    // A missing tool fails the test instead of skipping it, so the comparison cannot drop out
    // unnoticed.
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    ASSERT_FALSE(gpsbabel.isEmpty()) << "gpsbabel is one of the packages tools/dev.sh installs";
    // The child process inherits TZ, so both readers work under a zone away from UTC and a slip
    // into local time on either side shows.
    const TimeZone new_york("America/New_York");
    for (const char* name : {"cerknicko-jezero.gpx", "mousehole_to_paul.gpx", "trek.gpx",
                             "gpx1.1_with_all_fields.gpx"}) {
        SCOPED_TRACE(name);
        const GpxRead read = read_gpx_file(fixture(name));
        QProcess babel;
        // GPSBabel treats tracks and routes as separate data, so the switch has to follow the kind
        // that was read. utc=0 asks for times in UTC, and "-F -" writes the table to standard
        // output.
        babel.start(gpsbabel, {read.kind == GpxKind::Route ? "-r" : "-t", "-i", "gpx", "-f",
                               fixture(name), "-o", "unicsv,utc=0", "-F", "-"});
        ASSERT_TRUE(babel.waitForFinished(10000));
        QList<QByteArray> lines = babel.readAllStandardOutput().trimmed().split('\n');
        // Taking the header off leaves one line per point, which the size check relies on.
        const QList<QByteArray> header = lines.takeFirst().trimmed().split(',');
        ASSERT_EQ(lines.size(), read.points.size());
        const qsizetype lat = header.indexOf("Latitude"), lon = header.indexOf("Longitude");
        // A column that is absent gives -1, and the checks on altitude and time are then passed
        // over, as for a file that has neither.
        const qsizetype alt = header.indexOf("Altitude"), date = header.indexOf("Date"),
                        time = header.indexOf("Time");
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            const QList<QByteArray> row = lines[i].trimmed().split(',');
            const GpxPoint& p = read.points[i];
            // Half a unit in the sixth decimal, roughly five centimetres of latitude, leaves room
            // for rounding in the table.
            EXPECT_NEAR(row.value(lat).toDouble(), p.latitude, 5e-7);
            EXPECT_NEAR(row.value(lon).toDouble(), p.longitude, 5e-7);
            if (alt >= 0) {
                // Where the column exists, a point without an elevation becomes -1e9 and cannot
                // pass as near to anything.
                EXPECT_NEAR(row.value(alt).toDouble(), p.elevation_m.value_or(-1e9), 0.05);
            }
            if (time >= 0) {
                const QDateTime babel_time = QDateTime::fromString(
                    QString::fromLatin1(row.value(date) + " " + row.value(time)),
                    "yyyy/MM/dd HH:mm:ss");
                // fromString takes the text as local time, here New York, so the date and time are
                // put together again as UTC before the comparison.
                EXPECT_EQ(
                    QDateTime(babel_time.date(), babel_time.time(), Qt::UTC).toMSecsSinceEpoch(),
                    p.time_ms.value_or(-1));
            }
        }
    }
}

TEST(GpxFile, WaypointsAreReadWithTheirNameDescriptionTypeAndTime) {
    // Anywhere in the file, also after the track; one without a usable position is left out,
    // and a <type> inside its <link> is the link's, not the waypoint's.
    const GpxRead read = parse_gpx(gpx(
        R"(<wpt lat="34.70" lon="-92.30"><name> Gate </name><desc>Locked in winter</desc>)"
        R"(<link href="x"><type>text/html</type></link><type>Severity 3</type>)"
        R"(<time>2024-05-01T10:00:00.250Z</time></wpt>)"
        R"(<wpt lat="0" lon="0"><name>no fix</name></wpt><wpt lon="-92.3"><name>half</name></wpt>)"
        R"(<trk><trkseg><trkpt lat="34.7" lon="-92.3"/></trkseg></trk>)"
        R"(<wpt lat="34.71" lon="-92.31"/>)"));
    // Four waypoints are in the document. The one at zero, zero and the one without a latitude are
    // left out, and the last is found although it follows the track.
    ASSERT_EQ(read.waypoints.size(), 2);
    const GpxWaypoint& gate = read.waypoints[0];
    EXPECT_EQ(gate.latitude, 34.70);
    EXPECT_EQ(gate.longitude, -92.30);
    // The spaces inside the name element are trimmed.
    EXPECT_EQ(gate.name, "Gate");
    EXPECT_EQ(gate.description, "Locked in winter");
    EXPECT_EQ(gate.type, "Severity 3");
    EXPECT_EQ(gate.time_ms, utc_ms(2024, 5, 1, 10, 0, 0, 250));
    EXPECT_EQ(read.waypoints[1].latitude, 34.71);
    // Only the position is required: a bare waypoint is kept, with an empty name and no time.
    EXPECT_TRUE(read.waypoints[1].name.isEmpty());
    EXPECT_FALSE(read.waypoints[1].time_ms.has_value());
}

// GPSBabel reads the same waypoints from real files: positions, names and times agree.
TEST(GpxFile, GpsBabelReadsTheWaypointsAlike) {
    const QString gpsbabel = QStandardPaths::findExecutable(QStringLiteral("gpsbabel"));
    ASSERT_FALSE(gpsbabel.isEmpty()) << "gpsbabel is one of the packages tools/dev.sh installs";
    for (const char* name :
         {"cerknicko-jezero.gpx", "mousehole_to_paul.gpx", "gpx1.1_with_all_fields.gpx",
          "mtk_logger.gpx", "skytraq-miniHomer2_8.gpx"}) {
        SCOPED_TRACE(name);
        const GpxRead read = read_gpx_file(fixture(name));
        QProcess babel;
        babel.start(gpsbabel,
                    {"-w", "-i", "gpx", "-f", fixture(name), "-o", "unicsv,utc=0", "-F", "-"});
        ASSERT_TRUE(babel.waitForFinished(10000));
        QList<QByteArray> lines = babel.readAllStandardOutput().trimmed().split('\n');
        const QList<QByteArray> header = lines.takeFirst().trimmed().split(',');
        // Without this a fixture with no waypoints would pass by comparing nothing.
        ASSERT_GT(lines.size(), 0);
        ASSERT_EQ(lines.size(), read.waypoints.size());
        const qsizetype date = header.indexOf("Date"), time = header.indexOf("Time");
        for (qsizetype i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            // Numbers and the quoted name come first: no comma inside them.
            const QList<QByteArray> row = lines[i].trimmed().split(',');
            const GpxWaypoint& w = read.waypoints[i];
            // These columns are taken by position, 1 to 3 for latitude, longitude and name, while
            // date and time are looked up in the header.
            EXPECT_NEAR(row.value(1).toDouble(), w.latitude, 5e-7);
            EXPECT_NEAR(row.value(2).toDouble(), w.longitude, 5e-7);
            // GPSBabel makes up a name where the file has none.
            if (!w.name.isEmpty()) {
                // The table puts names in quotes, so the expected text gets them too.
                EXPECT_EQ(QString::fromUtf8(row.value(3)), '"' + w.name + '"');
            }
            // Waypoints in one file may differ in having a time, so an empty cell is passed over.
            if (time >= 0 && !row.value(time).isEmpty()) {
                // The pattern must match the whole text or the result is invalid, hence the longer
                // one when the cell has a fraction of a second.
                const QDateTime babel_time = QDateTime::fromString(
                    QString::fromLatin1(row.value(date) + " " + row.value(time)),
                    row.value(time).contains('.') ? "yyyy/MM/dd HH:mm:ss.zzz"
                                                  : "yyyy/MM/dd HH:mm:ss");
                EXPECT_EQ(
                    QDateTime(babel_time.date(), babel_time.time(), Qt::UTC).toMSecsSinceEpoch(),
                    w.time_ms.value_or(-1));
            }
        }
    }
}

// The probe, its reason text and the full read have to agree on each file. In late_break.gpx the
// second tag is broken but the first point stands. In cut.gpx the 21 characters of closing tags
// lose 20, so the only point is never closed and does not count.
TEST(GpxFile, TheProbeAnswersLikeTheWholeRead) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool usable;
    } cases[] = {
        {"good.gpx", track(R"(<trkpt lat="1" lon="2"/><trkpt lat="1.1" lon="2"/>)"), true},
        {"late_break.gpx", track(R"(<trkpt lat="1" lon="2"/><trkpt lat="1.1")").chopped(10), true},
        {"cut.gpx", track(R"(<trkpt lat="1" lon="2">)").chopped(20), false},
        {"skipped_only.gpx", track(R"(<trkpt lat="-91" lon="2"/>)"), false},
        {"not_gpx.gpx", "<kml/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile file(dir.filePath(c.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closing writes out the buffered bytes before the file is opened again by name.
        file.close();
        QString why;
        EXPECT_EQ(gpx_file_has_points(file.fileName(), &why), c.usable);
        // The reason is filled in exactly when the answer is no.
        EXPECT_EQ(why.isEmpty(), c.usable);
        EXPECT_EQ(read_gpx_file(file.fileName()).usable(), c.usable);
    }
    QString why;
    EXPECT_FALSE(gpx_file_has_points(dir.filePath("missing.gpx"), &why));
    // A file that cannot be opened has its own reason, apart from those for bad content.
    EXPECT_EQ(why, "it cannot be read");
}
