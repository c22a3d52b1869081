// The behaviour table of the location bridge, run through the real JNI bridge and the Java
// plugin in an in-process JVM (-Xcheck:jni), with the Android stand-ins as the phone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <cmath>
#include <limits>
#include <memory>

#include "android_jni/java_vm.h"
#include "android_jni/jni_android_bridge.h"
#include "android_jni/jni_kelvaro_location.h"
#include "android_location/log_capture.h"
#include "android_location/native_location.h"
#include "android_location/qt_print.h"
#include "http/loopback_service.h"
#include "platform/clock.h"

using namespace kelvaro;
using namespace kelvaro::testing;

namespace {

// Stands for a quantity the phone did not measure. It travels through JNI as an ordinary double,
// and the tests expect the matching entry of the fix to be null rather than a number.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The manual clock stands at this moment. A reading whose time is 0 is expected to be stamped with
// it, as "2026-12-30T05:00:00".
const QDateTime kNow(QDate(2026, 12, 30), QTime(5, 0, 0), Qt::UTC);
// One long, five doubles and a long, in the order of Reading's fields. The calls are variadic, so
// the compiler checks nothing: each argument must match this string in position and width, which
// is why the integers are cast to jlong.
constexpr const char* kFixSignature = "(JDDDDDJ)Z";
constexpr const char* kLastKnownSignature = "(JDDDDDJ)V";

// A fix as the phone's GPS measures it; NaN where it lacks a quantity.
struct Reading {
    // Comes back as the fix's point_id, so 7001 is read as "7001". Two readings with the same
    // value count as one fix, so a test that wants separate fixes must give each its own.
    qint64 nanos;
    double latitude, longitude, altitude_m, speed_mps, accuracy_m;
    // Milliseconds since the epoch, or 0 when the phone gives no time. 1700000000999 is expected
    // back as "2023-11-14 22:13:20.999", milliseconds kept.
    qint64 time_ms;
};

// The phone of native_location_test.cpp, made of Java: an activity with its location manager,
// the Java plugin, and NativeLocation over the JNI bridge and the plugin adapter.
struct JniPhone {
    // Must stay the first member: it is then built before any Java object is made and destroyed
    // after all the others, so the local references made through java_env() for this phone,
    // java_text's among them, end with it.
    jni::LocalFrame frame{java_env(), 64};
    ManualClock clock{kNow};
    JavaObject phone = JavaObject::make("app/kelvaro/test/Phone");
    // Read out of `phone`, so it has to be declared after it; member initialisers run in the order
    // of declaration.
    JavaObject activity = phone.field("activity", "Landroid/app/Activity;");
    JavaObject plugin;
    // NativeLocation gets plain pointers to the bridge, the adapter and the clock. Declaring it
    // after them means it is destroyed before them even without an explicit reset.
    std::unique_ptr<JniAndroidBridge> bridge;
    std::unique_ptr<JniKelvaroLocation> adapter;
    std::unique_ptr<NativeLocation> location;
    QList<Map> fixes;
    QList<bool> permission;
    QStringList errors;
    // The thread on which each fix was handed over, index for index with `fixes`.
    QList<QThread*> delivered_on;

