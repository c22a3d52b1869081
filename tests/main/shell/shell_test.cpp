// The shell: first screen, router, tab bar, back rules, resume lock, toasts, sheets, network
// bootstrap and the account data load.
#include <QLayout>
#include <QScrollArea>

#include "main/shell/screen_router.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

using Shell = ShellTest;

// Biometrics are switched on here on purpose: an enrolled phone alone must not bring up the
// prompt, since there is no saved account to unlock.
TEST_F(Shell, FirstScreenWithoutSavedAccountIsWelcomeWithoutTabBarOrPrompt) {
    launch({.biometrics = true});
    // The prompt is held back until a frame ends, so its absence means something only after one
    // frame has run.
    frame();
    EXPECT_EQ(current(), "welcome");
    EXPECT_FALSE(screen->tab_bar()->isVisible());
    EXPECT_FALSE(plugin.calls.contains("authenticate"));
    EXPECT_FALSE(screen->auth_unlocked());
}

TEST_F(Shell, SavedAccountStartsOnUnlockAndPromptsAtEndOfFirstFrame) {
    launch({.saved_account = true, .biometrics = true});
    EXPECT_EQ(current(), "unlock");
    EXPECT_FALSE(screen->tab_bar()->isVisible());
    EXPECT_TRUE(shows_label("Sam Rider"));
    EXPECT_NE(button("UNLOCK WITH BIOMETRICS"), nullptr);
    // launch() shows the window but advances no frame, so nothing has been asked yet. The single
    // frame() that follows must produce exactly one request.
    EXPECT_FALSE(plugin.calls.contains("authenticate"));
    frame();
    EXPECT_EQ(plugin.calls.count("authenticate"), 1);
    // The bootstrap runs, but the account stays unloaded while locked.
    ASSERT_TRUE(
        wait_until([&] { return !service.requests_to("GET", "/api/v1/trails/").isEmpty(); }));
    // The trails request shows that the bootstrap is under way. A further 200 ms of event loop
    // then gives a wrongly sent vehicles request time to arrive before its absence is checked.
    settle(200);
    EXPECT_TRUE(service.requests_to("GET", "/api/v1/vehicles/").isEmpty());
    EXPECT_TRUE(data().remote_vehicles.empty());
}

TEST_F(Shell, SavedAccountWithoutBiometricsShowsSetupCardAndAsksNothing) {
    // The saved account still leads to the unlock screen; without biometrics the setup card takes
    // the place of the unlock button, and the frame must not call the plugin's check.
    launch({.saved_account = true, .biometrics = false});
    frame();
    EXPECT_EQ(current(), "unlock");
    EXPECT_TRUE(shows_label("Biometric setup needed"));
    EXPECT_EQ(button("UNLOCK WITH BIOMETRICS"), nullptr);
    EXPECT_FALSE(plugin.calls.contains("authenticate"));
}

TEST_F(Shell, PreviewScreenOnlyInDebugBuilds) {
    struct Case {
        bool debug;
        const char* expected_screen;
        const char* expected_tab;
        bool unlocked;
    };
    for (const Case& c :
         {Case{true, "garage", "GARAGE", true}, Case{false, "welcome", "HOME", false}}) {
        SCOPED_TRACE(c.debug ? "debug" : "release");
        // fresh() leaves `preview` and `debug_build` as they are, and launch() reads both while it
        // builds the app, so each row sets them between the two calls.
        fresh();
        preview = "garage";
        debug_build = c.debug;
        launch();
        EXPECT_EQ(current(), c.expected_screen);
        EXPECT_EQ(app->selected_tab, c.expected_tab);
        EXPECT_EQ(screen->auth_unlocked(), c.unlocked);
    }
}

TEST_F(Shell, UnknownIdentifierRendersHomeWithFullTabBar) {
    launch();
    app->navigate("no_such_screen");
    // The unknown name stays in `current_screen` as it was given; only what is drawn falls back to
    // the home page and its tab bar.
    EXPECT_EQ(current(), "no_such_screen");
    EXPECT_TRUE(shows_label("Ready for the trail?"));
    EXPECT_TRUE(screen->tab_bar()->isVisible());
    int tabs = 0;
    for (QPushButton* b : screen->tab_bar()->findChildren<QPushButton*>()) tabs += b->isVisible();
    EXPECT_EQ(tabs, 5);
}

