// GPX export judged by peers that no one here wrote: the published GPX 1.1 schema through
// xmllint, GPSBabel reading it back, and our own reader round-tripping it exactly.
#include "main/screens/ride/ride_gpx.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>

#include "gpx/gpx_file.h"
#include "platform/clock.h"

namespace kelvaro::testing {
namespace {

// 300 divides evenly by three, so the segments starting at 0, 100 and 200 hold 100 points each.
constexpr int kPoints = 300;
const QDateTime kStart(QDate(2026, 5, 1), QTime(14, 30, 5), QTimeZone::utc());

// Builds a ride whose points vary in a fixed pattern that the round trip test recomputes from the
// index. The segment starts depend on kPoints and not on the argument, so tests that look at
// segments use the full 300 points.
Map ride_with(int points, const QString& name = QStringLiteral("River loop")) {
    List track;
    for (int i = 0; i < points; ++i) {
        // Coordinates with every decimal used, altitude missing on every seventh point, and the
        // device's own time form (a space) on every other one.
        // Every fifth has the milliseconds of a receiver that gives them.
        QString at = kStart.addSecs(3 * i).toString(Qt::ISODate).left(19);
        // Index 10 is the T between the date and the time, since a date such as 2026-05-01 takes
        // ten characters.
        if (i % 2) at[10] = u' ';
        // The milliseconds equal the index, padded to three digits: point 1 ends in .001 and point
        // 296 in .296.
        if (i % 5 == 1) at += QStringLiteral(".%1").arg(i % 1000, 3, 10, QChar(u'0'));
        track.append(Map{{"client_id", QStringLiteral("p%1").arg(i)},
                         {"longitude", -92.28961234567 + 0.0000731 * i},
                         {"latitude", 34.74651234567 + 0.0000417 * i},
                         {"recorded_at", at},
                         {"speed_mps", 4.25},
                         {"altitude_m", i % 7 == 3 ? Value() : Value(180.5 + 0.25 * i)},
                         {"accuracy_m", 4.0}});
    }
    List marks;
    const QStringList kinds{"DEEP WATER", "TREE DOWN", "FUEL"};
    for (int i = 0; i < kinds.size(); ++i) {
        // Severity runs from 1 to 3. The middle mark's description has angle brackets and an
        // ampersand, which XML must escape.
        marks.append(Map{{"id", QStringLiteral("m%1").arg(i)},
                         {"kind", kinds[i]},
                         {"severity", i + 1},
                         {"description", i == 1 ? "across the <creek> & path" : ""},
                         {"latitude", 34.75 + 0.001 * i},
                         {"longitude", -92.29},
                         {"recorded_at", kStart.addSecs(60 * i).toString(Qt::ISODate).left(19)},
                         {"ride_id", "ride-1"}});
    }
    return Map{{"id", "ride-1"},
               {"name", name},
               {"status", "COMPLETED"},
               {"started_at", "2026-05-01T14:30:05"},
               {"points", track},
               {"waypoints", marks},
               {"segment_starts", List{0, kPoints / 3, 2 * kPoints / 3}}};
}

// Runs a tool for up to 30 s and returns its standard output followed by its error output, so a
// failed check can print the tool's own message. A tool that does not start or finish in time
// fails the test here.
QString run(const QString& program, const QStringList& arguments, int* exit_code) {
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(30000)) << program.toStdString();
    *exit_code = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// Each test gets its own temporary folder with a freshly exported file, and the folder is removed
// when the test ends. The ride stays available for comparison with what was written.
class GpxExport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("ride.gpx");
        ASSERT_TRUE(export_ride_gpx(ride, path));
    }
    QTemporaryDir dir;
    Map ride = ride_with(kPoints);
    QString path;
};

TEST_F(GpxExport, ValidatesAgainstThePublishedSchema) {
    // Without the tool the test is skipped and not failed, so a run proves the schema only where
    // xmllint is installed.
    if (QStandardPaths::findExecutable("xmllint").isEmpty()) GTEST_SKIP() << "no xmllint";
    int code = -1;
    // The fixture folder is joined to the file name as adjacent string literals, so the macro must
    // expand to a quoted string.
    const QString out =
        run("xmllint", {"--noout", "--schema", KELVARO_FIXTURE_DIR "/gpx11.xsd", path}, &code);
    EXPECT_EQ(code, 0) << out.toStdString();
}

TEST_F(GpxExport, GpsBabelReadsTheSameSegments) {
    if (QStandardPaths::findExecutable("gpsbabel").isEmpty()) GTEST_SKIP() << "no gpsbabel";
    int code = -1;
    const QString again =
        run("gpsbabel", {"-t", "-i", "gpx", "-f", path, "-o", "gpx", "-F", "-"}, &code);
    ASSERT_EQ(code, 0) << again.toStdString();
    QList<int> segments;
    // Splitting at each opening segment tag leaves the text before the first one at index 0, which
    // mid(1) drops. Each remaining part is one segment, and its points are counted by their tags.
    for (const QString& part : again.split(QStringLiteral("<trkseg>")).mid(1))
        segments << int(part.count(QStringLiteral("<trkpt")));
    EXPECT_EQ(segments, QList<int>({kPoints / 3, kPoints / 3, kPoints / 3}));
}

