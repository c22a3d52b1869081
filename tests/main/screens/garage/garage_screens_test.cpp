// The garage against the loopback service: the form's rules, adding signed out, signed in and
// offline, editing and deleting phone and account vehicles, and queued creations that follow a
// later edit or delete through a real replay.
#include "main/screens/garage/garage_screens.h"

#include <QComboBox>

#include "main/kit/form_fields.h"
#include "main/shell/screen_group.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

// The one vehicle the loopback service lists. It carries the service's spellings only
// (vehicle_type, mileage, engine_hours, with no type, miles or hours), so tests that open its form
// also prove those keys are read. Its id v-9 is the one in the PATCH and DELETE paths below.
const Map kAccountBike{{"id", "v-9"},        {"vehicle_type", "DIRT_BIKE"}, {"year", 2019},
                       {"make", "Kawasaki"}, {"model", "KLX300"},           {"nickname", ""},
                       {"mileage", 1200.5},  {"engine_hours", 80},          {"notes", "mine"}};

// The tests press visible widgets and then compare three places: the phone's store, the account
// list in data().remote_vehicles, and the service's request log. A test calls open_garage() first,
// since everything else needs a running app on the garage screen.
class Garage : public ShellTest {
protected:
    // Routes are set before launch because start-up already sends requests. Signing in means
    // writing the tokens straight into the app and running one account load to its end. An ASSERT
    // that fails in here ends only this helper, not the calling test.
    void open_garage(bool signed_in) {
        service.on("GET", "/api/v1/vehicles/", LoopbackResponse::json(200, List{kAccountBike}));
        // Whatever has no route of its own gets an empty list, so start-up requests such as the
        // riding areas succeed with nothing in them.
        service.set_fallback(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
        // Tall enough for the whole vehicle form, its captions included, without scrolling.
        launch({.size = {412, 1280}, .device = false});
        click(button("CONTINUE OFFLINE"));
        // The start-up sequence has decided against an account load once it asks for areas;
        // one arriving later would re-render the form under the test's typing.
        ASSERT_TRUE(wait_until(
            [&] { return !service.requests_to("GET", "/api/v1/riding-areas/").isEmpty(); }));
        if (signed_in) {
            // The tokens go in only after start-up has passed its decision, so the load started
            // below is the one that fills the account list.
            app->access_token = QStringLiteral("access-1");
            app->refresh_token = QStringLiteral("refresh-1");
            app->account_id = QStringLiteral("rider-1");
            bool loaded = false;
            // The lambda captures nothing and takes pointers instead: parameters are copied into
            // the coroutine's frame, while captures would die with the temporary lambda at the end
            // of this statement, before the coroutine resumes.
            start_detached([](Garage* t, bool* done) -> QCoro::Task<> {
                co_await t->screen->_load_account_data();
                *done = true;
            }(this, &loaded));
            ASSERT_TRUE(wait_until([&] { return loaded; }));
        }
        screen->open_screen("garage");
        // Start-up and account loading leave requests in the log; with them cleared, the counts in
        // the tests cover only what the test itself causes.
        service.clear_requests();
    }
    // Works on the form that is already open and does not press save. The type must be spelled as
    // the picker shows it, "DIRT BIKE" and not "DIRT_BIKE": findText() gives -1 for an unknown
    // text, which would leave nothing selected.
    void fill_form(const QString& year, const QString& make, const QString& model,
                   const QString& miles = "0", const QString& type = "UTV") {
        fill("Year", year);
        fill("Make", make);
        fill("Model", model);
        fill("Mileage", miles);
        QComboBox* picker = visible<QComboBox>().value(0);
        ASSERT_NE(picker, nullptr);
        picker->setCurrentIndex(picker->findText(type));
    }
    // Returns right after the press, without waiting for an upload, so a signed-in caller must
    // wait for the request, the toast or the queue itself. Year, model, type and mileage are
    // fixed: 2022, Ranger 1000, UTV and 0.
    void add_vehicle(const QString& make, const QString& nickname = {}) {
        click(button("+  ADD VEHICLE"));
        fill_form("2022", make, "Ranger 1000");
        fill("Nickname (optional)", nickname);
        click(button("SAVE VEHICLE"));
    }
    List phone_vehicles() const { return store->data.list(u"vehicles"); }
    // A snapshot of the pending operations in queue order. Call it again after each step; a list
    // taken earlier does not follow the store.
    QList<Map> queued() const {
        QList<Map> out;
        for (const Value& op : store->data.list(u"pending")) out << op.to_map();
        return out;
    }
    // The card buttons of the n-th vehicle in the list.
    QPushButton* card_button(const QString& text, int n) const {
        // Account vehicles are listed before phone ones, so with the bike loaded 0 is the bike and
        // 1 the first phone vehicle. Past the last card value() yields a null pointer.
        return visible<QPushButton>(text).value(n);
    }
    // Needs the vehicle form on screen, as the picker is dereferenced without a check.
    QString picked_type() const { return visible<QComboBox>().value(0)->currentText(); }
};

// Each row types a whole form while signed out and saves it. A refused row must name the fields at
// fault and store nothing; a saved row must store trimmed text and a plain number.
TEST_F(Garage, FormRulesForYearMakeModelAndMileage) {
    struct Row {
        const char* year;
        const char* make;
        const char* model;
        const char* miles;
        bool saved;
        // Read for saved rows only; the loop moves on before the comparison when a row is refused.
        double kept_miles;
        const char* toast;
    };
    const char* refused = "Enter a valid year, make, and model";
    // The year rows sit on both sides of each limit: 1949 and 2028 are refused, 1950 and 2027
    // pass. In the mileage rows the field drops what it does not take, so "12abc" is kept as 12,
    // "-3" as 3, and "lots" or "inf" leave no digits and count as 0.
    const Row table[] = {
        {"1949", "Polaris", "RZR", "0", false, 0, refused},
        {"1950", "Polaris", "RZR", "0", true, 0, "Vehicle saved on this phone"},
        {"2027", "Polaris", "RZR", "0", true, 0, "Vehicle saved on this phone"},  // next year
        {"2028", "Polaris", "RZR", "0", false, 0, refused},
        {"abcd", "Polaris", "RZR", "0", false, 0, refused},
        {"", "Polaris", "RZR", "0", false, 0, refused},
        {"2020", "   ", "RZR", "0", false, 0, refused},
        {"2020", "Polaris", "  ", "0", false, 0, refused},
        // Letters never reach the field: refused as typed, with the reason under the field.
        {"2020", " Polaris ", " RZR ", "lots", true, 0.0, "Vehicle saved on this phone"},
        {"2020", "Polaris", "RZR", "12abc", true, 12.0, "Vehicle saved on this phone"},
        {"2020", "Polaris", "RZR", "1234.5", true, 1234.5, "Vehicle saved on this phone"},
        {"2020", "Polaris", "RZR", "inf", true, 0.0, "Vehicle saved on this phone"},
        {"2020", "Polaris", "RZR", "-3", true, 3.0, "Vehicle saved on this phone"},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(std::string(row.year) + "/" + row.make + "/" + row.model + "/" + row.miles);
        // Every row gets a new app. Vehicles saved by earlier rows would otherwise add up, and the
        // check for exactly one below would fail from the second saved row on.
        fresh();
        open_garage(false);
        click(button("+  ADD VEHICLE"));
        fill_form(row.year, row.make, row.model, row.miles);
        // The last character is enough here: each mileage text in the table that has a letter also
        // ends in one. back() needs a text that is not empty, so a new row must not leave the
        // mileage blank.
        const bool letters = QString(row.miles).back().isLetter();
        // Checked before saving, because the hint belongs to the typing and not to the save.
        // "12abc" shows it and is still saved.
        EXPECT_EQ(fault_of(field("Mileage")), letters ? number_hint() : QString());
        click(button("SAVE VEHICLE"));
        EXPECT_EQ(toast(), row.toast);
        // Refused: the fields at fault say why, under each.
        if (!row.saved) {
            // Refused rows that are about the make or model all use 2020, so any other year in a
            // refused row is itself the fault. Keep to that when adding rows.
            const bool year_bad = QString(row.year) != "2020";
            EXPECT_EQ(fault_of(field("Year")).startsWith("Enter the model year, 1950 to "),
                      year_bad);
            // Compared as two booleans, so it fails both ways: a blank make without a message, and
            // a message under a make that was fine.
            EXPECT_EQ(!fault_of(field("Make")).isEmpty(), QString(row.make).trimmed().isEmpty());
            EXPECT_EQ(!fault_of(field("Model")).isEmpty(), QString(row.model).trimmed().isEmpty());
        }
        // A refusal leaves the rider on the form, with the fields still there to correct.
        EXPECT_EQ(current(), row.saved ? "garage" : "vehicle_form");
        ASSERT_EQ(phone_vehicles().size(), row.saved ? 1 : 0);
        if (!row.saved) continue;
        const Map kept = phone_vehicles().at(0).to_map();
        EXPECT_EQ(kept.text(u"make"), "Polaris");
        EXPECT_EQ(kept.text(u"model"), "RZR");
        // The same figure is stored under both names, miles and mileage, so a change that writes
        // only one of them fails here.
        EXPECT_EQ(kept.value(u"miles"), Value(row.kept_miles));
        EXPECT_EQ(kept.value(u"mileage"), Value(row.kept_miles));
    }
}

TEST_F(Garage, AddSignedOutStaysOnThePhoneAfterTheAccountVehicles) {
    open_garage(false);
    EXPECT_TRUE(shows_label("No vehicles added"));
    click(button("+  ADD VEHICLE"));
    EXPECT_TRUE(shows_label("Add a vehicle") || button("SAVE VEHICLE"));
    fill_form("2022", "Can-Am", "Maverick", "12", "DIRT BIKE");
    fill("Nickname (optional)", " Mud Hen ");
    fill("Engine hours", "3.5");
    click(button("SAVE VEHICLE"));
    EXPECT_EQ(toast(), "Vehicle saved on this phone");
    EXPECT_EQ(current(), "garage");
    // Gives a stray upload time to leave; without the pause the check that nothing was posted
    // could pass too early.
    settle();
    EXPECT_TRUE(service.requests_to("POST", "/api/v1/vehicles/").isEmpty());
    EXPECT_TRUE(queued().isEmpty());
    ASSERT_EQ(phone_vehicles().size(), 1);
    // A copy, because service_intervals is taken out of it below and the stored record must not
    // change with it.
    Map kept = phone_vehicles().at(0).to_map().deep_copy();
    const QString id = kept.text(u"id");
    // The length of a hyphenated UUID without braces: 32 digits and 4 hyphens.
    EXPECT_EQ(id.size(), 36);
    // A new machine starts from its type's common service intervals.
    QStringList items;
    for (const Value& interval : kept.list(u"service_intervals"))
        items << interval.to_map().text(u"item");
    EXPECT_EQ(items, (QStringList{"Oil", "Air filter", "Chain"}));
    // Checked on its own above and removed here, so the rest can be compared as one whole record
    // in which an extra or absent key also fails.
    kept.remove(u"service_intervals");
    // The id doubles as client_id, the type is kept both as shown and as the service spells it,
    // and both figures are stored under two names. sync_state is PENDING even though nothing is
    // queued while signed out.
    EXPECT_EQ(kept, (Map{{"id", id},
                         {"client_id", id},
                         {"year", 2022},
                         {"make", "Can-Am"},
                         {"model", "Maverick"},
                         {"nickname", "Mud Hen"},
                         {"type", "DIRT BIKE"},
                         {"vehicle_type", "DIRT_BIKE"},
                         {"miles", 12.0},
                         {"mileage", 12.0},
                         {"hours", 3.5},
                         {"engine_hours", 3.5},
                         {"modifications", ""},
                         {"notes", ""},
                         {"sync_state", "PENDING"},
                         {"_local", false}}));
    for (const char* text : {"DIRT BIKE", "2022 Can-Am Maverick", "Mud Hen", "12", "3.5"}) {
        EXPECT_TRUE(shows_label(text)) << text;
    }
    // The account's machines come first.
    data().remote_vehicles = List{kAccountBike};
    // Writing to the account list directly does not redraw the screen, so the render is asked for
    // by hand.
    screen->_render();
    const QStringList titles{"2019 Kawasaki KLX300", "2022 Can-Am Maverick"};
    // Only labels that are one of the two titles are collected, in the order they are found, so
    // the comparison covers both the order and a card drawn twice.
    QStringList shown;
    for (QLabel* label : visible<QLabel>()) {
        if (titles.contains(label->text())) shown << label->text();
    }
    EXPECT_EQ(shown, titles);
}

// Both runs save on the phone first and then upload. An accepted upload turns the phone copy into
// an account vehicle; a dropped connection leaves the copy and queues the creation.
TEST_F(Garage, AddSignedInSyncsOrWaitsInTheQueue) {
    for (bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "reachable" : "offline");
        fresh();
        open_garage(true);
        service.on("POST", "/api/v1/vehicles/",
                   reachable ? LoopbackResponse::json(201, Map{{"id", "v-10"},
                                                               {"make", "Honda"},
                                                               {"model", "Ranger 1000"},
                                                               {"year", 2022}})
                             : LoopbackResponse::drop());
        add_vehicle("Honda");
        EXPECT_EQ(toast(), "Vehicle saved on this phone");
        ASSERT_TRUE(wait_until(
            [&] { return !service.requests_to("POST", "/api/v1/vehicles/").isEmpty(); }));
        const LoopbackRequest sent = service.requests_to("POST", "/api/v1/vehicles/").value(0);
        const Map body = sent.json().value_or(Value()).to_map();
        // The body leaves out what only the phone uses: id, type, miles, hours, sync_state and
        // _local. The id still travels, as client_id.
        EXPECT_EQ(body.keys(), (QStringList{"year", "make", "model", "nickname", "vehicle_type",
                                            "mileage", "engine_hours", "modifications", "notes",
                                            "service_intervals", "client_id"}));
        if (reachable) {
            ASSERT_TRUE(wait_until([&] { return toast() == "Vehicle synced to your account"; }));
            // The phone copy has to go once the account has the machine, or the garage would list
            // it twice. The service's answer is appended after the bike, hence index 1.
            EXPECT_TRUE(phone_vehicles().empty());
            ASSERT_EQ(data().remote_vehicles.size(), 2);
            EXPECT_EQ(data().remote_vehicles.at(1).to_map().text(u"id"), "v-10");
            EXPECT_TRUE(queued().isEmpty());
        } else {
            ASSERT_TRUE(wait_until(
                [&] { return toast() == "Vehicle is safe offline and will sync automatically"; }));
            ASSERT_EQ(phone_vehicles().size(), 1);
            ASSERT_EQ(queued().size(), 1);
            EXPECT_EQ(queued()[0].text(u"kind"), "create_vehicle");
            // The queue holds the full phone record, not the shorter body that was posted.
            EXPECT_EQ(queued()[0].map(u"payload"), phone_vehicles().at(0).to_map());
            EXPECT_EQ(body.text(u"client_id"), phone_vehicles().at(0).to_map().text(u"id"));
        }
    }
}

