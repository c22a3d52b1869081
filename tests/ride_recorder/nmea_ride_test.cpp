// A ride on a real GPS receiver's log: Qt Positioning's NMEA source replays it at its own pace
// into the location bridge, the recorder and the store, and the ride is checked against our own
// reading of the sentences.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGeoPositionInfoSource>
#include <QTemporaryDir>
#include <cmath>

#include "android_location/native_location.h"
#include "android_location/qt_print.h"
#include "android_location/sources/linux_positioning.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/geo.h"
#include "ride_recorder/ride_recorder.h"

using namespace kelvaro;

namespace {

// KELVARO_FIXTURE_DIR must be a string literal set by the build, since it is joined to the file
// name at compile time.
const QString kLog = QStringLiteral(KELVARO_FIXTURE_DIR "/bu303_moving.nmea");

struct LogFix {
    double latitude, longitude, altitude_m;
    QString time;  // "YYYY-MM-DD HH:MM:SS", UTC
};

// NMEA runs degrees and minutes together, so the caller says how many digits are degrees: 2 for
// latitude, 3 for longitude. "5547.82113" is 55 + 47.82113 / 60, about 55.79702. South and west
// come out negative.
double nmea_degrees(const QString& value, const QString& hemisphere, int degree_digits) {
    const double degrees = value.left(degree_digits).toDouble();
    const double minutes = value.mid(degree_digits).toDouble();
    const double d = degrees + minutes / 60.0;
    return hemisphere == u"S" || hemisphere == u"W" ? -d : d;
}

// One fix per GGA sentence, dated by the RMC of the same epoch.
QList<LogFix> read_log(const QByteArray& bytes) {
    QList<LogFix> fixes;
    QString date;
    for (const QByteArray& line : bytes.split('\n')) {
        // The checksum after '*' is cut off first, or it would cling to the last field. Splitting
        // yields at least one field even for a blank line, so f[0] can always be read.
        const QStringList f = QString::fromLatin1(line.trimmed()).section('*', 0, 0).split(',');
        // The fix holds the bare time of day until the RMC that follows gives it a date, so this
        // reading relies on GGA coming before RMC in each epoch.
        if (f[0] == u"$GPGGA") {
            fixes << LogFix{nmea_degrees(f[2], f[3], 2), nmea_degrees(f[4], f[5], 3),
                            f[9].toDouble(), f[1]};
        } else if (f[0] == u"$GPRMC" && !fixes.isEmpty()) {
            date = f[9];  // ddmmyy
            const QString& t = fixes.last().time;
            // Date 090605 and time 143445 become "2005-06-09 14:34:45"; fractions of a second are
            // dropped. `t` refers to the string being replaced, which works because the new text
            // is complete before it is assigned.
            fixes.last().time = QStringLiteral("20%1-%2-%3 %4:%5:%6")
                                    .arg(date.mid(4, 2), date.mid(2, 2), date.left(2), t.left(2),
                                         t.mid(2, 2), t.mid(4, 2));
        }
    }
    return fixes;
}

struct Epoch {
    QByteArray time;  // hhmmss.ss
    double latitude = 0.0, longitude = 0.0;
};

// The epochs of a log that place the receiver (RMC with status A, GGA with a fix, GLL with
// status A), in order, each once.
QList<Epoch> fix_epochs(const QByteArray& bytes) {
    QList<Epoch> epochs;
    for (const QByteArray& line : bytes.split('\n')) {
        const QList<QByteArray> f = line.trimmed().split('*').first().split(',');
        // Six characters are "$G", one more talker letter and a three-letter type, so $GPRMC and
        // $GNRMC are both taken, and longer vendor names are passed over.
        if (f[0].size() != 6 || !f[0].startsWith("$G")) continue;
        const QByteArray type = f[0].mid(3);
        // `lat` is the index of the latitude field; its hemisphere, the longitude and that
        // hemisphere are the next three. For RMC this reaches field 6, which the size check on
        // each branch covers.
        int lat = 0;
        QByteArray time;
        if (type == "RMC" && f.size() > 6 && f[2] == "A") {
            lat = 3;
            time = f[1];
        } else if (type == "GGA" && f.size() > 6 && !f[6].isEmpty() && f[6] != "0") {
            lat = 2;
            time = f[1];
        } else if (type == "GLL" && f.size() > 6 && f[6] == "A") {
            lat = 1;
            time = f[5];
        } else {
            continue;
        }
        // Only the previous epoch is compared, so sentences of one epoch must stand together. The
        // first that has a position supplies it.
        if (!epochs.isEmpty() && epochs.last().time == time) continue;
        epochs << Epoch{time, nmea_degrees(f[lat], f[lat + 1], 2),
                        nmea_degrees(f[lat + 2], f[lat + 3], 3)};
    }
    return epochs;
}

// The ride a log makes through KELVARO_POSITIONING's door, once `enough` points are in or the
// log has had time to play out.
struct LogRide {
    Map ride;
    QStringList errors;
    QString problem;
};
// The order of the locals matters, as they are destroyed in reverse: the recorder goes before the
// location and store it refers to, the location before the source it holds by plain pointer, and
// the temporary directory last.
LogRide ride_log(const QString& path, qsizetype enough, int wait_ms) {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 30), QTime(5, 0, 0), Qt::UTC)};
    OfflineStore::Options store_options;
    store_options.path = dir.filePath("kelvaro_offline.json");
    store_options.clock = &clock;
    OfflineStore store(store_options);
    LogRide out;
    std::unique_ptr<QGeoPositionInfoSource> source =
        make_position_source("nmea:" + path, nullptr, &out.problem);
    // Without a source the result carries only the problem text and an empty ride.
    if (!source) return out;
    NativeLocation::Options where;
    where.runs_on_android = false;
    where.positioning = source.get();
    where.positioning_problem = out.problem;
    where.clock = &clock;
    NativeLocation location(where);
    RideRecorder::Options options;
    options.clock = &clock;
    RideRecorder recorder(store, location, options);
    QObject::connect(&recorder, &RideRecorder::recorder_error,
                     [&](const QString& message) { out.errors << message; });
    recorder.start();
    QElapsedTimer waited;
    waited.start();
    // The replay delivers its fixes through this thread's event loop, so waiting has to process
    // events; a plain sleep would receive nothing. The time limit ends the wait for logs that
    // never yield enough points.
    while (recorder.ride.list(u"points").size() < enough && waited.elapsed() < wait_ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    // The source's problem is asked for while the recording is still open, before finish() ends
    // it.
    if (recorder.ride.list(u"points").empty()) out.problem = recorder.health().source_problem;
    out.ride = recorder.finish();
    return out;
}

}  // namespace

