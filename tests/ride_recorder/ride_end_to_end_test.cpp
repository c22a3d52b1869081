// Whole device rides: recorded GPX files replayed through the simulated plugin, the location
// bridge, the recorder and the store, checked against the test's own reading of each file.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>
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

struct RideRun {
    std::unique_ptr<FrameLoop> loop = std::make_unique<FrameLoop>();
    std::unique_ptr<GpxReplayLocation> device;
    std::unique_ptr<RecorderRig> rig;
    Map ride;

    // Rides the whole file; with `break_at` the app spends five seconds in the background once
    // that many fixes are out.
    RideRun(const QString& name, double speed_factor, double frame_s,
            std::optional<qsizetype> break_at = std::nullopt) {
        GpxReplayOptions options;
        options.speed_factor = speed_factor;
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
        while (!device->finished() && loop->frame_time() < 20000.0) {
            if (break_at && device->delivered_count() == *break_at) {
                break_at.reset();
                loop->notify_background();
                loop->advance_by(5.0, frame_s);
                loop->notify_foreground();
            }
            loop->advance(frame_s);
        }
        loop->advance(frame_s);
        ride = rig->recorder->finish();
    }

    void expect_points(const QList<FilePoint>& expected) const {
        const List points = ride.list(u"points");
        ASSERT_EQ(points.size(), expected.size());
        for (qsizetype i = 0; i < points.size(); ++i) {
            const Map point = points.at(i).to_map();
            ASSERT_EQ(point.real(u"latitude"), expected[i].lat) << i;
            ASSERT_EQ(point.real(u"longitude"), expected[i].lon) << i;
        }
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

TEST(RideEndToEnd, RealTracksAreKeptWholeAcrossGapsAndMissingFields) {
    struct Case {
        const char* file;
        double speed_factor, frame_s;
        QList<qsizetype> outliers;  // indexes of the file's true outliers
        double max_speed_mps;       // no faster than the file's rider
        std::optional<qsizetype> break_at;
    } cases[] = {
        // GPX 1.0, eight tracks (one empty), gaps of 2.3, 1.4 and 5.3 km, times and elevations.
        {"cerknicko-jezero.gpx", 1.0, 0.25, {}, 15.0, std::nullopt},
        // No times and no elevations.
        {"mousehole_to_paul.gpx", 1.0, 0.25, {}, 8.0 + 1e-9, std::nullopt},
        // One fix thrown 900 m aside; half-way the app goes to the background for a while.
        {"river_loop.gpx", 10.0, 1.0 / 60.0, {120}, 15.0, 150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QList<FilePoint> expected = read_fixture(c.file, u"trkpt");
        ASSERT_GT(expected.size(), 100);
        for (qsizetype i = c.outliers.size() - 1; i >= 0; --i) expected.removeAt(c.outliers[i]);

        const RideRun run(c.file, c.speed_factor, c.frame_s, c.break_at);
        run.expect_points(expected);
        EXPECT_NEAR(run.ride.real(u"distance_m"), length_of(expected), 1e-6);
        EXPECT_NEAR(run.ride.real(u"elevation_gain_m"), climb_of(expected), 1e-9);
        EXPECT_GT(run.ride.real(u"max_speed_mps"), 0.5);
        EXPECT_LE(run.ride.real(u"max_speed_mps"), c.max_speed_mps);
        EXPECT_EQ(run.ride.integer(u"duration_s"), qint64(run.loop->frame_time()));
        run.expect_stored_and_queued();
    }
}

TEST(RideEndToEnd, ARouteFileIsRiddenAlongItsRoute) {
    const QList<FilePoint> route = read_fixture(QStringLiteral("trek.gpx"), u"rtept");
    ASSERT_EQ(route.size(), 120);
    const RideRun run(QStringLiteral("trek.gpx"), 10.0, 0.1);
    const List points = run.ride.list(u"points");
    ASSERT_GT(points.size(), route.size());
    EXPECT_EQ(points.at(0).to_map().real(u"latitude"), route.first().lat);
    EXPECT_EQ(points.at(points.size() - 1).to_map().real(u"longitude"), route.last().lon);
    // Walked in straight steps, the route keeps its length and its climb.
    EXPECT_NEAR(run.ride.real(u"distance_m"), length_of(route), 0.5);
    EXPECT_NEAR(run.ride.real(u"elevation_gain_m"), climb_of(route), 1e-6);
    EXPECT_LE(run.ride.real(u"max_speed_mps"), 8.0 + 1e-9);
    run.expect_stored_and_queued();
}