TEST_F(Garage, EditAndDeleteOfPhoneAndAccountVehicles) {
    open_garage(true);
    // Signed out, so the new vehicle stays on the phone; then signed in again.
    app->access_token.clear();
    // With no token the save stays on the phone and starts no upload, which gives this test one
    // vehicle of each kind.
    add_vehicle("Yamaha");
    app->access_token = QStringLiteral("access-1");
    screen->_render();
    service.clear_requests();
    // Cards: the account's bike (0), then the phone's Yamaha (1).
    click(card_button("EDIT", 1));
    EXPECT_EQ(current(), "vehicle_form");
    EXPECT_NE(button("SAVE CHANGES"), nullptr);
    EXPECT_EQ(field("Make")->text(), "Yamaha");
    fill("Model", "Wolverine");
    click(button("SAVE CHANGES"));
    EXPECT_EQ(toast(), "Vehicle updated on this phone");
    ASSERT_EQ(phone_vehicles().size(), 1);
    EXPECT_EQ(phone_vehicles().at(0).to_map().text(u"model"), "Wolverine");
    // A new vehicle is stored with _local false; editing it on the phone sets it to true. The
    // count of one above shows that the edit replaced the record instead of adding a second.
    EXPECT_EQ(phone_vehicles().at(0).to_map().value(u"_local"), Value(true));

    // The account bike: its type is preselected from DIRT_BIKE.
    click(card_button("EDIT", 0));
    EXPECT_EQ(picked_type(), "DIRT BIKE");
    // A refused account edit is handled unlike a failed creation: the form stays open, nothing is
    // queued and no phone copy is made. The one phone vehicle counted below is still the Yamaha.
    service.on("PATCH", "/api/v1/vehicles/v-9/", LoopbackResponse::json(500, Map{}));
    fill("Mileage", "1500");
    click(button("SAVE CHANGES"));
    ASSERT_TRUE(wait_until([&] { return toast() == "Vehicle changes could not be saved"; }));
    EXPECT_EQ(current(), "vehicle_form");
    EXPECT_EQ(phone_vehicles().size(), 1);
    EXPECT_TRUE(queued().isEmpty());
    // Copied first, since kAccountBike is shared by all the tests here.
    Map updated = kAccountBike.deep_copy();
    updated.insert("mileage", 1500.0);
    service.on("PATCH", "/api/v1/vehicles/v-9/", LoopbackResponse::json(200, updated));
    fill("Mileage", "1500");  // typed text does not outlive a render
    click(button("SAVE CHANGES"));
    ASSERT_TRUE(wait_until([&] { return toast() == "Vehicle updated"; }));
    EXPECT_EQ(current(), "garage");
    const auto patches = service.requests_to("PATCH", "/api/v1/vehicles/v-9/");
    ASSERT_EQ(patches.size(), 2);
    // Index 1 is the second, accepted attempt. client_id belongs to creations; an account vehicle
    // is already addressed by its id in the path.
    EXPECT_FALSE(patches[1].json()->to_map().contains(u"client_id"));
    EXPECT_EQ(patches[1].json()->to_map().value(u"mileage"), Value(1500.0));
    EXPECT_EQ(data().remote_vehicles.at(0).to_map().value(u"mileage"), Value(1500.0));
    EXPECT_TRUE(shows_label("1,500"));

    // Deleting: CANCEL leaves everything; a failed account delete keeps the bike.
    click(card_button("DELETE", 1));
    ASSERT_NE(screen->action_sheet(), nullptr);
    click(button("CANCEL"));
    frame();
    EXPECT_EQ(phone_vehicles().size(), 1);
    // A phone vehicle goes at once, so the toast is checked without waiting. The account deletes
    // below have to wait for the service's answer.
    click(card_button("DELETE", 1));
    click(button("DELETE VEHICLE"));
    EXPECT_EQ(toast(), "Vehicle deleted");
    EXPECT_TRUE(phone_vehicles().empty());

    service.on("DELETE", "/api/v1/vehicles/v-9/", LoopbackResponse::json(500, Map{}));
    click(card_button("DELETE", 0));
    click(button("DELETE VEHICLE"));
    ASSERT_TRUE(wait_until([&] { return toast() == "Vehicle could not be deleted"; }));
    EXPECT_EQ(data().remote_vehicles.size(), 1);
    service.on("DELETE", "/api/v1/vehicles/v-9/", LoopbackResponse::empty(204));
    frame();
    click(card_button("DELETE", 0));
    click(button("DELETE VEHICLE"));
    ASSERT_TRUE(wait_until([&] { return data().remote_vehicles.empty(); }));
    EXPECT_EQ(toast(), "Vehicle deleted");
    EXPECT_TRUE(shows_label("No vehicles added"));
    // Phone edits and deletes sent nothing.
    EXPECT_EQ(service.requests_to("POST", "/api/v1/vehicles/").size(), 0);
}