    // With `with_plugin` false nothing native is built yet. The test can then arrange the phone
    // first, for example break its services or give it a last known Location, and call make()
    // itself.
    explicit JniPhone(bool with_plugin = true, bool granted = true) {
        if (granted) {
            grant(kLocationPermission);
            grant(kNotificationPermission);
        }
        // The Java plugin object exists in every case. Whether NativeLocation uses it depends on
        // the adapter that make() does or does not create.
        plugin = JavaObject::make("app/kelvaro/location/KelvaroLocation",
                                  "(Landroid/app/Activity;)V", activity.get());
        if (with_plugin) make();
    }
    // Location goes first because it points at the adapter. Both are gone before the VM's output
    // is read, so what -Xcheck:jni prints during their teardown also fails the test.
    ~JniPhone() {
        location.reset();
        adapter.reset();
        // Whatever the VM reported while this phone was in use is a fault of the JNI side.
        EXPECT_EQ(take_jvm_output(), QString());
    }
    // Builds the native side on the phone as it stands now, so whatever should affect start-up has
    // to be arranged before this call. The signals are connected after construction; anything
    // emitted inside the constructor is not recorded.
    void make(bool with_plugin = true) {
        bridge = std::make_unique<JniAndroidBridge>(java_vm(), activity.get());
        if (with_plugin) {
            adapter = std::make_unique<JniKelvaroLocation>(java_vm(), plugin.get());
            EXPECT_TRUE(adapter->connected());
        }
        NativeLocation::Options options;
        options.runs_on_android = true;
        // Null when make(false) was called; that is how a test gets the polled location manager
        // instead of the plugin.
        options.plugin = adapter.get();
        options.bridge = bridge.get();
        options.clock = &clock;
        location = std::make_unique<NativeLocation>(options);
        // There is no context object in this connection, so Qt runs the lambda directly in the
        // emitting thread. That makes currentThread() evidence of where the signal was raised, not
        // of where it was connected.
        QObject::connect(location.get(), &NativeLocation::location_updated, [this](const Map& fix) {
            fixes << fix;
            delivered_on << QThread::currentThread();
        });
        QObject::connect(location.get(), &NativeLocation::permission_changed,
                         [this](bool granted) { permission << granted; });
        QObject::connect(location.get(), &NativeLocation::location_error,
                         [this](const QString& message) { errors << message; });
    }
    void grant(const QString& permission) {
        phone.call("grant", "(Ljava/lang/String;)V", java_text(permission));
    }
    // Sends one reading from a thread on the Java side, which has finished when this returns. The
    // result is false when nobody is listening, as after stop_updates(). True does not mean that
    // subscribers have it: the app's loop must run first.
    bool deliver(const Reading& r) {
        return phone.call_bool("deliverOnThread", kFixSignature, jlong(r.nanos), r.latitude,
                               r.longitude, r.altitude_m, r.speed_mps, r.accuracy_m,
                               jlong(r.time_ms));
    }
    // Sets the Location that the location manager hands out when it is polled. It stays the same
    // until the next call, so repeated polls see the same nanos and must yield one fix.
    void set_last_known(const Reading& r) {
        phone.call("setLastKnown", kLastKnownSignature, jlong(r.nanos), r.latitude, r.longitude,
                   r.altitude_m, r.speed_mps, r.accuracy_m, jlong(r.time_ms));
    }
    // Makes the named Location getter throw a SecurityException with this message. Passing two
    // empty strings names no getter and so ends the failure.
    void raise_from(const char* getter, const char* message) {
        phone.call("raiseFrom", "(Ljava/lang/String;Ljava/lang/String;)V", java_text(getter),
                   java_text(message));
    }
    QStringList point_ids() const {
        QStringList ids;
        for (const Map& fix : fixes) ids << fix.text(u"point_id");
        return ids;
    }
};

// Enough for events that are already posted when it is called. Answers still being worked out on a
// Java thread need run_until instead.
void run_queued_events() {
    QCoreApplication::processEvents();
}

// Runs the app's loop until `done` holds or five seconds pass: for answers that Java works out
// on threads of its own.
template <typename Done>
bool run_until(Done done) {
    QElapsedTimer waited;
    waited.start();
    // The 20 ms bound one pass, so `done` and the time limit are looked at again even while events
    // keep coming.
    while (!done() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so an answer that came in with the last pass still counts as
    // success.
    return done();
}

// Altitude and speed are missing and the time is fixed, so fixes made here differ by their nanos,
// and by position where a test passes one.
Reading reading(qint64 nanos, double latitude = 34.7, double longitude = -92.3) {
    return {nanos, latitude, longitude, kNaN, kNaN, 4.0, 1700000000000};
}

class JniLocation : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running without a VM. Taking the output throws
    // away what earlier tests left, so the check in ~JniPhone speaks for this test alone.
    void SetUp() override {
        ASSERT_NE(java_vm(), nullptr) << "the JVM did not start";
        take_jvm_output();
    }
};

}  // namespace

