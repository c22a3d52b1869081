// Whole device rides: recorded GPX files replayed through the simulated plugin, the location
// bridge, the recorder and the store at their own pace, checked against the figures gpxpy gives
// for the same files (gpx_judge.py) and against the test's own reading of them.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdio>
#include <optional>

#include "android_location/sources/gpx_replay.h"
#include "platform/frame_loop.h"
#include "ride_recorder/recorder_rig.h"

using namespace kelvaro;
using kelvaro::testing::Mode;
using kelvaro::testing::RecorderRig;

namespace {

struct FilePoint {
    double lat, lon;
    std::optional<double> ele;
};

QString fixture(const QString& name) {
    return QStringLiteral(KELVARO_FIXTURE_DIR "/") + name;
}

// The file's track (or route) points read without the app's parser.
QList<FilePoint> read_fixture(const QString& name, QStringView point_name) {
    QFile file(fixture(name));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<FilePoint> points;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != point_name) continue;
        FilePoint p{xml.attributes().value(QStringLiteral("lat")).toDouble(),
                    xml.attributes().value(QStringLiteral("lon")).toDouble(), std::nullopt};
        while (xml.readNextStartElement()) {
            if (xml.name() == u"ele") {
                p.ele = xml.readElementText().toDouble();
            } else {
                xml.skipCurrentElement();
            }
        }
        points << p;
    }
    return points;
}

double own_haversine(double lat1, double lon1, double lat2, double lon2) {
    const double r = M_PI / 180.0;
    const double h =
        std::pow(std::sin((lat2 - lat1) * r / 2), 2) +
        std::cos(lat1 * r) * std::cos(lat2 * r) * std::pow(std::sin((lon2 - lon1) * r / 2), 2);
    return 2 * 6371000.0 * std::asin(std::sqrt(h));
}

// Every gap in these files is slow enough to have been ridden, so every segment counts.
double length_of(const QList<FilePoint>& points) {
    double metres = 0.0;
    for (qsizetype i = 1; i < points.size(); ++i)
        metres += own_haversine(points[i - 1].lat, points[i - 1].lon, points[i].lat, points[i].lon);
    return metres;
}

// Climbs between points with an elevation, each from the last one that had one, below 100 m.
double climb_of(const QList<FilePoint>& points) {
    double gain = 0.0;
    std::optional<double> base;
    for (const FilePoint& p : points) {
        if (!p.ele) continue;
        if (base && *p.ele - *base > 0.0 && *p.ele - *base < 100.0) gain += *p.ele - *base;
        base = p.ele;
    }
    return gain;
}

struct Judged {
    int pieces = 0;
    double distance_m = 0.0, uphill_m = 0.0, positions_top_mps = 0.0;
};

// gpxpy's reading of a fixture. Through popen, not QProcess: ThreadSanitizer loses track of
// the store's writer thread after QProcess's own helper has run.
Judged judge(const QString& name) {
    const QByteArray command = "/usr/bin/python3 '" KELVARO_TEST_SOURCE_DIR "/gpx_judge.py' '" +
                               fixture(name).toUtf8() + "'";
    FILE* pipe = popen(command.constData(), "r");
    if (!pipe) {
        ADD_FAILURE() << "gpx_judge.py could not be started";
        return {};
    }
    QByteArray out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, qsizetype(n));
    if (pclose(pipe) != 0) {
        ADD_FAILURE() << "gpx_judge.py failed on " << name.toStdString();
        return {};
    }
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    return {o.value("pieces").toInt(), o.value("distance_m").toDouble(),
            o.value("uphill_m").toDouble(), o.value("positions_top_mps").toDouble()};
}

// The ride's length within its segments, from its own points.
double segments_length(const Map& ride) {
    const List points = ride.list(u"points");
    QSet<qint64> starts;
    for (const Value& v : ride.list(u"segment_starts")) starts.insert(v.to_int());
    double metres = 0.0;
    for (qsizetype i = 1; i < points.size(); ++i) {
        if (starts.contains(i)) continue;
        const Map a = points.at(i - 1).to_map(), b = points.at(i).to_map();
        metres += own_haversine(a.real(u"latitude"), a.real(u"longitude"), b.real(u"latitude"),
                                b.real(u"longitude"));
    }
    return metres;
}

struct RideRun {
    std::unique_ptr<FrameLoop> loop = std::make_unique<FrameLoop>();
    // The replay's clock, which runs with the phone's.
    ManualClock replay_clock{QDateTime(QDate(2026, 12, 30), QTime(5, 0, 0), Qt::UTC)};
    std::unique_ptr<GpxReplayLocation> device;
    std::unique_ptr<RecorderRig> rig;
    Map ride;

    // Rides the whole file; with `break_at` the app spends five seconds in the background once
    // that many fixes are out.
    RideRun(const QString& name, double speed_factor, double frame_s,
            std::optional<qsizetype> break_at = std::nullopt) {
        GpxReplayOptions options;
        options.speed_factor = speed_factor;
        options.clock = &replay_clock;
        device = std::make_unique<GpxReplayLocation>(*loop, fixture(name), options);
        rig = std::make_unique<RecorderRig>(Mode::Device, device.get());
        QObject::connect(loop.get(), &FrameLoop::frame, rig->recorder.get(),
                         &RideRecorder::on_frame);
        QObject::connect(loop.get(), &FrameLoop::frame, rig->location.get(),
                         &NativeLocation::on_frame);
        QObject::connect(loop.get(), &FrameLoop::came_to_foreground, rig->location.get(),
                         &NativeLocation::on_foreground);
        device->wait_for_track();
        rig->recorder->start();
        while (!device->finished() && loop->frame_time() < 50000.0) {
            if (break_at && device->delivered_count() == *break_at) {
                break_at.reset();
                loop->notify_background();
                rig->clock.advance_ms(5000);
                replay_clock.advance_ms(5000);
                loop->advance_by(5.0, frame_s);
                loop->notify_foreground();
            }
            step(frame_s);
        }
        step(frame_s);
        ride = rig->recorder->finish();
    }