// An account machine's edit or delete on its way takes no second press.
TEST_F(Garage, AnAccountEditOrDeleteOnItsWaySendsOnce) {
    open_garage(true);
    // hold() keeps the request unanswered until answer_held(), which opens a window for the second
    // press. The form is saved unchanged, and that still sends a PATCH.
    service.on("PATCH", "/api/v1/vehicles/v-9/", LoopbackResponse::hold());
    click(card_button("EDIT", 0));
    click(button("SAVE CHANGES"));
    ASSERT_TRUE(service.wait_for_requests(1));
    EXPECT_FALSE(button("SAVE CHANGES")->isEnabled());
    click(button("SAVE CHANGES"));
    // Return in a field is another way to submit, one that a disabled button need not block, so it
    // is tried separately.
    QTest::keyClick(field("Model"), Qt::Key_Return);
    settle(20);
    EXPECT_EQ(service.requests_to("PATCH", "/api/v1/vehicles/v-9/").size(), 1);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(500, Map{})));
    ASSERT_TRUE(wait_until([&] { return toast() == "Vehicle changes could not be saved"; }));
    // After the failure the button must work again, or the rider could not retry from the open
    // form.
    EXPECT_TRUE(button("SAVE CHANGES")->isEnabled());

    screen->open_screen("garage");
    // The PATCH must leave the log first; otherwise wait_for_requests(1) would be met before the
    // DELETE had been sent.
    service.clear_requests();
    service.on("DELETE", "/api/v1/vehicles/v-9/", LoopbackResponse::hold());
    click(card_button("DELETE", 0));
    click(button("DELETE VEHICLE"));
    ASSERT_TRUE(service.wait_for_requests(1));
    // The card stays until the service answers, so the rider can open the sheet and confirm a
    // second time. Only the second request is held back.
    click(card_button("DELETE", 0));
    click(button("DELETE VEHICLE"));
    settle(20);
    EXPECT_EQ(service.requests_to("DELETE", "/api/v1/vehicles/v-9/").size(), 1);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::empty(204)));
    ASSERT_TRUE(wait_until([&] { return data().remote_vehicles.empty(); }));
}