TEST_F(JniLocation, ChoosesItsSourceOnceAtStartUp) {
    struct Case {
        const char* name;
        bool plugin;
        bool manager;
        const char* service_failure;
        bool available;
    } cases[] = {
        {"plugin", true, true, nullptr, true},
        {"location manager", false, true, nullptr, true},
        {"no location service", false, false, nullptr, false},
        {"getSystemService raises", false, true, "no services for you", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        JniPhone phone(false);
        // This Location tells the sources apart: the location manager offers it as soon as updates
        // start, while the plugin passes on nothing until the GPS delivers.
        phone.set_last_known({42, 34.7, -92.3, kNaN, kNaN, kNaN, 1000});
        if (!c.manager) phone.phone.call("removeLocationManager", "()V");
        if (c.service_failure)
            phone.phone.call("failServices", "(Ljava/lang/String;)V", java_text(c.service_failure));
        phone.make(c.plugin);
        EXPECT_EQ(phone.location->is_available(), c.available);
        phone.location->start_updates();
        run_queued_events();
        // Worked through the table: "plugin" listens and has no fix yet, "location manager" has
        // one fix and no listener, and the last two cases have neither.
        EXPECT_EQ(phone.phone.call_bool("listening", "()Z"), c.available && c.plugin);
        EXPECT_EQ(phone.fixes.size(), c.available && !c.plugin ? 1 : 0);
        if (c.service_failure) {
            // The whole list is compared, so the failure must be logged exactly once although both
            // make() and start_updates() have run.
            EXPECT_EQ(log.warnings, QStringList{QString("Android location getSystemService failed: "
                                                        "java.lang.SecurityException: ") +
                                                c.service_failure});
        }
    }
}

TEST_F(JniLocation, PermissionIsAskedOnceAndUpdatesBeginWhenGranted) {
    JniPhone phone(true, false);
    // Every refused start answers with a false, three in all, but the phone is asked for the
    // permission only once.
    for (int i = 0; i < 3; ++i) phone.location->start_updates(500, 20.0);
    EXPECT_EQ(phone.permission, QList<bool>({false, false, false}));
    EXPECT_EQ(phone.phone.call_text("requested", "()Ljava/lang/String;"),
              "android.permission.ACCESS_FINE_LOCATION");
    phone.location->on_frame(1.0);
    EXPECT_FALSE(phone.phone.call_bool("listening", "()Z"));

    phone.grant(kLocationPermission);
    // The grant is noticed on the next frame, however short, and updates begin without another
    // call to start_updates().
    phone.location->on_frame(0.016);
    EXPECT_EQ(phone.permission.last(), true);
    EXPECT_TRUE(phone.phone.call_bool("listening", "()Z"));
    // 500 ms were asked for above; the listener is registered with 1000, so shorter intervals are
    // raised to that.
    EXPECT_EQ(phone.phone.call_long("listenerIntervalMs", "()J"), 1000);
    // Updates began without the notification permission: asked once, after the location one.
    EXPECT_EQ(phone.phone.call_text("requested", "()Ljava/lang/String;"),
              "android.permission.ACCESS_FINE_LOCATION,android.permission.POST_NOTIFICATIONS");
}

TEST_F(JniLocation, PluginFixesArriveOnTheAppThreadNormalised) {
    JniPhone phone;
    phone.location->start_updates();
    // Between them the two readings cover altitude, speed and accuracy both present and missing:
    // the first has only speed, the second has altitude and accuracy and also lacks a time.
    ASSERT_TRUE(phone.deliver({7001, 34.5, -92.25, kNaN, 3.5, kNaN, 1700000000999}));
    ASSERT_TRUE(phone.deliver({7002, 34.6, -92.26, 190.5, kNaN, 6.0, 0}));
    // The GPS thread has finished; nothing reaches subscribers until the app's loop runs.
    EXPECT_TRUE(phone.fixes.isEmpty());
    run_queued_events();
    ASSERT_EQ(phone.fixes.size(), 2);
    EXPECT_EQ(phone.delivered_on, QList<QThread*>(2, QThread::currentThread()));

    const Map& a = phone.fixes[0];
    EXPECT_EQ(a.text(u"point_id"), "7001");
    EXPECT_EQ(a.value(u"latitude"), Value(34.5));
    EXPECT_TRUE(a.value(u"altitude_m").is_null());
    EXPECT_EQ(a.value(u"speed_mps"), Value(3.5));
    EXPECT_TRUE(a.value(u"accuracy_m").is_null());
    EXPECT_EQ(a.text(u"recorded_at"), "2023-11-14 22:13:20.999");
    const Map& b = phone.fixes[1];
    EXPECT_EQ(b.value(u"altitude_m"), Value(190.5));
    EXPECT_TRUE(b.value(u"speed_mps").is_null());
    EXPECT_EQ(b.value(u"accuracy_m"), Value(6.0));
    // The reading's time was 0, so the clock's kNow stands in. This form has a "T" between date
    // and time, where a time measured by the phone has a space and milliseconds.
    EXPECT_EQ(b.text(u"recorded_at"), "2026-12-30T05:00:00");
}

TEST_F(JniLocation, FixesHeldWhileTheyCannotBeDeliveredAreDrainedOnce) {
    JniPhone phone(false);
    // Before the app's side exists the plugin holds what the GPS sends.
    phone.plugin.call("attachNative", "(J)V", jlong(0));
    JavaObject manager = phone.phone.field("manager", "Landroid/location/LocationManager;");
    // Started on the plugin itself, because no NativeLocation exists yet to do it.
    phone.plugin.call_bool("startLocationUpdates", "(JD)Z", jlong(3000), 5.0);
    ASSERT_TRUE(phone.deliver(reading(1, 1.0)));
    ASSERT_TRUE(phone.deliver(reading(2, 2.0)));
    phone.make();
    // The two held fixes have been taken in and the newer one is the last location, but no
    // location_updated was seen for either of them.
    EXPECT_EQ(phone.location->get_last_location().text(u"point_id"), "2");
    EXPECT_TRUE(phone.fixes.isEmpty());

    // In the background fixes wait for the return; one that also came as an event counts once.
    phone.location->start_updates();
    // Sent before the pause, so it is queued as an event and arrives although the app is in the
    // background when the loop runs. 4 and 5 come after the pause and are held.
    ASSERT_TRUE(phone.deliver(reading(3)));
    phone.plugin.call("onPause", "()V");
    ASSERT_TRUE(phone.deliver(reading(4)));
    ASSERT_TRUE(phone.deliver(reading(5)));
    run_queued_events();
    EXPECT_EQ(phone.point_ids(), QStringList({"3"}));
    phone.plugin.call("onResume", "()V");
    phone.location->on_foreground();
    // on_foreground() has already fetched 4 and 5 from the plugin. This event repeats point 5, and
    // its equal nanos must keep it from being delivered a second time.
    ASSERT_TRUE(phone.deliver(reading(5)));
    run_queued_events();
    EXPECT_EQ(phone.point_ids(), QStringList({"3", "4", "5"}));
    // An empty array shows that the plugin gave its held fixes away and did not keep a copy that a
    // later drain would repeat.
    EXPECT_EQ(phone.plugin.call_text("drainBufferedLocations", "()Ljava/lang/String;"), "[]");
}

TEST_F(JniLocation, PollsTheLocationManagerThroughJni) {
    JniPhone phone(false);
    phone.set_last_known({111, 34.7, -92.3, 190.5, kNaN, 6.0, 1700000000999});
    phone.make(false);
    phone.location->start_updates(1000);
    // A full interval of 1000 ms in one frame, so the location manager is polled again. It still
    // holds Location 111, which the start has already seen, so there is one fix and not two.
    phone.location->on_frame(1.0);
    ASSERT_EQ(phone.fixes.size(), 1);
    const Map& f = phone.fixes[0];
    EXPECT_EQ(f.text(u"point_id"), "111");
    EXPECT_EQ(f.value(u"latitude"), Value(34.7));
    EXPECT_EQ(f.value(u"altitude_m"), Value(190.5));
    EXPECT_TRUE(f.value(u"speed_mps").is_null());
    EXPECT_EQ(f.value(u"accuracy_m"), Value(6.0));  // a float on the Java side
    EXPECT_EQ(f.text(u"recorded_at"), "2023-11-14 22:13:20.999");

    // Lacks altitude and accuracy and has speed, the reverse of the first Location, so a value
    // left over from the previous poll would show up.
    phone.set_last_known({222, 34.8, -92.3, kNaN, 2.5, kNaN, 0});
    phone.location->on_frame(1.0);
    EXPECT_EQ(phone.point_ids(), QStringList({"111", "222"}));
    EXPECT_EQ(phone.fixes[1].value(u"speed_mps"), Value(2.5));
    EXPECT_TRUE(phone.fixes[1].value(u"altitude_m").is_null());
}

TEST_F(JniLocation, JavaExceptionsAreReadClearedAndReported) {
    struct Case {
        const char* getter;  // null: getLastKnownLocation itself throws
        const char* message;
    } cases[] = {
        {nullptr,
         "Android location getLastKnownLocation failed: java.lang.SecurityException: no GPS"},
        {"getLatitude",
         "Android location read Location failed: java.lang.SecurityException: no GPS"},
        {"hasSpeed", "Android location read Location failed: java.lang.SecurityException: no GPS"},
        {"getTime", "Android location read Location failed: java.lang.SecurityException: no GPS"},
    };
    // Each case throws at another point of the same poll: fetching the Location, or one of the
    // getters that read it. The step named in the message tells which.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.getter ? c.getter : "getLastKnownLocation");
        LogCapture log;
        JniPhone phone(false);
        phone.set_last_known({5, 34.7, -92.3, kNaN, kNaN, kNaN, 0});
        if (c.getter) {
            phone.raise_from(c.getter, "no GPS");
        } else {
            phone.phone.call("failLastKnown", "(Ljava/lang/String;)V", java_text("no GPS"));
        }
        phone.make(false);
        // The first poll happens inside this call, so the error is there without a frame. It is
        // reported once to subscribers and once in the log, and a Location whose reading failed
        // gives no fix at all.
        phone.location->start_updates(1000);
        EXPECT_EQ(phone.errors, QStringList{c.message});
        EXPECT_EQ(log.warnings, QStringList{c.message});
        EXPECT_TRUE(phone.fixes.isEmpty());

        // Both kinds of failure are switched off, whichever was set. That the next poll succeeds
        // shows the Java exception was cleared, since JNI allows hardly any call while one is
        // pending, and that one failure does not end the polling.
        phone.raise_from("", "");
        phone.phone.call("failLastKnown", "(Ljava/lang/String;)V", nullptr);
        phone.location->on_frame(1.0);
        EXPECT_EQ(phone.point_ids(), QStringList{"5"});
    }
}

