// The rider's own corner against the loopback service: the profile with its totals, the editor
// and its rules, the photo upload, privacy, friends and notifications.
#include "main/screens/profile/profile_screens.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>

#include "core/json.h"
#include "main/kit/form_fields.h"
#include "main/kit/kit_controls.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

// The account that open_signed_in puts into app->user, so the expected "Sam Rider", "SR" and "UTV,
// ROCK_CRAWL" all come from here. It has no avatar key, which is why the initials show until an
// upload adds one. It is shared by the tests: take a deep_copy before changing it.
const Map kProfile{{"display_name", "Sam Rider"},
                   {"coarse_location", "Ozark, AR"},
                   {"bio", "Mostly mud"},
                   {"phone", "555-0100"},
                   {"emergency_contact", "Jo 555-0101"},
                   {"riding_styles", List{"UTV", "ROCK_CRAWL"}}};

// A picture as the phone's picker hands it over: the file's bytes in base64.
QString picture_base64(const QImage& picture, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT, because a failed ASSERT returns without a value, which does not
    // compile in a function that returns a string.
    EXPECT_TRUE(picture.save(&buffer, format));
    return QString::fromLatin1(bytes.toBase64());
}

// One flat colour on 4 by 2 pixels, built as ARGB32 so that the upload test can compare it with
// the decoded picture in the same format.
QImage small_picture() {
    QImage picture(4, 2, QImage::Format_ARGB32);
    picture.fill(QColor(200, 120, 60));
    return picture;
}

// Sets up a signed-in session against the loopback service without passing through the sign-in
// screen, then works the page through its visible widgets. The usual order in a test is: register
// the answers the opening needs, call open_signed_in, register the answers for the action, press,
// wait for the toast, and count the requests. The ASSERTs in the helpers leave just the helper,
// not the test that called it.
class Profile : public ShellTest {
protected:
    // Signed in, the account lists served as given, then the screen opened.
    void open_signed_in(const QString& screen_id, const List& friends = {},
                        const List& notifications = {}, bool device = false) {
        // The answers are registered before the launch, since both load_account_data and the
        // opened screen ask for these lists.
        service.on("GET", "/api/v1/friends/", LoopbackResponse::json(200, friends));
        service.on("GET", "/api/v1/notifications/", LoopbackResponse::json(200, notifications));
        service.on("GET", "/api/v1/me/privacy/",
                   LoopbackResponse::json(200, Map{{"equipment_visibility", "GROUPS"}}));
        // Paths a test did not register get an empty list with status 200, so a request it does
        // not care about cannot fail it.
        service.set_fallback(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
        launch_offline({.device = device});
        // The tokens are set by hand in place of a sign-in. Tests later clear access_token to
        // reach the signed-out state.
        app->access_token = "access-1";
        app->refresh_token = "refresh-1";
        app->user = kProfile.deep_copy();
        // The lists are loaded before the screen opens, so its first render already has them.
        load_account_data();
        // load_account_data has asked for the notifications already. Counting here lets the wait
        // below recognise the request that the screen itself makes.
        const qsizetype asked = service.requests_to("GET", "/api/v1/notifications/").size();
        screen->open_screen(screen_id);
        // The connection screens reload their lists when opened; that load is over first.
        if (screen_id == "friends" || screen_id == "notifications") {
            ASSERT_TRUE(wait_until([&] {
                return service.requests_to("GET", "/api/v1/notifications/").size() > asked;
            }));
            // The count rises when the request arrives at the service, which is before the app has
            // dealt with the answer. Settling lets that answer be taken in, so it cannot overwrite
            // what the test does next.
            settle();
        }
        // Tests count from zero after this. Expecting exactly one reload, or none, would fail if
        // the requests made while opening stayed in the record.
        service.clear_requests();
    }
    // Runs the app's own loading coroutine and keeps events going until it has finished, so that
    // the caller can go on as if the call had been synchronous.
    void load_account_data() {
        bool loaded = false;
        // The pointers are passed as arguments, not captured: a coroutine copies its arguments
        // into its frame, while captures live in the lambda object, which is gone once this
        // statement ends and the coroutine may still be suspended.
        start_detached([](Profile* t, bool* done) -> QCoro::Task<> {
            co_await t->screen->_load_account_data();
            *done = true;
        }(this, &loaded));
        ASSERT_TRUE(wait_until([&] { return loaded; }));
    }
    // Presses a button of the page, scrolled into view first as a rider would.
    void press(const QString& text) {
        QPushButton* target = button(text);
        ASSERT_NE(target, nullptr) << text.toStdString();
        reveal(target);
        click(target);
    }
    // Ticks a check button on its box, where a tap lands.
    void tick(const QString& text) {
        QCheckBox* check = visible<QCheckBox>(text).value(0);
        ASSERT_NE(check, nullptr) << text.toStdString();
        reveal(check);
        // The click goes in at window coordinates, 12 pixels from the check's left edge and
        // half-way down, so the check has to be scrolled into view first.
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          in_window(check, QPoint(12, check->height() / 2)));
    }
    void reveal(QWidget* widget) {
        // Climbs to the top and scrolls each enclosing area on the way, so a widget inside nested
        // scroll areas is brought into view as well. Without a scroll area around it nothing
        // happens.
        for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<KitScrollArea*>(up)) area->ensureWidgetVisible(widget);
        }
    }
    // A check that is not on the page reads as not ticked, whereas tick() fails the test when it
    // is missing.
    bool ticked(const QString& text) const {
        QCheckBox* check = visible<QCheckBox>(text).value(0);
        return check && check->isChecked();
    }
    ProfileScreens& profile() const { return screen->group<ProfileScreens>(); }
    // Finds the known captions and pairs each with the other labels of its panel, giving entries
    // such as "RIDES 3" in page order. "KM" is not among the captions, so with metric units the
    // distance entry drops out of the list.
    QStringList mini_stats() const {
        QStringList values;
        for (QLabel* label : visible<QLabel>()) {
            const QString caption = label->text();
            if (caption == "RIDES" || caption == "MILES" || caption == "FRIENDS") {
                auto* panel = label->parentWidget();
                for (QLabel* value : panel->findChildren<QLabel*>()) {
                    if (value != label) values << caption + " " + value->text();
                }
            }
        }
        return values;
    }
    // A missing field gives a text of its own, so that it cannot be mistaken for an empty field.
    QString typed(const QString& placeholder) const {
        QLineEdit* target = field(placeholder);
        return target ? target->text() : QStringLiteral("<no field>");
    }
    QList<WrapButton*> cards() const { return visible<WrapButton>(); }
};

