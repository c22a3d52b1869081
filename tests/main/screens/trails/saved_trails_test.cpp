// GPX import on the offscreen platform: real files from public test suites become saved trails
// of the phone, shown in saved trails and on the map; a file without a track says so.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QThreadPool>

#include "gpx/gpx_writer.h"
#include "main/screens/trails/gpx_import.h"
#include "main/screens/trails/saved_trail_screens.h"
#include "main/screens/trails/trail_screens.h"
#include "main/shell/route_overlay.h"
#include "main/shell/shell_fixture.h"
#include "map_canvas/map_canvas.h"
#include "platform/colors.h"
#include "records/ride_view.h"

namespace kelvaro::testing {
namespace {

// Drives a GPX import the way a rider does: the saved trails page is opened, the path chooser is
// replaced by one that answers at once, the button is pressed and the worker awaited. Results are
// then read from three places: the toast, the phone's trails in the store, and the map screens.
class SavedTrails : public ShellTest {
protected:
    // Reaches the page through the offline screen's OPEN button rather than directly, so that
    // entry is tested too. With `phone` set the app launches with a device, where the file picker
    // belongs to the plugin and not to `choose_import_path`.
    void open_saved_trails(bool phone = false) {
        // Set before the launch, because the app may ask the service as soon as it starts. A
        // request without a route of its own then gets an empty list, so no trail from the service
        // can mix with the imported ones.
        service.set_fallback(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
        launch_offline({.device = phone});
        screen->open_screen("offline");
        click(button("OPEN"));
        ASSERT_EQ(current(), "saved_trails");
    }
    SavedTrailScreens& saved() const { return screen->group<SavedTrailScreens>(); }
    // Imports the file and waits for its worker.
    void import(const QString& path) {
        // Captures the path by value, since the chooser stays installed after this helper returns
        // and a later press of the button would call it again.
        saved().choose_import_path = [path] { return path; };
        click(button("IMPORT GPX"));
        finish_import();
    }
    // Returns once `importing()` is false, which covers success, refusal and a pending question
    // alike. For a file cut short the action sheet is already up by then, so callers must check
    // the toast or the sheet to learn how the import ended.
    void finish_import() {
        ASSERT_TRUE(wait_until([&] { return !saved().importing(); }));
    }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT and not ASSERT, because an ASSERT can't be used in a function that returns a
        // value. The file is closed when `file` goes out of scope at the return, so its bytes are
        // on disk before the path reaches an import.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
};

TEST_F(SavedTrails, RealGpxFilesBecomeSavedTrailsOnTheMap) {
    struct Row {
        const char* file;
        const char* name;
        qsizetype parts;  // drawable segments
        qsizetype marks;  // the file's waypoints
    };
    // The expected name is the file's name without its extension. The counts differ by file:
    // cerknicko-jezero must give 7 separate lines and 7 marks, while river_loop gives 1 line and
    // no mark.
    for (const Row& row : {Row{"river_loop.gpx", "river_loop", 1, 0}, Row{"trek.gpx", "trek", 1, 0},
                           Row{"cerknicko-jezero.gpx", "cerknicko-jezero", 7, 7},
                           Row{"mousehole_to_paul.gpx", "mousehole_to_paul", 1, 2},
                           // A one-point track beside two routes: the routes are the lines.
                           Row{"gpx1.1_with_all_fields.gpx", "gpx1.1_with_all_fields", 2, 2}}) {
        SCOPED_TRACE(row.file);
        // Starts over for each row. The checks below expect exactly one phone trail and one saved
        // id, which would fail from the second row on if the earlier import were still in the
        // store.
        fresh();
        open_saved_trails();
        import(QStringLiteral(KELVARO_FIXTURE_DIR "/") + row.file);
        EXPECT_EQ(toast(), QStringLiteral("Imported %1 as a saved trail").arg(row.name));
        const List trails = phone_trails(*store);
        ASSERT_EQ(trails.size(), 1);
        const Map trail = trails.at(0).to_map();
        EXPECT_EQ(trail.text(u"name"), row.name);
        EXPECT_EQ(trail.list(u"geometry_parts").size(), row.parts);
        EXPECT_EQ(trail.list(u"marks").size(), row.marks);
        EXPECT_TRUE(trail.text(u"id").startsWith(kImportedTrailPrefix));
        EXPECT_EQ(store->data.list(u"saved_trails").size(), 1);
        // Listed here, drawn on the map, and opened like any trail.
        QPushButton* listed = nullptr;
        // The row may carry the name as its accessible name or as its text, so either counts. A
        // prefix is enough, because a row can show more than the name.
        for (QPushButton* b : visible<QPushButton>())
            if (b->accessibleName().startsWith(row.name) || b->text().startsWith(row.name))
                listed = b;
        ASSERT_NE(listed, nullptr);
        screen->open_screen("map");
        MapCanvas* map = screen->group<TrailScreens>().discovery_map;
        ASSERT_NE(map, nullptr);
        const List drawn = map->trail_rows;
        EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [&](const Value& t) {
            return t.to_map().text(u"id") == trail.text(u"id");
        }));
        // A trail of the phone is never sent to the account.
        app->selected_trail = trail;
        app->navigate("trail_detail");
        EXPECT_TRUE(shows_label(row.name));
        // The overlay exists just when the file had waypoints: null for river_loop with 0 marks,
        // present for mousehole_to_paul with 2. Code that uses `trail_marks` must therefore allow
        // for null.
        EXPECT_EQ(screen->group<TrailScreens>().trail_marks != nullptr, row.marks > 0);
        EXPECT_TRUE(service.requests_to("POST", "/api/v1/trails/" + trail.text(u"id") + "/save/")
                        .isEmpty());
    }
}

TEST_F(SavedTrails, AFilesWaypointsAreTheTrailsMarksOnItsMap) {
    open_saved_trails();
    import(KELVARO_FIXTURE_DIR "/cerknicko-jezero.gpx");
    const Map trail = phone_trails(*store).at(0).to_map();
    app->selected_trail = trail;
    app->navigate("trail_detail");
    RouteOverlay* marks = screen->group<TrailScreens>().trail_marks;
    ASSERT_NE(marks, nullptr);
    // The description lists the marks' names in the file's order. The taps below rely on that
    // order: index 1 is BACK T TH and index 2 is BIRDS NEST.
    EXPECT_TRUE(marks->accessibleDescription().startsWith("001, BACK T TH, BIRDS NEST"));
    // The map shows the whole trail with its marks; a tap on one tells its name and note.
    MapCanvas* map = qobject_cast<MapCanvas*>(marks->parentWidget());
    ASSERT_NE(map, nullptr);
    for (const Value& item : trail.list(u"marks"))
        EXPECT_TRUE(map->rect().contains(marks->position_in_map(item.to_map()).toPoint()));
    const struct {
        qsizetype mark;
        const char* toast;
    } taps[] = {{1, "BACK T TH: BACK TO THE ROOTS"}, {2, "BIRDS NEST"}};
    // Mark 1 has a note, so its toast reads "name: note"; mark 2 has none, so the toast is the
    // name alone, without a trailing colon.
    for (const auto& tap : taps) {
        const QPoint at =
            marks->position_in_map(trail.list(u"marks").at(tap.mark).to_map()).toPoint();
        // The click goes to the window and not to the overlay, so it takes the same route as a
        // finger. `position_in_map` answers in the map's coordinates, and `mapTo` turns those into
        // the screen's.
        QTest::mouseClick(window(), Qt::LeftButton, {}, map->mapTo(screen.get(), at));
        EXPECT_EQ(toast(), tap.toast);
    }

    // The map screen draws them too, over its own view: centred on a mark, there it is.
    const QString kinds = marks->accessibleDescription();
    const Map first = trail.list(u"marks").at(0).to_map();
    // Set before the map screen opens, since the new map takes its centre from here. A QPointF
    // holds longitude as x and latitude as y; swapped, the mark would be far outside the view.
    data().map_center = QPointF(first.real(u"longitude"), first.real(u"latitude"));
    screen->open_screen("map");
    const TrailScreens& trails = screen->group<TrailScreens>();
    ASSERT_NE(trails.discovery_marks, nullptr);
    EXPECT_EQ(trails.discovery_marks->accessibleDescription(), kinds);
    MapCanvas* discovery = trails.discovery_map;
    ASSERT_NE(discovery, nullptr);
    EXPECT_EQ(discovery->center, data().map_center);
    // Samples six pixels to the right of the mark's own point, so the colour must fill the dot at
    // least that far out. `grab()` paints a widget together with its children, which is how the
    // overlay's dot gets into the map's image.
    const QPoint dot = trails.discovery_marks->position_in_map(first).toPoint() + QPoint(6, 0);
    // In the colour of its kind.
    EXPECT_EQ(discovery->grab().toImage().pixelColor(dot),
              RouteOverlay::mark_style(RideView::mark_kind(first)).colour);
}

TEST_F(SavedTrails, AFileWithoutATrackSaysSoAndKeepsNothing) {
    open_saved_trails();
    // A waypoint and a track of a single point: one point draws no line, so the file counts as
    // having no track, and its waypoint isn't kept on its own either.
    const QString marks_only = write(
        "marks_only.gpx",
        R"(<?xml version="1.0"?><gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1">)"
        R"(<wpt lat="34.7" lon="-92.3"><name>Gate</name></wpt>)"
        R"(<trk><trkseg><trkpt lat="34.7" lon="-92.3"/></trkseg></trk></gpx>)");
    const QString not_gpx = write("notes.gpx", "just some notes\n");
    // Three different failures, one answer: valid GPX without a line, text that isn't XML, and a
    // path where no file exists. The toast gives the full file name with its extension, unlike the
    // toast of a successful import.
    for (const QString& path : {marks_only, not_gpx, dir.filePath("missing.gpx")}) {
        SCOPED_TRACE(path.toStdString());
        import(path);
        EXPECT_EQ(toast(), QFileInfo(path).fileName() + " holds no track or route to import");
    }
    EXPECT_TRUE(phone_trails(*store).empty());
    EXPECT_TRUE(store->data.list(u"saved_trails").empty());
    EXPECT_TRUE(shows_label("No saved trails yet"));
}

