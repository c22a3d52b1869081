/*
 * Drives NativeLocation against simulated Android parts: a bridge that answers permission and
 * location manager calls, a plugin that delivers or buffers fixes, and a clock the tests leave
 * standing still. The Phone fixture wires them together and records what is published. Fixes come
 * by three paths, the plugin's event, the plugin's buffer and the polled location manager, and the
 * tests hold them to the same rules on repeats and coordinates. For polling and permission waits,
 * time passes through the seconds handed to on_frame, so no test has to sleep.
 */
#include "android_location/native_location.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "android_location/log_capture.h"
#include "android_location/qt_print.h"
#include "android_location/testing/simulated_device.h"
#include "core/json.h"
#include "platform/clock.h"

using namespace kelvaro;
using kelvaro::testing::LogCapture;

namespace {

// Lies in 2026, so a recorded_at taken from the clock cannot be confused with the 2023 times that
// the scripted fixes carry.
const QDateTime kNow(QDate(2026, 12, 30), QTime(5, 0, 0), Qt::UTC);

// The phone as a test scripts it, and what the bridge published.
struct Phone {
    ManualClock clock{kNow};
    SimulatedAndroidBridge bridge;
    SimulatedKelvaroLocation plugin;
    // Declared after the clock, the bridge and the plugin, so it is destroyed before the objects
    // its options point at.
    std::unique_ptr<NativeLocation> location;
    QList<Map> fixes;
    QList<bool> permission;
    QStringList errors;

    // Both permissions start out granted, so a test that is not about permissions sees no request.
    // False here just puts off make(), leaving location null so that the bridge or the buffer can
    // be prepared first; it does not select polling.
    explicit Phone(bool with_plugin = true) {
        bridge.set_permission(kLocationPermission, true);
        bridge.set_permission(kNotificationPermission, true);
        if (with_plugin) make();
    }
    // Here the flag does choose the source: false hands over no plugin, which leaves the bridge's
    // location manager to be polled.
    void make(bool with_plugin = true) {
        NativeLocation::Options options;
        options.runs_on_android = true;
        options.plugin = with_plugin ? &plugin : nullptr;
        options.bridge = &bridge;
        options.clock = &clock;
        // The slots are connected after the constructor returns, so the lists below hold what is
        // published from then on.
        location = std::make_unique<NativeLocation>(options);
        QObject::connect(location.get(), &NativeLocation::location_updated,
                         [this](const Map& fix) { fixes << fix; });
        QObject::connect(location.get(), &NativeLocation::permission_changed,
                         [this](bool granted) { permission << granted; });
        QObject::connect(location.get(), &NativeLocation::location_error,
                         [this](const QString& message) { errors << message; });
    }
    // Ids in the order they were published, repeats included, so a fix let through twice shows up
    // in a comparison.
    QStringList point_ids() const {
        QStringList ids;
        for (const Map& fix : fixes) ids << fix.text(u"point_id");
        return ids;
    }
};

// Fixes made here share one time and, by default, one place, so the id is what sets two of them
// apart.
SimulatedFix fix(const QString& id, double latitude = 34.7, double longitude = -92.3) {
    SimulatedFix f;
    f.id = id;
    f.latitude = latitude;
    f.longitude = longitude;
    f.accuracy_m = 4.0;
    f.time_ms = 1700000000000;
    return f;
}

}  // namespace

TEST(NativeLocation, DefaultConstructedIsInertLikeADesktop) {
    NativeLocation location;
    // One counter serves both signals, so a zero at the end rules out a permission answer as well
    // as a fix.
    int published = 0;
    QObject::connect(&location, &NativeLocation::permission_changed, [&] { ++published; });
    QObject::connect(&location, &NativeLocation::location_updated, [&] { ++published; });
    location.start_updates();
    location.on_frame(5.0);
    location.on_foreground();
    EXPECT_FALSE(location.is_available());
    EXPECT_FALSE(location.has_location());
    EXPECT_TRUE(location.get_last_location().empty());
    EXPECT_EQ(published, 0);
}

