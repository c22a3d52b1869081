// Recording a ride through the screens: start from home, the live statistics, pause, marks,
// finish, the summary and the history, and the group and SOS sheets.
#include <sys/resource.h>

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QThread>
#include <QUrl>
#include <csignal>

#include "main/screens/ride/ride_names.h"
#include "main/screens/ride/route_thumbnail.h"
#include "main/screens/ride/sos_position.h"
#include "main/shell/route_overlay.h"
#include "main/shell/shell_fixture.h"
#include "map_canvas/map_canvas.h"
#include "platform/colors.h"

namespace kelvaro::testing {
namespace {

// Where the journal's records end: the store keeps zeros allocated ahead of them in the file.
qint64 journal_records_end(const QString& journal) {
    QFile file(journal);
    // A journal that cannot be opened counts as having no records. The storage test, which adds
    // 512 to this result, would then limit files to 512 bytes.
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray bytes = file.readAll();
    // Walks back from the end over the zeros: the bytes "ab" followed by two zeros give 2, and an
    // empty or all-zero file gives 0. Zeros between records are kept, since the walk stops at the
    // first other byte.
    qint64 end = bytes.size();
    while (end > 0 && bytes.at(end - 1) == '\0') --end;
    return end;
}

// Fixture for the ride screens on top of the running shell. Tests open with start_ride() or with
// launch() alone, act through buttons, frames and fixes, and read the result back from labels, the
// recorder and the store. The helpers below only read the screen; start_ride() is the one that
// changes anything.
class Ride : public ShellTest {
protected:
    // A rider without an account on home, then a ride started with START RIDE.
    void start_ride(Setup setup = {.device = false, .drive_frames = true}) {
        launch(setup);
        click(button("CONTINUE OFFLINE"));
        // A failed ASSERT in a helper ends the helper, not the test. The calling test goes on, so
        // its later failures may only be echoes of this one.
        ASSERT_EQ(current(), "home");
        click(button("START RIDE"));
        ASSERT_EQ(current(), "ride");
    }
    // The screen may delete its labels when it is rebuilt, and the QPointer then turns null. A
    // missing label reads as empty text, so the test fails on a comparison instead of crashing.
    QString stat(const QPointer<QLabel>& label) const { return label ? label->text() : QString(); }
    // Asks for the role the label draws its text with, so the answer stays right if a label uses
    // another role than the usual one. The label must not be null.
    static QColor text_colour(const QLabel* label) {
        return label->palette().color(label->foregroundRole());
    }
    // Joins the text of the sheet's labels, with a line break after each. Without an open sheet
    // the result is empty, so a check that some text is absent passes then too; such checks need
    // another one that shows the sheet is open.
    QString sheet_body() const {
        if (!screen->action_sheet()) return {};
        QString text;
        for (QLabel* label : screen->action_sheet()->findChildren<QLabel*>()) {
            text += label->text() + u'\n';
        }
        return text;
    }
    // Every ride panel's second line on the history screen, top to bottom.
    QStringList history_lines() const {
        // Picks the figures line out of the labels by its form, for example "0 ft • 0:00 • 1
        // mark". Only miles and feet match, so a history shown in metric units would give an empty
        // list.
        static const QRegularExpression kLine(
            QStringLiteral("^[\\d.,]+ (mi|ft) \u2022 .* marks?$"));
        QList<QLabel*> labels = visible<QLabel>();
        // Sorts by the height in the window, because labels in different panels have different
        // parents and their own y() values cannot be compared. The order in which the widgets were
        // found then plays no part.
        std::sort(labels.begin(), labels.end(),
                  [this](QLabel* a, QLabel* b) { return in_window(a).y() < in_window(b).y(); });
        QStringList lines;
        for (QLabel* label : labels) {
            if (kLine.match(label->text()).hasMatch()) lines << label->text();
        }
        return lines;
    }
};

TEST_F(Ride, StartFromHomeOpensTheFullBleedRideScreen) {
    start_ride();
    EXPECT_FALSE(screen->tab_bar()->isVisible());
    EXPECT_TRUE(recorder->active);
    ASSERT_TRUE(ride_screens().ride_map);
    EXPECT_TRUE(ride_screens().ride_map->active_mode);
    EXPECT_EQ(ride_screens().ride_map->width(), screen->width());
    EXPECT_TRUE(shows_label("GPS \u2022 DEMO"));
    // An ASSERT, because the lines below use these buttons through their pointers; a missing one
    // must end the test here.
    for (const char* text : {"MARK", "GROUP", "BREADCRUMB", "PAUSE", "FINISH", "SOS"}) {
        ASSERT_NE(button(text), nullptr) << text;
    }
    // Two rows of three equal buttons.
    EXPECT_EQ(button("MARK")->width(), button("SOS")->width());
    // y() counts from the parent widget, so the comparisons of rows hold only while the compared
    // buttons share one parent.
    EXPECT_EQ(button("MARK")->y(), button("BREADCRUMB")->y());
    EXPECT_GT(button("PAUSE")->y(), button("MARK")->y());
    click(button("BREADCRUMB"));
    EXPECT_EQ(toast(), "Recorded route shown; no turn-by-turn routing");

    // A second START RIDE while one is recording changes nothing.
    const QString id = recorder->ride.text(u"id");
    // Going to another tab leaves the recording running, which is what makes a second START RIDE
    // possible.
    app->set_tab("HOME");
    click(button("START RIDE"));
    EXPECT_EQ(current(), "home");
    // The id tells the rides apart: a ride begun anew in place of the first would show up here
    // even if the recorder were active all along.
    EXPECT_EQ(recorder->ride.text(u"id"), id);
}

// Checks the path from the recorder to the figures twice: first with a ride driven by frames, then
// with hand-made updates whose numbers are known in advance.
TEST_F(Ride, LiveStatisticsFollowTheRideInPlace) {
    start_ride();
    // Kept as a plain pointer to compare identities later. It is not used to reach the label,
    // since a rebuilt screen would have deleted it.
    QLabel* distance = ride_screens().ride_stat_distance;
    EXPECT_EQ(stat(ride_screens().ride_stat_distance), "0 ft\nDISTANCE");
    EXPECT_EQ(stat(ride_screens().ride_stat_time), "0:00\nTIME");
    // 10.25 s lies in the first half of a second, where the recorder publishes.
    frames.advance_by(10.25, 0.25);
    const Map ride = recorder->ride;
    // Points fall at 0, 3, 6 and 9 s; the next would come at 12 s, after the 10.25 s driven here.
    EXPECT_EQ(ride.list(u"points").size(), 4);  // the start and one every 3 s
    EXPECT_EQ(stat(ride_screens().ride_stat_time), "0:10\nTIME");
    EXPECT_EQ(stat(ride_screens().ride_stat_distance),
              WidgetKit::_distance(ride.real(u"distance_m")) + "\nDISTANCE");
    // 2.237 turns metres per second into miles per hour. The expected text is computed from the
    // recorder's own speed, so the test does not depend on how fast the demo track moves.
    EXPECT_EQ(stat(ride_screens().ride_stat_speed),
              QString::asprintf("%.0f mph", ride.real(u"speed_mps") * 2.237) + "\nSPEED");
    EXPECT_EQ(ride_screens().ride_stat_distance, distance);  // changed in place, not rebuilt
    EXPECT_EQ(ride_screens().ride_map->ride_points.size(), 4);

    // Sent by the test in the recorder's name, so the labels must take their figures from the map
    // in the signal. 4503 s is 75 min 3 s, and minutes do not roll over into hours; 4.2 m/s is 9.4
    // mph, shown as 9.
    emit recorder->ride_updated(Map{{"distance_m", 0.0}, {"duration_s", 4503}, {"speed_mps", 4.2}});
    EXPECT_EQ(stat(ride_screens().ride_stat_distance), "0 ft\nDISTANCE");
    EXPECT_EQ(stat(ride_screens().ride_stat_time), "75:03\nTIME");
    EXPECT_EQ(stat(ride_screens().ride_stat_speed), "9 mph\nSPEED");
    EXPECT_EQ(stat(ride_screens().ride_status), "RECORDING");

    // Catalogue answers during a ride change the lists, not the screen; the map takes the new
    // trails at the next update.
    emit api->trails_loaded(List{Map{{"name", "Arrived"}}});
    emit api->riding_areas_loaded(List{Map{{"name", "Area"}}});
    emit api->journal_loaded(List{Map{{"title", "Post"}}});
    // The same label object as at the start: had one of the three answers rebuilt the screen, a
    // new label would stand here.
    EXPECT_EQ(ride_screens().ride_stat_distance, distance);
    EXPECT_EQ(data().riding_areas.size(), 1);
    // Sends the recorder's real ride again, only to give the map the update at which it picks up
    // the new trails.
    emit recorder->ride_updated(recorder->ride);
    ASSERT_EQ(ride_screens().ride_map->trail_rows.size(), 1);
    EXPECT_EQ(ride_screens().ride_map->trail_rows.at(0).to_map().text(u"name"), "Arrived");

    // Off the ride screen, updates are not shown.
    app->set_tab("HOME");
    // 61 s would read "1:01" if the update reached a label in view, a text that no earlier step
    // has produced.
    emit recorder->ride_updated(Map{{"duration_s", 61}});
    EXPECT_FALSE(shows_label("1:01\nTIME"));
}

// Follows one ride through riding, pausing, leaving and returning, resuming and finishing. The
// three stretches of 5.25, 60 and 2 s are chosen so that moving time and total time differ clearly
// at the end.
TEST_F(Ride, PauseSaysResumeDimsTheFiguresAndIsNotMovingTime) {
    start_ride();
    QLabel* banner = ride_screens().ride_paused_banner;
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(text_colour(ride_screens().ride_status), COLORS.red);
    frames.advance_by(5.25, 0.25);
    click(button("PAUSE"));
    EXPECT_TRUE(recorder->paused);
    // The one button changes its caption, so looking up PAUSE while paused finds nothing.
    EXPECT_EQ(button("PAUSE"), nullptr);
    ASSERT_NE(button("RESUME"), nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(banner->text().startsWith("PAUSED"));
    EXPECT_EQ(stat(ride_screens().ride_status), "PAUSED");
    EXPECT_EQ(text_colour(ride_screens().ride_status), COLORS.orange);
    for (const QPointer<QLabel>& figure :
         {ride_screens().ride_stat_distance, ride_screens().ride_stat_time,
          ride_screens().ride_stat_speed}) {
        EXPECT_EQ(text_colour(figure), COLORS.muted) << figure->text().toStdString();
    }

    // Leaving the screen and coming back keeps the paused look.
    app->set_tab("HOME");
    // Returning builds on the recorder's state: the ride is still paused, and the screen has to
    // show that without a new pause event.
    app->navigate("ride");
    ASSERT_NE(button("RESUME"), nullptr);
    EXPECT_TRUE(ride_screens().ride_paused_banner->isVisible());
    EXPECT_EQ(text_colour(ride_screens().ride_stat_time), COLORS.muted);

    // A minute passes while paused. It counts towards the total but not towards the moving time.
    frames.advance_by(60.0, 0.25);
    click(button("RESUME"));
    EXPECT_FALSE(recorder->paused);
    ASSERT_NE(button("PAUSE"), nullptr);
    EXPECT_FALSE(ride_screens().ride_paused_banner->isVisible());
    EXPECT_EQ(stat(ride_screens().ride_status), "RECORDING");
    EXPECT_EQ(text_colour(ride_screens().ride_status), COLORS.red);
    EXPECT_EQ(text_colour(ride_screens().ride_stat_speed), COLORS.text);

    frames.advance_by(2.0, 0.25);
    // Called directly, which skips the question that the FINISH button asks first.
    ride_screens()._finish_ride();
    ASSERT_EQ(current(), "ride_summary");
    // Moving time leaves the pause out; the total keeps it.
    EXPECT_TRUE(shows_label("0:07"));
    EXPECT_TRUE(shows_label("MOVING"));
    // 5.25 + 60 + 2 is 67.25 s, shown as 1:07. Without the pause, 7.25 s is left, shown as 0:07.
    EXPECT_TRUE(shows_label("1:07"));
    EXPECT_TRUE(shows_label("TOTAL"));
}

TEST_F(Ride, MarkSheetStoresTheKindWithItsSpace) {
    start_ride();
    click(button("MARK"));
    ASSERT_TRUE(screen->action_sheet());
    EXPECT_TRUE(sheet_body().contains("MARK THE TRAIL"));
    // Goes through the list the screens themselves export, so a kind added there is expected on
    // the sheet without a change here.
    for (const QString& kind : RideScreens::kMarkKinds)
        EXPECT_NE(button(kind), nullptr) << kind.toStdString();
    EXPECT_EQ(button("CANCEL"), nullptr);
    // A kind of two words shows that the caption is stored whole, with its space, and neither
    // shortened nor rewritten.
    click(button("DEEP WATER"));
    EXPECT_EQ(toast(), "DEEP WATER recorded");
    EXPECT_FALSE(screen->action_sheet());
    const List marks = recorder->ride.list(u"waypoints");
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.at(0).to_map().text(u"kind"), "DEEP WATER");
    // One mark is stored in two places: among the ride's waypoints and among the reports in the
    // store. The second outlives the ride if it is discarded.
    EXPECT_EQ(store->data.list(u"reports").size(), 1);
}

TEST_F(Ride, MarkWithoutAFixOnAPhoneStoresNothing) {
    // Leaves the device setting at its default, unlike the demo rides of the other tests, so
    // positions have to come from delivered fixes. None is delivered here.
    start_ride({.drive_frames = true});
    EXPECT_TRUE(shows_label("GPS \u2022 WAITING"));
    click(button("MARK"));
    click(button("HAZARD"));
    EXPECT_EQ(toast(), "Waiting for a GPS fix before placing a trail mark.");
    // The sheet closes although nothing was stored; the toast alone tells the rider why.
    EXPECT_FALSE(screen->action_sheet());
    EXPECT_TRUE(recorder->ride.list(u"waypoints").empty());
}

TEST_F(Ride, TheDemoTrackHasNoHealthLine) {
    start_ride();
    // Looked up by object name, so the label must keep the name "ride_health" for this check to
    // mean anything. The next test finds the same name on a device ride.
    EXPECT_EQ(screen->findChild<QLabel*>("ride_health"), nullptr);
}

// The line joins two ages, of the last fix and of the last save, and its colour warns when one is
// too old. The manual clock ages both without waiting; fixes and settled writes make them young
// again.
TEST_F(Ride, HealthLineTellsFixAndSaveAgesAndTurnsOrangeWhenTheyGrowOld) {
    start_ride({.device = true, .drive_frames = true});
    // The store's writer has what was handed over on the disk, and its word has arrived.
    const auto settle = [&] {
        // The order matters: flush() waits for the writer, processing events delivers its message
        // to this thread, and the frame then draws the line from the new state. This local settle
        // hides the fixture's method of the same name within this test.
        store->flush();
        QCoreApplication::processEvents();
        frame();
    };
    plugin.deliver(fix_at(34.7465, -92.2896, "h1"));
    settle();
    QLabel* health = screen->findChild<QLabel*>("ride_health");
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(health->text(), QString::fromUtf8("GPS 0 s ago · ±13 ft · saved 0 s ago"));
    EXPECT_EQ(text_colour(health), COLORS.muted);
    EXPECT_TRUE(health->accessibleName().startsWith("Recording health: GPS 0 s ago"));

    // One millisecond past the limit. The text cuts the age to whole seconds and still says 5 s,
    // while the colour already turns, so the colour goes by the exact age and not by the printed
    // one.
    clock.advance_ms(5001);  // the last save is more than 5 s old
    frame();
    EXPECT_EQ(health->text(), QString::fromUtf8("GPS 5 s ago · ±13 ft · saved 5 s ago"));
    EXPECT_EQ(text_colour(health), COLORS.orange);
    // About 11 m north of the first fix, far enough to become a new point and so give the store
    // something to save.
    plugin.deliver(fix_at(34.7466, -92.2896, "h2"));
    frame();
    // Handed to the store, the save counts once its writer has it on the disk.
    EXPECT_EQ(text_colour(health), COLORS.orange);
    settle();
    EXPECT_EQ(text_colour(health), COLORS.muted);
    // The same place as the fix before, so no point is added and nothing new needs saving.
    plugin.deliver(fix_at(34.7466, -92.2896, "h3"));  // no new point: the save ages
    // Roughly 1.5 km from the fix before, with no time gone by on the clock. It is held back until
    // the next fix shows which of the two places is right.
    plugin.deliver(fix_at(34.76, -92.2896, "h4"));    // a jump held back
    plugin.deliver(fix_at(34.7467, -92.2896, "h5"));  // which it was not
    settle();
    // The fix after the jump lies about 11 m from the last good one, so the held fix is dropped
    // and counted, with its reason, at the end of the line.
    EXPECT_EQ(health->text(),
              QString::fromUtf8("GPS 0 s ago · ±13 ft · saved 0 s ago · 1 fix dropped: 1 jump"));
}

TEST_F(Ride, TrailIssueOutsideARideNeedsAFix) {
    launch();
    click(button("CONTINUE OFFLINE"));
    // Opens the sheet for a report without a ride, so the position can come only from the device's
    // fix.
    ride_screens()._mark_dialog(false);
    click(button("TREE DOWN"));
    EXPECT_EQ(toast(), "A GPS fix is required to report a trail issue");
    EXPECT_FALSE(screen->action_sheet());
    EXPECT_TRUE(store->data.list(u"reports").empty());

    plugin.deliver(fix_at(34.75, -92.25, "p1"));
    ride_screens()._mark_dialog(false);
    click(button("TREE DOWN"));
    EXPECT_EQ(toast(), "TREE DOWN recorded");
    const List reports = store->data.list(u"reports");
    ASSERT_EQ(reports.size(), 1);
    // Compares the whole map, so an extra or missing key fails as well as a wrong value.
    EXPECT_EQ(reports.at(0).to_map(), (Map{{"kind", "TREE DOWN"},
                                           {"latitude", 34.75},
                                           {"longitude", -92.25},
                                           {"recorded_at", "2026-05-01T14:30:05"}}));
    const List pending = store->data.list(u"pending");
    // Exactly one entry also shows that the attempt refused for want of a fix left nothing in the
    // queue.
    ASSERT_EQ(pending.size(), 1);
    EXPECT_EQ(pending.at(0).to_map().text(u"kind"), "trail_report");
}

TEST_F(Ride, GroupSheetOffersNoSharingTheServiceCannotCarry) {
    start_ride();
    // Forgets the requests made while starting up, so the loop at the end judges only what the
    // group sheet causes.
    service.clear_requests();
    click(button("GROUP"));
    ASSERT_TRUE(screen->action_sheet());
    EXPECT_TRUE(sheet_body().contains("no one in your group sees where you are"));
    EXPECT_EQ(button("SHARE WITH CURRENT RIDE GROUP"), nullptr);
    EXPECT_EQ(button("STOP SHARING"), nullptr);
    click(button("CLOSE"));
    EXPECT_FALSE(screen->action_sheet());
    EXPECT_FALSE(app->location_sharing);
    // Gives a request that may have been started the time to arrive before the list is read.
    settle();
    // Passes with no requests at all too. Sending a position would need something other than a
    // GET, so reading requests are allowed.
    for (const LoopbackRequest& request : service.requests()) {
        EXPECT_EQ(request.method, "GET") << request.line().toStdString();
    }
}

TEST_F(Ride, SosGivesTheRidesOwnPositionInDecimalAndSexagesimalDegrees) {
    // The demo ride's own position, not the missing device fix.
    start_ride();
    // Taken before the sheet opens, and no frames are driven in between, so the last point is
    // still the one the sheet shows.
    const List points = recorder->ride.list(u"points");
    ASSERT_FALSE(points.empty());
    const Map last = points.at(points.size() - 1).to_map();
    click(button("SOS"));
    EXPECT_TRUE(sheet_body().contains(
        QString::asprintf("%.6f, %.6f", last.real(u"latitude"), last.real(u"longitude"))))
        << sheet_body().toStdString();
    click(button("CLOSE"));

    // Without a ride, the device's fix; without that, the wait is said.
    QGuiApplication::clipboard()->setText("before");
    fresh();
    launch({.device = false});
    click(button("CONTINUE OFFLINE"));
    ride_screens()._sos_dialog();
    EXPECT_TRUE(sheet_body().contains("Current coordinates: Waiting for a GPS fix"));
    click(button("COPY COORDINATES"));
    EXPECT_EQ(toast(), "Waiting for a GPS fix");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

    // Published points, both hemispheres, and a second that rounds up into the next minute.
    fresh();
    launch();
    click(button("CONTINUE OFFLINE"));
    // Each case gives the position in decimal degrees and then in degrees, minutes and seconds.
    // For 34.7465 the minutes are 0.7465 × 60 = 44.79, and the rest 0.79 × 60 = 47.4 seconds.
    // Latitude 51.4999999 is 29' 59.9996", which has to become 30' 00.0" and not 29' 60.0".
    for (const auto& [latitude, longitude, expected] :
         {std::tuple{34.7465, -92.2896,
                     "34.746500, -92.289600\n34\u00b044'47.4\"N 92\u00b017'22.6\"W"},
          std::tuple{-33.856784, 151.215297,
                     "-33.856784, 151.215297\n33\u00b051'24.4\"S 151\u00b012'55.1\"E"},
          std::tuple{51.4999999, -0.1166667,
                     "51.500000, -0.116667\n51\u00b030'00.0\"N 0\u00b007'00.0\"W"}}) {
        plugin.deliver(fix_at(latitude, longitude, QString::number(latitude)));
        ride_screens()._sos_dialog();
        EXPECT_TRUE(sheet_body().contains(QString::fromUtf8(expected)))
            << sheet_body().toStdString();
        click(button("COPY COORDINATES"));
        EXPECT_EQ(toast(), "Coordinates copied");
        // The copied text carries a third line with the grid reference. Only its beginning is
        // checked here; the values have a test of their own.
        EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(QString::fromUtf8(expected) +
                                                                    "\nUTM "));
    }
}

TEST(SosPosition, GridReferencesOfPublishedPointsAndAtTheGridsEdges) {
    // Metres are cut, not rounded: 444140.54 gives 444140. A central meridian has the easting
    // 500000. South of the equator northings count up to 10000000, so a point a fraction of a
    // millimetre south of it reads 9999999. By its longitude alone Bergen would fall in zone 31,
    // since 5.32 lies between 0 and 6.
    for (const auto& [latitude, longitude, expected] : {
             // The CN Tower, as the UTM article of Wikipedia gives it.
             std::tuple{43.0 + 38.0 / 60 + 33.24 / 3600, -(79.0 + 23.0 / 60 + 13.7 / 3600),
                        "17T 630084 E 4833438 N"},
             // GeoConvert's own example, 38n 444140.54 3684706.36.
             std::tuple{33.3, 44.4, "38S 444140 E 3684706 N"},
             // On the equator at a central meridian, and a hair south of it.
             std::tuple{0.0, 3.0, "31N 500000 E 0 N"},
             std::tuple{-1e-9, 3.0, "31M 500000 E 9999999 N"},
             // Bergen lies in the zone widened over western Norway, not in 31.
             std::tuple{60.39, 5.32, "32V "},
             // The poles are the polar grid's origin.
             std::tuple{90.0, 0.0, "UPS N 2000000 E 2000000 N"},
             std::tuple{-90.0, 0.0, "UPS S 2000000 E 2000000 N"},
         }) {
        // Compares only the beginning, which lets the Bergen case name its zone and band without
        // fixing the metres.
        EXPECT_TRUE(utm_text(latitude, longitude).startsWith(expected))
            << latitude << " " << longitude << ": " << utm_text(latitude, longitude).toStdString();
    }
    // A latitude beyond the pole has no grid reference, and the answer is an empty text.
    EXPECT_EQ(utm_text(91.0, 0.0), "");
}

TEST(SosPosition, TheContactsNumberAndNameAndTheLocalEmergencyNumber) {
    // The contact is one free text from which both parts are taken. The number keeps its spaces
    // and brackets, and the name may stand before or after it. Words after the number are dropped
    // when a name stands before it, as with "evenings". A short run of digits such as 42 stays
    // part of the name.
    for (const auto& [contact, number, name] : {
             std::tuple{"Jane Doe +1 501 555 0100", "+1 501 555 0100", "Jane Doe"},
             std::tuple{"Mom (501) 555-0100", "(501) 555-0100", "Mom"},
             std::tuple{"Dad: 0171 2345678, evenings", "0171 2345678", "Dad"},
             std::tuple{"+44 20 7946 0000 (Sam)", "+44 20 7946 0000", "Sam"},
             std::tuple{"Jane Doe", "", "Jane Doe"},
             std::tuple{"Ride 42 buddy", "", "Ride 42 buddy"},
             std::tuple{"", "", ""},
         }) {
        EXPECT_EQ(contact_number(contact), number) << contact;
        EXPECT_EQ(contact_name(contact), name) << contact;
    }
    EXPECT_EQ(emergency_number(QLocale::UnitedStates), "911");
    EXPECT_EQ(emergency_number(QLocale::UnitedKingdom), "999");
    EXPECT_EQ(emergency_number(QLocale::Australia), "000");
    EXPECT_EQ(emergency_number(QLocale::Germany), "112");
}

// Two things are followed here: an open sheet that keeps itself current, and the ways out of it.
// The message sent by text and the one that is shared must be the same.
TEST_F(Ride, SosFollowsTheFixWhileOpenAndReachesTheContactAndTheLocalEmergencyNumber) {
    launch();
    app->user.insert("emergency_contact", "Jane Doe +1 501 555 0100");
    click(button("CONTINUE OFFLINE"));
    ride_screens()._sos_dialog();
    EXPECT_TRUE(sheet_body().contains("Kelvaro does not replace 911"));
    EXPECT_TRUE(sheet_body().contains("Current coordinates: Waiting for a GPS fix"));
    EXPECT_FALSE(sheet_body().contains("Add an emergency contact"));

    // The sheet follows a fix that comes while it is open, and its age.
    plugin.deliver(fix_at(43.642567, -79.387139, "t1"));
    // The sheet is not opened again in between, so the new text can only come from the sheet
    // refreshing itself; the wait gives it time to do so.
    ASSERT_TRUE(wait_until([&] { return sheet_body().contains("43.642567, -79.387139"); }))
        << sheet_body().toStdString();
    EXPECT_TRUE(sheet_body().contains("UTM 17T 630084 E 4833438 N"));
    EXPECT_TRUE(sheet_body().contains(QString::fromUtf8("GPS fix 0 s old · ±13 ft")));
    EXPECT_FALSE(sheet_body().contains("You may have moved since."));
    // 65 s reads as 1:05. At 0 s the warning about having moved was absent; at this age it must be
    // there.
    clock.advance_ms(65000);
    ASSERT_TRUE(wait_until([&] {
        return sheet_body().contains(
            QString::fromUtf8("GPS fix 1:05 old · ±13 ft\nYou may have moved since."));
    })) << sheet_body().toStdString();

    // The message states the fix's age and accuracy along with the position, so the reader can
    // judge how far to rely on it. The link carries the same six decimals as the text.
    const QString message = QString::fromUtf8(
        "SOS: I need help. My position (GPS fix 1:05 old · ±13 ft):\n"
        "43.642567, -79.387139\n43°38'33.2\"N 79°23'13.7\"W\nUTM 17T 630084 E 4833438 N\n"
        "https://www.openstreetmap.org/?mlat=43.642567&mlon=-79.387139"
        "#map=16/43.642567/-79.387139");
    click(button("TEXT JANE DOE"));
    EXPECT_FALSE(screen->action_sheet());
    ASSERT_EQ(services.opened.size(), 1);
    // The number is reduced to the plus sign and its digits. The message has to be percent-encoded
    // because it contains line breaks, "&" and "#", which would otherwise end or split the body in
    // the address.
    EXPECT_EQ(services.opened[0],
              "sms:+15015550100?body=" + QString::fromLatin1(QUrl::toPercentEncoding(message)));
    // Each action closes the sheet, so it is opened anew before the next button.
    ride_screens()._sos_dialog();
    click(button("SHARE POSITION"));
    EXPECT_EQ(plugin.shared, QStringList{"SOS|" + message});
    ride_screens()._sos_dialog();
    click(button("CALL JANE DOE"));
    ride_screens()._sos_dialog();
    click(button("CALL 911"));
    // The first opened address was the text message checked above; the rest are the two calls, in
    // the order they were pressed.
    EXPECT_EQ(services.opened.mid(1), (QStringList{"tel:+15015550100", "tel:911"}));
    EXPECT_FALSE(screen->action_sheet());

    // A contact without a number cannot be reached from here, and the sheet says how to mend it.
    app->user.insert("emergency_contact", "Jane Doe");
    ride_screens()._sos_dialog();
    EXPECT_TRUE(sheet_body().contains("Add an emergency contact with a phone number"));
    EXPECT_EQ(button("TEXT JANE DOE"), nullptr);
    EXPECT_EQ(button("CALL JANE DOE"), nullptr);
    // The emergency call does not depend on the contact and stays on offer.
    EXPECT_NE(button("CALL 911"), nullptr);
}

TEST_F(Ride, TheMapsScaleBarIsInTheRidersUnits) {
    start_ride();
    ASSERT_TRUE(ride_screens().ride_map);
    // A rider in the USA reads feet and miles; the setting's choice holds at the next paint.
    EXPECT_TRUE(QRegularExpression("^\\d+ (ft|mi)$")
                    .match(ride_screens().ride_map->scale_bar().text)
                    .hasMatch())
        << ride_screens().ride_map->scale_bar().text.toStdString();
    // The same map object is asked again without an update in between, so the scale bar must read
    // the unit when it is computed and not keep it from before.
    Measures::set_choice(UnitChoice::metric);
    EXPECT_TRUE(QRegularExpression("^\\d+ k?m$")
                    .match(ride_screens().ride_map->scale_bar().text)
                    .hasMatch())
        << ride_screens().ride_map->scale_bar().text.toStdString();
}

TEST_F(Ride, BackDoesNotLeaveTheRideScreen) {
    start_ride();
    // The system's back key is a second way out of the screen besides the tabs, which the rider
    // would press by accident while recording.
    screen->system_back();
    EXPECT_EQ(current(), "ride");
    EXPECT_EQ(toast(), "Finish the ride before leaving this screen");
}

// Makes a full disk out of a limit on file size. The steps are: let the ride save normally, lower
// the limit, ride until the store reports the refusal, ride on, raise the limit, and compare what
// reached the disk with what the recorder holds.
TEST_F(Ride, APhoneStorageThatRefusesTheRideIsShownAtOnceAndTheRideKept) {
    const QString notice =
        QStringLiteral("Phone storage is full \u2014 this ride is not saved yet. Free some space.");
    start_ride();
    frames.advance_by(4.0, 0.25);
    // The journal must hold the ride so far before its length is measured, and the notice must be
    // absent while saving still works.
    ASSERT_TRUE(store->flush());
    EXPECT_FALSE(shows_label(notice));
    // Nothing may be written much past the journal's records now, room held ahead included:
    // the disk is full.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the limit raises this signal, and by default it ends the process. Ignored, the
    // write fails with an error that the store can handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Leaves 512 bytes of room after the last record: with records ending at 3000, files may grow
    // to 3512. Only the soft limit is lowered, because a process without privileges may raise that
    // one again as long as the hard limit stays.
    small.rlim_cur = rlim_t(journal_records_end(store->path() + ".journal") + 512);
    setrlimit(RLIMIT_FSIZE, &small);
    // The remaining room takes some records before a write fails, so the ride goes on in steps of
    // 3 s until that happens. The 100 rounds are a bound, so a store that never reports a failure
    // ends in the ASSERT and not in an endless loop.
    for (int i = 0; i < 100 && !store->storage_failing(); ++i) {
        frames.advance_by(3.0, 0.25);
        store->flush();
    }
    ASSERT_TRUE(store->storage_failing());
    // The count at the time of the refusal. At one point every 3 s, the next 9 s must add three
    // more, which is checked at the end.
    const qsizetype refused_from = recorder->ride.list(u"points").size();
    frames.advance_by(9.0, 0.25);  // the ride goes on meanwhile
    QCoreApplication::processEvents();
    EXPECT_EQ(current(), "ride");
    EXPECT_TRUE(shows_label(notice));
    app->set_tab("HOME");
    // The notice belongs to the shell and not to the ride screen alone, so it must stay in view on
    // another tab.
    EXPECT_TRUE(shows_label(notice));
    app->navigate("ride");

    setrlimit(RLIMIT_FSIZE, &saved);
    // The store tries again by itself, so real time has to pass here, up to 5 s, with events
    // processed to let its message arrive.
    for (int i = 0; i < 100 && store->storage_failing(); ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(50);
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows_label(notice)) << "gone once the disk takes the ride";
    const Map ride = recorder->ride;
    // A second store opened on the same path reads what is on the disk, as the app would after a
    // restart.
    OfflineStore relaunched(OfflineStore::Options{store->path()});
    // Every point, the ones the disk refused at first included.
    const Map kept = relaunched.data.map(u"rides").map(ride.text(u"id"));
    // Makes the comparison below worth something: points were recorded while the disk refused
    // them.
    EXPECT_GE(ride.list(u"points").size(), refused_from + 3);
    // Compared as JSON text, so the order of the points counts as well as their values.
    EXPECT_EQ(to_json(kept.list(u"points")), to_json(ride.list(u"points")));
}

TEST(RideNames, FromTheStartsDayAndTimeAndTheNearestAreaAround) {
    const Map near{{"name", "Cedar Hollow"},
                   {"location", Map{{"latitude", 34.80}, {"longitude", -92.30}}}};
    // About 400 m from the start, against 6 km for Cedar Hollow, so it wins although it comes
    // second in the list. The surplus spaces in its name must not reach the ride's name.
    const Map nearer{{"name", "  Pine   Ridge "},
                     {"location", Map{{"latitude", 34.75}, {"longitude", -92.29}}}};
    // About 110 km north of the start, too far to lend the ride its name even when it is the only
    // area.
    const Map far{{"name", "Far Away"},
                  {"location", Map{{"latitude", 35.75}, {"longitude", -92.29}}}};
    // An area without a location has to be passed over, and must not take the place of a nearer
    // one.
    const Map nowhere{{"name", "No Location"}};
    const List start{Map{{"latitude", 34.7465}, {"longitude", -92.2896}}};
    // Fixed here so that the weekday does not change with the language of the machine running the
    // test.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 2 January 2027 is a Saturday.
    for (const auto& [started_at, offset_h, points, areas, expected] : {
             std::tuple{"2027-01-02T15:30:00", 0, List{}, List{}, "Saturday afternoon ride"},
             std::tuple{"2027-01-02T15:30:00", -6, List{}, List{}, "Saturday morning ride"},
             std::tuple{"2027-01-02T19:00:00", 0, List{}, List{}, "Saturday evening ride"},
             std::tuple{"2027-01-02T22:00:00", 0, List{}, List{}, "Saturday night ride"},
             // The small hours still belong to the night before.
             std::tuple{"2027-01-02T02:30:00", 0, List{}, List{}, "Friday night ride"},
             std::tuple{"2027-01-02 15:30:00", 0, start, List{far, near, nowhere},
                        "Saturday afternoon ride near Cedar Hollow"},
             std::tuple{"2027-01-02T15:30:00Z", 0, start, List{near, nearer},
                        "Saturday afternoon ride near Pine Ridge"},
             std::tuple{"2027-01-02T15:30:00", 0, start, List{far}, "Saturday afternoon ride"},
             std::tuple{"not a time", 0, start, List{near}, ""},
         }) {
        // The clock stands three days after the rides, so a name built from the present day would
        // be wrong. It also supplies the local offset in seconds: at -6 h, 15:30 UTC becomes 09:30
        // and the afternoon a morning. An unreadable start time gives no name.
        ManualClock clock(QDateTime(QDate(2027, 1, 5), QTime(12, 0), Qt::UTC), offset_h * 3600);
        const Map ride{{"started_at", started_at}, {"points", points.deep_copy()}};
        EXPECT_EQ(ride_name_from(ride, areas, clock, english), expected) << started_at;
    }
}

TEST_F(Ride, FinishLeadsToTheSummaryAndDoneToHome) {
    start_ride();
    frames.advance_by(7.25, 0.25);
    click(button("MARK"));
    click(button("MUD"));
    service.clear_requests();
    // Set before the ride is finished, because the name is made at that moment from the areas
    // known then.
    data().riding_areas = List{Map{{"name", "Cedar Hollow"},
                                   {"location", Map{{"latitude", 34.76}, {"longitude", -92.30}}}}};
    // FINISH only opens the question; the ride ends with the button pressed next.
    click(button("FINISH"));
    click(button("FINISH AND SAVE"));
    EXPECT_FALSE(recorder->active);
    EXPECT_EQ(current(), "ride_summary");
    // Named from when and where it started: 1 May 2026, 14:30 UTC, a Friday.
    EXPECT_TRUE(shows_label("Friday afternoon ride near Cedar Hollow"));
    // The route on a map, with its mark on it.
    ASSERT_TRUE(ride_screens().summary_map && ride_screens().summary_marks);
    EXPECT_TRUE(ride_screens().summary_map->isVisibleTo(screen.get()));
    const Map mud = recorder->ride.list(u"waypoints").at(0).to_map();
    // The mark's place is worked out in the map's own coordinates, so lying within its rectangle
    // means the map shows the part where the mark is.
    EXPECT_TRUE(QRectF(ride_screens().summary_map->rect())
                    .contains(ride_screens().summary_marks->position_in_map(mud)));
    // The name must be saved with the ride and not just shown, since the history reads it later.
    EXPECT_EQ(store->data.map(u"rides").map(recorder->ride.text(u"id")).text(u"name"),
              "Friday afternoon ride near Cedar Hollow");
    EXPECT_TRUE(screen->tab_bar()->isVisible());
    EXPECT_TRUE(shows_label("Ride complete"));
    EXPECT_TRUE(shows_label(WidgetKit::_distance(recorder->ride.real(u"distance_m"))));
    EXPECT_TRUE(shows_label("saved on this phone"));
    EXPECT_TRUE(shows_label("0:07"));
    EXPECT_TRUE(
        shows_label(QString::asprintf("%.0f mph", recorder->ride.real(u"max_speed_mps") * 2.237)));
    EXPECT_TRUE(shows_label("Sync status"));

    // Back shows the finished ride; FINISH there changes nothing.
    screen->system_back();
    EXPECT_EQ(current(), "ride");
    EXPECT_EQ(stat(ride_screens().ride_status), "COMPLETED");
    // With the ride already over there is nothing to ask, so the button leads straight to the
    // summary.
    click(button("FINISH"));
    EXPECT_EQ(current(), "ride_summary");

    click(button("DONE"));
    EXPECT_EQ(current(), "home");
    // An empty stack means that back on the home screen does not return to the finished ride.
    EXPECT_TRUE(app->navigation_stack.isEmpty());
    // Signed out: nothing goes to the service, the ride waits in the queue.
    settle();
    EXPECT_TRUE(service.requests_to("POST", "/api/v1/rides/").isEmpty());
    bool queued = false;
    // Starting the ride and placing the mark queue entries too, so the one for finishing is
    // searched for and not expected at a fixed place.
    for (const Value& op : store->data.list(u"pending")) {
        queued |= op.to_map().text(u"kind") == u"finish_ride";
    }
    EXPECT_TRUE(queued);
}

// Walks through each way out of the two questions. Keeping the ride must leave it untouched from
// either sheet, and only the second DISCARD RIDE may remove it.
TEST_F(Ride, FinishAndDiscardAskFirstWithTheRidesFigures) {
    start_ride();
    frames.advance_by(7.25, 0.25);
    click(button("MARK"));
    click(button("MUD"));
    const QString id = recorder->ride.text(u"id");
    click(button("FINISH"));
    EXPECT_TRUE(recorder->active);
    EXPECT_EQ(current(), "ride");
    EXPECT_TRUE(sheet_body().contains("FINISH THIS RIDE?"));
    // The figures come from the ride as it stands: 7.25 s of moving time is shown as 0:07, and a
    // single mark takes the singular.
    EXPECT_TRUE(sheet_body().contains(WidgetKit::_distance(recorder->ride.real(u"distance_m")) +
                                      " \u2022 0:07 moving \u2022 1 mark"))
        << sheet_body().toStdString();
    click(button("KEEP RIDING"));
    EXPECT_FALSE(screen->action_sheet());
    EXPECT_TRUE(recorder->active);

    // Back closes the sheet and keeps riding.
    click(button("FINISH"));
    // While a sheet is open, back closes it and does nothing else.
    screen->system_back();
    EXPECT_FALSE(screen->action_sheet());
    EXPECT_TRUE(recorder->active);

    // Discarding asks once more; keeping the ride there changes nothing.
    click(button("FINISH"));
    click(button("DISCARD RIDE"));
    EXPECT_TRUE(sheet_body().contains("DISCARD THIS RIDE?"));
    click(button("KEEP RIDING"));
    EXPECT_TRUE(recorder->active);
    EXPECT_TRUE(store->data.map(u"rides").contains(id));

    click(button("FINISH"));
    click(button("DISCARD RIDE"));
    // Both sheets use the same caption, so the second press answers the second question.
    click(button("DISCARD RIDE"));
    EXPECT_FALSE(recorder->active);
    EXPECT_EQ(current(), "home");
    EXPECT_EQ(toast(), "Ride discarded");
    EXPECT_FALSE(store->data.map(u"rides").contains(id));
    // Neither entry may remain: left in the queue, they would create and finish on the service a
    // ride that the phone no longer has.
    for (const Value& op : store->data.list(u"pending")) {
        const QString kind = op.to_map().text(u"kind");
        EXPECT_TRUE(kind != u"create_ride" && kind != u"finish_ride") << kind.toStdString();
    }
    // The mark was a report about the trail, not part of the track: it stays.
    EXPECT_EQ(store->data.list(u"reports").size(), 1);
}

TEST_F(Ride, SignedInMarksAndFinishStartTheReplayAtOnce) {
    // The service answers the new ride with id 5, and the later requests have to use that id in
    // their path, which the next line answers by prefix.
    service.on("POST", "/api/v1/rides/", LoopbackResponse::json(201, Map{{"id", 5}}));
    service.on_prefix("POST", "/api/v1/rides/5/", LoopbackResponse::json(200, Map{}));
    service.on("POST", "/api/v1/waypoints/", LoopbackResponse::json(201, Map{{"id", "wp-1"}}));
    start_ride();
    // Set only after the start, so the ride began without an account and its entry waited in the
    // queue. The mark then sets off the sending.
    app->access_token = "a-1";
    app->account_id = "rider-1";
    click(button("MARK"));
    click(button("CAMP"));
    ASSERT_TRUE(
        wait_until([&] { return !service.requests_to("POST", "/api/v1/rides/").isEmpty(); }));
    click(button("FINISH"));
    click(button("FINISH AND SAVE"));
    ASSERT_TRUE(wait_until(
        [&] { return !service.requests_to("POST", "/api/v1/rides/5/finish/").isEmpty(); }));
    // Exactly one of each: finishing sets off the sending again, and entries already accepted must
    // not go out a second time.
    EXPECT_EQ(service.requests_to("POST", "/api/v1/rides/").size(), 1);
    EXPECT_EQ(service.requests_to("POST", "/api/v1/waypoints/").size(), 1);
}

TEST_F(Ride, HistoryListsNewestFirstAlsoAfterARestart) {
    start_ride();
    // No frames are driven for this ride, so it stays at its first point with no distance and no
    // time, which sets its row apart from the second ride's.
    click(button("MARK"));
    click(button("FUEL"));
    click(button("FINISH"));
    click(button("FINISH AND SAVE"));
    click(button("VIEW RIDE HISTORY"));
    EXPECT_EQ(current(), "ride_history");
    EXPECT_EQ(history_lines(), QStringList{"0 ft \u2022 0:00 \u2022 1 mark"});
    screen->system_back();
    EXPECT_EQ(current(), "ride_summary");
    click(button("DONE"));

    click(button("START RIDE"));
    frames.advance_by(6.25, 0.25);
    click(button("FINISH"));
    click(button("FINISH AND SAVE"));

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "this run" : "after a restart");
        if (run == 1) {
            // Ends the first run as a test would end, without wiping the stored rides, and
            // launches again on them. The test framework calls TearDown() once more afterwards, so
            // it has to bear being called twice.
            TearDown();
            launch({.device = false});
            click(button("CONTINUE OFFLINE"));
        }
        app->navigate("ride_history");
        const QStringList lines = history_lines();
        ASSERT_EQ(lines.size(), 2);
        // Only the end of the line is checked, since the distance depends on the demo track.
        EXPECT_TRUE(lines[0].endsWith("0:06 \u2022 0 marks")) << lines[0].toStdString();
        EXPECT_EQ(lines[1], "0 ft \u2022 0:00 \u2022 1 mark");
        EXPECT_EQ(visible<QLabel>("Friday afternoon ride").size(), 2);
        // Each row says when the ride started and shows its route, once there is one.
        EXPECT_EQ(visible<QLabel>("Today 2:30 PM").size(), 2);
        QList<RouteThumbnail*> thumbnails = visible<RouteThumbnail>();
        std::sort(thumbnails.begin(), thumbnails.end(),
                  [this](auto* a, auto* b) { return in_window(a).y() < in_window(b).y(); });
        ASSERT_EQ(thumbnails.size(), 2);
        // The second ride lasted over 6 s, so it has points to draw a line between; being newer,
        // it is the upper row.
        EXPECT_GE(thumbnails[0]->shape().size(), 2u);
        EXPECT_TRUE(thumbnails[1]->shape().empty());  // one point is no route
    }
}