// 1609.344 m and 804.672 m add up to 2414.016 m, which is 1.5 miles. The ride still recording
// counts, and so does the one without a distance, which adds nothing to the miles. Of the three
// connections one is ACCEPTED.
TEST_F(Profile, TotalsCountEveryStoredRideAndAcceptedFriends) {
    Map rides;
    rides.insert("r-1", Map{{"status", "finished"}, {"distance_m", 1609.344}});
    rides.insert("r-2", Map{{"status", "recording"}, {"distance_m", 804.672}});
    rides.insert("r-3", Map{{"status", "finished"}});  // no distance yet
    const List friends{Map{{"other_name", "Jess"}, {"status", "ACCEPTED"}},
                       Map{{"other_name", "Marco"}, {"status", "PENDING"}},
                       Map{{"other_name", "Lee"}, {"status", "PENDING"}}};
    // Another screen is opened first, so the rides are in the store before the profile is
    // rendered.
    open_signed_in("home", friends);
    store->data.insert("rides", rides);
    screen->open_screen("profile");
    EXPECT_EQ(mini_stats(), (QStringList{"RIDES 3", "MILES 1.5", "FRIENDS 1"}));
    EXPECT_TRUE(shows_label("Sam Rider"));
    EXPECT_TRUE(shows_label("Ozark, AR"));
    EXPECT_TRUE(shows_label("SR"));  // initials without a photo
    ASSERT_NE(button("SIGN OUT"), nullptr);

    press("SIGN OUT");
    screen->open_screen("profile");
    // Rides belong to the phone and stay after signing out; friends belong to the account, so
    // their count falls to 0.
    EXPECT_EQ(mini_stats(), (QStringList{"RIDES 3", "MILES 1.5", "FRIENDS 0"}));
    EXPECT_NE(button("SIGN IN / CREATE ACCOUNT"), nullptr);
}

TEST_F(Profile, UnitsSettingChangesTheFiguresAndIsKeptWithTheSession) {
    Map rides;
    // 16093.44 m is 10 miles or 16.09344 km, hence "10.0" at first and "16.1" after the switch.
    rides.insert("r-1", Map{{"status", "finished"}, {"distance_m", 16093.44}});
    launch_offline({.device = false});
    store->data.insert("rides", rides);
    store->data.insert("vehicles", List{Map{{"id", "v-1"},
                                            {"make", "Polaris"},
                                            {"miles", 100.0},
                                            {"mileage", 100.0},
                                            {"_local", true}}});
    screen->open_screen("profile");
    // The tests' locale is en_US: automatic reads miles.
    EXPECT_EQ(mini_stats(), (QStringList{"RIDES 1", "MILES 10.0", "FRIENDS 0"}));
    QComboBox* units = nullptr;
    for (QComboBox* picker : visible<QComboBox>()) {
        if (picker->accessibleName() == "Units") units = picker;
    }
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->currentData().toString(), "automatic");
    units->setCurrentIndex(units->findData("metric"));
    // Qt sends activated when a person picks an entry, not when code sets the index, so the test
    // has to send it itself.
    emit units->activated(units->currentIndex());
    frame();
    EXPECT_EQ(app->units, "metric");
    EXPECT_TRUE(shows_label("16.1"));
    EXPECT_TRUE(shows_label("KM"));

    // The garage shows kilometres; an untouched form keeps the stored miles, typed kilometres
    // are saved as miles.
    app->set_tab("GARAGE");
    EXPECT_TRUE(shows_label("160.9"));
    const auto vehicle = [&] { return store->data.list(u"vehicles").at(0).to_map(); };
    // The form edits whatever selected_vehicle holds, so it is set before the form is opened.
    data().selected_vehicle = vehicle();
    app->navigate("vehicle_form");
    EXPECT_EQ(typed("Mileage"), "160.9");
    fill("Year", "2020");
    fill("Model", "RZR");
    press("SAVE CHANGES");
    // The field showed 160.9, rounded from 160.9344 km. Turning that text back would give about
    // 99.98 miles, so an exact 100.0 shows that the untouched field was not converted again.
    EXPECT_EQ(vehicle().value(u"mileage"), Value(100.0));
    data().selected_vehicle = vehicle();
    app->navigate("vehicle_form");
    // Typed with a thousands comma: 1609.344 km is 1000 miles. The result has been through a
    // conversion, so it is compared with a tolerance.
    fill("Mileage", "1,609.344");
    press("SAVE CHANGES");
    EXPECT_NEAR(vehicle().real(u"mileage"), 1000.0, 1e-9);

    // The next launch reads the setting back from the session file.
    TearDown();
    launch_offline({.device = false});
    EXPECT_EQ(app->units, "metric");
    store->data.insert("rides", rides);
    screen->open_screen("profile");
    // The distance is missing from this list because its caption is now "KM"; the next line checks
    // its figure.
    EXPECT_EQ(mini_stats(), (QStringList{"RIDES 1", "FRIENDS 0"}));
    EXPECT_TRUE(shows_label("16.1"));
}

