// Events against the loopback service: the form's rules, the start time's UTC offset, answering
// and seeing the answer without a reload, organizer and guest, saving, editing and deleting.
#include "main/screens/community/event_screens.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <ctime>

#include "main/kit/form_fields.h"
#include "main/shell/screen_group.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

// The base event that tests copy and extend. It has no is_organizer key, so a test that needs the
// organizer's view inserts one. Its start, 07:30 at -05:00, is 12:30 UTC, and the capacity and
// latitude are read back from the edit form further down.
const Map kRide{{"id", "e-1"},
                {"name", "Sunrise loop"},
                {"event_type", "GROUP_RIDE"},
                {"starts_at", "2026-06-01T07:30:00-05:00"},
                {"location_name", "Cedar trailhead"},
                {"location", Map{{"latitude", 35.5}, {"longitude", -93.25}}},
                {"capacity", 12},
                {"organizer_name", "Sam"},
                {"attendee_count", 4}};

// The system zone for one test.
class ZoneForTest {
public:
    // The earlier value is read in the initializer, before the body overwrites TZ. tzset() makes
    // the C library take up the new zone at once.
    explicit ZoneForTest(const char* zone) : earlier_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // qgetenv gives an empty array both for an unset and for an empty TZ, so either one ends up as
    // unset here. The second tzset() is needed because changing the variable alone need not change
    // the zone already in use.
    ~ZoneForTest() {
        if (earlier_.isEmpty()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", earlier_);
        }
        tzset();
    }

private:
    QByteArray earlier_;
};