TEST_F(JniLocation, NoLocalReferenceLeaksOverAHundredThousandPolls) {
    JniPhone phone(false);
    phone.set_last_known({9, 34.7, -92.3, 180.0, 1.5, 3.0, 1700000000000});
    phone.make(false);
    JNIEnv* env = java_env();
    // HotSpot hands out a frame's local references from consecutive slots, so a reference made
    // after the polls sits right after one made before them unless the polls left some behind.
    // (-Xcheck:jni reports an overflowing frame only inside native methods, not here.)
    jni::LocalFrame frame(env, 4);
    jobject before = env->NewLocalRef(phone.activity.get());
    phone.location->start_updates(1000);
    // Each frame is as long as the interval of 1000 ms, so every round is a real poll.
    for (int i = 0; i < 100000; ++i) phone.location->on_frame(1.0);
    jobject after = env->NewLocalRef(phone.activity.get());
    // Compares the addresses of the two handles, not the objects. On a 64-bit machine neighbouring
    // slots are 8 bytes apart; a single reference left behind would already make it 16.
    EXPECT_EQ(reinterpret_cast<char*>(after) - reinterpret_cast<char*>(before),
              qptrdiff(sizeof(void*)));
    EXPECT_EQ(phone.fixes.size(), 1);  // the same Location every time: a repeat
    EXPECT_TRUE(phone.errors.isEmpty());
}

