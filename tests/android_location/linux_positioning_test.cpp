#include "android_location/linux_positioning.h"

#include <gtest/gtest.h>

#include <QGeoPositionInfoSource>

#include "android_location/log_capture.h"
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
        EXPECT_EQ(!choice.error.isEmpty(), c.error);
        if (c.key) {
            EXPECT_EQ(choice.parameters, (QVariantMap{{c.key, QString(c.value)}}));
        } else {
            EXPECT_TRUE(choice.parameters.isEmpty());
        }
    }
}

TEST(LinuxPositioning, AnUnusableSettingWarnsOnceAndGivesNoSource) {
    LogCapture log;
    EXPECT_EQ(make_position_source("gps"), nullptr);
    EXPECT_EQ(make_position_source(""), nullptr);
    ASSERT_EQ(log.warnings.size(), 1);
    EXPECT_TRUE(log.warnings[0].contains("KELVARO_POSITIONING"));
}