// The handlers below reach `events`, `saved` and `bodies` through `this` when a request arrives,
// so a test may change those members after sign_in() or answer_saves() and the next answer
// follows.
class Events : public ShellTest {
protected:
    void sign_in() {
        service.on("GET", "/api/v1/events/",
                   [this](const LoopbackRequest&) { return LoopbackResponse::json(200, events); });
        // Requests without a handler of their own get an empty list with 200, so a test sets up
        // just the endpoints it is about.
        service.set_fallback(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
        launch_offline({.size = {480, 4000}, .device = true});
        app->access_token = QStringLiteral("access-1");
        app->refresh_token = QStringLiteral("refresh-1");
        app->account_id = QStringLiteral("rider-1");
        // Forgets what was recorded up to here, so that the counts in the tests start after
        // sign-in.
        service.clear_requests();
    }
    // Answers creations with `saved`, recording the bodies.
    void answer_saves(int status = 201) {
        // `status` is copied into the handler and stays fixed until answer_saves() is called
        // again, while `saved` is read afresh for each request.
        service.on("POST", "/api/v1/events/", [this, status](const LoopbackRequest& r) {
            // The body is recorded before the answer is made, whatever the status. A non-empty
            // `bodies` therefore shows that the request arrived, not that the form has dealt with
            // the reply.
            bodies << r.json()->to_map();
            return LoopbackResponse::json(status, saved);
        });
    }
    // Matches the whole text and returns false if it never shows, so callers wrap it in
    // EXPECT_TRUE.
    bool wait_toast(const QString& text) {
        return wait_until([&] { return toast() == text; });
    }
    EventScreens& event_screens() const { return screen->group<EventScreens>(); }
    // Finds a date or time editor by accessible name among the visible widgets of that type, since
    // a start and an end picker differ only in name. Gives nullptr when none matches, for instance
    // when the form is not showing.
    template <class Edit>
    Edit* picker(const QString& name) const {
        for (Edit* edit : visible<Edit>())
            if (edit->accessibleName() == name) return edit;
        return nullptr;
    }
    // "yyyy-MM-dd HH:mm" on the wall clock into the start's, or the end's, pickers.
    void pick(const char* which, const QString& moment) {
        const QDateTime at = QDateTime::fromString(moment, u"yyyy-MM-dd HH:mm"_qs);
        // An ASSERT in a helper returns from the helper alone. The failure is recorded, but the
        // calling test goes on with its next line.
        ASSERT_TRUE(at.isValid()) << moment.toStdString();
        const QString side = QString::fromLatin1(which);
        // The end pickers belong to a tick box, which has to be on before they are set; the
        // isEnabled check below confirms that it took effect.
        if (side == u"End") {
            QCheckBox* has_end = visible<QCheckBox>("Ends at a set time").value(0);
            ASSERT_NE(has_end, nullptr);
            has_end->setChecked(true);
        }
        QDateEdit* date = picker<QDateEdit>(side + " date");
        QTimeEdit* time = picker<QTimeEdit>(side + " time");
        ASSERT_NE(date, nullptr);
        ASSERT_NE(time, nullptr);
        EXPECT_TRUE(date->isEnabled());
        date->setDate(at.date());
        time->setTime(at.time());
    }

    // What the service returns for the event list. It is separate from data().events, the list the
    // app itself holds, and tests that need both fill both.
    List events;
    Map saved = kRide;
    // Creation bodies in order of arrival. Tests that loop over rows clear it themselves, because
    // it belongs to the fixture and outlives a row.
    QList<Map> bodies;
};

// The last argument is minutes east of UTC: 330 is 5 * 60 + 30 and gives +05:30, -300 gives
// -05:00. Zero is written as +00:00, not as Z, and seconds are filled in as 00.
TEST_F(Events, LocalIsoTextCarriesTheOffset) {
    EXPECT_EQ(EventScreens::local_iso_at("2024-01-31", "18:05", 330), "2024-01-31T18:05:00+05:30");
    EXPECT_EQ(EventScreens::local_iso_at("2024-06-01", "09:30", -300), "2024-06-01T09:30:00-05:00");
    EXPECT_EQ(EventScreens::local_iso_at("2024-06-01", "09:30", 0), "2024-06-01T09:30:00+00:00");
}

TEST_F(Events, FormRulesAndTheBodySent) {
    const QString kBad = "Check the marked fields";
    const QString kSaved = "Event created and invitations sent";
    // One save attempt: `fields` go over a form that is already valid, so a row names just what it
    // changes. They sit in a hash and are filled in no fixed order, so no field of a row may
    // depend on another being filled first.
    struct Row {
        const char* name;
        QHash<QString, QString> fields;
        const char* end;  // "yyyy-MM-dd HH:mm", or none
        QString toast;
        // The field marked and what it says; none when nothing is.
        const char* faulty;
        // May be set without `faulty`: the rule about the end belongs to no single field, so its
        // row looks for the label alone.
        const char* fault;
        // Doubles as the expected outcome: when set, exactly one request must have been sent and
        // its body is examined; when empty, the form must have stopped the save and sent none.
        std::function<void(const Map&)> check;
    };
    // The name in the first row is four characters as typed but two without its spaces, so the
    // minimum of 3 has to be counted after trimming; "abc" then sits exactly on the limit.
    const Row rows[] = {
        {"two-letter name",
         {{"Event name", " ab "}},
         nullptr,
         kBad,
         "Event name",
         "Use at least 3 characters",
         {}},
        {"three letters",
         {{"Event name", "abc"}},
         nullptr,
         kSaved,
         nullptr,
         nullptr,
         [](const Map& body) {
             EXPECT_EQ(body.text(u"name"), "abc");
             // The 07:30 picked in the loop below, with the offset of the zone the test runs in,
             // which is expected to be UTC.
             EXPECT_EQ(body.text(u"starts_at"), "2026-06-01T07:30:00+00:00");
             EXPECT_TRUE(body.value(u"capacity").is_null());  // blank capacity
             EXPECT_TRUE(body.value(u"group").is_null());     // no group
             EXPECT_FALSE(body.contains(u"ends_at"));         // the end not ticked
             EXPECT_TRUE(body.boolean(u"is_public"));
             EXPECT_EQ(body.text(u"event_type"), "GROUP_RIDE");
         }},
        {"bounds are valid",
         {{"Latitude", "90"}, {"Longitude", "-180"}},
         nullptr,
         kSaved,
         nullptr,
         nullptr,
         [](const Map& body) {
             // Both limits are inclusive, and the text typed into the fields is sent as numbers.
             EXPECT_EQ(body.map(u"location").real(u"latitude"), 90.0);
             EXPECT_EQ(body.map(u"location").real(u"longitude"), -180.0);
         }},
        // The key that would pass 90 is refused: the field keeps what it shows.
        {"latitude beyond 90",
         {{"Latitude", "90.5"}},
         nullptr,
         kSaved,
         nullptr,
         nullptr,
         [](const Map& body) { EXPECT_EQ(body.map(u"location").real(u"latitude"), 90.0); }},
        {"letters are no latitude",
         {{"Latitude", "north"}},
         nullptr,
         kBad,
         "Latitude",
         "Enter a latitude from -90 to 90",
         {}},
        {"half a rider",
         {{"Capacity (optional)", "2.5"}},
         nullptr,
         kBad,
         "Capacity (optional)",
         "Enter a whole number of riders",
         {}},
        {"end before the start",
         {},
         "2026-06-01 06:00",
         kBad,
         nullptr,
         "The end must come after the start",
         {}},
        {"capacity and end",
         {{"Capacity (optional)", "25"}},
         "2026-06-02 17:00",
         kSaved,
         nullptr,
         nullptr,
         [](const Map& body) {
             EXPECT_EQ(body.integer(u"capacity"), 25);
             // The end falls on the day after the start, so it passes the rule that 06:00 on the
             // start's own day breaks against 07:30.
             EXPECT_EQ(body.text(u"ends_at"), "2026-06-02T17:00:00+00:00");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Comes before sign_in() and answer_saves(), which set up the service and launch again for
        // this row.
        fresh();
        bodies.clear();
        sign_in();
        answer_saves();
        screen->open_screen("events");
        click(button("+  CREATE EVENT"));
        ASSERT_EQ(current(), "event_form");
        // Valid values first, then the row's own over them: a row that gives "Event name" replaces
        // this one, and the others keep it.
        fill("Event name", "Sunrise loop");
        pick("Start", "2026-06-01 07:30");
        if (row.end) pick("End", row.end);
        for (auto it = row.fields.begin(); it != row.fields.end(); ++it) fill(it.key(), it.value());
        click(button("SAVE EVENT"));
        // Waiting for the toast comes before counting bodies, because a successful save shows it
        // after the reply, when the request has certainly been recorded.
        EXPECT_TRUE(wait_toast(row.toast));
        EXPECT_EQ(bodies.size(), row.check ? 1 : 0);
        if (row.check && !bodies.isEmpty()) row.check(bodies.front());
        if (row.faulty) {
            EXPECT_EQ(fault_of(field(row.faulty)), row.fault);
        }
        if (row.fault) {
            EXPECT_TRUE(shows_label(row.fault));
        }
    }
}

// Enter walks the whole form, pickers included, and saves from its last control.
TEST_F(Events, EnterWalksTheFormAndSaves) {
    sign_in();
    answer_saves();
    screen->open_screen("event_form");
    fill("Event name", "Sunrise loop");
    QWidget* at = field("Event name");
    QStringList passed;
    // Each step presses Enter on the focused control and follows the focus. The cap of 14 ends the
    // walk even if focus goes round in a circle without saving.
    for (int i = 0; i < 14 && bodies.isEmpty(); ++i) {
        QTest::keyClick(at, Qt::Key_Return);
        at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        // Holds the names of the controls reached by a press, so the starting field is not in it
        // unless focus comes back.
        passed << at->accessibleName();
    }
    EXPECT_TRUE(passed.contains("Start date"));
    EXPECT_TRUE(passed.contains("Event group"));
    // Goes to the control the walk ended on. The wait after it gives the request time to arrive,
    // as the loop itself does not wait between presses.
    QTest::keyClick(at, Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return !bodies.isEmpty(); }));
    EXPECT_EQ(bodies.front().text(u"name"), "Sunrise loop");
}

// The offset is the system zone's at the event's own date and time, whenever it is saved.
TEST_F(Events, EventTimesTakeTheOffsetOfTheirOwnDate) {
    // New York appears in July and in January, four and five hours behind UTC. An offset taken
    // from the day of the test run would get one of the two wrong in any season.
    const struct {
        const char* zone;
        const char* date;
        const char* suffix;
    } rows[] = {{"Asia/Kolkata", "2024-01-31", "+05:30"},
                {"EST", "2024-01-31", "-05:00"},
                {"America/New_York", "2027-07-04", "-04:00"},
                {"America/New_York", "2027-01-10", "-05:00"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.zone) + " " + row.date);
        // Set before the app is launched for this row, and put back at the end of each pass,
        // before the next row's zone is read.
        ZoneForTest zone(row.zone);
        fresh();
        bodies.clear();
        sign_in();
        answer_saves();
        screen->open_screen("event_form");
        fill("Event name", "Sunrise loop");
        pick("Start", QString(row.date) + " 18:05");
        pick("End", QString(row.date) + " 20:00");
        click(button("SAVE EVENT"));
        ASSERT_TRUE(wait_until([&] { return !bodies.isEmpty(); }));
        EXPECT_EQ(bodies.front().text(u"starts_at"), QString(row.date) + "T18:05:00" + row.suffix);
        EXPECT_EQ(bodies.front().text(u"ends_at"), QString(row.date) + "T20:00:00" + row.suffix);
    }
}

