#pragma once
// Command-line options of the kelvaro executable:
//   kelvaro [LINK] [--screenshot FILE.png [--screen ID] [--size WxH] [--demo-ride SECONDS]
//            [--sign-in]]
// LINK is a launch link ("kelvaro://...", or a web invitation link): the app opens with it, or
// hands it to the copy already running and exits.
// --demo-ride starts a ride on the demo track and runs it for that many simulated seconds before
// the shot; with --screen ride_summary or ride_history the ride is finished first, and
// ride_paused, ride_finish and ride_sos show the ride paused, its finish sheet or its SOS sheet.
// --sign-in signs in first as the account KELVARO_DEV_USER names (NAME:PASSWORD, as the stand-in
// service reads it).

#include <QSize>
#include <QString>
#include <QStringList>
#include <optional>

namespace kelvaro {

struct LaunchOptions {
    QString screenshot_path;         // empty: run the app normally
    QString screen;                  // screen to capture; empty: the first screen
    QSize size{412, 915};            // window size, phone-shaped
    bool size_given = false;         // --size: taken as it stands, even beyond the screen
    double demo_ride_seconds = 0.0;  // 0: no ride
    bool sign_in = false;
    QString link;   // the launch link; empty: none
    QString error;  // set when the arguments cannot be used

    bool wants_screenshot() const { return !screenshot_path.isEmpty(); }
};

// `arguments` without the program name.
LaunchOptions parse_launch_options(const QStringList& arguments);

// `wanted` scaled down, keeping its shape, to at most 90 % of the screen's free height and
// width (`available`), so no part of the window starts off the screen; as it is when it fits
// or when nothing is known of the screen.
QSize window_size_for(QSize wanted, QSize available);

}  // namespace kelvaro