TEST_F(JniLocation, PluginErrorsArriveOnTheAppThread) {
    LogCapture log;
    JniPhone phone;
    phone.location->start_updates();
    ASSERT_TRUE(phone.phone.call_bool("disableProviderOnThread", "()Z"));
    // The Java thread is done, but the error waits in the app's queue just as fixes do.
    EXPECT_TRUE(phone.errors.isEmpty());
    run_queued_events();
    EXPECT_EQ(phone.errors, QStringList{"Location is turned off on this phone (gps)."});
}

TEST_F(JniLocation, DeviceServicesGoThroughThePlugin) {
    JniPhone phone;
    QList<QPair<bool, QString>> biometric;
    QObject::connect(phone.location.get(), &NativeLocation::biometric_result,
                     [&](bool ok, const QString& message) { biometric << qMakePair(ok, message); });

    // With nothing set up no prompt is shown, and the refusal is there at once. The rider's answer
    // to a real prompt, further down, needs the event loop.
    phone.location->authenticate();
    EXPECT_EQ(
        biometric,
        (QList<QPair<bool, QString>>{{false, "Biometric unlock is not set up on this phone."}}));
    phone.phone.call("setBiometric", "(Z)V", jboolean(JNI_TRUE));
    EXPECT_TRUE(phone.location->biometric_available());
    phone.location->authenticate("Unlock", "Your ride log");
    EXPECT_EQ(phone.phone.call_text("promptTitle", "()Ljava/lang/String;"), "Unlock|Your ride log");
    phone.phone.call("answerPrompt", "(ZLjava/lang/String;)V", jboolean(JNI_FALSE),
                     java_text("Cancelled by the rider"));
    run_queued_events();
    ASSERT_EQ(biometric.size(), 2);
    EXPECT_EQ(biometric[1], qMakePair(false, QString("Cancelled by the rider")));

    // Text crosses in UTF-16 both ways: a character beyond the BMP and a NUL survive.
    const QString text = QString::fromUtf8("Ride with us \xF0\x9F\x8F\x8D") + QChar(0) + "!";
    // JNI's own UTF functions use a modified UTF-8 that writes a NUL as two bytes and a character
    // beyond the BMP as two surrogates, so treating it as plain UTF-8 would damage this text.
    phone.location->share_text("Join", text);
    EXPECT_EQ(phone.phone.call_text("lastStarted", "()Ljava/lang/String;"),
              "android.intent.action.SEND|text/plain|Join|" + text);

    const QString link = QString::fromUtf8("kelvaro://event/\xF0\x9F\x8F\x81?x=") + QChar(0);
    phone.phone.call("openWith", "(Ljava/lang/String;)V", java_text(link));
    // openWith only changes the activity's intent. The plugin learns of the link when onNewIntent
    // hands that intent over, and the link can then be consumed once; the second read is empty.
    phone.plugin.call("onNewIntent", "(Landroid/content/Intent;)V",
                      phone.activity.call_object("getIntent", "()Landroid/content/Intent;").get());
    EXPECT_EQ(phone.location->consume_launch_url(), link);
    EXPECT_EQ(phone.location->consume_launch_url(), "");

    // No keystore on the desktop: the token is held for this run only, and forgotten on clear.
    phone.location->configure_notification_sync("https://api.test", "refresh-1");
    EXPECT_EQ(phone.location->get_notification_refresh_token(), "refresh-1");
    phone.location->clear_notification_sync();
    EXPECT_EQ(phone.location->get_notification_refresh_token(), "");
}