// An edit sends what the rider left: a cleared end clears, and the event stays in its group
// even when the rider may no longer post to that group.
TEST_F(Events, AnEditClearsTheEndAndKeepsTheGroup) {
    sign_in();
    Map mine = kRide.deep_copy();
    mine.insert("is_organizer", true);
    mine.insert("ends_at", "2026-06-01T11:00:00-05:00");
    mine.insert("group", "g-7");
    // The event's own group, g-7, is one the rider may not post to, while g-8 is allowed. The form
    // must still offer and select g-7, or saving would move the event.
    data().groups = List{Map{{"id", "g-7"}, {"name", "Ozark Crew"}, {"can_post", false}},
                         Map{{"id", "g-8"}, {"name", "Delta Riders"}, {"can_post", true}}};
    events = List{mine};
    data().events = List{mine};
    event_screens()._open_event(mine);
    click(button("EDIT"));
    ASSERT_EQ(current(), "event_form");
    // The saved end, on the phone's clock (UTC here), with its box ticked.
    EXPECT_TRUE(visible<QCheckBox>("Ends at a set time").value(0)->isChecked());
    // 11:00 at -05:00 is 16:00 UTC.
    EXPECT_EQ(picker<QTimeEdit>("End time")->time(), QTime(16, 0));
    // From here on this local hides the fixture's picker<>() template, so lookups through the
    // template have to come before it.
    QComboBox* picker = nullptr;
    for (QComboBox* box : visible<QComboBox>()) {
        if (box->accessibleName() == "Event group") picker = box;
    }
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->currentText(), "Ozark Crew");
    QList<Map> patched;
    // The handler holds `patched` and `mine` by reference, so both must stay alive for as long as
    // a request can arrive.
    service.on("PATCH", "/api/v1/events/e-1/", [&](const LoopbackRequest& r) {
        patched << r.json()->to_map();
        return LoopbackResponse::json(200, mine);
    });
    visible<QCheckBox>("Ends at a set time").value(0)->setChecked(false);
    click(button("SAVE EVENT"));
    EXPECT_TRUE(wait_toast("Event updated"));
    ASSERT_EQ(patched.size(), 1);
    // Both checks are needed: the key must be present and its value null. In a partial update a
    // missing key would normally mean that the saved end stays, so unticking the box has to send
    // an explicit null.
    EXPECT_TRUE(patched.front().contains(u"ends_at"));
    EXPECT_TRUE(patched.front().value(u"ends_at").is_null());
    EXPECT_EQ(patched.front().text(u"group"), "g-7");
}