TEST_F(Profile, MenuOpensEachPersonalScreen) {
    open_signed_in("profile");
    const std::pair<const char*, const char*> rows[] = {
        {"Ride history", "ride_history"},
        {"Trail Journal", "journal"},
        {"Friends", "friends"},
        {"My groups", "groups"},
        {"Offline data", "offline"},
        {"Privacy & location", "privacy"},
        {"Notifications", "notifications"},
        {"EDIT PROFILE & PHOTO", "profile_edit"},
    };
    // The profile is opened again for each row, as the click before it has left that screen.
    for (const auto& [title, target] : rows) {
        SCOPED_TRACE(title);
        screen->open_screen("profile");
        // Menu rows carry an arrow after their title while the edit button does not, so the plain
        // title is tried when the first lookup finds nothing.
        QPushButton* row = button(QString::fromUtf8(title) + "   >");
        if (!row) row = button(QString::fromUtf8(title));
        click(row);
        EXPECT_EQ(app->current_screen, target);
    }
}

TEST_F(Profile, EditorRulesDecideWhatIsSent) {
    // Answers as the service would after a save: the stored profile with the sent values laid over
    // it. The app's riding styles are later compared with what this returned.
    service.on("PATCH", "/api/v1/me/", [](const LoopbackRequest& r) {
        Map saved = kProfile.deep_copy();
        for (const auto& [key, value] : r.json()->to_map()) saved.insert(key, value);
        return LoopbackResponse::json(200, saved);
    });
    struct Case {
        const char* name;
        const char* styles;
        std::optional<List> sent;  // nullopt: nothing may be sent
        const char* toast;
    };
    // Styles are split at commas, blank pieces are dropped, and the rest is put in capitals with
    // underscores for spaces: "mud, ,rock crawl," gives MUD and ROCK_CRAWL. Empty text is a valid
    // choice and sends an empty list. A name made of spaces counts as no name.
    const Case cases[] = {
        {"Sam", "mud, ,rock crawl,", List{"MUD", "ROCK_CRAWL"}, "Profile saved"},
        {"Sam", "utv,,  dual sport  ,atv", List{"UTV", "DUAL_SPORT", "ATV"}, "Profile saved"},
        {"Sam", "", List{}, "Profile saved"},
        {"   ", "utv", std::nullopt, "Display name is required"},
        {"", "utv", std::nullopt, "Display name is required"},
    };
    open_signed_in("profile");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.styles);
        // Each case expects exactly one request or none, so those of the case before must not
        // count.
        service.clear_requests();
        click(button("EDIT PROFILE & PHOTO"));
        ASSERT_EQ(current(), "profile_edit");
        field("Display name")->setText(QString::fromUtf8(c.name));
        field("Riding styles: UTV, ATV, DIRT BIKE, 4X4")->setText(QString::fromUtf8(c.styles));
        press("SAVE PROFILE");
        if (c.sent) {
            ASSERT_TRUE(wait_until([&] { return current() == "profile"; }));
            EXPECT_EQ(toast(), c.toast);
            const auto sent = service.requests_to("PATCH", "/api/v1/me/");
            ASSERT_EQ(sent.size(), 1);
            const Map body = sent[0].json()->to_map();
            EXPECT_EQ(body.list(u"riding_styles"), *c.sent);
            EXPECT_EQ(body.text(u"display_name"), "Sam");
            EXPECT_EQ(body.text(u"phone"), "555-0100");
            // The body holds these six keys and no others. As lists are compared, their order
            // counts too.
            EXPECT_EQ(body.keys(), (QStringList{"display_name", "bio", "coarse_location", "phone",
                                                "emergency_contact", "riding_styles"}));
            EXPECT_EQ(current(), "profile");
            EXPECT_EQ(app->user.list(u"riding_styles"), *c.sent);
        } else {
            EXPECT_EQ(toast(), c.toast);
            EXPECT_EQ(fault_of(field("Display name")), "Enter the name other riders see");
            // Gives a request sent by mistake the time to arrive; without it the check for none
            // would pass too early.
            settle();
            EXPECT_TRUE(service.requests_to("PATCH", "/api/v1/me/").isEmpty());
            // A refused save stays in the editor, so the test goes back itself to find the edit
            // button for the next case.
            screen->system_back();
        }
    }
}

