#pragma once
// A recorder wired as the app wires it: a real store on a temporary file, the real location
// bridge, and in device mode the simulated plugin and bridge behind it.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "android_location/native_location.h"
#include "android_location/qt_print.h"
#include "android_location/testing/simulated_device.h"
#include "core/json.h"
#include "offline_store/offline_store.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "ride_recorder/ride_recorder.h"

namespace kelvaro::testing {

enum class Mode { Demo, Device };

struct RecorderRig {
    QTemporaryDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 30), QTime(5, 0, 0), Qt::UTC)};
    SimulatedAndroidBridge bridge;
    SimulatedKelvaroLocation plugin;
    std::unique_ptr<OfflineStore> store;
    std::unique_ptr<NativeLocation> location;
    std::unique_ptr<RideRecorder> recorder;

    int updated = 0, started = 0, finished = 0;
    QStringList errors;

    // `plugin` stands in for the one the app would find; a GPX replay may take its place.
    explicit RecorderRig(Mode mode, KelvaroLocation* device = nullptr) {
        bridge.set_permission(kLocationPermission, true);
        bridge.set_permission(kNotificationPermission, true);
        OfflineStore::Options store_options;
        store_options.path = dir.filePath("kelvaro_offline.json");
        store_options.clock = &clock;
        store = std::make_unique<OfflineStore>(store_options);
        NativeLocation::Options where;
        where.runs_on_android = mode == Mode::Device;
        where.plugin = device ? device : &plugin;
        where.bridge = &bridge;
        where.clock = &clock;
        location = std::make_unique<NativeLocation>(where);
        RideRecorder::Options options;
        options.clock = &clock;
        recorder = std::make_unique<RideRecorder>(*store, *location, options);
        QObject::connect(recorder.get(), &RideRecorder::ride_updated, [this] { ++updated; });
        QObject::connect(recorder.get(), &RideRecorder::ride_started, [this] { ++started; });
        QObject::connect(recorder.get(), &RideRecorder::ride_finished, [this] { ++finished; });
        QObject::connect(recorder.get(), &RideRecorder::recorder_error,
                         [this](const QString& m) { errors << m; });
    }

    List points() const { return recorder->ride.list(u"points"); }
    Map last_point() const { return points().at(points().size() - 1).to_map(); }
    QStringList pending_kinds() const {
        QStringList kinds;
        for (const Value& op : store->data.list(u"pending")) kinds << op.to_map().text(u"kind");
        return kinds;
    }
    // The store file as it is on disk once every save has landed.
    // What a launch reads now: the store file with its journal.
    Map file() const {
        store->flush();
        if (!file_exists(store->path()) && !file_exists(store->path() + ".journal")) return {};
        OfflineStore relaunched(OfflineStore::Options{store->path()});
        return relaunched.data;
    }
};

}  // namespace kelvaro::testing