TEST(RouteThumbnail, NorthUpTheLongerSideFillingAndTheShorterCentred) {
    // North 0.01°, then east 0.005° on the equator: a tall L.
    const List points{Map{{"latitude", 0.0}, {"longitude", 0.0}},
                      Map{{"latitude", 0.01}, {"longitude", 0.0}},
                      Map{{"latitude", 0.01}, {"longitude", 0.005}}};
    const RouteThumbnail thumbnail(Map{{"points", points}});
    // In a unit square with y growing downwards, north is at 0. The height of 0.01° fills the
    // square, the width of 0.005° takes half of it, and the remaining half is split into margins
    // of 0.25, so x runs from 0.25 to 0.75.
    const std::vector<QPointF> expected{{0.25, 1.0}, {0.25, 0.0}, {0.75, 0.0}};
    ASSERT_EQ(thumbnail.shape().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(thumbnail.shape()[i].x(), expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(thumbnail.shape()[i].y(), expected[i].y(), 1e-9) << i;
    }
    // A long ride is drawn from a bounded number of points, its last one included.
    List many;
    // 10001 points running due north, so the last one belongs at the top edge, y 0.
    for (int i = 0; i <= 10000; ++i) many.append(Map{{"latitude", i * 1e-5}, {"longitude", 0.0}});
    const RouteThumbnail long_ride(Map{{"points", many}});
    EXPECT_LE(long_ride.shape().size(), std::size_t(RouteThumbnail::kMaxPoints));
    EXPECT_NEAR(long_ride.shape().back().y(), 0.0, 1e-9);
}

TEST_F(Ride, HistoryWithoutRidesShowsTheEmptyCard) {
    launch();
    app->navigate("ride_history");
    EXPECT_TRUE(shows_label("Ride history"));
    EXPECT_TRUE(shows_label("No recorded rides"));
}

}  // namespace
}  // namespace kelvaro::testing