TEST(NativeLocation, ChoosesItsSourceOnceAtStartUp) {
    struct Case {
        const char* name;
        bool on_android, plugin, bridge, activity, manager;
        const char* raises;  // exception text of getSystemService, or null
        bool available;
    } cases[] = {
        {"plugin on Android", true, true, true, true, true, nullptr, true},
        {"plugin off Android", false, true, true, true, true, nullptr, false},
        {"location manager", true, false, true, true, true, nullptr, true},
        {"no activity", true, false, true, false, true, nullptr, false},
        {"no location service", true, false, true, true, false, nullptr, false},
        {"no bridge", true, false, false, true, true, nullptr, false},
        {"getSystemService raises", true, false, true, true, true, "SecurityException: denied",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SimulatedAndroidBridge bridge;
        SimulatedKelvaroLocation plugin;
        bridge.has_activity = c.activity;
        bridge.has_location_manager = c.manager;
        // Permission is granted and a last position is ready in each case, so what varies is the
        // choice of source and not whether it may be used.
        bridge.set_permission(kLocationPermission, true);
        bridge.last_known = SimulatedAndroidLocation{{34.7, -92.3, {}, {}, {}, 1000}, 42};
        if (c.raises) bridge.raises.insert("getSystemService", c.raises);
        NativeLocation::Options options;
        options.runs_on_android = c.on_android;
        options.plugin = c.plugin ? &plugin : nullptr;
        options.bridge = c.bridge ? &bridge : nullptr;
        NativeLocation location(options);
        EXPECT_EQ(location.is_available(), c.available);
        location.start_updates();
        // The plugin, when there is one, is the only source: the manager is never asked.
        EXPECT_EQ(bridge.last_known_calls, c.available && !c.plugin ? 1 : 0);
        EXPECT_EQ(plugin.calls.contains("startLocationUpdates"), c.available && c.plugin);
        // The list is compared whole and after start_updates, so the failed lookup has to be
        // logged once and not again on starting.
        if (c.raises) {
            EXPECT_EQ(
                log.warnings,
                QStringList{QString("Android location getSystemService failed: ") + c.raises});
        }
    }
}

// Phone(false) leaves location unbuilt, so both fixes are already in the buffer when make()
// constructs it. With no start or return to the foreground in between, the last fix can come only
// from the constructor draining the buffer; early-2 wins because it was buffered last.
TEST(NativeLocation, FixesBufferedBeforeLaunchOnlySetTheLastFix) {
    Phone phone(false);
    phone.plugin.buffer(fix("early-1", 1.0));
    phone.plugin.buffer(fix("early-2", 2.0));
    phone.make();
    EXPECT_TRUE(phone.location->has_location());
    EXPECT_EQ(phone.location->get_last_location().text(u"point_id"), "early-2");
    // Already seen: the same fixes coming again publish nothing.
    phone.plugin.deliver(fix("early-1"));
    EXPECT_TRUE(phone.fixes.isEmpty());
}

TEST(NativeLocation, IntervalIsAtLeastOneSecond) {
    struct Case {
        qint64 interval_ms;
        qint64 plugin_ms;
        double poll_seconds;
    } cases[] = {{500, 1000, 1.0}, {8000, 8000, 8.0}, {1500, 1500, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval_ms);
        Phone with_plugin;
        with_plugin.location->start_updates(c.interval_ms, 20.0);
        EXPECT_EQ(with_plugin.plugin.last_interval_ms, c.plugin_ms);
        EXPECT_EQ(with_plugin.plugin.last_min_distance_m, 20.0);

        Phone polling(false);
        // The position stays the same throughout, so later polls have nothing new to publish; that
        // is why calls are counted here and not fixes.
        polling.bridge.last_known = SimulatedAndroidLocation{{34.7, -92.3, {}, {}, {}, 0}, 1};
        polling.make(false);
        polling.location->start_updates(c.interval_ms, 20.0);
        EXPECT_EQ(polling.bridge.last_known_calls, 1);  // at once
        // The period is split over two frames, so elapsed time has to add up between them. For 500
        // ms, raised to 1.0 s, a frame of 0.95 s brings no poll and the next 0.05 s completes the
        // period.
        polling.location->on_frame(c.poll_seconds - 0.05);
        EXPECT_EQ(polling.bridge.last_known_calls, 1);
        polling.location->on_frame(0.05);
        EXPECT_EQ(polling.bridge.last_known_calls, 2);
        // One frame as long as the period brings one more poll, which shows that the count started
        // afresh after the previous one.
        polling.location->on_frame(c.poll_seconds);
        EXPECT_EQ(polling.bridge.last_known_calls, 3);
    }
}

TEST(NativeLocation, LocationPermissionIsAskedOncePerRun) {
    for (bool via_foreground : {false, true}) {
        SCOPED_TRACE(via_foreground ? "granted, back in the foreground" : "granted, next frame");
        Phone phone;
        phone.bridge.set_permission(kLocationPermission, false);
        for (int i = 0; i < 3; ++i) phone.location->start_updates();
        EXPECT_EQ(phone.bridge.requested, QStringList{kLocationPermission});
        // Each start answers with the current state although the request is made once: three
        // starts give three false values and one request.
        EXPECT_EQ(phone.permission, QList<bool>({false, false, false}));
        phone.location->on_frame(1.0);
        EXPECT_FALSE(phone.plugin.calls.contains("startLocationUpdates"));

        phone.bridge.grant(kLocationPermission);
        // Either call alone has to notice the grant and carry out the start that was put off, with
        // no further start_updates from the caller.
        via_foreground ? phone.location->on_foreground() : phone.location->on_frame(0.016);
        EXPECT_EQ(phone.permission.last(), true);
        EXPECT_EQ(phone.plugin.calls.count("startLocationUpdates"), 1);
        // The wait ends with the first start; a later frame that finds the permission granted must
        // not start the plugin again.
        phone.location->on_frame(0.016);
        EXPECT_EQ(phone.plugin.calls.count("startLocationUpdates"), 1);
    }
}

TEST(NativeLocation, DeniedPermissionWaitsSilentlyAndStopEndsTheWait) {
    Phone phone;
    phone.bridge.set_permission(kLocationPermission, false);
    phone.bridge.answer_requests(kLocationPermission, SimulatedAndroidBridge::Answer::Deny);
    phone.location->start_updates();
    phone.location->on_frame(1.0);
    phone.location->start_updates();
    EXPECT_EQ(phone.bridge.requested.count(kLocationPermission), 1);
    // One false for each of the two starts. The frame between them finds the permission still
    // missing and publishes nothing.
    EXPECT_EQ(phone.permission, QList<bool>({false, false}));
    EXPECT_TRUE(phone.errors.isEmpty());

    // The stop has to come before the grant: without it the frame below would start the plugin, as
    // the test above shows.
    phone.location->stop_updates();
    phone.bridge.grant(kLocationPermission);
    phone.location->on_frame(1.0);
    EXPECT_FALSE(phone.plugin.calls.contains("startLocationUpdates"));
}

TEST(NativeLocation, NotificationPermissionIsAskedOnceAcrossUpdatesAndSync) {
    Phone phone;
    phone.bridge.set_permission(kNotificationPermission, false);
    phone.location->start_updates();
    phone.location->start_updates();
    phone.location->configure_notification_sync("https://api.test", "refresh-1");
    // The fixture has already granted the location permission, so the list holds the notification
    // request alone, one for two starts and a sync.
    EXPECT_EQ(phone.bridge.requested, QStringList{kNotificationPermission});
    // Denied or not, the sync is configured.
    EXPECT_TRUE(phone.plugin.holds_refresh_token());
}

TEST(NativeLocation, NormalisesFixesFromTheEventAndTheBuffer) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Phone phone;

    // Through the event: NaN is missing.
    emit phone.plugin.location_updated("e1", 34.5, -92.25, nan, 3.5, nan, 1700000000999);
    ASSERT_EQ(phone.fixes.size(), 1);
    const Map& e = phone.fixes[0];
    // Compared as a list, so the order of the keys counts too. A missing reading keeps its key and
    // holds null, so readers can rely on all seven being there.
    EXPECT_EQ(e.keys(), QStringList({"point_id", "latitude", "longitude", "altitude_m", "speed_mps",
                                     "accuracy_m", "recorded_at"}));
    EXPECT_TRUE(e.value(u"altitude_m").is_null());
    EXPECT_TRUE(e.value(u"accuracy_m").is_null());
    EXPECT_EQ(e.value(u"speed_mps"), Value(3.5));
    EXPECT_EQ(e.value(u"latitude"), Value(34.5));
    EXPECT_EQ(e.text(u"recorded_at"), "2023-11-14 22:13:20.999");

    // Through the buffer, one element per case.
    struct Case {
        // A single JSON object; the loop puts brackets round it to make the array that the buffer
        // holds.
        const char* element;
        const char* key;
        // nullptr means a null value, expected for a reading that is absent, null or, as with the
        // accuracy "good", not a number.
        Value expected;
    } cases[] = {
        {R"({"id":"b1","latitude":1.5,"longitude":2,"altitude_m":180,"recorded_at_ms":5})",
         "altitude_m", 180.0},
        {R"({"id":"b2","latitude":1.5,"longitude":2.5,"recorded_at_ms":5})", "speed_mps", nullptr},
        {R"({"id":"b3","latitude":1,"longitude":2.5,"speed_mps":null})", "speed_mps", nullptr},
        {R"({"id":"b4","latitude":1,"longitude":2,"accuracy_m":"good"})", "accuracy_m", nullptr},
        {R"({"id":"b5","latitude":1,"longitude":2,"recorded_at_ms":1700000000999})", "recorded_at",
         "2023-11-14 22:13:20.999"},
        {R"({"id":"b6","latitude":1,"longitude":2,"recorded_at_ms":1.7000000009e12})",
         "recorded_at", "2023-11-14 22:13:20.900"},
        {R"({"id":"b6s","latitude":1,"longitude":2,"recorded_at_ms":1700000000000})", "recorded_at",
         "2023-11-14 22:13:20"},
        {R"({"id":"b7","latitude":1,"longitude":2,"recorded_at_ms":0})", "recorded_at",
         "2026-12-30T05:00:00"},
        {R"({"id":"b8","latitude":1,"longitude":2,"recorded_at_ms":-5})", "recorded_at",
         "2026-12-30T05:00:00"},
        {R"({"id":"b9","latitude":1,"longitude":2})", "recorded_at", "2026-12-30T05:00:00"},
        {R"({"id":17,"latitude":1,"longitude":2})", "point_id", "17"},
        {R"({"latitude":1,"longitude":2})", "point_id", ""},
    };
    // Without a positive recorded_at_ms the time comes from the clock: 0, -5 and an absent value
    // all give kNow, written with a T. A time from the fix shows milliseconds only when there are
    // some: 1700000000999 ends in .999, 1.7000000009e12 in .900, and 1700000000000 in plain :20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        // The phone is shared by all the cases, so the list is emptied to count this element
        // alone. The ids differ from case to case because those already seen are remembered.
        phone.fixes.clear();
        phone.plugin.set_buffer_text(QString("[%1]").arg(c.element));
        // Drains the buffer even though updates were never started on this phone.
        phone.location->on_foreground();
        ASSERT_EQ(phone.fixes.size(), 1);
        EXPECT_EQ(phone.fixes[0].value(QString(c.key)), c.expected);
    }
    // A fix that lacks a coordinate is no place: dropped, with one warning, and counted.
    for (const char* element : {R"({"id":"c1","longitude":2.5})", R"({"id":"c2","latitude":1})",
                                R"({"id":"c3","latitude":"north","longitude":2})"}) {
        SCOPED_TRACE(element);
        LogCapture log;
        phone.fixes.clear();
        // The counter runs on from one element to the next, so each is measured against the value
        // just before it.
        const qsizetype dropped = phone.location->off_globe_dropped();
        phone.plugin.set_buffer_text(QString("[%1]").arg(element));
        phone.location->on_foreground();
        EXPECT_TRUE(phone.fixes.isEmpty());
        EXPECT_EQ(log.warnings, QStringList{"Dropped a location fix without coordinates."});
        EXPECT_EQ(phone.location->off_globe_dropped(), dropped + 1);
    }
}