TEST_F(Profile, FailedSaveKeepsTheTypedTextAlsoThroughARender) {
    // The service's own words for the refused field do not reach the toast, which names the styles
    // that can be used instead.
    service.on("PATCH", "/api/v1/me/",
               LoopbackResponse::json(400, Map{{"riding_styles", List{"Not a style."}}}));
    open_signed_in("profile");
    click(button("EDIT PROFILE & PHOTO"));
    EXPECT_EQ(typed("Riding styles: UTV, ATV, DIRT BIKE, 4X4"), "UTV, ROCK_CRAWL");
    field("About your riding")->setText("Night rides");
    field("Riding styles: UTV, ATV, DIRT BIKE, 4X4")->setText("hover bike");
    press("SAVE PROFILE");
    ASSERT_TRUE(wait_until([&] {
        return toast() ==
               "Profile could not be saved. Use ATV, UTV, DIRT BIKE, 4X4, DUAL SPORT, or OVERLAND.";
    }));
    EXPECT_EQ(current(), "profile_edit");
    EXPECT_EQ(typed("About your riding"), "Night rides");
    screen->_render();  // the connectivity flag changing, say
    EXPECT_EQ(typed("About your riding"), "Night rides");
    EXPECT_EQ(typed("Riding styles: UTV, ATV, DIRT BIKE, 4X4"), "hover bike");
    // A failed save leaves the stored profile alone; what was typed lives in the editor until it
    // is left.
    EXPECT_EQ(app->user.text(u"bio"), "Mostly mud");

    // Opening the editor afresh starts from the saved profile again.
    screen->system_back();
    click(button("EDIT PROFILE & PHOTO"));
    EXPECT_EQ(typed("About your riding"), "Mostly mud");
}

TEST_F(Profile, PhotoUploadSendsTheDataUrlAndRerendersTheEditor) {
    service.on("PATCH", "/api/v1/me/", [](const LoopbackRequest&) {
        Map saved = kProfile.deep_copy();
        saved.insert("avatar", "/media/avatars/a1.png");
        return LoopbackResponse::json(200, saved);
    });
    // Launched as on a device, where the picture comes from the plugin rather than from a file
    // chooser.
    open_signed_in("profile", {}, {}, true);
    click(button("EDIT PROFILE & PHOTO"));
    field("Display name")->setText("Unsaved edit");
    // Calls made during the launch are dropped, so the list compared below holds just what the
    // button asked for.
    plugin.calls.clear();
    click(button("CHOOSE PROFILE PHOTO"));
    ASSERT_EQ(plugin.calls, QStringList{"pickProfilePhoto"});
    // The button merely asks for the picker. The picture comes back later through this signal, and
    // that is what starts the upload.
    emit plugin.photo_selected(picture_base64(small_picture(), "PNG"), "image/png", "me.png");
    // The toast is checked without a wait: it is set while the signal is handled, before the
    // service has answered.
    EXPECT_EQ(toast(), "Uploading profile photo\u2026");
    ASSERT_TRUE(wait_until([&] { return toast() == "Profile photo updated"; }));
    const auto sent = service.requests_to("PATCH", "/api/v1/me/");
    ASSERT_EQ(sent.size(), 1);
    const QString data_url = sent[0].json()->to_map().text(u"avatar_base64");
    ASSERT_TRUE(data_url.startsWith("data:image/png;base64,"));
    // Everything after the first comma of the data address is the picture; base64 itself contains
    // no comma.
    const QImage uploaded =
        QImage::fromData(QByteArray::fromBase64(data_url.section(u',', 1).toLatin1()), "PNG");
    // Decoding chooses its own pixel format, so the picture is converted before the comparison.
    // PNG loses nothing, so the pixels have to be equal.
    EXPECT_EQ(uploaded.convertToFormat(QImage::Format_ARGB32), small_picture());
    EXPECT_EQ(current(), "profile_edit");
    // The render after the upload fills the form from the saved profile, so the unsaved name is
    // gone.
    EXPECT_EQ(typed("Display name"), "Sam Rider");
    EXPECT_EQ(app->user.text(u"avatar"), "/media/avatars/a1.png");

    screen->system_back();
    EXPECT_FALSE(shows_label("SR"));
    EXPECT_NE(screen->findChild<QLabel*>("profile_photo"), nullptr);
}

