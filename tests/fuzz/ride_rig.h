#pragma once
// The recording path as the app composes it, for the fuzz targets that feed it fixes: a store on
// a scratch file, NativeLocation over a plugin (the simulated device or a GPX replay) on a
// phone, and a RideRecorder in device mode. `check` holds what any input must leave behind.

#include <cmath>
#include <memory>

#include "android_location/native_location.h"
#include "core/json.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_support.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/random_source.h"
#include "ride_recorder/ride_recorder.h"
#include "support/distinct_bytes.h"

namespace kelvaro::fuzz {

class RideRig {
public:
    explicit RideRig(KelvaroLocation& plugin)
        : store_(OfflineStore::Options{path(), &clock, &random_}),
          location_(location_options(plugin)),
          recorder(store_, location_, RideRecorder::Options{&clock}) {
        FUZZ_CHECK(!recorder.is_demo_location());
    }
    ~RideRig() { QFile::remove(path()); }

    NativeLocation& location() { return location_; }

    // Every point on the globe with finite numbers, sums finite, a physical top speed, segments
    // in order, and the file equal to the document it was saved from.
    void check() {
        const List points = recorder.ride.list(u"points");
        for (const Value& item : points) {
            const Map point = item.to_map();
            const double lat = point.real(u"latitude", NAN);
            const double lon = point.real(u"longitude", NAN);
            FUZZ_CHECK(std::isfinite(lat) && std::fabs(lat) <= 90.0);
            FUZZ_CHECK(std::isfinite(lon) && std::fabs(lon) <= 180.0);
        }
        for (const char* key : {"distance_m", "elevation_gain_m"}) {
            const double sum = recorder.ride.real(QString::fromLatin1(key), NAN);
            FUZZ_CHECK(std::isfinite(sum) && sum >= 0.0);
        }
        // No speed faster than a machine on the ground; segments start in order, at points.
        const double top = recorder.ride.real(u"max_speed_mps", NAN);
        FUZZ_CHECK(std::isfinite(top) && top >= 0.0 && top <= 70.0);
        qint64 previous = -1;
        for (const Value& start : recorder.ride.list(u"segment_starts")) {
            FUZZ_CHECK(start.is_int() && start.to_int() > previous &&
                       start.to_int() < points.size());
            previous = start.to_int();
        }
        // What a launch reads now: the file with its journal.
        store_.flush();
        if (file_exists(store_.path()) || file_exists(store_.path() + ".journal"))
            FUZZ_CHECK(to_json(OfflineStore(OfflineStore::Options{store_.path()}).data) ==
                       to_json(store_.data));
    }

    ManualClock clock{QDateTime(QDate(2026, 5, 1), QTime(14, 0), Qt::UTC)};

private:
    static QString path() { return scratch_directory() + QStringLiteral("/ride_store.json"); }
    NativeLocation::Options location_options(KelvaroLocation& plugin) {
        NativeLocation::Options options;
        options.runs_on_android = true;
        options.plugin = &plugin;
        options.clock = &clock;
        return options;
    }

    ScriptedRandom random_{distinct_byte};
    OfflineStore store_;
    NativeLocation location_;

public:
    RideRecorder recorder;
};

}  // namespace kelvaro::fuzz
