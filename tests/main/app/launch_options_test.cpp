/*
 * Start-up arguments are parsed into one options value, and a wanted window size is shrunk to what
 * the screen has room for. Both are called as plain functions and judged by what they return, so
 * the tests share no state and need no order. A faulty command line comes back as text in the
 * error field of that same value, and the table test looks at it before comparing the rest.
 */
#include "main/app/launch_options.h"

#include <gtest/gtest.h>

namespace kelvaro {
namespace {

TEST(LaunchOptions, ALaunchLinkIsTakenAsTheLinkAndQtsOwnArgumentsAreLeft) {
    const LaunchOptions link =
        parse_launch_options({"-platform", "offscreen", "kelvaro://event/a/b"});
    EXPECT_TRUE(link.error.isEmpty());
    EXPECT_EQ(link.link, "kelvaro://event/a/b");
    EXPECT_EQ(parse_launch_options({"https://kelvaro.app/join/x/"}).link,
              "https://kelvaro.app/join/x/");
    EXPECT_EQ(parse_launch_options({"-platform", "offscreen"}).link, "");
}

TEST(LaunchOptions, TheWindowFitsTheScreenItOpensOn) {
    // The expected sizes follow from nine tenths of each side, one scale for both taken from the
    // tighter side, and fractions cut off. For 1280 by 768 the height limit is 691.2, which gives
    // 412 * 691.2 / 915 = 311.2 wide, hence 311 by 691. For 400 by 2000 the width limit is 360 and
    // the height 799.5, hence 799.
    const struct {
        QSize available, expected;
    } rows[] = {
        {{1280, 800 - 32}, {311, 691}},  // a laptop under its panel: 90 % of 768 high
        {{1920, 1200}, {412, 915}},      // fits as it is
        {{1920, 1016}, {411, 914}},      // just too tall
        {{400, 2000}, {360, 799}},       // too narrow: the width decides
        {{}, {412, 915}},                // no screen known
    };
    for (const auto& row : rows) {
        const QSize fitted = window_size_for({412, 915}, row.available);
        EXPECT_EQ(fitted, row.expected) << row.available.width() << "x" << row.available.height();
        // A default QSize is -1 by -1, so nine tenths of its height would be a negative bound that
        // no window meets.
        if (!row.available.isEmpty()) {
            EXPECT_LE(fitted.height(), 0.9 * row.available.height());
        }
    }
    EXPECT_FALSE(parse_launch_options({}).size_given);
    EXPECT_TRUE(parse_launch_options({"--size", "800x1280"}).size_given);
}

TEST(LaunchOptions, ReadsScreenshotScreenAndSize) {
    struct Case {
        QStringList arguments;
        QString path, screen;
        QSize size;
        bool error;
        double demo_ride = 0.0;
        bool sign_in = false;
    };
    const QList<Case> cases{
        {{}, "", "", QSize(412, 915), false},
        {{"--screenshot", "a.png"}, "a.png", "", QSize(412, 915), false},
        {{"--screenshot", "a.png", "--screen", "home", "--size", "360x800"},
         "a.png",
         "home",
         QSize(360, 800),
         false},
        {{"--screenshot", "a.png", "--size", "big"}, "a.png", "", QSize(412, 915), true},
        {{"--screenshot"}, "", "", QSize(412, 915), true},
        {{"--screen", "home"}, "", "home", QSize(412, 915), true},
        {{"--screenshot", "r.png", "--screen", "ride_summary", "--demo-ride", "90.5"},
         "r.png",
         "ride_summary",
         QSize(412, 915),
         false,
         90.5},
        {{"--screenshot", "r.png", "--demo-ride", "-3"}, "r.png", "", QSize(412, 915), true},
        {{"--screenshot", "r.png", "--demo-ride", "soon"}, "r.png", "", QSize(412, 915), true},
        {{"--demo-ride", "60"}, "", "", QSize(412, 915), true},
        {{"--screenshot", "p.png", "--screen", "profile", "--sign-in"},
         "p.png",
         "profile",
         QSize(412, 915),
         false,
         0.0,
         true},
        {{"--sign-in"}, "", "", QSize(412, 915), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const LaunchOptions options = parse_launch_options(c.arguments);
        EXPECT_EQ(!options.error.isEmpty(), c.error);
        // Rows that expect an error are judged by the error alone; their path, screen and size
        // columns are not compared.
        if (c.error) continue;
        EXPECT_EQ(options.screenshot_path, c.path);
        EXPECT_EQ(options.screen, c.screen);
        EXPECT_EQ(options.size, c.size);
        EXPECT_EQ(options.demo_ride_seconds, c.demo_ride);
        EXPECT_EQ(options.sign_in, c.sign_in);
    }
}

}  // namespace
}  // namespace kelvaro