TEST(NativeLocation, DropsRepeatsAcrossTheEventAndTheBuffer) {
    Phone phone;
    phone.location->start_updates();
    // Repeats are tried in both directions: "a" comes by the event and then sits in the buffer,
    // while "b" comes from the buffer and then by the event.
    phone.plugin.deliver(fix("a"));
    phone.plugin.buffer(fix("a"));
    phone.plugin.buffer(fix("b"));
    phone.plugin.buffer(fix(""));
    phone.location->on_foreground();
    phone.plugin.deliver(fix("b"));
    phone.plugin.deliver(fix(""));
    // A fix without an id is never taken for a repeat.
    EXPECT_EQ(phone.point_ids(), QStringList({"a", "b", "", ""}));
}

TEST(NativeLocation, SeenIdsAreEmptiedWholePastTheBound) {
    Phone phone;
    // Ids run from 0 to one below the bound, so the set is full but not yet past it, and "7" is
    // still known.
    for (int i = 0; i < kMaxSeenPointIds; ++i) phone.plugin.deliver(fix(QString::number(i)));
    phone.plugin.deliver(fix("7"));
    EXPECT_EQ(phone.fixes.size(), kMaxSeenPointIds);  // still remembered

    phone.plugin.deliver(fix("25000"));  // the 25,001st id empties the set, itself included
    phone.plugin.deliver(fix("7"));
    phone.plugin.deliver(fix("7"));
    phone.plugin.deliver(fix("25000"));
    // "25000" is published and the set is then empty, so "7" passes once more and its repeat is
    // dropped. "25000" passes a second time because it was not kept when the set was emptied.
    EXPECT_EQ(phone.point_ids().mid(kMaxSeenPointIds), QStringList({"25000", "7", "25000"}));
}

