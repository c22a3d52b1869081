// The GPX reader on arbitrary bytes. A document it accepts holds only positions on the globe
// (its waypoints' too), and replays (fast) through NativeLocation into a recording ride without
// leaving the globe or the finite numbers.

#include <cmath>

#include "android_location/sources/gpx_replay.h"
#include "fuzz/ride_rig.h"
#include "gpx/gpx_file.h"
#include "platform/frame_loop.h"

using namespace kelvaro;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::start_application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    GpxRead read = parse_gpx(document);
    if (!read.usable()) {
        FUZZ_CHECK(!read.error.isEmpty());
        return 0;
    }
    FUZZ_CHECK(read.points.first().starts_segment);
    for (const GpxPoint& p : read.points) {
        FUZZ_CHECK(std::isfinite(p.latitude) && std::fabs(p.latitude) <= 90.0);
        FUZZ_CHECK(std::isfinite(p.longitude) && std::fabs(p.longitude) <= 180.0);
        FUZZ_CHECK(p.latitude != 0.0 || p.longitude != 0.0);
        FUZZ_CHECK(!p.elevation_m || std::isfinite(*p.elevation_m));
        FUZZ_CHECK(!p.speed_mps || (std::isfinite(*p.speed_mps) && *p.speed_mps >= 0.0));
    }
    for (const GpxWaypoint& w : read.waypoints) {
        FUZZ_CHECK(std::isfinite(w.latitude) && std::fabs(w.latitude) <= 90.0);
        FUZZ_CHECK(std::isfinite(w.longitude) && std::fabs(w.longitude) <= 180.0);
    }

    FrameLoop loop;
    ManualClock clock;
    GpxReplayLocation::Options options;
    options.speed_factor = 600.0;
    options.clock = &clock;
    GpxReplayLocation replay(loop, std::move(read), options);
    fuzz::RideRig rig(replay);
    rig.recorder.start();
    for (int frame = 0; frame < 120 && !replay.finished(); ++frame) {
        loop.advance(1.0);
        rig.recorder.on_frame(1.0);
    }
    rig.recorder.finish();
    rig.check();
    return 0;
}