// The change is made while the creation waits in the queue and no request is running, so it can be
// folded into that operation. The replay then has one operation to send in either run.
TEST_F(Garage, AQueuedCreationTakesALaterEditAndIsWithdrawnByADelete) {
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "edited");
        fresh();
        open_garage(true);
        service.on("POST", "/api/v1/vehicles/", LoopbackResponse::drop());
        add_vehicle("Honda", "Old name");
        ASSERT_TRUE(wait_until([&] { return queued().size() == 1; }));
        // Noted now, because the phone copy is gone after the replay and the posted client_id
        // still has to be compared with it.
        const QString local_id = phone_vehicles().at(0).to_map().text(u"id");
        app->set_tab("GARAGE");
        if (deleted) {
            click(card_button("DELETE", 1));
            click(button("DELETE VEHICLE"));
            EXPECT_EQ(toast(), "Vehicle deleted");
        } else {
            click(card_button("EDIT", 1));
            fill("Nickname (optional)", "Trail Boss");
            click(button("SAVE CHANGES"));
            EXPECT_EQ(toast(), "Vehicle updated on this phone");
        }
        // The lost answer may have come from an account that made the machine: a delete
        // keeps the operation, marked to take it off the account again.
        ASSERT_EQ(queued().size(), 1);
        // An edit adds no operation of its own and leaves this mark unset; it only changes what
        // the creation will send.
        EXPECT_EQ(queued()[0].value(u"withdrawn").to_bool(), deleted);

        // The service is back: the replay sends what the rider sees now.
        service.clear_requests();
        service.on("DELETE", "/api/v1/vehicles/v-11/", LoopbackResponse::empty(204));
        // Echoes the posted vehicle with an account id added, so the id v-11 is known to the app
        // only from this answer.
        service.on("POST", "/api/v1/vehicles/", [](const LoopbackRequest& request) {
            Map stored = request.json().value_or(Value()).to_map();
            stored.insert("id", "v-11");
            return LoopbackResponse::json(201, stored);
        });
        // -1 stands for still running. Waiting for 0 or more also ends the wait when nothing was
        // synced, and the checks below then fail with the count.
        int synced = -1;
        start_detached([](ApiClient* api, int* out) -> QCoro::Task<> {
            *out = co_await api->sync_pending();
        }(api.get(), &synced));
        ASSERT_TRUE(wait_until([&] { return synced >= 0; }));
        const auto posts = service.requests_to("POST", "/api/v1/vehicles/");
        EXPECT_TRUE(queued().isEmpty());
        EXPECT_TRUE(phone_vehicles().empty());
        if (deleted) {
            // The withdrawn creation is posted once more under the same client_id, the answer
            // gives the id v-11, and the DELETE goes to that id. Both requests count as one synced
            // operation.
            EXPECT_EQ(synced, 1);
            ASSERT_EQ(posts.size(), 1);
            EXPECT_EQ(posts[0].json()->to_map().text(u"client_id"), local_id);
            EXPECT_EQ(service.requests_to("DELETE", "/api/v1/vehicles/v-11/").size(), 1);
        } else {
            EXPECT_EQ(synced, 1);
            ASSERT_EQ(posts.size(), 1);
            const Map body = posts[0].json()->to_map();
            // The new nickname travels inside the creation itself.
            EXPECT_EQ(body.text(u"nickname"), "Trail Boss");
            EXPECT_EQ(body.text(u"client_id"), local_id);
        }
    }
}