// Whatever the path, a fix off the globe never becomes the last fix; the edges still count.
TEST(NativeLocation, FixesOutsideTheGlobeAreDroppedWithOneWarningEach) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double latitude, longitude;
        bool kept;
    };
    // The limits are inclusive, 90 degrees of latitude and 180 of longitude, so -90.5 and -180.01
    // are out while 90.0 and -180.0 stay in.
    const Case cases[] = {{95.0, 10.0, false},   {10.0, 200.0, false}, {-90.5, 0.0, false},
                          {0.0, -180.01, false}, {nan, 10.0, false},   {10.0, -inf, false},
                          {90.0, -180.0, true},  {-90.0, 180.0, true}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.latitude << ", " << c.longitude);
        // The log sink is shared, so the warnings of both phones below are counted together.
        LogCapture log;
        Phone plugin;
        plugin.location->start_updates();
        const QString id = QString::number(++n);
        plugin.plugin.deliver(fix("e" + id, c.latitude, c.longitude));
        if (std::isfinite(c.latitude) && std::isfinite(c.longitude)) {  // JSON has no NaN
            // The "b" prefix keeps the buffered copy from being dropped as a repeat of the "e" fix
            // delivered above, which would hide what this path does.
            plugin.plugin.set_buffer_text(QString(R"([{"id":"b%1","latitude":%2,"longitude":%3}])")
                                              .arg(id)
                                              .arg(c.latitude)
                                              .arg(c.longitude));
            plugin.location->on_foreground();
        }
        Phone manager(false);
        manager.bridge.last_known =
            SimulatedAndroidLocation{{c.latitude, c.longitude, {}, {}, 5.0, 1700000000999}, 7};
        manager.make(false);
        manager.location->start_updates(1000);

        // Event, buffer and manager make three paths; a NaN or infinite coordinate skips the
        // buffer and leaves two. So 95, 10 gives no fix and three warnings, NaN, 10 gives two
        // warnings, and 90, -180 gives three fixes and no warning.
        const int paths = std::isfinite(c.latitude) && std::isfinite(c.longitude) ? 3 : 2;
        EXPECT_EQ(plugin.fixes.size() + manager.fixes.size(), c.kept ? paths : 0);
        EXPECT_EQ(plugin.location->has_location(), c.kept);
        EXPECT_EQ(manager.location->has_location(), c.kept);
        EXPECT_EQ(log.warnings.size(), c.kept ? 0 : paths) << log.warnings.join('\n').toStdString();
        EXPECT_TRUE(plugin.errors.isEmpty() && manager.errors.isEmpty());
        // A dropped fix is not retried: the same one again stays silent.
        plugin.plugin.deliver(fix("e" + id, c.latitude, c.longitude));
        EXPECT_EQ(log.warnings.size(), c.kept ? 0 : paths);
    }
}