TEST_F(SavedTrails, AFileCutShortIsRefusedUnlessTheRiderTakesThePartRead) {
    open_saved_trails();
    // A real logger's file cut off at 60 % of its bytes, mid-element.
    QFile real(KELVARO_FIXTURE_DIR "/mtk_logger.gpx");
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    const QByteArray bytes = real.readAll();
    const QByteArray cut = bytes.left(bytes.size() * 6 / 10);
    const qint64 lines = cut.count('\n') + 1;
    const QString path = write("mtk_logger.gpx", cut);
    const GpxRead read = read_gpx_file(path);
    // Guards the test's own input. If the cut happened to leave a readable file, the import would
    // succeed without asking and the checks below would say nothing about broken files.
    ASSERT_TRUE(read.ends_early);
    import(path);
    ASSERT_NE(screen->action_sheet(), nullptr);
    QString body;
    // Joins the text of all the sheet's labels, so the check doesn't depend on which label holds
    // the message.
    for (QLabel* label : screen->action_sheet()->findChildren<QLabel*>()) body += label->text();
    EXPECT_TRUE(body.contains(
        QStringLiteral("mtk_logger.gpx: the file ends early at line %1; nothing imported")
            .arg(lines)))
        << body.toStdString();
    EXPECT_TRUE(phone_trails(*store).empty());
    click(button("CANCEL"));
    EXPECT_TRUE(phone_trails(*store).empty());

    import(path);
    click(button("IMPORT THE PART READ"));
    EXPECT_EQ(toast(), QStringLiteral("Imported the part of mtk_logger before the break (the file "
                                      "ends early at line %1) as a saved trail")
                           .arg(lines));
    ASSERT_EQ(phone_trails(*store).size(), 1);
}