TEST_F(JniLocation, PickedPhotosArriveScaledOnTheAppThread) {
    JniPhone phone;
    struct Photo {
        QString base64, type, name;
    };
    QList<Photo> photos;
    QStringList errors;
    QObject::connect(phone.location.get(), &NativeLocation::photo_selected,
                     [&](const QString& data, const QString& type, const QString& name) {
                         photos << Photo{data, type, name};
                     });
    QObject::connect(phone.location.get(), &NativeLocation::photo_error,
                     [&](const QString& message) { errors << message; });

    phone.location->pick_profile_photo();
    // The fields are action, type, title and text, as in the share above; a picker has neither
    // title nor text.
    EXPECT_EQ(phone.phone.call_text("lastStarted", "()Ljava/lang/String;"),
              "android.provider.action.PICK_IMAGES|image/*|null|null");

    QTemporaryDir dir;
    QImage picture(2400, 1200, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 90, 128));
    const QString path = dir.filePath("helmet cam.png");
    ASSERT_TRUE(picture.save(path, "PNG"));
    JavaObject picked = phone.phone.call_object(
        "photoPicked", "(Ljava/lang/String;)Landroid/content/Intent;", java_text(path));
    // 4102 is the request code of a photo pick, where documents use 4103. The result follows: -1
    // is Android's RESULT_OK, and 0, used below, is RESULT_CANCELED.
    phone.plugin.call("onActivityResult", "(IILandroid/content/Intent;)V", jint(4102), jint(-1),
                      picked.get());
    // Java reads the picture on a thread of its own, so a single pass of the loop would not be
    // enough.
    ASSERT_TRUE(run_until([&] { return !photos.isEmpty(); }));
    // Scaled to fit and encoded afresh on the app's side, as a desktop's pick is.
    const QImage delivered = QImage::fromData(QByteArray::fromBase64(photos[0].base64.toLatin1()));
    // The longer side is brought down to 1024 and the shape is kept: 1200 * 1024 / 2400 = 512. The
    // half-transparent fill must survive too, which is why the type below is still PNG.
    EXPECT_EQ(delivered.size(), QSize(1024, 512));
    EXPECT_EQ(delivered.pixelColor(10, 10).alpha(), 128);
    EXPECT_EQ(photos[0].type, "image/png");
    EXPECT_EQ(photos[0].name, "helmet cam.png");

    // The rider backs out of the picker.
    phone.plugin.call("onActivityResult", "(IILandroid/content/Intent;)V", jint(4102), jint(0),
                      nullptr);
    ASSERT_TRUE(run_until([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors, QStringList{"No photo was chosen."});
}

TEST_F(JniLocation, PickedPhotosAreBoundedAtTenMegabytes) {
    JniPhone phone;
    QStringList errors;
    QObject::connect(phone.location.get(), &NativeLocation::photo_error,
                     [&](const QString& message) { errors << message; });
    QTemporaryDir dir;
    // Creates a file of exactly this size and answers the picker with it. The ASSERTs return from
    // the lambda, so it must return void.
    const auto pick = [&](const QString& name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));  // sparse: no disk, no time
        file.close();
        JavaObject picked = phone.phone.call_object(
            "photoPicked", "(Ljava/lang/String;)Landroid/content/Intent;", java_text(path));
        phone.plugin.call("onActivityResult", "(IILandroid/content/Intent;)V", jint(4102), jint(-1),
                          picked.get());
    };
    // At the cap the bytes reach the app, which finds no picture in them; past it, they do not.
    pick("at-cap.jpg", 10ll * 1024 * 1024);
    // 10485761 bytes, one more than the 10485760 of the file before.
    pick("past-cap.jpg", 10ll * 1024 * 1024 + 1);
    ASSERT_TRUE(run_until([&] { return errors.size() == 2; }));
    // The order is that of the picks. The first message comes from failing to decode a file of
    // zeros, the second from the size limit, so the two texts show on which side of the cap each
    // file fell.
    EXPECT_EQ(errors, QStringList({"The photo could not be read.",
                                   "That photo is too large; choose one under 10 MB."}));
}

TEST_F(JniLocation, ExportsReachTheShareSheetThroughTheProviderOnly) {
    JniPhone phone;
    QTemporaryDir cache;
    // Has to come before share_directory(), which puts its folder inside the cache directory.
    phone.phone.call("setCacheDir", "(Ljava/lang/String;)V", java_text(cache.path()));
    const QString exports = phone.location->share_directory();
    EXPECT_EQ(exports, cache.filePath("exports"));
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // What was shared days ago is cleared the next time the folder is asked for.
    const QString stale = exports + "/Old-ride-2026-11-01.gpx";
    write(stale, "<gpx/>");
    {
        QFile file(stale);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Qt sets a file time only on an open file, and the enclosing scope closes it again before
        // the folder is next asked for. The age counts from the real time, not from the test's
        // manual clock.
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-2),
                                     QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(phone.location->share_directory(), exports);
    EXPECT_FALSE(QFile::exists(stale));

    const QString ride = exports + "/River-loop-2026-05-01.gpx";
    write(ride, "<gpx/>");
    EXPECT_TRUE(
        phone.location->share_file(ride, "application/gpx+xml", "River-loop-2026-05-01.gpx"));
    EXPECT_EQ(phone.phone.call_text("lastStarted", "()Ljava/lang/String;"),
              "android.intent.action.SEND|application/gpx+xml|River-loop-2026-05-01.gpx|null");
    const QString uri = "content://app.kelvaro.mobile.exports/exports/River-loop-2026-05-01.gpx";
    // The receiver gets a content URI with read access instead of a file path. The fourth field
    // lists accepted types and is filled only when a document is being picked.
    EXPECT_EQ(phone.phone.call_text("lastStartedFile", "()Ljava/lang/String;"),
              uri + "|" + uri + "|read|null|River-loop-2026-05-01.gpx");

    // Nothing outside the exports folder leaves the app, nor a file that is not there.
    const QString session = cache.filePath("session.cfg");
    write(session, "secret");
    // A real file outside the folder, the same file reached through "..", and a missing file
    // inside it. The second begins with the exports path, so comparing prefixes of the raw text
    // would let it out.
    for (const QString& path : {session, exports + "/../session.cfg", exports + "/missing.gpx"}) {
        SCOPED_TRACE(path.toStdString());
        LogCapture log;
        EXPECT_FALSE(phone.location->share_file(path, "application/gpx+xml", "x"));
        EXPECT_EQ(log.warnings, QStringList{"The share sheet refused " + path});
    }
    // Still the ride shared earlier, so none of the three refusals started anything.
    EXPECT_EQ(phone.phone.call_text("lastStartedFile", "()Ljava/lang/String;"),
              uri + "|" + uri + "|read|null|River-loop-2026-05-01.gpx");
}