// A second row for an identifier would never be reached; every row gets the frame it names.
TEST_F(Shell, EveryRouterRowIsReachedOnceAndGetsItsFrame) {
    launch();
    QStringList seen;
    for (const ScreenRoute& route : screen_routes()) {
        SCOPED_TRACE(route.screen.toStdString());
        EXPECT_FALSE(seen.contains(route.screen));
        seen << route.screen;
        screen->open_screen(route.screen);
        // The duplicate check above has already covered such a row; the frame checks below would
        // otherwise judge the screen that stayed open instead.
        if (current() != route.screen) continue;  // a detail screen with nothing selected
        const bool tabs = route.frame == ScreenFrame::tab_bar;
        // An `empty_tab_bar` frame keeps the bar itself visible but shows none of its buttons, so
        // the bar and the buttons are checked separately.
        const bool bar_space = tabs || route.frame == ScreenFrame::empty_tab_bar;
        EXPECT_EQ(screen->tab_bar()->isVisible(), bar_space);
        int shown_tabs = 0;
        for (QPushButton* b : screen->tab_bar()->findChildren<QPushButton*>()) {
            // isVisibleTo() asks whether the button would show if the bar did. A hidden bar
            // therefore does not hide a mistake here: outside the `tab_bar` frame each button has
            // to be hidden in its own right.
            shown_tabs += b->isVisibleTo(screen->tab_bar());
        }
        EXPECT_EQ(shown_tabs, tabs ? 5 : 0);
        const int margin = screen->content_area()->layout()->contentsMargins().left();
        // The comparison works in both directions: a full-bleed row must have a left margin of
        // zero, and a row with any other frame must not.
        EXPECT_EQ(margin == 0, route.frame == ScreenFrame::full_bleed);
    }
}

TEST_F(Shell, TabBarHasFiveButtonsHighlightsSelectedAndReturnsToTabScreen) {
    launch();
    click(button("CONTINUE OFFLINE"));
    ASSERT_EQ(current(), "home");
    QStringList labels;
    for (QPushButton* b : screen->tab_bar()->findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        labels << b->text();
        // With Qt::NoFocus neither a click nor the Tab key moves the keyboard focus onto a tab
        // button.
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(b->property("selected").toBool(), b->text() == "HOME") << b->text().toStdString();
    }
    // The lists are compared element by element, so this fixes the order of the tabs as well as
    // their names.
    EXPECT_EQ(labels, MainScreen::kTabs);

    click(button("MAP"));
    EXPECT_EQ(current(), "map");
    EXPECT_EQ(app->selected_tab, "MAP");
    EXPECT_TRUE(button("MAP")->property("selected").toBool());
    EXPECT_FALSE(button("HOME")->property("selected").toBool());

    // Navigating from the map to the journal pushes "map" on the stack. Pressing the tab that is
    // already selected must then return to its screen and empty the stack, not merely keep the
    // journal open.
    app->navigate("journal");
    ASSERT_EQ(app->navigation_stack, QStringList{"map"});
    click(button("MAP"));
    EXPECT_EQ(current(), "map");
    EXPECT_TRUE(app->navigation_stack.isEmpty());
}

TEST_F(Shell, HeaderPillFollowsConnectivity) {
    launch();
    click(button("CONTINUE OFFLINE"));
    EXPECT_TRUE(shows_label("ONLINE"));
    // The field is written before the signal goes out, so a handler sees the offline state whether
    // it reads AppState or the argument. No frame follows: the pill has to change during the emit.
    app->is_online = false;
    emit api->connectivity_changed(false);
    EXPECT_TRUE(shows_label("OFFLINE"));
    EXPECT_FALSE(shows_label("ONLINE"));
}