TEST_F(SavedTrails, ALargeFileIsReadOffTheScreenWithItsProgressAndACancelThatKeepsNothing) {
    open_saved_trails();
    const QString path = KELVARO_FIXTURE_DIR "/skytraq-miniHomer2_8.gpx";
    // The file must be larger than the screen's progress threshold; a smaller fixture would make
    // the checks on the bar meaningless.
    ASSERT_GT(QFileInfo(path).size(), SavedTrailScreens::kProgressBytes);
    // Looks the bar up anew at each call, because it comes and goes with the import and a pointer
    // kept from before a cancel could be stale.
    const auto progress_bar = [&]() -> QProgressBar* {
        for (QProgressBar* bar : visible<QProgressBar>())
            if (bar->accessibleName() == "Import progress") return bar;
        return nullptr;
    };
    saved().choose_import_path = [path] { return path; };
    click(button("IMPORT GPX"));
    // The tap came back before the file was read: its progress is shown, with a cancel.
    EXPECT_TRUE(saved().importing());
    EXPECT_TRUE(phone_trails(*store).empty());
    EXPECT_TRUE(shows_label("Importing skytraq-miniHomer2_8.gpx"));
    ASSERT_NE(progress_bar(), nullptr);
    // One at a time.
    saved()._import_gpx_file(KELVARO_FIXTURE_DIR "/river_loop.gpx");
    // The refusal names the file already being read, not river_loop.gpx, which was asked for
    // second.
    EXPECT_EQ(toast(), "skytraq-miniHomer2_8.gpx is still being imported");
    click(button("CANCEL IMPORT"));
    EXPECT_EQ(toast(), "Import cancelled; nothing was kept");
    // Cancelling takes effect at once for the rider: the page is idle and the bar gone, though the
    // worker may still be running.
    EXPECT_FALSE(saved().importing());
    EXPECT_EQ(progress_bar(), nullptr);
    // The worker's end, whenever it comes, keeps nothing.
    QThreadPool::globalInstance()->waitForDone();
    // Waiting for the pool ends the worker, but a result it posted to this thread arrives only
    // when events are processed. Without this call the store would be empty simply because the
    // result had not been delivered yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(phone_trails(*store).empty());
    EXPECT_TRUE(store->data.list(u"saved_trails").empty());
    EXPECT_EQ(toast(), "Import cancelled; nothing was kept");

    // Again, to its end: the bar moves, then the trail is kept and the bar is gone.
    click(button("IMPORT GPX"));
    QProgressBar* bar = progress_bar();
    ASSERT_NE(bar, nullptr);
    int most = 0;
    // Records the highest value while the import runs, because the bar no longer exists when it
    // ends and can't be asked then.
    QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { most = std::max(most, v); });
    finish_import();
    EXPECT_GT(most, 0);
    EXPECT_EQ(toast(), "Imported skytraq-miniHomer2_8 as a saved trail");
    EXPECT_EQ(phone_trails(*store).size(), 1);
    EXPECT_EQ(progress_bar(), nullptr);
}