TEST_F(Events, NewFormWithoutAFixStartsAtTheMapCentre) {
    sign_in();
    screen->open_screen("event_form");
    // The map centre is a point with longitude in x and latitude in y, hence the crossed order.
    EXPECT_EQ(field("Latitude")->text().toDouble(), data().map_center.y());
    EXPECT_EQ(field("Longitude")->text().toDouble(), data().map_center.x());
    EXPECT_TRUE(visible<QCheckBox>("Public event").value(0)->isChecked());
}

TEST_F(Events, APrivateGroupsNewEventStartsNotPublic) {
    sign_in();
    data().groups =
        List{Map{{"id", "g-1"}, {"name", "Ozark Crew"}, {"can_post", true}, {"is_public", false}},
             Map{{"id", "g-2"}, {"name", "Delta Riders"}, {"can_post", true}, {"is_public", true}}};
    screen->open_screen("event_form");
    QCheckBox* box = visible<QCheckBox>("Public event").value(0);
    ASSERT_NE(box, nullptr);
    QComboBox* picker = nullptr;
    for (QComboBox* combo : visible<QComboBox>()) {
        if (combo->accessibleName() == "Event group") picker = combo;
    }
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(box->isChecked());  // no group: the organizer's friends, public unless unticked
    // Entries are found by the group id they carry, not by the name shown.
    picker->setCurrentIndex(picker->findData("g-1"));
    EXPECT_FALSE(box->isChecked());
    picker->setCurrentIndex(picker->findData("g-2"));
    EXPECT_TRUE(box->isChecked());
    // Once the rider has chosen, the group no longer decides.
    box->click();  // as the rider's tap on it
    picker->setCurrentIndex(picker->findData("g-1"));
    EXPECT_FALSE(box->isChecked());
    // This is the step that proves the rule: the tap left the box off, and g-1 would have turned
    // it off anyway, but g-2 would have turned it on again.
    picker->setCurrentIndex(picker->findData("g-2"));
    EXPECT_FALSE(box->isChecked());
}

