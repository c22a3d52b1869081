// The ride detail on the offscreen platform: opened from the history, its figures in two time
// zones, marks answering taps, the elevation profile read from its pixels, and rename and
// delete signed out, signed in, offline and with the ride's creation still queued.
#include <QLabel>
#include <QScrollArea>

#include "gpx/gpx_file.h"
#include "main/screens/ride/elevation_profile.h"
#include "main/screens/ride/ride_detail_screens.h"
#include "main/screens/ride/route_thumbnail.h"
#include "main/shell/route_overlay.h"
#include "main/shell/shell_fixture.h"
#include "map_canvas/map_canvas.h"
#include "platform/colors.h"

namespace kelvaro::testing {
namespace {

// The track is 24 points from 0 to 23, so it has 23 equal steps of 0.0005° latitude, about 55.6 m
// each. Tests that turn a point index into a plot column rely on that even spacing.
constexpr int kPoints = 24;
// Points 10 to 13 have no altitude, which leaves points 0 to 9 and 14 to 23 as two separate
// stretches of the profile.
constexpr int kGapFirst = 10, kGapLast = 13;  // points without altitude

// A ride climbing north, 10 m per point, with no altitude for a few points in the middle.
Map recorded_ride(const QString& id = QStringLiteral("ride-1")) {
    // The point times start at 14:30:05 UTC and go up by 25 s. left(19) cuts the trailing Z,
    // leaving the form without a zone that the ride's own started_at uses.
    List points;
    for (int i = 0; i < kPoints; ++i) {
        const bool gap = i >= kGapFirst && i <= kGapLast;
        points.append(Map{{"client_id", QStringLiteral("p%1").arg(i)},
                          {"longitude", -92.2896},
                          {"latitude", 34.7465 + 0.0005 * i},
                          {"recorded_at", QDateTime(QDate(2026, 5, 1), QTime(14, 30, 5), Qt::UTC)
                                              .addSecs(25 * i)
                                              .toString(Qt::ISODate)
                                              .left(19)},
                          {"speed_mps", 5.0},
                          {"altitude_m", gap ? Value() : Value(180.0 + 10.0 * i)},
                          {"accuracy_m", 4.0}});
    }
    // The mark shares the place and time of point 5: 5 steps of 25 s after 14:30:05 is 14:32:10.
    List marks{Map{{"id", "m-1"},
                   {"kind", "DEEP WATER"},
                   {"severity", 1},
                   {"description", ""},
                   {"latitude", 34.7465 + 0.0005 * 5},
                   {"longitude", -92.2896},
                   {"recorded_at", "2026-05-01T14:32:10"},
                   {"ride_id", id}}};
    // The totals are set by hand and not summed from the points, whose 23 steps cover only about
    // 1.3 km. They are chosen to give round imperial figures, such as 3218.688 m for 2.0 miles.
    return Map{{"id", id},
               {"name", "River loop"},
               {"status", "COMPLETED"},
               {"started_at", "2026-05-01T14:30:05"},
               {"ended_at", "2026-05-01T14:40:05"},
               {"distance_m", 3218.688},
               {"duration_s", 600},
               {"speed_mps", 5.0},
               {"max_speed_mps", 10.0},
               {"elevation_gain_m", 30.48},
               {"points", points},
               {"waypoints", marks}};
}

// Shared steps for the ride detail tests: launch the app, store a ride, open it through the
// history and work its controls. Helpers that use ASSERT return early on failure, but that ends
// only the helper, and the calling test goes on.
class RideDetail : public ShellTest {
protected:
    void open_app(bool phone = false) {
        // The fallback is set before the launch, so requests made while the app starts also get an
        // answer: an empty list with status 200.
        service.set_fallback(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
        launch_offline({.device = phone});
    }
    void sign_in() {
        // Signing in here only fills the session fields. No login request is made, so the
        // service's request log stays free of one.
        app->access_token = QStringLiteral("access-1");
        app->refresh_token = QStringLiteral("refresh-1");
        app->account_id = QStringLiteral("rider-1");
    }
    void open_detail() {
        app->navigate("ride_history");
        // The first visible button is only a starting value. If the loop finds no ride_row, the
        // name check below fails with the name of the button that was there instead.
        QPushButton* row = visible<QPushButton>().value(0);
        for (QPushButton* b : visible<QPushButton>())
            if (b->objectName() == u"ride_row") row = b;
        ASSERT_NE(row, nullptr);
        ASSERT_EQ(row->objectName(), "ride_row");
        click(row);
        ASSERT_EQ(current(), "ride_detail");
    }
    // Scrolls the page to the control, then clicks it, as a rider would.
    void press(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        // The search climbs from the widget's parent and stops at the nearest enclosing scroll
        // area. The 20 is a vertical margin in pixels, so the control does not end up flush with
        // the edge.
        for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
            if (auto* view = qobject_cast<QScrollArea*>(w)) {
                view->ensureWidgetVisible(widget, 0, 20);
                break;
            }
        }
        click(widget);
    }
    RideDetailScreens& detail() const { return screen->group<RideDetailScreens>(); }
    // Lists the kind of each pending operation in queue order, so a test can compare the whole
    // queue at once.
    QStringList queued_kinds() const {
        QStringList kinds;
        for (const Value& op : store->data.list(u"pending")) kinds << op.to_map().text(u"kind");
        return kinds;
    }
    void reached_account(const QString& server_id) {
        // The map is taken out, changed and inserted again, which keeps the server ids of other
        // rides. Afterwards ride-1 counts as known to the account under server_id.
        Map ids = store->data.map(u"ride_server_ids");
        ids.insert("ride-1", server_id);
        store->data.insert("ride_server_ids", ids);
        store->save_store();
    }
    // Deleting takes two presses on buttons with the same text, one on the page and one in the
    // action sheet. The second search covers only the sheet's children, so it cannot pick the
    // page's button again.
    void confirm_delete() {
        press(button("DELETE RIDE"));
        ASSERT_NE(screen->action_sheet(), nullptr);
        QPushButton* confirm = nullptr;
        for (QPushButton* b : screen->action_sheet()->findChildren<QPushButton*>())
            if (b->text() == u"DELETE RIDE") confirm = b;
        click(confirm);
    }
};

TEST_F(RideDetail, HistoryPanelOpensTheRideWithItsFiguresInLocalTime) {
    open_app();
    store->update_ride(recorded_ride());
    struct Row {
        int offset_hours;
        const char* start;
    };
    // The ride starts at 14:30 UTC, which is 9:30 AM at -5 hours and 1:30 AM on May 2 at +11. The
    // last row still reads Today, so the clock's own date has to shift by the offset as well.
    for (const Row& row :
         {Row{0, "Today 2:30 PM"}, Row{-5, "Today 9:30 AM"}, Row{11, "Today 1:30 AM"}}) {
        SCOPED_TRACE(row.offset_hours);
        clock.set_offset_seconds(row.offset_hours * 3600);
        // Going home first makes each pass enter the history and the detail again under the new
        // offset.
        screen->open_screen("home");
        open_detail();
        EXPECT_TRUE(shows_label(row.start));
    }
    // A week on, the day is a date of the locale's short form.
    clock.set_offset_seconds(0);
    clock.set_utc(QDateTime(QDate(2026, 5, 8), QTime(9, 0), Qt::UTC));
    screen->open_screen("home");
    open_detail();
    EXPECT_TRUE(shows_label("5/1/26 2:30 PM"));
    EXPECT_TRUE(screen->tab_bar()->isVisible());
    // 600 s reads 10:00 and 30.48 m is 100 ft. The average comes from distance over time: 2.0
    // miles in ten minutes is 12 mph, whereas the stored speed of 5.0 m/s would give 11. The top
    // speed of 10 m/s is 22.4 mph, shown as 22.
    for (const char* text :
         {"River loop", "2.0 mi", "10:00", "100 ft", "12", "AVG MPH", "22", "TOP MPH"})
        EXPECT_TRUE(shows_label(text)) << text;
    // The map shows the whole track.
    ASSERT_TRUE(detail().route_map && detail().route_marks);
    MapCanvas* map = detail().route_map;
    const List points = store->data.map(u"rides").map(u"ride-1").list(u"points");
    // Each stored point is projected to its pixel position on the map. One point outside the map's
    // rectangle means that the view was not fitted to the whole route.
    for (const Value& p : points) {
        const QPointF at = detail().route_marks->position_in_map(p.to_map());
        EXPECT_TRUE(QRectF(map->rect()).contains(at)) << at.x() << "," << at.y();
    }
    // Back returns to the history.
    app->go_back();
    EXPECT_EQ(current(), "ride_history");
}

// Wide, the history keeps its list and shows the chosen ride beside it; deleting it leaves the
// history with the next ride shown.
TEST_F(RideDetail, AWideHistoryShowsTheRideBesideItsList) {
    service.set_fallback(
        [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
    launch_offline({.size = {1280, 800}, .device = false});
    store->update_ride(recorded_ride("ride-1"));
    Map second = recorded_ride("ride-2");
    second.insert("name", "Ridge run");
    // Starting an hour after ride-1 makes this the newest ride, so it takes the first row and is
    // the one shown at the start.
    second.insert("started_at", "2026-05-01T15:30:05");
    store->update_ride(second);
    app->navigate("ride_history");
    // In the wide layout the list's own title can be visible beside the ride's. The lambda skips
    // the text Ride history and returns the other title, or an empty string when there is none.
    const auto header = [this] {
        for (QLabel* l : visible<QLabel>())
            if (l->objectName() == u"header_title" && l->text() != u"Ride history")
                return l->text();
        return QString();
    };
    EXPECT_EQ(header(), "Ridge run");  // the newest, at first
    QList<QPushButton*> rows;
    for (QPushButton* b : visible<QPushButton>())
        if (b->objectName() == u"ride_row") rows << b;
    ASSERT_EQ(rows.size(), 2);
    ASSERT_NE(button("EXPORT GPX"), nullptr);
    // Both positions are mapped to the screen widget, because x values relative to different
    // parents cannot be compared. The export button must begin to the right of the row's right
    // edge.
    EXPECT_GT(button("EXPORT GPX")->mapTo(screen.get(), QPoint()).x(),
              rows[0]->mapTo(screen.get(), QPoint()).x() + rows[0]->width());
    click(rows[1]);  // River loop
    // Choosing a row in the wide layout changes the ride shown but not the current screen, unlike
    // the narrow layout, where open_detail expects ride_detail.
    EXPECT_EQ(current(), "ride_history");
    EXPECT_EQ(header(), "River loop");
    confirm_delete();
    EXPECT_EQ(current(), "ride_history");
    EXPECT_EQ(header(), "Ridge run");
    EXPECT_FALSE(store->data.map(u"rides").contains(u"ride-1"));
}

TEST_F(RideDetail, HomeShowsTheLastRideAndOpensIt) {
    open_app();
    store->update_ride(recorded_ride());
    screen->open_screen("home");
    QPushButton* row = nullptr;
    for (QPushButton* b : visible<QPushButton>())
        if (b->objectName() == u"ride_row") row = b;
    ASSERT_NE(row, nullptr);
    // The expected start text comes from the same function and clock that the app has, so this
    // test does not depend on the date. The check for an empty text keeps the comparisons below
    // from passing on nothing.
    const QString when = ride_start_text(recorded_ride().text(u"started_at"), clock);
    ASSERT_FALSE(when.isEmpty());
    EXPECT_TRUE(row->accessibleName().startsWith("River loop, " + when + ", 2.0 mi"))
        << row->accessibleName().toStdString();
    // The page is taller than the screen; the row's lines (name, start, figures) must still
    // each have their room, beside the route's thumbnail.
    const QList<QLabel*> lines = row->findChildren<QLabel*>();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[1]->text(), when);
    for (int i = 0; i < 3; ++i) {
        // A label squeezed below its size hint would cut off its text, so each height is compared
        // with the hint. The next checks keep the lines from overlapping and the last one inside
        // the row.
        EXPECT_GE(lines[i]->height(), lines[i]->sizeHint().height()) << i;
        if (i > 0) {
            EXPECT_GE(lines[i]->y(), lines[i - 1]->geometry().bottom()) << i;
        }
    }
    EXPECT_LE(lines[2]->geometry().bottom(), row->height());
    auto* thumbnail = row->findChild<RouteThumbnail*>();
    ASSERT_NE(thumbnail, nullptr);
    // A route needs at least two points to be drawn as a line.
    EXPECT_GE(thumbnail->shape().size(), 2u);
    EXPECT_LE(thumbnail->geometry().right(), lines[0]->x());
    click(row);
    EXPECT_EQ(current(), "ride_detail");
}

TEST_F(RideDetail, AMarkAnswersATapWithItsKind) {
    open_app();
    store->update_ride(recorded_ride());
    open_detail();
    MapCanvas* map = detail().route_map;
    ASSERT_NE(map, nullptr);
    // Into view first: the page scrolls, the map sits near its top.
    const Map mark = store->data.map(u"rides").map(u"ride-1").list(u"waypoints").at(0).to_map();
    // The click position comes from the overlay's own projection of the mark, so the test holds
    // whatever zoom and centre the map has chosen.
    const QPoint at = detail().route_marks->position_in_map(mark).toPoint();
    ASSERT_TRUE(map->rect().contains(at));
    QTest::mouseClick(window(), Qt::LeftButton, {}, map->mapTo(screen.get(), at));
    EXPECT_EQ(toast(), "DEEP WATER");
    // A tap away from any mark says nothing new.
    screen->_show_toast("cleared");
    QTest::mouseClick(window(), Qt::LeftButton, {}, map->mapTo(screen.get(), at + QPoint(0, 60)));
    EXPECT_EQ(toast(), "cleared");
}

// Rows of line pixels per column of the plot.
int topmost_line_pixel(const QImage& image, int column) {
    // The scan runs from the top down, so the result is the highest line pixel in the column. A
    // smaller value means a higher altitude, and -1 means that no line crosses the column.
    for (int y = 0; y < image.height(); ++y) {
        const QColor c = image.pixelColor(column, y);
        // The tolerance of 40 per channel accepts pixels that smoothing has blended slightly with
        // the background.
        if (std::abs(c.red() - COLORS.green.red()) < 40 &&
            std::abs(c.green() - COLORS.green.green()) < 40 &&
            std::abs(c.blue() - COLORS.green.blue()) < 40)
            return y;
    }
    return -1;
}

TEST_F(RideDetail, AGpsGapIsListedOnTheProfileAndInTheSummary) {
    open_app();
    Map ride = recorded_ride();
    // The receiver lost the rider for 4:10 before point 18, which lies 2 km on.
    List points;
    for (qsizetype i = 0; i < kPoints; ++i) {
        Map p = ride.list(u"points").at(i).to_map();
        // Points 18 to 23 all move by 0.02°, about 2.2 km. Only the step from 17 to 18 becomes
        // long, and the spacing after it stays as it was.
        if (i >= 18) p.insert(QStringLiteral("latitude"), p.real(u"latitude") + 0.02);
        points.append(p);
    }
    ride.insert(QStringLiteral("points"), points);
    // The second segment starts at index 18, the same index that the gap record names as its
    // point.
    ride.insert(QStringLiteral("segment_starts"), List{0, 18});
    ride.insert(QStringLiteral("gps_gaps"),
                List{Map{{"point", 18}, {"seconds", 250.0}, {"metres", 2250.0}}});
    ride.insert(QStringLiteral("dropped_fixes"),
                Map{{"accuracy", 2}, {"jump", 1}, {"off_globe", 0}});
    store->update_ride(ride);
    open_detail();
    auto* profile = screen->findChild<ElevationProfile*>();
    ASSERT_NE(profile, nullptr);
    // The missing altitudes at points 10 to 13 do not count as a GPS gap, so exactly one is
    // expected.
    ASSERT_EQ(profile->gaps().size(), 1u);
    // Where the gap fell along the ridden distance: 17 steps of 0.0005° of latitude.
    EXPECT_NEAR(profile->gaps()[0].distance_m, 17 * 55.597, 1.0);
    EXPECT_EQ(profile->gaps()[0].seconds, 250.0);
    EXPECT_TRUE(profile->accessibleDescription().contains("GPS gap of 4:10"));
    // The line breaks at the gap and an orange mark stands there.
    const QImage image = profile->grab().toImage();
    const QRectF area = profile->plot_area();
    // The jump itself is not counted as ridden distance. There are 17 steps before the gap and 5
    // after it, so the mark stands at 17/22 of the width and not at 17/23. Adding 0.5 rounds to
    // the nearest column.
    const int x = int(area.left() + area.width() * 17.0 / 22.0 + 0.5);
    int orange = 0;
    for (int y = int(area.top()); y < int(area.bottom()); ++y) {
        const QColor c = image.pixelColor(x, y);
        if (std::abs(c.red() - COLORS.orange.red()) < 40 &&
            std::abs(c.green() - COLORS.orange.green()) < 40 &&
            std::abs(c.blue() - COLORS.orange.blue()) < 40)
            ++orange;
    }
    // More than ten orange pixels in one column means a tall mark and not a stray dot.
    EXPECT_GT(orange, 10);
    QLabel* summary = screen->findChild<QLabel*>("ride_health_summary");
    ASSERT_NE(summary, nullptr);
    // The total of 3 is 2 vague plus 1 jump, and 250 s is written as 4:10. The off_globe count is
    // zero and gets no entry in the text.
    EXPECT_EQ(summary->text(),
              QString::fromUtf8("1 GPS gap (4:10) · 3 fixes dropped: 2 vague, 1 jump"));
}

TEST_F(RideDetail, ProfileRisesWithTheClimbAndBreaksWhereAltitudeIsMissing) {
    open_app();
    store->update_ride(recorded_ride());
    open_detail();
    auto* profile = screen->findChild<ElevationProfile*>();
    ASSERT_NE(profile, nullptr);
    ASSERT_EQ(profile->runs().size(), 2u);
    const QImage image = profile->grab().toImage();
    const QRectF area = profile->plot_area();
    // Distance grows evenly with the index, so index / 23 is also the share of the plot's width.
    // Index 2.5 falls midway between points 2 and 3, about 11% across.
    const auto column_at = [&](double point_index) {
        return int(area.left() + area.width() * point_index / (kPoints - 1));
    };
    const int early = topmost_line_pixel(image, column_at(2.5));
    const int later = topmost_line_pixel(image, column_at(7.5));
    const int last = topmost_line_pixel(image, column_at(20.5));
    // A column without a line gives -1, which would compare as higher than any real pixel. These
    // two must be found before their order means anything.
    ASSERT_GE(early, 0);
    ASSERT_GE(later, 0);
    EXPECT_LT(later, early);  // higher on screen: the climb rises
    EXPECT_LT(last, later);
    // The line ends at point 9 and resumes at point 14. Sampling from index 9.4 to 13.4 in quarter
    // steps keeps clear of both ends, where the width of the stroke could reach into the column.
    for (double i = kGapFirst - 0.6; i <= kGapLast + 0.6; i += 0.25) {
        EXPECT_EQ(topmost_line_pixel(image, column_at(i)), -1) << "no line in the gap at " << i;
    }
}

TEST_F(RideDetail, RenameAndDeleteLeaveTheRightPhoneStateQueueAndServiceCalls) {
    struct Row {
        const char* name;
        bool signed_in;
        bool on_account;
        bool offline;
        bool creation_queued;
        QStringList queue_after_rename;
        QStringList queue_after_delete;
        QStringList service_calls;  // "METHOD path" in order
    };
    // A ride that exists only on the phone queues nothing. One on the account queues its change
    // until the service can be reached, and a delete replaces the rename still waiting. With the
    // creation still queued, a rename adds no operation and a delete empties the queue, so the
    // service never hears of the ride.
    const QList<Row> rows{
        {"signed out, phone only", false, false, false, false, {}, {}, {}},
        {"signed out, on the account",
         false,
         true,
         false,
         false,
         {"rename_ride"},
         {"delete_ride"},
         {}},
        {"signed in, on the account",
         true,
         true,
         false,
         false,
         {},
         {},
         {"PATCH /api/v1/rides/900/", "DELETE /api/v1/rides/900/"}},
        {"signed in, offline", true, true, true, false, {"rename_ride"}, {"delete_ride"}, {}},
        {"signed in, creation still queued",
         true,
         false,
         true,
         true,
         {"create_ride", "finish_ride"},
         {},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fresh();
        open_app();
        // create_ride and finish_ride each leave an operation in the queue, while update_ride only
        // stores the ride. That difference sets up the row with a queued creation.
        if (row.creation_queued) {
            store->create_ride(recorded_ride());
            store->finish_ride(recorded_ride());
        } else {
            store->update_ride(recorded_ride());
        }
        if (row.on_account) reached_account("900");
        if (row.signed_in) sign_in();
        // Pointing the client at a port where no service is expected makes its requests fail while
        // the session stays signed in.
        if (row.offline) api->base_url = QStringLiteral("http://127.0.0.1:1/api/v1");
        service.on_prefix("PATCH", "/api/v1/rides/", LoopbackResponse::json(200, Map{}));
        service.on_prefix("DELETE", "/api/v1/rides/", LoopbackResponse::json(204, Map{}));
        open_detail();
        // Requests made during launch and navigation are dropped here, so the list compared below
        // holds only what the rename and the delete caused.
        service.clear_requests();

        QLineEdit* name = visible<QLineEdit>().value(0);
        ASSERT_NE(name, nullptr);
        name->clear();
        // The typed name has leading, doubled and trailing spaces. The stored name, the label and
        // the request must all carry the tidied form.
        QTest::keyClicks(name, "  Cedar  ridge ");
        press(button("RENAME"));
        EXPECT_EQ(toast(), "Ride renamed");
        EXPECT_EQ(store->data.map(u"rides").map(u"ride-1").text(u"name"), "Cedar ridge");
        EXPECT_TRUE(shows_label("Cedar ridge"));
        // Only a signed-in client that can reach the service empties its queue, so only then is
        // there an end to wait for. The other rows just let pending events run.
        if (row.signed_in && !row.offline) {
            ASSERT_TRUE(wait_until([&] { return store->pending_count() == 0; }));
        } else {
            settle();
        }
        EXPECT_EQ(queued_kinds(), row.queue_after_rename);

        confirm_delete();
        EXPECT_EQ(toast(), "Ride deleted");
        EXPECT_EQ(current(), "ride_history");
        EXPECT_FALSE(store->data.map(u"rides").contains(u"ride-1"));
        if (row.signed_in && !row.offline) {
            ASSERT_TRUE(wait_until([&] { return store->pending_count() == 0; }));
        } else {
            settle();
        }
        EXPECT_EQ(queued_kinds(), row.queue_after_delete);
        QStringList calls;
        for (const auto& request : service.requests())
            if (request.path.startsWith("/api/v1/rides/"))
                calls << request.method + u' ' + request.path;
        EXPECT_EQ(calls, row.service_calls);
        if (row.signed_in && !row.offline) {
            const auto patches = service.requests_to("PATCH", "/api/v1/rides/900/");
            ASSERT_EQ(patches.size(), 1);
            EXPECT_EQ(patches[0].json().value_or(Value()).to_map().text(u"name"), "Cedar ridge");
        }
        // Whatever was queued is still replayable: it names the ride and its server id.
        for (const Value& op : store->data.list(u"pending")) {
            // The ride has already left the store, so the queued delete has to carry the id
            // itself.
            const Map payload = op.to_map().map(u"payload");
            EXPECT_EQ(payload.text(u"id"), "ride-1");
        }
    }
}

TEST_F(RideDetail, ExportWritesTheFileTheRiderChose) {
    open_app();
    store->update_ride(recorded_ride());
    open_detail();
    QString suggested;
    const QString target = dir.filePath("exported.gpx");
    // Replacing this callback stands in for the save dialog. It records the name offered to the
    // rider and returns the path to write.
    detail().choose_export_path = [&](const QString& name) {
        suggested = name;
        return target;
    };
    press(button("EXPORT GPX"));
    EXPECT_EQ(suggested, "River-loop-2026-05-01.gpx");
    ASSERT_TRUE(wait_until([&] { return toast() == "Ride exported as exported.gpx"; }));
    const GpxRead read = read_gpx_file(target);
    EXPECT_EQ(read.points.size(), kPoints);
    // Cancelling the dialog writes nothing and says nothing.
    detail().choose_export_path = [](const QString&) { return QString(); };
    // The toast still shows the first export's message, so it is replaced to make a second one
    // noticeable.
    screen->_show_toast("cleared");
    press(button("EXPORT GPX"));
    settle();
    EXPECT_EQ(toast(), "cleared");
}

TEST_F(RideDetail, OnAPhoneTheExportGoesToTheShareSheet) {
    plugin.export_directory = dir.filePath("cache/exports");
    open_app(true);
    store->update_ride(recorded_ride());
    open_detail();
    // On a phone this callback must not be called at all, so reaching it fails the test.
    detail().choose_export_path = [](const QString&) {
        ADD_FAILURE() << "a phone shares instead of asking where to save";
        return QString();
    };
    press(button("EXPORT GPX"));
    ASSERT_TRUE(wait_until([&] { return !plugin.shared_files.isEmpty(); }));
    const QString path = plugin.export_directory + "/River-loop-2026-05-01.gpx";
    // Each shared file is recorded as path, media type and title, joined by bars.
    EXPECT_EQ(plugin.shared_files,
              QStringList{path + "|application/gpx+xml|River-loop-2026-05-01.gpx"});
    const GpxRead read = read_gpx_file(path);
    EXPECT_EQ(read.points.size(), kPoints);

    // The export runs again with only the sharing set to fail, so the message must come from that
    // step.
    plugin.share_succeeds = false;
    press(button("EXPORT GPX"));
    ASSERT_TRUE(wait_until([&] { return toast() == "The ride could not be shared"; }));
}

TEST_F(RideDetail, ABlankNameIsRefusedAndALiveRideIsNotDeleted) {
    open_app();
    screen->open_screen("home");
    ride_screens()._start_ride();
    // The ride being recorded is selected by id and opened directly, without going through the
    // history.
    data().selected_ride_id = recorder->ride.text(u"id");
    app->navigate("ride_detail");
    EXPECT_FALSE(detail()._rename_selected("   "));
    // The delete is called without its confirmation sheet, so the refusal has to come from the
    // delete itself.
    detail()._delete_selected();
    EXPECT_EQ(toast(), "Finish the ride before deleting it");
    EXPECT_TRUE(store->data.map(u"rides").contains(recorder->ride.text(u"id")));
    // Nothing selected: the detail goes back instead of drawing.
    screen->open_screen("home");
    // No stored ride has this id. The detail was entered from home, so going back must end there.
    data().selected_ride_id = "missing";
    app->navigate("ride_detail");
    EXPECT_EQ(current(), "home");
}

}  // namespace
}  // namespace kelvaro::testing