TEST_F(SavedTrails, OnAPhoneThePickedDocumentImportsUnderTheNameItShowed) {
    open_saved_trails(true);
    click(button("IMPORT GPX"));
    // On a phone the press only asks the plugin for a document. The import starts later, when
    // `document_selected` brings a path and a name.
    EXPECT_EQ(plugin.calls.count("pickGpxDocument"), 1);
    // The plugin hands over its own copy of the document, and the name the picker showed.
    const QString copy = dir.filePath("picked-1.gpx");
    ASSERT_TRUE(QFile::copy(KELVARO_FIXTURE_DIR "/river_loop.gpx", copy));
    emit plugin.document_selected(copy, "Ouachita loop.gpx");
    finish_import();
    EXPECT_EQ(toast(), "Imported Ouachita loop as a saved trail");
    ASSERT_EQ(phone_trails(*store).size(), 1);
    EXPECT_EQ(phone_trails(*store).at(0).to_map().text(u"name"), "Ouachita loop");

    // The picker's name is used for failures too: the toast says photos.zip, although the copy on
    // disk is picked-2.gpx. The river loop imported before stays the phone's one trail.
    emit plugin.document_selected(write("picked-2.gpx", "PK\x03\x04 not a track"), "photos.zip");
    finish_import();
    EXPECT_EQ(toast(), "photos.zip holds no track or route to import");
    emit plugin.document_error("The file could not be read.");
    EXPECT_EQ(toast(), "The file could not be read.");
    EXPECT_EQ(phone_trails(*store).size(), 1);
}