// One answer at a time: while one is on its way none of the three takes a press.
TEST_F(Events, AnAnswerOnItsWayTakesNoOtherPress) {
    sign_in();
    data().events = List{kRide.deep_copy()};
    // hold() leaves the request unanswered until answer_held() below, which keeps the screen in
    // its waiting state for as long as the test needs.
    service.on("POST", "/api/v1/events/e-1/rsvp/", LoopbackResponse::hold());
    screen->open_screen("events");
    for (QPushButton* b : visible<QPushButton>()) {
        if (b->accessibleName().startsWith("Sunrise loop")) click(b);
    }
    ASSERT_EQ(current(), "event_detail");
    click(button("GOING"));
    ASSERT_TRUE(service.wait_for_requests(1));
    for (const char* answer : {"GOING", "INTERESTED", "DECLINED"}) {
        EXPECT_FALSE(button(answer)->isEnabled()) << answer;
        click(button(answer));
    }
    // Gives a wrongly sent second request time to reach the service, so that the count below would
    // show it.
    settle(20);
    EXPECT_EQ(service.requests_to("POST", "/api/v1/events/e-1/rsvp/").size(), 1);
    // A failure, not a success, ends the wait, to show that the buttons come back even when
    // nothing was saved.
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(500, Map{})));
    EXPECT_TRUE(wait_toast("RSVP could not be saved"));
    EXPECT_TRUE(button("GOING")->isEnabled());
}

TEST_F(Events, ADeleteOnItsWayIsSentOnceHoweverOftenTheSheetIsPressed) {
    sign_in();
    Map mine = kRide.deep_copy();
    mine.insert("is_organizer", true);
    data().events = List{mine};
    service.on("DELETE", "/api/v1/events/e-1/", LoopbackResponse::hold());
    screen->open_screen("events");
    event_screens()._open_event(mine);
    click(button("DELETE"));
    // Deleting takes two presses: DELETE opens the sheet and DELETE EVENT confirms it. The request
    // leaves on the second.
    click(button("DELETE EVENT"));
    ASSERT_TRUE(service.wait_for_requests(1));
    // The sheet closed at the press; opened again, its action waits for the first answer.
    click(button("DELETE"));
    click(button("DELETE EVENT"));
    settle(20);
    EXPECT_EQ(service.requests_to("DELETE", "/api/v1/events/e-1/").size(), 1);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::empty(204)));
    EXPECT_TRUE(wait_toast("Event deleted"));
}