TEST_F(Profile, PhotoUploadFailureAndSignedOutChangeNothing) {
    service.on("PATCH", "/api/v1/me/", LoopbackResponse::json(413, Map{{"detail", "Too large"}}));
    open_signed_in("profile_edit", {}, {}, true);
    emit plugin.photo_selected(picture_base64(small_picture(), "JPEG"), "image/jpeg", "big.jpg");
    ASSERT_TRUE(wait_until([&] { return toast() == "Profile photo could not be uploaded"; }));
    // The avatar is taken over from a successful answer, so after a refusal the profile still has
    // none.
    EXPECT_FALSE(app->user.contains(u"avatar"));

    app->access_token.clear();
    service.clear_requests();
    // Signing out can happen while the picker is open, so the sign-in is checked when the picture
    // arrives, not just when the button is pressed.
    emit plugin.photo_selected(picture_base64(small_picture(), "JPEG"), "image/jpeg", "big.jpg");
    EXPECT_EQ(toast(), "Sign in before adding a profile photo");
    settle();
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(Profile, PrivacySignedInAndSignedOut) {
    service.on("PATCH", "/api/v1/me/privacy/", [](const LoopbackRequest& r) {
        return LoopbackResponse::json(200, r.json()->to_map());
    });
    open_signed_in("privacy");
    QComboBox* picker = visible<QComboBox>().value(0);
    ASSERT_NE(picker, nullptr);
    // The service's code GROUPS, served by open_signed_in, is shown in words.
    EXPECT_EQ(picker->currentText(), "My groups");
    EXPECT_FALSE(ticked("Friends"));
    EXPECT_TRUE(ticked("Nobody"));
    tick("Friends");
    // The location scope changes with the tick itself. Equipment visibility differs: it needs its
    // save button and the service.
    EXPECT_EQ(app->location_sharing_scope, "Friends");
    picker->setCurrentIndex(picker->findText("Public"));
    press("SAVE EQUIPMENT PRIVACY");
    ASSERT_TRUE(wait_until([&] { return toast() == "Equipment privacy saved"; }));
    EXPECT_EQ(service.requests_to("PATCH", "/api/v1/me/privacy/")[0].json()->to_map(),
              (Map{{"equipment_visibility", "PUBLIC"}}));
    // The app's copy follows the successful answer, which here repeats the value sent.
    EXPECT_EQ(data().account_privacy.text(u"equipment_visibility"), "PUBLIC");

    service.on("PATCH", "/api/v1/me/privacy/", LoopbackResponse::json(500, Map{}));
    press("SAVE EQUIPMENT PRIVACY");
    ASSERT_TRUE(wait_until([&] { return toast() == "Could not save privacy setting"; }));
    EXPECT_EQ(data().account_privacy.text(u"equipment_visibility"), "PUBLIC");

    // Stopping everything shows "Nobody" pressed again; the scope survives a restart.
    app->location_sharing = true;
    press("STOP ALL LOCATION SHARING");
    EXPECT_EQ(toast(), "All location sharing stopped");
    EXPECT_FALSE(app->location_sharing);
    EXPECT_TRUE(ticked("Nobody"));
    tick("Current Ride Group");
    EXPECT_EQ(app->location_sharing_scope, "Current Ride Group");

    // Signed out: the scope still changes and is kept; equipment sharing asks for an account.
    app->access_token.clear();
    service.clear_requests();
    tick("Friends");
    EXPECT_EQ(app->location_sharing_scope, "Friends");
    press("SAVE EQUIPMENT PRIVACY");
    EXPECT_EQ(toast(), "Sign in to change equipment sharing");
    settle();
    EXPECT_TRUE(service.requests().isEmpty());
    // A second state reads the same session file while the first is still running, so the scope
    // must have been written at the tick and not at shutdown.
    AppState again(AppState::Options{dir.filePath("session.cfg"), &credentials});
    EXPECT_EQ(again.location_sharing_scope, "Friends");
}

TEST_F(Profile, UnknownEquipmentVisibilityShowsOnlyMe) {
    // An unknown word, nothing at all and a number: whatever cannot be matched to a choice falls
    // back to the narrowest one, so a bad value does not show equipment to more people.
    for (const Value& stored : {Value("EVERYONE"), Value(), Value(7)}) {
        SCOPED_TRACE(to_json(stored).toStdString());
        fresh();
        launch({.device = false});
        data().account_privacy = stored.is_null() ? Map{} : Map{{"equipment_visibility", stored}};
        screen->open_screen("privacy");
        QComboBox* picker = visible<QComboBox>().value(0);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->currentText(), "Only me");
        EXPECT_EQ(picker->currentData().toString(), "NOBODY");
    }
}

TEST_F(Profile, FriendsListShowsAcceptedAndPendingConnections) {
    // The last two entries lack parts: without a name, or with a null one, the card says "Rider",
    // and without a status it says "Pending".
    const List friends{Map{{"other_name", "Jess Tran"}, {"status", "ACCEPTED"}},
                       Map{{"other_name", "Marco Diaz"}, {"status", "PENDING"}},
                       Map{{"status", "PENDING_REVIEW"}}, Map{{"other_name", Value()}}};
    open_signed_in("friends", friends);
    QStringList shown;
    for (WrapButton* card : cards()) shown << card->wrapped_text();
    // Statuses in words; one the app does not know is shown as sent.
    EXPECT_EQ(shown, (QStringList{"Jess Tran\nFriends \u2022 location not shared",
                                  "Marco Diaz\nPending \u2022 location not shared",
                                  "Rider\nPENDING_REVIEW \u2022 location not shared",
                                  "Rider\nPending \u2022 location not shared"}));
    EXPECT_TRUE(shows_label("Location privacy"));

    // The list is emptied in the app and rendered directly, so this tests the drawing alone, with
    // no request in between.
    data().friends = List{};
    screen->_render();
    EXPECT_TRUE(shows_label("No connections yet"));
    app->access_token.clear();
    screen->_render();
    EXPECT_TRUE(shows_label("Sign in required"));
    EXPECT_TRUE(cards().isEmpty());
}