TEST(NativeLocation, TakesOnlyObjectsFromAJsonArrayBuffer) {
    Phone phone;
    // Text that is not JSON, JSON whose top level is no array, and an array cut short. The third
    // is a string that merely contains brackets. All are passed over without an error to the
    // rider.
    for (const char* text : {"not json", "{\"id\":\"x\"}", "\"[]\"", "[", "null"}) {
        phone.plugin.set_buffer_text(text);
        phone.location->on_foreground();
    }
    EXPECT_TRUE(phone.fixes.isEmpty());
    EXPECT_TRUE(phone.errors.isEmpty());
    // Elements are judged one by one: the four that are not objects are skipped, and the object
    // after them still gets through.
    phone.plugin.set_buffer_text(R"([1, "x", null, [], {"id":"ok","latitude":3,"longitude":4}])");
    phone.location->on_foreground();
    EXPECT_EQ(phone.point_ids(), QStringList{"ok"});
}

TEST(NativeLocation, RefusedStartIsReportedAndTheBufferStillDrained) {
    Phone phone;
    phone.plugin.start_succeeds = false;
    phone.plugin.buffer(fix("held"));
    phone.location->start_updates();
    EXPECT_EQ(phone.errors, QStringList{"Unable to start Android location service."});
    // The fix was buffered after construction, so it is start_updates that drains it, even though
    // the plugin refused to start.
    EXPECT_EQ(phone.point_ids(), QStringList{"held"});
}