TEST(NmeaRide, ARealLogWithZdaGsvVtgAndVendorSentencesIsReadWhole) {
    const QString path = QStringLiteral(KELVARO_FIXTURE_DIR "/navika-100.nmea");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Guards the fixture: without these sentence types the test would pass without showing that
    // they are tolerated.
    ASSERT_TRUE(bytes.contains("$GPZDA") && bytes.contains("$GPGSV") && bytes.contains("$GPVTG") &&
                bytes.contains("$GPGLL"));
    const QList<Epoch> epochs = fix_epochs(bytes);
    ASSERT_EQ(epochs.size(), 20);

    // Qt's simulated reader hands an epoch over once the next begins: the last never comes.
    const LogRide run = ride_log(path, epochs.size() - 1, 30000);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join('\n').toStdString();
    EXPECT_TRUE(run.problem.isEmpty());
    const List points = run.ride.list(u"points");
    // The counts must match before the loop, which pairs point i with epoch i; a dropped or
    // doubled fix would shift every later pair.
    ASSERT_EQ(points.size(), epochs.size() - 1);
    for (qsizetype i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(epochs[i].time.toStdString());
        const Map point = points.at(i).to_map();
        // A billionth of a degree of latitude is about a tenth of a millimetre, so this allows for
        // rounding and nothing more.
        EXPECT_NEAR(point.real(u"latitude"), epochs[i].latitude, 1e-9);
        EXPECT_NEAR(point.real(u"longitude"), epochs[i].longitude, 1e-9);
    }
}

TEST(NmeaRide, ALogWithoutAFixSaysSo) {
    QTemporaryDir dir;
    const QString path = dir.filePath("indoors.nmea");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A receiver's log before its first fix.
    file.write(
        "$GPRMC,,V,,,,,,,,,,N*53\n$GPVTG,,,,,,,,,N*30\n$GPGGA,,,,,,0,00,99.99,,,,,,*48\n"
        "$GPGSA,A,1,,,,,,,,,,,,,99.99,99.99,99.99*30\n$GPGLL,,,,,,V,N*64\n"
        "$GPZDA,,,,,00,00*48\n");
    file.close();
    // One point is asked for and none can come: the RMC and GLL have status V and the GGA has fix
    // quality 0. The wait therefore runs to its limit of 2 seconds.
    const LogRide run = ride_log(path, 1, 2000);
    EXPECT_TRUE(run.ride.list(u"points").empty());
    // The message names the file without its directory.
    EXPECT_EQ(run.problem, "The NMEA log indoors.nmea holds no position fix that can be read.");
}