// What another rider did meanwhile shows when the screen is opened or refreshed, without a
// sign-in or a sync; a reload that gets no answer keeps the list.
TEST_F(Profile, ConnectionScreensLoadWhenOpenedAndOnRefresh) {
    const Map jess{{"id", "f1"}, {"other_name", "Jess Tran"}, {"status", "ACCEPTED"}};
    const Map marco{{"id", "f2"},
                    {"other_name", "Marco Diaz"},
                    {"status", "PENDING"},
                    {"direction", "INCOMING"}};
    // The app starts out knowing Jess alone. The service's answers are changed after that, so
    // Marco can appear only through a new load.
    open_signed_in("profile", List{jess});
    service.on("GET", "/api/v1/friends/", LoopbackResponse::json(200, List{jess, marco}));
    service.on("GET", "/api/v1/notifications/",
               LoopbackResponse::json(200, List{Map{{"id", "n1"}, {"title", "Friend request"}}}));
    // Compares the start of the card, since the status follows the name in the same text.
    const auto shows_card = [this](const QString& start) {
        for (WrapButton* card : cards())
            if (card->wrapped_text().startsWith(start)) return true;
        return false;
    };
    press("Friends   >");
    ASSERT_TRUE(wait_until([&] { return shows_card("Marco Diaz"); }));
    // Opening the friends screen loads the notifications too, so the unread count follows without
    // a visit to that screen.
    EXPECT_EQ(app->notifications, 1);
    // Renders of the shown screen do not ask again.
    screen->_render();
    settle();
    // One request from opening the screen; a second one would mean that a render had started a
    // load.
    EXPECT_EQ(service.requests_to("GET", "/api/v1/friends/").size(), 1);

    service.on("GET", "/api/v1/friends/", LoopbackResponse::json(200, List{jess}));
    press("REFRESH");
    ASSERT_TRUE(wait_until([&] { return !shows_card("Marco Diaz"); }));
    EXPECT_TRUE(shows_card("Jess Tran"));

    service.on("GET", "/api/v1/friends/", LoopbackResponse::drop());
    press("REFRESH");
    ASSERT_TRUE(wait_until([&] { return toast() == "Could not refresh the lists"; }));
    EXPECT_TRUE(shows_card("Jess Tran"));

    app->go_back();
    service.on("GET", "/api/v1/notifications/",
               LoopbackResponse::json(200, List{Map{{"id", "n2"}, {"title", "Ride tonight"}}}));
    press("Notifications   >");
    EXPECT_TRUE(wait_until([&] { return shows_label("Ride tonight"); }));
}

// Signed out, the screens greet nobody, though the last profile is kept for the next sign-in.
TEST_F(Profile, HomeAndProfileShowTheSignedOutStateAtOnce) {
    open_signed_in("profile");
    EXPECT_TRUE(shows_label("Sam Rider"));
    app->logout();
    screen->open_screen("profile");
    EXPECT_FALSE(shows_label("Sam Rider"));
    EXPECT_FALSE(shows_label("Ozark, AR"));
    EXPECT_TRUE(shows_label("Signed out \u2022 rides stay on this phone"));
    screen->open_screen("home");
    EXPECT_FALSE(shows_label("WELCOME, SAM RIDER"));
    EXPECT_TRUE(shows_label("WELCOME, RIDER"));
    // The name is still stored, so the screens have to go by the sign-in and not by whether a
    // profile is there.
    EXPECT_EQ(app->user.text(u"display_name"), "Sam Rider");
}

// Answers need the service: a failure says so, nothing is queued, the lists stay as they were.
TEST_F(Profile, FriendAnswersAreSentAtOnceAndNeverQueued) {
    // The slash in the id must arrive as %2F; left as it is, it would split the path into one more
    // segment.
    const Map asking{{"id", "f/1"},
                     {"other_name", "Marco Diaz"},
                     {"status", "PENDING"},
                     {"direction", "INCOMING"}};
    const Map sent{
        {"id", "f2"}, {"other_name", "Lee"}, {"status", "PENDING"}, {"direction", "OUTGOING"}};
    const struct {
        const char* press;
        const char* path;
        const char* method;
        int status;  // 0: no answer
        const char* toast;
    } rows[] = {
        {"DECLINE", "/api/v1/friends/f%2F1/", "DELETE", 204, "Friend request declined"},
        {"DECLINE", "/api/v1/friends/f%2F1/", "DELETE", 0,
         "Unable to reach Kelvaro. Friend requests need a connection."},
        {"ACCEPT", "/api/v1/friends/f%2F1/accept/", "POST", 500,
         "Could not answer the friend request"},
        {"WITHDRAW REQUEST", "/api/v1/friends/f2/", "DELETE", 204, "Friend request withdrawn"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.press) + " " + std::to_string(row.status));
        // Each row starts from a fresh shell, because a toast or an answer left by the row before
        // could satisfy the wait.
        fresh();
        open_signed_in("friends", List{asking, sent});
        service.on(
            row.method, row.path,
            row.status == 0 ? LoopbackResponse::drop() : LoopbackResponse::empty(row.status));
        service.clear_requests();
        press(row.press);
        ASSERT_TRUE(wait_until([&] { return toast() == row.toast; })) << toast().toStdString();
        // At least one rather than exactly one, so that the row without an answer is not tied to a
        // single try.
        EXPECT_GE(service.requests_to(row.method, row.path).size(), 1);
        // A success reloads the lists; a failure leaves them.
        EXPECT_EQ(service.requests_to("GET", "/api/v1/friends/").size(),
                  row.status >= 200 && row.status < 300 ? 1 : 0);
        // An answer that could not be sent must not wait in the store to be sent later.
        EXPECT_EQ(store->pending_count(), 0);
    }
}