TEST_F(JniLocation, PickedDocumentsArriveAsBoundedPrivateCopies) {
    JniPhone phone;
    QTemporaryDir cache, downloads;
    phone.phone.call("setCacheDir", "(Ljava/lang/String;)V", java_text(cache.path()));
    QList<QPair<QString, QString>> picked;
    QStringList errors;
    QObject::connect(
        phone.location.get(), &NativeLocation::document_selected,
        [&](const QString& path, const QString& name) { picked << qMakePair(path, name); });
    QObject::connect(phone.location.get(), &NativeLocation::document_error,
                     [&](const QString& message) { errors << message; });
    EXPECT_TRUE(phone.location->pick_gpx_document());
    // The type is open to everything because the accepted types are listed separately, as the next
    // check shows. Among them is application/octet-stream, for providers that do not know GPX.
    EXPECT_EQ(phone.phone.call_text("lastStarted", "()Ljava/lang/String;"),
              "android.intent.action.OPEN_DOCUMENT|*/*|null|null");
    EXPECT_EQ(phone.phone.call_text("lastStartedFile", "()Ljava/lang/String;"),
              "null|null|none|application/gpx+xml,application/xml,text/xml,"
              "application/octet-stream|null");

    const auto answer = [&](const QString& path, const QString& display_name, jint result = -1) {
        JavaObject intent = phone.phone.call_object(
            "documentPicked", "(Ljava/lang/String;Ljava/lang/String;)Landroid/content/Intent;",
            java_text(path), java_text(display_name));
        phone.plugin.call("onActivityResult", "(IILandroid/content/Intent;)V", jint(4103), result,
                          intent.get());
    };
    // 200011 bytes, compared in full below, so a copy that stops early is noticed.
    const QByteArray bytes = QByteArray("<gpx>") + QByteArray(200000, ' ') + "</gpx>";
    const QString source = downloads.filePath("document-17");
    const QString unnamed = downloads.filePath("document-18");
    for (const QString& path : {source, unnamed}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // The file on disk is called document-17; the name passed on must be the provider's display
    // name, with its character beyond the BMP intact.
    answer(source, QString::fromUtf8("Ouachita loop \xF0\x9F\x8F\x94.gpx"));
    ASSERT_TRUE(run_until([&] { return !picked.isEmpty(); }));
    EXPECT_EQ(picked[0].second, QString::fromUtf8("Ouachita loop \xF0\x9F\x8F\x94.gpx"));
    EXPECT_TRUE(picked[0].first.startsWith(cache.filePath("imports/")));
    QFile copy(picked[0].first);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), bytes);

    // Without a name from the provider, the URI's last segment; the earlier copy is gone.
    answer(unnamed, "");
    ASSERT_TRUE(run_until([&] { return picked.size() == 2; }));
    EXPECT_EQ(picked[1].second, "document-18");
    // A delivered path is good only until the next pick, so a subscriber has to read the file
    // before another one is chosen.
    EXPECT_FALSE(QFile::exists(picked[0].first));

    // Backing out says nothing; a refused, missing or oversized document says why.
    answer(source, "", 0);
    // The same file was readable a moment ago; from here on the provider refuses it. The cancelled
    // answer just before must add nothing, or the three errors awaited below would not match.
    phone.phone.call("deny", "(Ljava/lang/String;)V", java_text(source));
    answer(source, "");
    answer(downloads.filePath("gone.gpx"), "");
    const QString huge = downloads.filePath("huge.gpx");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 67108865 bytes, one past the limit of 64 * 1024 * 1024.
        ASSERT_TRUE(file.resize(64ll * 1024 * 1024 + 1));  // sparse: no disk, no time
    }
    answer(huge, "");
    ASSERT_TRUE(run_until([&] { return errors.size() == 3; }));
    EXPECT_EQ(errors, QStringList({"The file could not be read.", "The file could not be read.",
                                   "That file is too large; choose a GPX file under 64 MB."}));
    EXPECT_EQ(picked.size(), 2);
    // None of the failed picks leaves a partial copy behind, and the copy of document-18 from the
    // last good pick is gone as well.
    EXPECT_TRUE(QDir(cache.filePath("imports")).isEmpty());
}