TEST(NmeaRide, CleaningKeepsWhatQtReadsWithRightChecksums) {
    // The two RMC lines from 15:25:05 differ only in their checksum, 7A against 7B, so at most one
    // can be right.
    const QByteArray log =
        "# comment\n"
        "$GPZDA,152504.50,09,12,2009,00,00*65\r\n"
        "$GPRMC,152505.00,A,5547.82113,N,02334.14130,E,0.253,,091209,,,A*7A\n"
        "$GPRMC,152505.00,A,5547.82113,N,02334.14130,E,0.253,,091209,,,A*7B\n"
        "$GNGGA,152505.00,5547.82113,N,02334.14130,E,1,04,2.72,37.0,M,26.9,M,,*75\n"
        "$GPGSV,3,1,12,14,74,261,33,32,62,139,21,31,57,287,,20,48,074,*7F\n"
        "$GPRMC,,V,,,,,,,,,,N*53\n"
        "garbage\n";
    const CleanNmeaLog clean = clean_nmea_log(log);
    EXPECT_EQ(clean.kept, 3);
    EXPECT_EQ(clean.left_out, 4);
    // The RMC with status V is kept as a sentence but places nothing, so three kept lines give two
    // fixes.
    EXPECT_EQ(clean.fixes, 2);
    // Kept sentences all end in CR LF, though these came in with a bare LF.
    EXPECT_EQ(clean.sentences,
              "$GPRMC,152505.00,A,5547.82113,N,02334.14130,E,0.253,,091209,,,A*7A\r\n"
              "$GNGGA,152505.00,5547.82113,N,02334.14130,E,1,04,2.72,37.0,M,26.9,M,,*75\r\n"
              "$GPRMC,,V,,,,,,,,,,N*53\r\n");
}

TEST(NmeaRide, ReceiverLogReplayedThroughQtPositioningBecomesTheRide) {
    QFile file(kLog);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<LogFix> log = read_log(file.readAll());
    // Fixes the size of our own reading first, so that a reader finding nothing can't agree with
    // an empty ride.
    ASSERT_EQ(log.size(), 6);

    // A file after "nmea:" is replayed in simulation mode, one epoch a second.
    const LogRide run = ride_log(kLog, log.size(), 15000);
    EXPECT_TRUE(run.errors.isEmpty()) << run.errors.join('\n').toStdString();
    const Map& ride = run.ride;
    const List points = ride.list(u"points");
    ASSERT_EQ(points.size(), log.size());
    double distance = 0.0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        const Map point = points.at(i).to_map();
        EXPECT_NEAR(point.real(u"latitude"), log[i].latitude, 1e-9);
        EXPECT_NEAR(point.real(u"longitude"), log[i].longitude, 1e-9);
        EXPECT_NEAR(point.real(u"altitude_m"), log[i].altitude_m, 1e-9);
        // The clock given to the recorder stands in 2026, so a time from 2005 shows that points
        // are dated by the receiver.
        EXPECT_EQ(point.text(u"recorded_at"), log[i].time);
        // 0.1776 knots over ground, and HDOP times the assumed range error.
        EXPECT_NEAR(point.real(u"speed_mps"), 0.1776 * 1852.0 / 3600.0, 1e-6);
        EXPECT_GT(point.real(u"accuracy_m"), 0.0);
        // Six points make five legs. Each is added, however short, so the recorder's total matches
        // only if it leaves out none of them.
        if (i > 0)
            distance += haversine_m(log[i - 1].latitude, log[i - 1].longitude, log[i].latitude,
                                    log[i].longitude);
    }
    EXPECT_EQ(log.first().time, "2005-06-09 14:34:45");
    EXPECT_EQ(log.last().time, "2005-06-09 14:34:50");
    // Makes sure the receiver really moved; otherwise the comparison below could hold with both
    // sides at 0.
    EXPECT_GT(distance, 3.0);
    EXPECT_NEAR(ride.real(u"distance_m"), distance, 1e-6);
}