    // The phone's clock runs with its frames.
    void step(double frame_s) {
        rig->clock.advance_ms(qint64(std::llround(frame_s * 1000.0)));
        replay_clock.advance_ms(qint64(std::llround(frame_s * 1000.0)));
        loop->advance(frame_s);
    }

    void expect_stored_and_queued() const {
        const Map on_disk = rig->file();
        EXPECT_EQ(on_disk.map(u"rides").map(ride.text(u"id")), ride);
        const List pending = on_disk.list(u"pending");
        ASSERT_EQ(pending.size(), 2);
        EXPECT_EQ(pending.at(0).to_map().text(u"kind"), "create_ride");
        EXPECT_EQ(pending.at(1).to_map().text(u"kind"), "finish_ride");
        EXPECT_EQ(pending.at(1).to_map().map(u"payload"), ride);
    }
};

}  // namespace

TEST(RideEndToEnd, RealReceiverFilesGiveTheFiguresOfAnIndependentReader) {
    struct Case {
        const char* file;
        double frame_s;
        int segments;
        std::optional<qsizetype> break_at;
        bool judge_climbs = true;
    } cases[] = {
        // GPX 1.0, eight tracks (one empty), gaps of 2.3, 1.4 and 5.3 km between them.
        {"cerknicko-jezero.gpx", 0.25, 4, std::nullopt},
        // An MTK logger's day: gaps within its tracks, a noisy altimeter.
        {"mtk_logger.gpx", 0.5, 3, std::nullopt},
        // A logger that reports up to 670 m/s while its positions move at walking pace.
        {"skytraq-miniHomer2_8.gpx", 1.0, 2, std::nullopt},
        // No times and no elevations.
        {"mousehole_to_paul.gpx", 0.25, 1, std::nullopt},
        // One fix thrown 900 m aside; half-way the app goes to the background for a while. Its
        // altimeter spikes 150 m for one fix, which gpxpy climbs and the recorder does not.
        {"river_loop.gpx", 0.25, 1, 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Judged judged = judge(c.file);
        ASSERT_GT(judged.distance_m, 500.0);
        const RideRun run(c.file, 1.0, c.frame_s, c.break_at);
        const Map& ride = run.ride;
        EXPECT_EQ(ride.list(u"segment_starts").size(), c.segments);
        EXPECT_NEAR(ride.real(u"distance_m"), segments_length(ride), 1e-6);
        EXPECT_NEAR(ride.real(u"distance_m"), judged.distance_m, 0.10 * judged.distance_m);
        if (c.judge_climbs) {
            EXPECT_NEAR(ride.real(u"elevation_gain_m"), judged.uphill_m, 0.25 * judged.uphill_m);
        }
        EXPECT_LE(ride.real(u"max_speed_mps"), 70.0);
        if (judged.positions_top_mps > 0.0) {
            EXPECT_NEAR(ride.real(u"max_speed_mps"), judged.positions_top_mps,
                        0.20 * judged.positions_top_mps);
        }
        EXPECT_EQ(ride.integer(u"duration_s"), qint64(run.loop->frame_time()));
        run.expect_stored_and_queued();
        std::printf(
            "%s: %.0f m (gpxpy %.0f), climb %.0f m (%.0f), top %.2f m/s (%.2f), %lld "
            "segments (%d pieces)\n",
            c.file, ride.real(u"distance_m"), judged.distance_m, ride.real(u"elevation_gain_m"),
            judged.uphill_m, ride.real(u"max_speed_mps"), judged.positions_top_mps,
            (long long)ride.list(u"segment_starts").size(), judged.pieces);
    }
}

TEST(RideEndToEnd, ARouteFileIsRiddenAlongItsRoute) {
    const QList<FilePoint> route = read_fixture(QStringLiteral("trek.gpx"), u"rtept");
    ASSERT_EQ(route.size(), 120);
    const RideRun run(QStringLiteral("trek.gpx"), 1.0, 0.5);
    const List points = run.ride.list(u"points");
    ASSERT_GT(points.size(), route.size());
    EXPECT_EQ(points.at(0).to_map().real(u"latitude"), route.first().lat);
    EXPECT_EQ(points.at(points.size() - 1).to_map().real(u"longitude"), route.last().lon);
    // Walked in straight steps, the route keeps its length, and its climb less what the dead
    // band leaves at the tops.
    EXPECT_NEAR(run.ride.real(u"distance_m"), length_of(route), 0.5);
    EXPECT_NEAR(run.ride.real(u"elevation_gain_m"), climb_of(route), 0.03 * climb_of(route));
    EXPECT_NEAR(run.ride.real(u"max_speed_mps"), 8.0, 0.05);
    run.expect_stored_and_queued();
}