TEST(GpxImportMarks, OurOwnExportsMarksComeBackWithTheirKindSeverityAndNote) {
    QBuffer out;
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    GpxWriter writer(out, "Ride", std::nullopt);
    writer.waypoint(
        {34.70, -92.30, std::nullopt, "DEEP WATER", "DEEP WATER: knee deep", "Severity 3"});
    writer.waypoint({34.71, -92.31, std::nullopt, "", "", "Gate"});
    writer.waypoint({34.72, -92.32, std::nullopt, "", "", ""});
    // Two points are the least that make a line, and waypoints without a line give no trail at
    // all.
    for (const double lat : {34.70, 34.71}) {
        GpxPoint p;
        p.latitude = lat;
        p.longitude = -92.30;
        writer.point(p);
    }
    ASSERT_TRUE(writer.finish());
    const std::optional<Map> trail = trail_from_gpx(parse_gpx(out.data()), "gpx-1", "Ride");
    ASSERT_TRUE(trail);
    const List marks = trail->list(u"marks");
    ASSERT_EQ(marks.size(), 3);
    const Map deep = marks.at(0).to_map();
    // The writer's texts are taken apart again: the name becomes the kind, "Severity 3" becomes
    // the number 3, and the description loses its leading "DEEP WATER: ", leaving "knee deep". The
    // coordinates are compared exactly, so they must survive the trip through text unchanged.
    EXPECT_EQ(deep.text(u"kind"), "DEEP WATER");
    EXPECT_EQ(deep.integer(u"severity"), 3);
    EXPECT_EQ(deep.text(u"description"), "knee deep");
    EXPECT_EQ(deep.real(u"latitude"), 34.70);
    EXPECT_EQ(deep.real(u"longitude"), -92.30);
    // Without a name, the file's own type names the mark; without either, it is a waypoint.
    EXPECT_EQ(marks.at(1).to_map().text(u"kind"), "Gate");
    EXPECT_EQ(marks.at(1).to_map().integer(u"severity"), 1);
    EXPECT_EQ(marks.at(2).to_map().text(u"kind"), "WAYPOINT");
    EXPECT_NE(marks.at(0).to_map().text(u"id"), marks.at(1).to_map().text(u"id"));
}