TEST_F(Garage, FormPrefillsFromTheVehicle) {
    open_garage(false);
    struct Row {
        Map vehicle;
        QString type, mileage, hours, year;
    };
    // An empty map stands for a new vehicle and gives the defaults UTV, 0, 0 and no year. The
    // second row uses the phone's key names. The third has a type the picker does not offer and
    // falls back to UTV.
    const Row table[] = {
        {Map{}, "UTV", "0", "0", ""},
        {Map{{"id", "a"}, {"type", "4X4"}, {"miles", 7}, {"hours", 2.5}, {"year", 2001}}, "4X4",
         "7", "2.5", "2001"},
        {Map{{"id", "b"}, {"vehicle_type", "SNOWMOBILE"}}, "UTV", "0", "0", ""},
    };
    for (const Row& row : table) {
        // Set before navigating, because the form takes its values from the selected vehicle when
        // it opens. go_back() at the end of the row lets the next one open it anew.
        data().selected_vehicle = row.vehicle;
        app->navigate("vehicle_form");
        EXPECT_EQ(picked_type(), row.type);
        EXPECT_EQ(field("Mileage")->text(), row.mileage);
        EXPECT_EQ(field("Engine hours")->text(), row.hours);
        EXPECT_EQ(field("Year")->text(), row.year);
        app->go_back();
    }
    // A card for a vehicle without a year starts its title with a space.
    data().remote_vehicles = List{Map{{"id", "c"}, {"make", "Jeep"}, {"model", "TJ"}}};
    screen->_render();
    EXPECT_TRUE(shows_label(" Jeep TJ"));
    // With neither type nor vehicle_type in the record, the card shows this general word.
    EXPECT_TRUE(shows_label("VEHICLE"));
}

}  // namespace
}  // namespace kelvaro::testing