TEST_F(GpxExport, GpsBabelReadsTheSamePointsAndMarks) {
    if (QStandardPaths::findExecutable("gpsbabel").isEmpty()) GTEST_SKIP() << "no gpsbabel";
    int code = -1;
    const QString track =
        run("gpsbabel", {"-t", "-i", "gpx", "-f", path, "-o", "unicsv", "-F", "-"}, &code);
    ASSERT_EQ(code, 0) << track.toStdString();
    // Trimming removes the final newline, which would otherwise add an empty last item and make
    // the count one too high.
    EXPECT_EQ(track.trimmed().split(u'\n').size() - 1, kPoints);  // a header line first
    // With -w the tool reads waypoints, where -t above reads tracks, so the marks are counted
    // apart from the points.
    const QString marks =
        run("gpsbabel", {"-w", "-i", "gpx", "-f", path, "-o", "unicsv", "-F", "-"}, &code);
    ASSERT_EQ(code, 0) << marks.toStdString();
    const QStringList lines = marks.trimmed().split(u'\n');
    EXPECT_EQ(lines.size() - 1, 3);
    EXPECT_TRUE(marks.contains("DEEP WATER")) << marks.toStdString();
}

TEST_F(GpxExport, OurReaderRoundTripsItExactly) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The stored time has no zone, but the exported one must end in Z to say that it is UTC.
    EXPECT_TRUE(bytes.contains("T14:30:05Z"));
    const GpxRead read = parse_gpx(bytes);
    EXPECT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    EXPECT_EQ(read.name, "River loop");
    ASSERT_EQ(read.points.size(), kPoints);
    const List points = ride.list(u"points");
    for (int i = 0; i < kPoints; ++i) {
        SCOPED_TRACE(i);
        const Map p = points.at(i).to_map();
        const GpxPoint& q = read.points[i];
        // The source coordinates have more decimals than the file needs to keep. A tolerance of
        // 1e-7 degrees allows for rounding of about one centimetre on the ground.
        EXPECT_NEAR(q.latitude, p.real(u"latitude"), 1e-7);
        EXPECT_NEAR(q.longitude, p.real(u"longitude"), 1e-7);
        ASSERT_TRUE(q.time_ms.has_value());
        // The expected time is rebuilt from the index. Point 6 is 18 s after the start plus 6 ms,
        // while point 7 is exactly 21 s after it.
        EXPECT_EQ(*q.time_ms, kStart.addSecs(3 * i).toMSecsSinceEpoch() + (i % 5 == 1 ? i : 0));
        // A missing altitude must come back as missing and not as a height of zero.
        if (p.value(u"altitude_m").is_null()) {
            EXPECT_FALSE(q.elevation_m.has_value());
        } else {
            ASSERT_TRUE(q.elevation_m.has_value());
            EXPECT_NEAR(*q.elevation_m, p.real(u"altitude_m"), 0.005);
        }
    }
    QList<int> starts;
    for (int i = 0; i < kPoints; ++i)
        if (read.points[i].starts_segment) starts << i;
    EXPECT_EQ(starts, QList<int>({0, kPoints / 3, 2 * kPoints / 3}));
    EXPECT_TRUE(bytes.contains("<type>Severity 2</type>"));
    // The description joins the kind and the rider's text with a colon, and the special characters
    // appear in their escaped form.
    EXPECT_TRUE(bytes.contains("<desc>TREE DOWN: across the &lt;creek&gt; &amp; path</desc>"));
}

TEST(GpxExportName, FromTheRideNameAndItsLocalDate) {
    struct Row {
        const char* name;
        int offset_hours;
        const char* file;
    };
    // At +11 hours the start falls at 1:30 on May 2, so the file takes that date. Slashes, dots
    // and punctuation from the name do not survive, accented letters do, and a blank name becomes
    // Trail-Ride.
    for (const Row& row : {Row{"River loop", 0, "River-loop-2026-05-01.gpx"},
                           Row{"River loop", 11, "River-loop-2026-05-02.gpx"},
                           Row{"../../etc/passwd", 0, "etc-passwd-2026-05-01.gpx"},
                           Row{"  ", 0, "Trail-Ride-2026-05-01.gpx"},
                           Row{"Côte: été?", 0, "Côte-été-2026-05-01.gpx"}}) {
        ManualClock clock(kStart, row.offset_hours * 3600);
        EXPECT_EQ(ride_gpx_file_name(ride_with(1, row.name), clock), row.file) << row.name;
    }
}

TEST(GpxExportFile, AnUnwritablePlaceFailsAndLeavesNothing) {
    QTemporaryDir dir;
    QString error;
    // The folder named missing does not exist, and the export must report an error instead of
    // creating it.
    EXPECT_FALSE(export_ride_gpx(ride_with(3), dir.filePath("missing/ride.gpx"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/ride.gpx")));
}

}  // namespace
}  // namespace kelvaro::testing