TEST(GpxImportThinning, KeepsTheShapeWithinAMetre) {
    // A straight run of 1,000 points with one bend: the straight parts collapse, the bend stays.
    GpxRead read;
    for (int i = 0; i < 1000; ++i) {
        GpxPoint p;
        p.latitude = 34.7 + 0.00001 * i;
        p.longitude = -92.3 + (i > 500 ? 0.00001 * (i - 500) : 0.0);
        // Starts a segment at the first point alone, so all 1,000 points form one line. The track
        // runs due north up to point 500 and then bears north-east.
        p.starts_segment = i == 0;
        read.points.append(p);
    }
    const auto trail = trail_from_gpx(read, "gpx-1", "Bend");
    ASSERT_TRUE(trail.has_value());
    const List line = trail->list(u"geometry");
    EXPECT_LE(line.size(), 4);  // the ends, the bend, at most a window's edge
    // A vertex is [longitude, latitude], so index 1 is the latitude, 34.705 at the bend. The
    // tolerance of 1e-9 degrees is about a tenth of a millimetre, while the neighbouring points
    // are about a metre away, so no other point can pass for the bend.
    EXPECT_TRUE(std::any_of(line.begin(), line.end(), [](const Value& vertex) {
        return std::abs(vertex.to_list().at(1).to_real() - (34.7 + 0.00001 * 500)) < 1e-9;
    }));
    // About 556 m north and 718 m on the slant make 1,274 m, or 0.79 mi. The straight way between
    // the ends is about 1,201 m and would read 0.7 mi.
    EXPECT_EQ(trail->text(u"distance"), "0.8 mi");  // every recorded point counts
}

// Metres from `p` to the segment a-b, in a flat frame around the segment's middle.
double metres_to_segment(QPointF p, QPointF a, QPointF b) {
    const double lat0 = (a.y() + b.y()) / 2.0 * M_PI / 180.0;
    // Metres in one degree of latitude, about 111,195. A degree of longitude is shorter by the
    // cosine of the latitude, which `flat` applies to x.
    const double k = 6371000.0 * M_PI / 180.0;
    const auto flat = [&](QPointF q) { return QPointF(q.x() * k * std::cos(lat0), q.y() * k); };
    const QPointF fa = flat(a), ab = flat(b) - fa, ap = flat(p) - fa;
    const double length2 = ab.x() * ab.x() + ab.y() * ab.y();
    // The share of the way from a to b at which p is nearest, held to 0..1 so that a point beyond
    // an end is measured to that end. With ab = (100, 0) and ap = (30, 40), t is 0.3 and the
    // distance 40; with ap = (-30, 40), t is 0 and the distance 50. Equal ends give t = 0 instead
    // of a division by zero.
    const double t =
        length2 > 0 ? std::clamp((ap.x() * ab.x() + ap.y() * ab.y()) / length2, 0.0, 1.0) : 0.0;
    return std::hypot(ap.x() - t * ab.x(), ap.y() - t * ab.y());
}

TEST(GpxImportThinning, EveryRecordedPointOfARealTrackStaysWithinAMetreOfTheLine) {
    const GpxRead read = read_gpx_file(KELVARO_FIXTURE_DIR "/skytraq-miniHomer2_8.gpx");
    ASSERT_GT(read.points.size(), 8000);
    const auto trail = trail_from_gpx(read, "gpx-1", "miniHomer");
    ASSERT_TRUE(trail.has_value());
    const List parts = trail->list(u"geometry_parts");
    ASSERT_EQ(parts.size(), 1);
    std::vector<QPointF> line;
    for (const Value& v : parts.at(0).to_list())
        line.emplace_back(v.to_list().at(0).to_real(), v.to_list().at(1).to_real());
    EXPECT_LT(line.size(), read.points.size() / 2);
    // The kept vertices are recorded points: each recorded point is measured against the kept
    // pair around it, in the file's order.
    size_t k = 0;
    double worst = 0.0;
    for (const GpxPoint& p : read.points) {
        const QPointF at(p.longitude, p.latitude);
        // Moves on to the next pair when the recorded point is the next kept vertex. Such a point
        // is then the start of its new pair and measures 0.
        if (k + 1 < line.size() && at == line[k + 1]) ++k;
        if (k + 1 < line.size())
            worst = std::max(worst, metres_to_segment(at, line[k], line[k + 1]));
    }
    // The walk must have reached the last vertex. If a kept vertex were not a recorded point, or
    // stood out of order, k would stop there and the distances after it would be measured against
    // the wrong pair.
    EXPECT_EQ(k + 1, line.size());
    EXPECT_LE(worst, 1.0 + 1e-6);
}

}  // namespace
}  // namespace kelvaro::testing
