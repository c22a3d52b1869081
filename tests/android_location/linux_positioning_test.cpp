/*
 * Checks desktop positioning in three steps: a setting string is parsed into a plugin name and
 * parameters, a source is requested from such a string, and a NativeLocation is fed by a source.
 * In the last step a scripted source stands where the real one would be, so the test itself issues
 * each fix and failure. Fixes reach the connected slot once the event loop has run, so they are
 * checked after processEvents, while errors are expected straight away.
 */
#include "android_location/sources/linux_positioning.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGeoPositionInfoSource>
#include <limits>

#include "android_location/log_capture.h"
#include "android_location/native_location.h"
#include "android_location/qt_print.h"

using namespace kelvaro;
using kelvaro::testing::LogCapture;

TEST(LinuxPositioning, SettingNamesThePluginAndItsSource) {
    struct Case {
        const char* setting;
        const char* plugin;
        const char* key;    // the one parameter, or null
        const char* value;  // its value
        bool error;
    } cases[] = {
        {"", "", nullptr, nullptr, false},
        {"  ", "", nullptr, nullptr, false},
        {"geoclue2", "geoclue2", "desktopId", "kelvaro", false},
        {"nmea", "nmea", nullptr, nullptr, false},
        {"nmea:/dev/ttyACM0", "nmea", "nmea.source", "/dev/ttyACM0", false},
        {"nmea:socket://127.0.0.1:2947", "nmea", "nmea.source", "socket://127.0.0.1:2947", false},
        {" nmea:/home/rider/ride.nmea ", "nmea", "nmea.source", "/home/rider/ride.nmea", false},
        {"nmea:", "", nullptr, nullptr, true},
        {"gps", "", nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const PositioningChoice choice = parse_positioning_setting(c.setting);
        EXPECT_EQ(choice.plugin, c.plugin);
        // An empty plugin name has two meanings, and the error text tells them apart: a blank
        // setting gives no error, while "gps" and "nmea:" give one.
        EXPECT_EQ(!choice.error.isEmpty(), c.error);
        if (c.key) {
            // The whole map is compared, so a stray extra parameter fails the case just as a wrong
            // value does.
            EXPECT_EQ(choice.parameters, (QVariantMap{{c.key, QString(c.value)}}));
        } else {
            EXPECT_TRUE(choice.parameters.isEmpty());
        }
    }
}

TEST(LinuxPositioning, AnUnusableSettingWarnsOnceAndGivesNoSource) {
    LogCapture log;
    EXPECT_EQ(make_position_source("gps"), nullptr);
    // An empty setting also gives null, but it is no mistake: the two calls together may leave
    // just one warning.
    EXPECT_EQ(make_position_source(""), nullptr);
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_TRUE(log.warnings[0].contains("KELVARO_POSITIONING"));
}

namespace {

// A position source the test drives by hand, as GeoClue2 or a receiver would.
class ScriptedSource final : public QGeoPositionInfoSource {
public:
    ScriptedSource() : QGeoPositionInfoSource(nullptr) {}
    int starts = 0, stops = 0;
    // The time is built in UTC, so the recorded_at text does not depend on the machine's time
    // zone.
    void fix(double latitude, double longitude, qint64 time_ms, double accuracy_m = 4.0) {
        QGeoPositionInfo info(QGeoCoordinate(latitude, longitude),
                              QDateTime::fromMSecsSinceEpoch(time_ms, Qt::UTC));
        info.setAttribute(QGeoPositionInfo::HorizontalAccuracy, accuracy_m);
        emit positionUpdated(info);
    }
    void fail(Error error) {
        // Stored before the signal goes out, so a slot that calls error() sees the value it was
        // just handed.
        error_ = error;
        emit errorOccurred(error);
    }

    // The base class keeps the interval, which is how the test can read it back through
    // updateInterval().
    void setUpdateInterval(int ms) override { QGeoPositionInfoSource::setUpdateInterval(ms); }
    QGeoPositionInfo lastKnownPosition(bool) const override { return {}; }
    PositioningMethods supportedPositioningMethods() const override {
        return AllPositioningMethods;
    }
    int minimumUpdateInterval() const override { return 0; }
    Error error() const override { return error_; }
    void startUpdates() override { ++starts; }
    void stopUpdates() override { ++stops; }
    void requestUpdate(int) override {}

private:
    Error error_ = NoError;
};

}  // namespace

TEST(LinuxPositioning, FixesAreQueuedDeDuplicatedAndErrorsSortedOut) {
    LogCapture log;
    // Declared before location and so destroyed after it; the options hold just its address.
    ScriptedSource source;
    NativeLocation::Options options;
    options.runs_on_android = false;
    options.positioning = &source;
    NativeLocation location(options);
    QList<Map> fixes;
    QStringList errors;
    QObject::connect(&location, &NativeLocation::location_updated,
                     [&](const Map& fix) { fixes << fix; });
    QObject::connect(&location, &NativeLocation::location_error,
                     [&](const QString& message) { errors << message; });
    ASSERT_TRUE(location.is_available());

    location.start_updates(8000, 20.0);
    EXPECT_EQ(source.starts, 1);
    EXPECT_EQ(source.updateInterval(), 8000);
    source.fix(34.7, -92.3, 1700000000999);
    source.fix(34.7, -92.3, 1700000000999);  // the same epoch again
    // This time is 1001 ms later, so the fix counts as new, and its NaN accuracy has to come out
    // as null.
    source.fix(34.8, -92.3, 1700000002000, std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(fixes.isEmpty());  // delivered between frames, not inside the source's call
    QCoreApplication::processEvents();
    ASSERT_EQ(fixes.size(), 2);
    // The point id is the fix's time in milliseconds. Three emissions carry two distinct times,
    // hence two fixes.
    EXPECT_EQ(fixes[0].text(u"point_id"), "1700000000999");
    EXPECT_EQ(fixes[0].text(u"recorded_at"), "2023-11-14 22:13:20.999");
    EXPECT_EQ(fixes[0].value(u"accuracy_m"), Value(4.0));
    EXPECT_TRUE(fixes[0].value(u"altitude_m").is_null());
    EXPECT_TRUE(fixes[0].value(u"speed_mps").is_null());
    EXPECT_TRUE(fixes[1].value(u"accuracy_m").is_null());

    // Losing the sky is logged only; a source that closes or is refused is the rider's to know.
    source.fail(QGeoPositionInfoSource::UpdateTimeoutError);
    source.fail(QGeoPositionInfoSource::AccessError);
    EXPECT_EQ(errors, QStringList{"Linux positioning failed: access to the position source was "
                                  "refused"});
    EXPECT_EQ(log.warnings.size(), 2);

    location.stop_updates();
    EXPECT_EQ(source.stops, 1);
}