TEST_F(Shell, BackRules) {
    // Back arrives by two ways: `Key` sends Escape through the window, `System` calls
    // request_back() on the frame loop.
    enum class Via { Key, System };
    struct Case {
        const char* name;
        // Runs after launch() and brings the app to the row's starting point. It receives the
        // fixture itself, whose members are public for this use.
        std::function<void(Shell&)> arrange;
        Via via;
        const char* screen_after;
        bool quits;
        const char* toast;
        const char* sheet = nullptr;  // the sheet back opened instead of leaving
    };
    const QList<Case> cases{
        {"sheet open closes the sheet only",
         [](Shell& t) {
             t.click(t.button("CONTINUE OFFLINE"));
             t.screen->_show_action_sheet("T", "B", {{"A", [] {}}});
         },
         Via::Key, "home", false, ""},
        {"ride stays with a toast", [](Shell& t) { t.app->navigate("ride"); }, Via::System, "ride",
         false, "Finish the ride before leaving this screen"},
        {"home asks before leaving", [](Shell& t) { t.click(t.button("CONTINUE OFFLINE")); },
         Via::Key, "home", false, "", "LEAVE KELVARO?"},
        {"another tab goes home",
         [](Shell& t) {
             t.click(t.button("CONTINUE OFFLINE"));
             t.click(t.button("GARAGE"));
         },
         Via::System, "home", false, ""},
        {"welcome quits", [](Shell&) {}, Via::System, "welcome", true, ""},
        {"unlock quits",
         [](Shell& t) {
             // Writing the name directly and rendering reaches the unlock screen without a saved
             // account and without adding a stack entry, as navigate() would.
             t.app->current_screen = "unlock";
             t.screen->_render();
         },
         Via::Key, "unlock", true, ""},
        {"auth goes back", [](Shell& t) { t.click(t.button("SIGN IN")); }, Via::Key, "welcome",
         false, ""},
        {"pushed screen with empty stack goes to the tab's screen",
         [](Shell& t) {
             // With nothing on the stack, back has only the selected tab to go by: "MAP" leads to
             // the screen "map", although the journal was never opened from there.
             t.app->selected_tab = "MAP";
             t.app->current_screen = "journal";
             t.screen->_render();
         },
         Via::System, "map", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        launch();
        c.arrange(*this);
        frame();
        int quits = 0;
        // `frames` belongs to the fixture and outlives the row, while the lambda refers to the
        // row's own `quits`. The connection must be cut before the row ends, or a later signal
        // would write to a dead variable.
        auto connection = QObject::connect(&frames, &FrameLoop::quitting, [&] { ++quits; });
        if (c.via == Via::Key) {
            QTest::keyClick(window(), Qt::Key_Escape);
        } else {
            frames.request_back();
        }
        QObject::disconnect(connection);
        EXPECT_EQ(current(), c.screen_after);
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        EXPECT_EQ(toast(), c.toast);
        frame();
        // The sheet is looked at after one more frame. Rows without a sheet name must end with
        // none open, which also covers the first row, where back closes the one it began with.
        if (c.sheet) {
            ASSERT_NE(screen->action_sheet(), nullptr);
            EXPECT_EQ(screen->action_sheet()->accessibleName(), c.sheet);
        } else {
            EXPECT_EQ(screen->action_sheet(), nullptr);
        }
    }
}

TEST_F(Shell, LeavingFromHomeIsConfirmedAndARideIsNamedInTheQuestion) {
    for (const bool riding : {false, true}) {
        SCOPED_TRACE(riding ? "riding" : "not riding");
        fresh();
        launch();
        click(button("CONTINUE OFFLINE"));
        if (riding) {
            recorder->start();
            // The question belongs to the home screen; on the ride screen back would only give the
            // toast, so HOME is selected again after the recording starts.
            app->set_tab("HOME");
        }
        int quits = 0;
        auto connection = QObject::connect(&frames, &FrameLoop::quitting, [&] { ++quits; });
        QTest::keyClick(window(), Qt::Key_Escape);
        ASSERT_NE(screen->action_sheet(), nullptr);
        QString text;
        for (QLabel* label : screen->action_sheet()->findChildren<QLabel*>()) text += label->text();
        // The texts of all labels in the sheet are joined, so the sentence is found wherever it
        // stands; it must appear when a ride is recording and be absent otherwise.
        EXPECT_EQ(text.contains("A ride is recording."), riding);
        click(button("STAY"));
        EXPECT_EQ(quits, 0);
        // From here Escape alternates: the first press opens the question, the second closes it,
        // the third opens it again for LEAVE. Only that button may raise the count, from 0 to 1.
        QTest::keyClick(window(), Qt::Key_Escape);
        QTest::keyClick(window(), Qt::Key_Escape);  // the second closes the sheet only
        EXPECT_EQ(quits, 0);
        QTest::keyClick(window(), Qt::Key_Escape);
        click(button("LEAVE"));
        EXPECT_EQ(quits, 1);
        QObject::disconnect(connection);
    }
    // Before an account is chosen, a ride recording still keeps the app from closing unasked.
    fresh();
    launch();
    recorder->start();
    // The recorder keeps running while navigation is put back to welcome. AppState is changed
    // directly here, so the screen is rendered by hand.
    app->reset_navigation("welcome", "HOME");
    screen->_render();
    QTest::keyClick(window(), Qt::Key_Escape);
    // Without a recording, back on welcome quits at once, as the BackRules table shows; the open
    // sheet is what the running recorder changes.
    EXPECT_NE(screen->action_sheet(), nullptr);
}

TEST_F(Shell, ResumeLocksOnlyAfterMoreThanThirtySecondsWhenSignedInOffTheRideScreen) {
    struct Case {
        const char* name;
        qint64 away_ms;
        bool signed_in;
        const char* screen;
        bool locks;
    };
    // The limit itself does not lock: 30000 ms away keeps the screen and 30001 ms locks it. The
    // last two rows are past the limit too, and stay open because of the ride screen and the
    // missing account.
    for (const Case& c : {Case{"exactly 30000 ms", 30000, true, "home", false},
                          Case{"30001 ms", 30001, true, "home", true},
                          Case{"on the ride screen", 30001, true, "ride", false},
                          Case{"signed out", 30001, false, "home", false}}) {
        SCOPED_TRACE(c.name);
        fresh();
        launch({.saved_account = c.signed_in, .biometrics = true});
        if (c.signed_in) {
            // The result is emitted as the plugin would, which opens the saved account without a
            // real check.
            emit plugin.biometric_result(true, QString());
        } else {
            click(button("CONTINUE OFFLINE"));
        }
        if (QString(c.screen) == "ride") app->navigate("ride");
        frame();
        // Drops the calls made during start-up, so that the single "authenticate" counted below
        // can only come from the return.
        plugin.calls.clear();
        // Five seconds pass before the pause. Time counted from launch instead of from the pause
        // would make 35000 ms of the first row and lock it.
        clock.advance_ms(5000);
        frames.notify_background();
        clock.advance_ms(c.away_ms);
        frames.notify_foreground();
        EXPECT_EQ(current(), c.locks ? "unlock" : c.screen);
        // The signed-out row expects true as well: continuing offline counts as unlocked, and the
        // return does not take that away.
        EXPECT_EQ(screen->auth_unlocked(), !c.locks);
        if (c.locks) {
            EXPECT_TRUE(app->navigation_stack.isEmpty());
            EXPECT_FALSE(plugin.calls.contains("authenticate"));
            frame();
            EXPECT_EQ(plugin.calls.count("authenticate"), 1);
        }
        // A second return without a new pause never locks.
        clock.advance_ms(60000);
        frames.notify_foreground();
        EXPECT_EQ(current(), c.locks ? "unlock" : c.screen);
    }
}

TEST_F(Shell, ResumeLockLeavesNoSheetOverTheUnlockScreen) {
    launch({.saved_account = true, .biometrics = true});
    emit plugin.biometric_result(true, QString());
    int pressed = 0;
    // The callback counts presses, so the end of the test can show that locking discards the
    // action and does not run it.
    screen->_show_action_sheet("REPORT", "Body", {{"SEND", [&] { ++pressed; }}});
    clock.advance_ms(5000);
    frames.notify_background();
    clock.advance_ms(30001);
    frames.notify_foreground();
    ASSERT_EQ(current(), "unlock");
    // The sheet has to be gone as soon as the return has been handled, before any frame; the
    // button is looked for again after one.
    EXPECT_EQ(screen->action_sheet(), nullptr);
    frame();
    EXPECT_EQ(button("SEND"), nullptr);
    EXPECT_EQ(pressed, 0);
}

TEST_F(Shell, ToastsHideWhenTheEarliestTimerEnds) {
    launch();
    screen->_show_toast("first");
    frames.advance_by(1.0, 0.01);
    screen->_show_toast("second");
    EXPECT_EQ(toast(), "second");
    // The clock of the first toast stands at 1.0 + 1.39 = 2.39 s here and at 2.41 s after the next
    // step, so the banner hides between the two, about 1.4 s after the second toast came up.
    frames.advance_by(1.39, 0.01);
    EXPECT_EQ(toast(), "second");
    frames.advance_by(0.02, 0.01);
    EXPECT_EQ(toast(), "");
    // The second toast's own timer ends later and finds the banner already hidden.
    frames.advance_by(1.5, 0.01);
    EXPECT_EQ(toast(), "");
    // toast() gives an empty string for a hidden banner, so the accessible name is read to see
    // that the last message is still held there.
    EXPECT_EQ(screen->toast_banner()->accessibleName(), "second");
}

TEST_F(Shell, ActionSheetSizesTakesAllInputAndStaysOpenOnActions) {
    launch();
    click(button("CONTINUE OFFLINE"));
    for (int count : {2, 12}) {
        SCOPED_TRACE(count);
        int pressed = 0;
        QList<MainScreen::Action> actions;
        for (int i = 0; i < count; ++i)
            actions.append({QString("ACTION %1").arg(i), [&] { ++pressed; }});
        screen->_show_action_sheet("TITLE", "Body text", actions);
        ActionSheet* sheet = screen->action_sheet();
        ASSERT_NE(sheet, nullptr);
        // The minimum height depends on the number of actions: 246 for two, 700 for twelve, in a
        // window 915 high.
        EXPECT_GE(sheet->sheet()->height(), count == 2 ? 246 : 700);
        EXPECT_GE(sheet->sheet()->width(), 340);
        // The sheet's widget covers the whole screen, tab bar included, which is how it catches
        // the click made next.
        EXPECT_EQ(sheet->geometry(), screen->rect());

        // Touching the dimmed area over the tab bar does nothing.
        QTest::mouseClick(window(), Qt::LeftButton, {},
                          screen->tab_bar()->mapTo(screen.get(), QPoint(300, 10)));
        EXPECT_EQ(current(), "home");
        EXPECT_EQ(app->selected_tab, "HOME");

        click(button("ACTION 0"));
        EXPECT_EQ(pressed, 1);
        // Pressing an action runs its callback and leaves the same sheet open; an action that
        // should end the sheet has to close it itself.
        EXPECT_EQ(screen->action_sheet(), sheet);
        screen->_show_toast("above");
        EXPECT_TRUE(screen->toast_banner()->isVisible());
        // The callbacks refer to this round's `pressed`, so the sheet is closed before that
        // variable goes away.
        screen->_close_dialog();
        EXPECT_EQ(screen->action_sheet(), nullptr);
        frame();
    }
}

TEST_F(Shell, NetworkBootstrapLoadsPublicDataThenStartsLocation) {
    // The answer is registered before launch(), because the bootstrap starts sending requests on
    // its own from then on.
    service.on("GET", "/api/v1/journal/", LoopbackResponse::json(200, List{Map{{"title", "Mud"}}}));
    launch();
    ASSERT_TRUE(wait_until([&] {
        return plugin.updates_running && !data().journal_posts.empty() &&
               !service.requests_to("GET", "/api/v1/riding-areas/").isEmpty();
    }));
    QStringList paths;
    for (const LoopbackRequest& r : service.requests()) paths << r.path;
    ASSERT_GE(paths.size(), 3);
    // Only part of the order is fixed: the configuration comes first and trails come before riding
    // areas, while the journal may arrive anywhere after the configuration.
    EXPECT_EQ(paths[0], "/api/v1/config/");
    EXPECT_TRUE(paths.contains("/api/v1/journal/"));
    EXPECT_LT(paths.indexOf("/api/v1/trails/"), paths.indexOf("/api/v1/riding-areas/"));
    const auto areas = service.requests_to("GET", "/api/v1/riding-areas/");
    ASSERT_EQ(areas.size(), 1);
    EXPECT_EQ(areas[0].query_item("lat"), "34.7465");
    EXPECT_EQ(areas[0].query_item("lng"), "-92.2896");
    EXPECT_EQ(plugin.last_interval_ms, 8000);
    EXPECT_DOUBLE_EQ(plugin.last_min_distance_m, 20.0);
    EXPECT_EQ(data().journal_posts.size(), 1);
}

TEST_F(Shell, ServiceConfigurationReRendersOnlyMapScreens) {
    launch();
    click(button("CONTINUE OFFLINE"));
    // The detail screen needs a selected area to show; the garage row does not use it.
    data().selected_area = Map{{"name", "Cedar Hollow"}};
    for (const auto& [name, eyebrow, renders] :
         {std::tuple{"riding_area_detail", "SOURCED RIDING AREA", true},
          std::tuple{"garage", "MY MACHINES", false}}) {
        SCOPED_TRACE(name);
        app->current_screen = name;
        screen->_render();
        QLabel* before = visible<QLabel>(eyebrow).value(0);
        ASSERT_NE(before, nullptr);
        emit api->client_config_loaded(Map{});
        // A re-render replaces the label, so the old one is no longer visible on the map screen,
        // while the garage keeps it. The pointer is read straight after the signal, before events
        // that could delete the old widget are processed.
        EXPECT_EQ(before->isVisible(), !renders);
        frame();
    }
}

TEST_F(Shell, SyncCompletedToastAndReloadWhenSignedIn) {
    launch({.saved_account = true});
    // The signal is emitted by hand with the number of items. One and three are both tried because
    // the singular and plural wordings come from the English translation.
    emit api->sync_completed(1);
    EXPECT_EQ(toast(), "Synced 1 offline item");
    emit api->sync_completed(3);
    EXPECT_EQ(toast(), "Synced 3 offline items");
    ASSERT_TRUE(
        wait_until([&] { return !service.requests_to("GET", "/api/v1/vehicles/").isEmpty(); }));
}

TEST_F(Shell, BiometricUnlockShowsHomeAtOnceAndLoadsTheAccount) {
    service.on("GET", "/api/v1/vehicles/", LoopbackResponse::json(200, List{Map{{"id", 7}}}));
    service.on("GET", "/api/v1/notifications/",
               LoopbackResponse::json(
                   200, Map{{"results",
                             List{Map{{"id", 1}}, Map{{"id", 2}, {"read_at", nullptr}},
                                  Map{{"id", 3}, {"read_at", "2026-01-01"}}, Map{{"id", 4}}}}}));
    service.on("GET", "/api/v1/me/privacy/", LoopbackResponse::json(200, Map{{"friends", true}}));
    launch({.saved_account = true, .biometrics = true});
    emit plugin.biometric_result(true, QString());
    EXPECT_EQ(current(), "home");
    EXPECT_EQ(app->selected_tab, "HOME");
    EXPECT_TRUE(screen->auth_unlocked());
    // Home must not wait for the service: it is already showing while the vehicles are still
    // unloaded.
    EXPECT_TRUE(data().remote_vehicles.empty());
    // Notifications count as unread when `read_at` is missing or null: ids 1, 2 and 4 make 3, and
    // id 3 has a date. The list itself keeps all four.
    ASSERT_TRUE(wait_until([&] { return app->notifications == 3; }));
    EXPECT_EQ(data().remote_vehicles.size(), 1);
    EXPECT_EQ(data().notifications.size(), 4);
    EXPECT_TRUE(data().account_privacy.boolean(u"friends"));
    // Once unlocked, the plugin also holds what it needs to sync by itself: the service's base
    // address and the refresh token that launch() saved with the account.
    EXPECT_EQ(plugin.sync_base_url, service.base_url() + "/api/v1");
    EXPECT_TRUE(plugin.holds_refresh_token());
}

TEST_F(Shell, FailedBiometricCheckShowsItsMessageAndStays) {
    launch({.saved_account = true, .biometrics = true});
    // The plugin's own message is shown word for word as the toast, and the app stays locked on
    // the same screen.
    emit plugin.biometric_result(false, "Too many attempts");
    EXPECT_EQ(current(), "unlock");
    EXPECT_EQ(toast(), "Too many attempts");
    EXPECT_FALSE(screen->auth_unlocked());
}

}  // namespace
}  // namespace kelvaro::testing