TEST_F(JniLocation, NotificationSyncAdoptsARotatedTokenAndShowsUnreadOnce) {
    JniPhone phone;
    LoopbackService service;
    ASSERT_TRUE(service.listen());
    QString issued = "refresh-2";
    service.on("POST", "/auth/token/refresh/", [&](const LoopbackRequest& request) {
        const Map body = request.json().value_or(Value()).to_map();
        const QString sent = body.text(u"refresh");
        // Only the first token and the one it is exchanged for are known. A client that mangled or
        // lost its token gets a 401 and no access token.
        if (sent != "refresh-1" && sent != "refresh-2")
            return LoopbackResponse::json(401, Map{{"detail", "token not valid"}});
        // A rotation the first time; afterwards the service keeps the token (null "refresh").
        Map answer{{"access", "access-" + sent}};
        // "refresh-1" is answered with "refresh-2"; "refresh-2" is answered with null, which the
        // client must take as "keep yours" and not store as an empty token.
        answer.insert("refresh", sent == "refresh-1" ? Value(issued) : Value(nullptr));
        return LoopbackResponse::json(200, answer);
    });
    service.on("GET", "/notifications/", [](const LoopbackRequest& request) {
        if (!request.header("Authorization").startsWith("Bearer access-"))
            return LoopbackResponse::json(401, Map{});
        // Two of the five entries are to be shown: id 1, which is unread, and "c3", which has a
        // text id and no "read_at". Id 2 has been read, one entry has no id, and 7 is not an
        // object.
        return LoopbackResponse::raw(200, R"([{"id": 1, "title": "Ride invite", "read_at": null},
            {"id": 2, "title": "Seen", "read_at": "2026-12-01T10:00:00Z"},
            {"id": "c3", "body": "Trail closed"}, {"title": "no id"}, 7])");
    });
    const auto run_round = [&] {
        JavaObject round = JavaObject::call_static(
            "app/kelvaro/location/SyncRound", "start",
            "(Lapp/kelvaro/location/KelvaroLocation;)Ljava/lang/Thread;", phone.plugin.get());
        // Waits by running the app's loop instead of blocking on the Java thread, so events on
        // this thread are still handled while the round is under way.
        return run_until([&] { return !round.call_bool("isAlive", "()Z"); });
    };

    // The base ends in a slash and the paths begin with one; the requests must still reach the
    // handlers registered above.
    phone.location->configure_notification_sync(service.base_url() + "/", "refresh-1");
    ASSERT_TRUE(run_round());
    EXPECT_EQ(phone.location->get_notification_refresh_token(), "refresh-2");
    EXPECT_EQ(phone.phone.call_long("notificationsShown", "()J"), 2);

    ASSERT_TRUE(run_round());
    EXPECT_EQ(phone.location->get_notification_refresh_token(), "refresh-2");
    EXPECT_EQ(phone.phone.call_long("notificationsShown", "()J"), 2);  // none twice
    // Two requests a round, the token refresh and then the list, so index 2 is the second round's
    // refresh. It must carry the token received in the first round.
    ASSERT_EQ(service.requests().size(), 4);
    EXPECT_EQ(service.requests()[2].json()->to_map().text(u"refresh"), "refresh-2");

    phone.location->clear_notification_sync();
    EXPECT_EQ(phone.location->get_notification_refresh_token(), "");
    ASSERT_TRUE(run_round());
    EXPECT_EQ(service.requests().size(), 4);  // signed out: nothing is sent
}

TEST_F(JniLocation, RefusedStartIsReportedAndStopRemovesTheListener) {
    JniPhone phone;
    phone.location->start_updates();
    ASSERT_TRUE(phone.phone.call_bool("listening", "()Z"));
    phone.location->stop_updates();
    EXPECT_FALSE(phone.phone.call_bool("listening", "()Z"));
    // With the listener removed, the reading finds no taker and the phone reports false.
    EXPECT_FALSE(phone.deliver(reading(1)));

    // Location turned off for the app since: the plugin cannot start, and says so.
    phone.phone.call("removeLocationManager", "()V");
    // The plugin was chosen when make() ran and stays the source, so the lost location manager
    // shows up as a refused start with one error, not as a change of source.
    phone.location->start_updates();
    EXPECT_EQ(phone.errors, QStringList{"Unable to start Android location service."});
}