TEST_F(Events, AnsweringIsSeenWhenOpenedAgainWithoutAReload) {
    sign_in();
    data().events = List{kRide.deep_copy()};
    // Captured by reference, so the same handler refuses the first answer and accepts the second
    // once this is changed.
    int status = 500;
    service.on("POST", "/api/v1/events/e-1/rsvp/", [&](const LoopbackRequest& r) {
        EXPECT_EQ(r.json()->to_map().text(u"status"), "GOING");
        // The body is empty even on success, so the tick expected later has to come from the
        // answer the rider gave, not from the reply.
        return LoopbackResponse::json(status, Map{});
    });
    screen->open_screen("events");
    QPushButton* row = nullptr;
    for (QPushButton* b : visible<QPushButton>()) {
        if (b->accessibleName().startsWith("Sunrise loop")) row = b;
    }
    click(row);
    ASSERT_EQ(current(), "event_detail");
    // A guest answers; the organizer's actions are not there.
    EXPECT_EQ(button("EDIT"), nullptr);
    EXPECT_EQ(button("DELETE"), nullptr);
    click(button("GOING"));
    EXPECT_TRUE(wait_toast("RSVP could not be saved"));
    status = 200;
    // The button is found under its plain label again, so the failed attempt left no tick on it.
    click(button("GOING"));
    EXPECT_TRUE(wait_toast("RSVP saved"));
    EXPECT_NE(button("✓ GOING"), nullptr);
    screen->system_back();
    ASSERT_EQ(current(), "events");
    // Counted before reopening and compared afterwards. The event is reopened from the app's own
    // list, so the tick can be there only if saving the answer updated that list.
    const int loads = service.requests_to("GET", "/api/v1/events/").size();
    event_screens()._open_event(data().events.at(0).to_map());
    EXPECT_NE(button("✓ GOING"), nullptr);
    EXPECT_NE(button("INTERESTED"), nullptr);
    EXPECT_EQ(service.requests_to("GET", "/api/v1/events/").size(), loads);
}

TEST_F(Events, OrganizerEditsAndDeletes) {
    sign_in();
    Map mine = kRide.deep_copy();
    mine.insert("is_organizer", true);
    events = List{mine};
    data().events = List{mine};
    screen->open_screen("events");
    event_screens()._open_event(mine);
    EXPECT_EQ(button("GOING"), nullptr);
    click(button("EDIT"));
    ASSERT_EQ(current(), "event_form");
    EXPECT_EQ(field("Event name")->text(), "Sunrise loop");
    // 07:30 five hours behind UTC, on the phone's clock (UTC here): the form reads local time.
    EXPECT_EQ(picker<QTimeEdit>("Start time")->time(), QTime(12, 30));
    EXPECT_EQ(picker<QDateEdit>("Start date")->date(), QDate(2026, 6, 1));
    EXPECT_EQ(field("Capacity (optional)")->text(), "12");
    EXPECT_EQ(field("Latitude")->text(), "35.5");
    QList<Map> patched;
    service.on("PATCH", "/api/v1/events/e-1/", [&](const LoopbackRequest& r) {
        patched << r.json()->to_map();
        // The reply carries the new name, as a service would after the change, while `mine` keeps
        // the old one.
        Map answer = mine.deep_copy();
        answer.insert("name", "Sunset loop");
        return LoopbackResponse::json(200, answer);
    });
    fill("Event name", "Sunset loop");
    click(button("SAVE EVENT"));
    EXPECT_TRUE(wait_toast("Event updated"));
    ASSERT_EQ(patched.size(), 1);
    EXPECT_EQ(current(), "event_detail");
    // After an edit: the detail that opened the form, then the list.
    screen->system_back();
    EXPECT_EQ(current(), "event_detail");
    screen->system_back();
    EXPECT_EQ(current(), "events");

    event_screens()._open_event(data().events.at(0).to_map());
    // Refused first, then accepted through the same handler: a 403 must leave the event in place
    // so that it can be deleted on the second try.
    int status = 403;
    service.on("DELETE", "/api/v1/events/e-1/",
               [&](const LoopbackRequest&) { return LoopbackResponse::empty(status); });
    click(button("DELETE"));
    click(button("DELETE EVENT"));
    EXPECT_TRUE(wait_toast("Event could not be deleted"));
    status = 204;
    settle(20);
    click(button("DELETE"));
    click(button("DELETE EVENT"));
    EXPECT_TRUE(wait_toast("Event deleted"));
    // The service's `events` still contains this one, so an empty list here means the app removed
    // it itself rather than loading the list again.
    EXPECT_TRUE(data().events.empty());
    EXPECT_EQ(current(), "events");
}