TEST_F(Profile, AFriendRequestIsAnsweredOnItsNotification) {
    const List friends{Map{{"id", "f1"},
                           {"other_name", "Marco Diaz"},
                           {"status", "PENDING"},
                           {"direction", "INCOMING"}}};
    // A notification finds its request through subject, which holds the friend entry's id. "f1" is
    // in the list and still pending; "f9" is not in it, so that card gets no buttons.
    const List notices{Map{{"id", "n1"},
                           {"category", "FRIEND_REQUEST"},
                           {"title", "Friend request"},
                           {"subject", "f1"}},
                       // Answered already: nothing to press.
                       Map{{"id", "n2"}, {"category", "FRIEND_REQUEST"}, {"subject", "f9"}}};
    open_signed_in("notifications", friends, notices);
    EXPECT_EQ(visible<QPushButton>("ACCEPT").size(), 1);
    service.on("POST", "/api/v1/friends/f1/accept/", LoopbackResponse::json(200, Map{}));
    press("ACCEPT");
    EXPECT_TRUE(wait_until([&] { return toast() == "You and Marco Diaz are now friends"; }));
    EXPECT_EQ(service.requests_to("POST", "/api/v1/friends/f1/accept/").size(), 1);
}

TEST_F(Profile, NotificationsUnreadCountColoursAndMarkAllReadInOrder) {
    // Read means that read_at holds something. It is null in the first, empty in the third and
    // absent in the fourth, so three of the four are unread.
    const List notices{
        Map{{"id", "n/1"},
            {"category", "FRIEND_REQUEST"},
            {"title", "Friend request"},
            {"body", "Marco wants to connect."},
            {"read_at", Value()}},
        Map{{"id", "n2"}, {"title", "Seen"}, {"read_at", "2026-05-01T10:00:00"}},
        Map{{"id", "n3"}, {"read_at", ""}},  // holds nothing: unread, counted and sent
        Map{{"id", "n4"}, {"category", "WELCOME"}},
    };
    open_signed_in("notifications", {}, notices);
    EXPECT_EQ(app->notifications, 3);
    EXPECT_TRUE(shows_label("3 UNREAD"));
    // Categories in words, never the code.
    EXPECT_TRUE(visible<QLabel>("FRIEND_REQUEST").isEmpty());
    const QList<QLabel*> kinds = {visible<QLabel>("FRIEND REQUEST").value(0),
                                  visible<QLabel>("WELCOME").value(0)};
    ASSERT_NE(kinds[0], nullptr);
    // The second and third have no category and are both labelled "UPDATE".
    ASSERT_EQ(visible<QLabel>("UPDATE").size(), 2);
    EXPECT_TRUE(shows_label("Notification"));
    EXPECT_TRUE(shows_label("Marco wants to connect."));
    auto tone = [](QLabel* label) { return label->property("tone").toString(); };
    EXPECT_EQ(tone(kinds[0]), "orange");
    // Labels come in list order: the first "UPDATE" is the one already read, green, and the second
    // is unread, orange.
    EXPECT_EQ(tone(visible<QLabel>("UPDATE")[0]), "green");
    EXPECT_EQ(tone(visible<QLabel>("UPDATE")[1]), "orange");

    service.on_prefix("POST", "/api/v1/notifications/",
                      LoopbackResponse::json(200, Map{{"read_at", "now"}}));
    press("MARK ALL READ");
    ASSERT_TRUE(wait_until([&] { return toast() == "Notifications marked read"; }));
    QStringList paths;
    for (const LoopbackRequest& r : service.requests()) {
        if (r.method == "POST") paths << r.path + " " + QString::fromUtf8(r.body);
    }
    // The unread ones are sent in list order, each with an empty object as its body, and n2 is
    // left out as it was read before.
    EXPECT_EQ(paths, (QStringList{"/api/v1/notifications/n%2F1/read/ {}",
                                  "/api/v1/notifications/n3/read/ {}",
                                  "/api/v1/notifications/n4/read/ {}"}));
    // The reload followed the marking.
    EXPECT_GT(service.requests_to("GET", "/api/v1/notifications/")[0].sequence,
              service.requests_to("POST", "/api/v1/notifications/n4/read/")[0].sequence);
}

TEST_F(Profile, MarkAllReadSaysWhenSomeCouldNotBeMarked) {
    const List notices{Map{{"id", "a"}}, Map{{"id", "b"}}, Map{{"id", "c"}}};
    open_signed_in("notifications", {}, notices);
    service.on("POST", "/api/v1/notifications/a/read/", LoopbackResponse::json(200, Map{}));
    // The middle one fails, which shows that the marking goes on to "c" and that the toast counts
    // just the failures.
    service.on("POST", "/api/v1/notifications/b/read/", LoopbackResponse::json(404, Map{}));
    service.on("POST", "/api/v1/notifications/c/read/", LoopbackResponse::json(200, Map{}));
    press("MARK ALL READ");
    ASSERT_TRUE(wait_until([&] { return toast() == "1 notification could not be marked read"; }));
    EXPECT_EQ(service.requests_to("GET", "/api/v1/notifications/").size(), 1);
    EXPECT_EQ(service.requests_to("POST", "/api/v1/notifications/c/read/").size(), 1);
}