namespace kelvaro::testing {
namespace {

TEST(MarkStyles, EveryKindOfTheSheetHasAGlyphOfItsOwnAndAnyOtherReadsAsOther) {
    // A set keeps equal glyphs only once, so its size matches the number of kinds only if no two
    // kinds share a glyph.
    QSet<QString> glyphs;
    for (const QString& kind : RideScreens::kMarkKinds) {
        const RouteOverlay::MarkStyle style = RouteOverlay::mark_style(kind);
        EXPECT_FALSE(style.glyph.isEmpty()) << kind.toStdString();
        EXPECT_TRUE(style.colour.isValid()) << kind.toStdString();
        glyphs.insert(style.glyph);
    }
    EXPECT_EQ(glyphs.size(), RideScreens::kMarkKinds.size());
    // Spaces around a kind and its case make no difference to the style.
    EXPECT_EQ(RouteOverlay::mark_style(" hazard ").glyph, RouteOverlay::mark_style("HAZARD").glyph);
    // A kind that is not on the sheet still gets a sign, the one for OTHER, so such a mark does
    // not vanish from the map.
    EXPECT_EQ(RouteOverlay::mark_style("SINKHOLE").glyph, RouteOverlay::mark_style("OTHER").glyph);
    EXPECT_NE(RouteOverlay::mark_style("HAZARD").colour, RouteOverlay::mark_style("CAMP").colour);
}

}  // namespace
}  // namespace kelvaro::testing