TEST_F(Events, AfterCreatingOneBackReturnsToTheList) {
    sign_in();
    answer_saves();
    screen->open_screen("events");
    click(button("+  CREATE EVENT"));
    fill("Event name", "Sunrise loop");
    click(button("SAVE EVENT"));
    EXPECT_TRUE(wait_toast("Event created and invitations sent"));
    EXPECT_EQ(current(), "event_detail");
    // Back from the new event's detail skips the form, so the rider does not land on a filled form
    // that could be saved again.
    screen->system_back();
    EXPECT_EQ(current(), "events");
}

TEST_F(Events, SaveEventSendsOneRequestPerPress) {
    sign_in();
    service.on("POST", "/api/v1/events/", LoopbackResponse::hold());
    screen->open_screen("event_form");
    fill("Event name", "Sunrise loop");
    click(button("SAVE EVENT"));
    ASSERT_TRUE(service.wait_for_requests(1));
    EXPECT_FALSE(button("SAVE EVENT")->isEnabled());
    click(button("SAVE EVENT"));
    settle(20);
    EXPECT_EQ(service.requests_to("POST", "/api/v1/events/").size(), 1);
    // The empty map names no field, so the form shows its general message rather than asking the
    // rider to check marked fields.
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(400, Map{})));
    EXPECT_TRUE(
        wait_toast("Event could not be saved. Check the date, time, and group permissions."));
    EXPECT_TRUE(button("SAVE EVENT")->isEnabled());
}

// The service's reasons by field land under the fields they name.
TEST_F(Events, TheServicesFieldErrorsAreMarkedOnTheirFields) {
    sign_in();
    service.on("POST", "/api/v1/events/", [](const LoopbackRequest&) {
        return LoopbackResponse::json(400,
                                      Map{{"capacity", List{"Ensure this value is at least 1."}},
                                          {"starts_at", List{"Enter a valid date and time."}},
                                          {"detail", "not a field"}});
    });
    screen->open_screen("event_form");
    fill("Event name", "Sunrise loop");
    // Zero is a whole number and passes the form's own rule, so the request does go out and the
    // limit of 1 comes from the service.
    fill("Capacity (optional)", "0");
    click(button("SAVE EVENT"));
    EXPECT_TRUE(wait_toast("Check the marked fields"));
    EXPECT_EQ(fault_of(field("Capacity (optional)")), "Ensure this value is at least 1.");
    // A reason for starts_at is marked on the date picker, although the value is made from both
    // date and time.
    EXPECT_EQ(fault_of(picker<QDateEdit>("Start date")), "Enter a valid date and time.");
    EXPECT_EQ(fault_of(field("Event name")), "");
    EXPECT_EQ(current(), "event_form");
}

TEST_F(Events, FailedSaveKeepsTheForm) {
    sign_in();
    // This 400 carries the saved event as its body. Its keys match form fields, but the values are
    // plain ones, not lists of reasons, and the general message is expected.
    answer_saves(400);
    screen->open_screen("event_form");
    fill("Event name", "Sunrise loop");
    click(button("SAVE EVENT"));
    EXPECT_TRUE(
        wait_toast("Event could not be saved. Check the date, time, and group permissions."));
    EXPECT_EQ(current(), "event_form");
    EXPECT_EQ(field("Event name")->text(), "Sunrise loop");
}

}  // namespace
}  // namespace kelvaro::testing