TEST_F(Profile, MarkAllReadSendsOnceUntilItsAnswerCame) {
    open_signed_in("notifications", {}, List{Map{{"id", "a"}}});
    // The answer is held back, which keeps the sending under way for as long as the test needs.
    service.on("POST", "/api/v1/notifications/a/read/", LoopbackResponse::hold());
    press("MARK ALL READ");
    // Waits until the request has reached the service, so the second press surely falls between
    // sending and answer.
    ASSERT_TRUE(service.wait_for_requests(1));
    EXPECT_FALSE(button("MARK ALL READ")->isEnabled());
    press("MARK ALL READ");
    settle(20);
    EXPECT_EQ(service.requests_to("POST", "/api/v1/notifications/a/read/").size(), 1);
    ASSERT_TRUE(service.answer_held(LoopbackResponse::json(200, Map{})));
    ASSERT_TRUE(wait_until([&] { return toast() == "Notifications marked read"; }));
    EXPECT_EQ(service.requests_to("POST", "/api/v1/notifications/a/read/").size(), 1);
}

// Every button of these screens that sends waits for its answer: a second press sends nothing.
TEST_F(Profile, EachSendingButtonTakesOnePressUntilItsAnswerCame) {
    const Map asking{
        {"id", "f1"}, {"other_name", "Marco"}, {"status", "PENDING"}, {"direction", "INCOMING"}};
    const Map sent{
        {"id", "f2"}, {"other_name", "Lee"}, {"status", "PENDING"}, {"direction", "OUTGOING"}};
    const struct {
        const char* screen;
        const char* press;
        const char* method;
        const char* path;
    } rows[] = {
        {"profile_edit", "SAVE PROFILE", "PATCH", "/api/v1/me/"},
        {"privacy", "SAVE EQUIPMENT PRIVACY", "PATCH", "/api/v1/me/privacy/"},
        {"friends", "SEND FRIEND REQUEST", "POST", "/api/v1/friends/"},
        {"friends", "ACCEPT", "POST", "/api/v1/friends/f1/accept/"},
        {"friends", "WITHDRAW REQUEST", "DELETE", "/api/v1/friends/f2/"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.press);
        fresh();
        open_signed_in(row.screen, List{asking, sent});
        service.on(row.method, row.path, LoopbackResponse::hold());
        // Of these screens just the friends one has this field; the others skip the line.
        if (field("Rider's username")) fill("Rider's username", "casey");
        press(row.press);
        ASSERT_TRUE(service.wait_for_requests(1));
        EXPECT_FALSE(button(row.press)->isEnabled());
        press(row.press);
        settle(20);
        EXPECT_EQ(service.requests_to(row.method, row.path).size(), 1);
        // A failure is answered on purpose: after a success the editor closes and an accepted
        // request loses its button, so there would be nothing left to check.
        ASSERT_TRUE(service.answer_held(LoopbackResponse::json(500, Map{})));
        // The button is looked up anew each time, since a render may have replaced the one pressed
        // or not yet have put it back.
        ASSERT_TRUE(
            wait_until([&] { return button(row.press) && button(row.press)->isEnabled(); }));
    }
}

TEST_F(Profile, NotificationsWithNoneOrOnlyReadOnes) {
    open_signed_in("notifications");
    EXPECT_TRUE(shows_label("You\u2019re all caught up"));
    // With no notifications the button is not there at all; with only read ones, below, it is
    // there and can be pressed.
    EXPECT_EQ(button("MARK ALL READ"), nullptr);

    service.on("GET", "/api/v1/notifications/",
               LoopbackResponse::json(200, List{Map{{"id", "r"}, {"read_at", "yesterday"}}}));
    load_account_data();
    service.clear_requests();
    // With nothing unread no marking is sent, yet the list is still loaded again and the same
    // toast appears.
    press("MARK ALL READ");
    ASSERT_TRUE(wait_until([&] { return toast() == "Notifications marked read"; }));
    for (const LoopbackRequest& r : service.requests())
        EXPECT_NE(r.method, "POST") << r.line().toStdString();
    EXPECT_EQ(service.requests_to("GET", "/api/v1/notifications/").size(), 1);

    app->access_token.clear();
    screen->_render();
    EXPECT_TRUE(shows_label("Sign in required"));
    click(button("SIGN IN"));
    EXPECT_EQ(current(), "auth");
}

TEST(ProfileRules, RidingStyles) {
    EXPECT_EQ(riding_styles_from_text("mud, ,rock crawl,"), (QStringList{"MUD", "ROCK_CRAWL"}));
    EXPECT_EQ(riding_styles_from_text(",,"), QStringList());
    // Outer spaces are trimmed, but each inner space becomes its own underscore: the two spaces
    // here give two, so the result differs from the style DIRT_BIKE.
    EXPECT_EQ(riding_styles_from_text(" dirt  bike "), QStringList{"DIRT__BIKE"});
}

}  // namespace
}  // namespace kelvaro::testing
