// A whole device ride: a recorded GPX track replayed through the simulated plugin, the location
// bridge, the recorder and the store, checked against its own reading of the track.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <cmath>

#include "android_location/gpx_replay.h"
#include "platform/frame_loop.h"
#include "ride_recorder/recorder_rig.h"

using namespace kelvaro;
using kelvaro::testing::Mode;
using kelvaro::testing::RecorderRig;

namespace {

struct TrackPoint {
    double lat, lon, ele;
};

// The fixture read without the app's parser: lat, lon and ele (0 where missing, as a device fix
// without altitude is recorded).
QList<TrackPoint> read_fixture(const QByteArray& bytes) {
    QList<TrackPoint> points;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != u"trkpt") continue;
        TrackPoint p{xml.attributes().value(QStringLiteral("lat")).toDouble(),
                     xml.attributes().value(QStringLiteral("lon")).toDouble(), 0.0};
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

double own_haversine(const TrackPoint& a, const TrackPoint& b) {
    const double r = M_PI / 180.0;
    const double h =
        std::pow(std::sin((b.lat - a.lat) * r / 2), 2) +
        std::cos(a.lat * r) * std::cos(b.lat * r) * std::pow(std::sin((b.lon - a.lon) * r / 2), 2);
    return 2 * 6371000.0 * std::asin(std::sqrt(h));
}

}  // namespace

TEST(RideEndToEnd, ReplayedGpxTrackBecomesTheStoredRide) {
    QFile file(QStringLiteral(KELVARO_FIXTURE_DIR "/river_loop.gpx"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray gpx = file.readAll();

    FrameLoop loop;
    GpxReplayOptions replay_options;
    replay_options.speed_factor = 10.0;
    GpxReplayLocation device(loop, *parse_gpx(gpx), replay_options);
    RecorderRig rig(Mode::Device, &device);
    QObject::connect(&loop, &FrameLoop::frame, rig.recorder.get(), &RideRecorder::on_frame);
    QObject::connect(&loop, &FrameLoop::frame, rig.location.get(), &NativeLocation::on_frame);
    QObject::connect(&loop, &FrameLoop::came_to_foreground, rig.location.get(),
                     &NativeLocation::on_foreground);

    rig.recorder->start();
    // Half-way through, the app spends a while in the background.
    while (!device.finished() && loop.frame_time() < 600.0) {
        if (device.delivered_count() == 150) {
            loop.notify_background();
            loop.advance_by(5.0, 1.0 / 60.0);
            loop.notify_foreground();
        }
        loop.advance(1.0 / 60.0);
    }
    ASSERT_TRUE(device.finished());
    loop.advance(1.0 / 60.0);
    const Map ride = rig.recorder->finish();

    // What the ride should be, from the track alone.
    const QList<TrackPoint> track = read_fixture(gpx);
    QList<TrackPoint> accepted;
    double distance = 0.0, gain = 0.0;
    for (const TrackPoint& p : track) {
        if (!accepted.isEmpty()) {
            const double segment = own_haversine(accepted.last(), p);
            if (segment > 500.0) continue;
            distance += segment;
            const double climb = p.ele - accepted.last().ele;
            if (climb > 0.0 && climb < 100.0) gain += climb;
        }
        accepted << p;
    }
    ASSERT_GE(track.size(), 300);
    ASSERT_EQ(accepted.size(), track.size() - 1);  // the fixture holds one GPS jump

    const List points = ride.list(u"points");
    ASSERT_EQ(points.size(), accepted.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        const Map point = points.at(i).to_map();
        ASSERT_EQ(point.real(u"latitude"), accepted[i].lat) << i;
        ASSERT_EQ(point.real(u"longitude"), accepted[i].lon) << i;
    }
    EXPECT_NEAR(ride.real(u"distance_m"), distance, 1e-6);
    EXPECT_NEAR(ride.real(u"elevation_gain_m"), gain, 1e-9);
    EXPECT_EQ(ride.integer(u"duration_s"), qint64(loop.frame_time()));

    // On disk: the ride, and its two queued operations.
    const Map on_disk = rig.file();
    const Map stored = on_disk.map(u"rides").map(ride.text(u"id"));
    EXPECT_EQ(stored, ride);
    const List pending = on_disk.list(u"pending");
    ASSERT_EQ(pending.size(), 2);
    EXPECT_EQ(pending.at(0).to_map().text(u"kind"), "create_ride");
    EXPECT_TRUE(pending.at(0).to_map().map(u"payload").list(u"points").empty());
    EXPECT_EQ(pending.at(1).to_map().text(u"kind"), "finish_ride");
    EXPECT_EQ(pending.at(1).to_map().map(u"payload"), ride);
}
