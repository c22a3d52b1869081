#pragma once
// Command-line options of the kelvaro executable:
//   kelvaro [LINK] [--screenshot FILE.png [--screen ID] [--size WxH] [--demo-ride SECONDS]
//            [--sign-in]]
// LINK is a launch link ("kelvaro://...", or a web invitation link): the app opens with it, or
// hands it to the copy already running and exits.
// --demo-ride starts a ride on the demo track and runs it for that many simulated seconds before
// the shot; with --screen ride_summary the ride is finished first. --sign-in signs in first as
// the account KELVARO_DEV_USER names (NAME:PASSWORD, as the stand-in service reads it).

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvaro {

struct LaunchOptions {
    QString screenshot_path;         // empty: run the app normally
    QString screen;                  // screen to capture; empty: the first screen
    QSize size{412, 915};            // window size, phone-shaped
    double demo_ride_seconds = 0.0;  // 0: no ride
    bool sign_in = false;
    QString link;   // the launch link; empty: none
    QString error;  // set when the arguments cannot be used

    bool wants_screenshot() const { return !screenshot_path.isEmpty(); }
};

// `arguments` without the program name.
LaunchOptions parse_launch_options(const QStringList& arguments);

}  // namespace kelvaro