namespace kelvaro::testing {
namespace {

// Here the creation has already left with the old name when the rider acts, so it can no longer
// take the change. The change must follow as a request of its own, addressed to the id in the
// answer.
TEST_F(Garage, ACreationOnItsWayFollowsAnEditOrDeleteMadeMeanwhile) {
    for (bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "edited");
        fresh();
        open_garage(true);
        service.on("POST", "/api/v1/vehicles/", LoopbackResponse::drop());
        add_vehicle("Honda", "Old name");
        ASSERT_TRUE(wait_until([&] { return queued().size() == 1; }));
        app->set_tab("GARAGE");

        // The replay's creation is held by the service while the rider changes the machine.
        service.clear_requests();
        service.on("POST", "/api/v1/vehicles/", LoopbackResponse::hold());
        service.on("PATCH", "/api/v1/vehicles/v-12/", LoopbackResponse::json(200, Map{}));
        service.on("DELETE", "/api/v1/vehicles/v-12/", LoopbackResponse::empty(204));
        int synced = -1;
        start_detached([](ApiClient* api, int* out) -> QCoro::Task<> {
            *out = co_await api->sync_pending();
        }(api.get(), &synced));
        // The change must not come before the POST has arrived. Made earlier, it would be folded
        // into the queued creation, which is the case tested above.
        ASSERT_TRUE(wait_until(
            [&] { return !service.requests_to("POST", "/api/v1/vehicles/").isEmpty(); }));
        if (deleted) {
            click(card_button("DELETE", 1));
            click(button("DELETE VEHICLE"));
        } else {
            click(card_button("EDIT", 1));
            fill("Nickname (optional)", "Trail Boss");
            click(button("SAVE CHANGES"));
        }
        // The answer still carries the old nickname. It supplies the id v-12 for the follow-up and
        // must not undo the rider's edit.
        ASSERT_TRUE(service.answer_held(LoopbackResponse::json(
            201, Map{{"id", "v-12"}, {"make", "Honda"}, {"nickname", "Old name"}})));
        ASSERT_TRUE(wait_until([&] { return synced >= 0; }));
        EXPECT_TRUE(phone_vehicles().empty());
        if (deleted) {
            EXPECT_EQ(service.requests_to("DELETE", "/api/v1/vehicles/v-12/").size(), 1);
            EXPECT_TRUE(queued().isEmpty());
        } else {
            const auto patches = service.requests_to("PATCH", "/api/v1/vehicles/v-12/");
            ASSERT_EQ(patches.size(), 1);
            EXPECT_EQ(patches[0].json()->to_map().text(u"nickname"), "Trail Boss");
        }
    }
}

// The form's own first upload is on its way when the rider edits, deletes, or edits and the
// upload then fails: the later choice wins on the phone and on the account.
TEST_F(Garage, AnEditOrDeleteMadeWhileTheFormsUploadIsOnItsWayWins) {
    for (const char* step : {"edited", "deleted", "edited, then the upload failed"}) {
        SCOPED_TRACE(step);
        // The step is both the trace label and the switch for the run. As a QString it is compared
        // by content, where two const char pointers would be compared by address.
        const QString what = step;
        fresh();
        open_garage(true);
        service.on("POST", "/api/v1/vehicles/", LoopbackResponse::hold());
        service.on("PATCH", "/api/v1/vehicles/v-12/", LoopbackResponse::empty(204));
        service.on("DELETE", "/api/v1/vehicles/v-12/", LoopbackResponse::empty(204));
        add_vehicle("Honda", "Old name");
        ASSERT_TRUE(service.wait_for_requests(1));
        app->set_tab("GARAGE");
        if (what == "deleted") {
            // The phone copy already has its card while the upload is unanswered, after the bike
            // at 0.
            click(card_button("DELETE", 1));
            click(button("DELETE VEHICLE"));
        } else {
            click(card_button("EDIT", 1));
            fill("Nickname (optional)", "Trail Boss");
            click(button("SAVE CHANGES"));
        }
        const bool fails = what.endsWith("failed");
        ASSERT_TRUE(service.answer_held(
            fails ? LoopbackResponse::json(503, Map{})
                  : LoopbackResponse::json(201, Map{{"id", "v-12"}, {"nickname", "Old name"}})));
        // Until the answer's consequences are in: the phone copy gone, or the operation queued.
        wait_until([&] {
            return what == "deleted"
                       ? !service.requests_to("DELETE", "/api/v1/vehicles/v-12/").isEmpty()
                       : phone_vehicles().empty() || !queued().isEmpty();
        });
        // Leaves time for a repeated request or a late re-adding of the vehicle to show up before
        // the exact counts are checked.
        settle(20);
        if (what == "deleted") {
            EXPECT_EQ(service.requests_to("DELETE", "/api/v1/vehicles/v-12/").size(), 1);
            EXPECT_TRUE(phone_vehicles().empty());
            EXPECT_TRUE(queued().isEmpty());
            // The creation's answer names the vehicle "Old name"; it must not bring the deleted
            // machine back as an account card.
            EXPECT_FALSE(shows_label("Old name"));
        } else if (fails) {
            ASSERT_EQ(queued().size(), 1);
            // The failed upload had sent "Old name", yet the queued creation must hold the edited
            // record, or the later replay would restore the old nickname.
            EXPECT_EQ(queued()[0].map(u"payload").text(u"nickname"), "Trail Boss");
            EXPECT_EQ(phone_vehicles().size(), 1);
        } else {
            const auto patches = service.requests_to("PATCH", "/api/v1/vehicles/v-12/");
            ASSERT_EQ(patches.size(), 1);
            EXPECT_EQ(patches[0].json()->to_map().text(u"nickname"), "Trail Boss");
            EXPECT_TRUE(phone_vehicles().empty());
            EXPECT_TRUE(queued().isEmpty());
        }
    }
}

// An account vehicle's edit answered 204, or with a body that is no vehicle, keeps its card.
TEST_F(Garage, AnAccountEditAnsweredWithoutTheVehicleKeepsTheCard) {
    // Neither answer has an id, make or nickname, so storing it as the vehicle would blank the
    // card. The id has to come from the vehicle held before, and the nickname from what the rider
    // typed.
    for (const LoopbackResponse& answer :
         {LoopbackResponse::empty(204), LoopbackResponse::json(200, Map{{"ok", true}})}) {
        fresh();
        open_garage(true);
        service.on("PATCH", "/api/v1/vehicles/v-9/", answer);
        click(card_button("EDIT", 0));
        fill("Nickname (optional)", "Green Machine");
        click(button("SAVE CHANGES"));
        ASSERT_TRUE(wait_until([&] { return toast() == "Vehicle updated"; }));
        ASSERT_EQ(data().remote_vehicles.size(), 1);
        const Map card = data().remote_vehicles.at(0).to_map();
        EXPECT_EQ(card.text(u"id"), "v-9");
        EXPECT_EQ(card.text(u"make"), "Kawasaki");
        EXPECT_EQ(card.text(u"nickname"), "Green Machine");
    }
}

}  // namespace
}  // namespace kelvaro::testing