TEST(NativeLocation, PluginErrorsAreLoggedAndPassedOnUnchanged) {
    LogCapture log;
    Phone phone;
    // Emitted without any start_updates, so errors are passed on even while no updates are
    // running.
    emit phone.plugin.location_error("GPS provider disabled");
    EXPECT_EQ(phone.errors, QStringList{"GPS provider disabled"});
    EXPECT_EQ(log.warnings, QStringList{"Android location failed: GPS provider disabled"});
}

TEST(NativeLocation, PollsTheLocationManagerForNewFixesOnly) {
    Phone phone(false);
    phone.bridge.last_known =
        SimulatedAndroidLocation{{34.7, -92.3, 190.5, {}, 6.0, 1700000000999}, 111};
    phone.make(false);
    phone.location->start_updates(1000);
    phone.location->on_frame(1.0);
    phone.location->on_frame(1.0);
    ASSERT_EQ(phone.fixes.size(), 1);
    // One poll at the start and one for each of the two frames. All three find the same elapsed
    // time, 111, so they publish a single fix.
    EXPECT_EQ(phone.bridge.last_known_calls, 3);
    const Map& f = phone.fixes[0];
    // The id is the Location's elapsed realtime in nanoseconds, written as text.
    EXPECT_EQ(f.text(u"point_id"), "111");
    EXPECT_EQ(f.value(u"altitude_m"), Value(190.5));
    EXPECT_TRUE(f.value(u"speed_mps").is_null());
    EXPECT_EQ(f.value(u"accuracy_m"), Value(6.0));
    EXPECT_EQ(f.text(u"recorded_at"), "2023-11-14 22:13:20.999");

    // Place and time stay as they were; a changed elapsed realtime is enough to make this a new
    // fix.
    phone.bridge.last_known->elapsed_realtime_nanos = 222;
    phone.location->on_frame(1.0);
    EXPECT_EQ(phone.point_ids(), QStringList({"111", "222"}));

    phone.location->stop_updates();
    phone.location->on_frame(5.0);
    // The fourth call was the frame that found 222. After the stop, five seconds with a one second
    // interval bring no more.
    EXPECT_EQ(phone.bridge.last_known_calls, 4);
}

TEST(NativeLocation, JavaExceptionsAreReportedWithTheirOperation) {
    struct Case {
        const char* method;
        const char* message;
    } cases[] = {
        {"getLastKnownLocation",
         "Android location getLastKnownLocation failed: java.lang.SecurityException: no GPS"},
        {"getLatitude",
         "Android location read Location failed: java.lang.SecurityException: no GPS"},
        {"getTime", "Android location read Location failed: java.lang.SecurityException: no GPS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        LogCapture log;
        Phone phone(false);
        phone.bridge.last_known = SimulatedAndroidLocation{{34.7, -92.3, {}, {}, {}, 0}, 5};
        phone.bridge.raises.insert(c.method, "java.lang.SecurityException: no GPS");
        phone.make(false);
        phone.location->start_updates(1000);
        // The first poll, made by start_updates, is what raises. A failure in getLatitude or
        // getTime is reported as "read Location", since the fields are read as one operation, and
        // the rider and the log get the same text.
        EXPECT_EQ(phone.errors, QStringList{c.message});
        EXPECT_EQ(log.warnings, QStringList{c.message});
        // A half-read Location is not passed off as a fix.
        EXPECT_TRUE(phone.fixes.isEmpty());

        phone.bridge.raises.clear();
        phone.location->on_frame(1.0);
        // The same Location, id 5, is published now, so the failed read must neither have marked
        // the id as seen nor ended the polling.
        EXPECT_EQ(phone.point_ids(), QStringList{"5"});
    }
}

TEST(NativeLocation, LastFixOutlivesStopAndIsHandedOutAsACopy) {
    Phone phone;
    phone.location->start_updates();
    phone.plugin.deliver(fix("a", 10.0));
    phone.location->stop_updates();
    EXPECT_EQ(phone.plugin.calls.last(), "stopLocationUpdates");
    EXPECT_TRUE(phone.location->has_location());
    Map copy = phone.location->get_last_location();
    // The change goes into the copy alone. If the map were shared with the location, the next read
    // would give 99 and not 10.
    copy.insert("latitude", 99.0);
    EXPECT_EQ(phone.location->get_last_location().real(u"latitude"), 10.0);
}
