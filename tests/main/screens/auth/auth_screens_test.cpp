// Welcome, sign-in, create-account, unlock by password and sign-out, driven through the widgets.
#include "main/kit/form_fields.h"
#include "main/kit/kit_controls.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

// Each test scripts its answers on the loopback `service`, launches the app and drives it by
// button text and field label. It then checks the screen's name, the toast, the app's state and
// the requests the service recorded. Answers are registered before the press that asks for them,
// and anything that depends on an answer is awaited with wait_until().
class Auth : public ShellTest {
protected:
    // The answers of one full sign-in: the tokens first, then the account, its vehicles, groups
    // and privacy settings. Each holds some content, so a test can tell a loaded list from one
    // never asked for. The token "a-2" is the one the sign-in test later expects in
    // `app->access_token`.
    void serve_sign_in() {
        service.on("POST", "/api/v1/auth/token/",
                   LoopbackResponse::json(200, Map{{"access", "a-2"}, {"refresh", "r-2"}}));
        service.on("GET", "/api/v1/me/",
                   LoopbackResponse::json(200, Map{{"display_name", "Sam"}, {"plan", "PRO"}}));
        service.on("GET", "/api/v1/vehicles/", LoopbackResponse::json(200, List{Map{{"id", 1}}}));
        service.on("GET", "/api/v1/groups/", LoopbackResponse::json(200, List{Map{{"id", 2}}}));
        service.on("GET", "/api/v1/me/privacy/", LoopbackResponse::json(200, Map{{"a", 1}}));
    }
    QList<LoopbackRequest> token_requests() const {
        return service.requests_to("POST", "/api/v1/auth/token/");
    }
};

TEST_F(Auth, WelcomeShowsLogoAndLeadsToEachWay) {
    launch();
    auto logos = visible<AspectImage>();
    ASSERT_EQ(logos.size(), 1);
    EXPECT_TRUE(logos[0]->has_image());
    // An image that loaded but was laid out with no height would still have_image(), so the height
    // is checked as well.
    EXPECT_GT(logos[0]->height(), 0);
    EXPECT_TRUE(shows_label("KELVARO"));
    EXPECT_EQ(button("CREATE ACCOUNT")->property("kind"), "outline");

    click(button("SIGN IN"));
    EXPECT_EQ(current(), "auth");
    // The tab bar stays, empty.
    EXPECT_TRUE(screen->tab_bar()->isVisible());
    EXPECT_EQ(visible<QPushButton>("HOME").size(), 0);
    // Escape is one of the two ways back this test takes. The other is request_back() from the
    // register screen, which is proven by the next press: CONTINUE OFFLINE is a button of the
    // welcome screen.
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_EQ(current(), "welcome");

    click(button("CREATE ACCOUNT"));
    EXPECT_EQ(current(), "register");
    frames.request_back();

    click(button("CONTINUE OFFLINE"));
    EXPECT_EQ(current(), "home");
    EXPECT_EQ(app->selected_tab, "HOME");
    // With an empty stack, going back from home cannot lead to the welcome screen again.
    EXPECT_TRUE(app->navigation_stack.isEmpty());
    // Going on offline passes the lock without an account: unlocked is true while the access token
    // stays empty.
    EXPECT_TRUE(screen->auth_unlocked());
    EXPECT_TRUE(app->access_token.isEmpty());
}

TEST_F(Auth, SignInNeedsUsernameAndPasswordAndSendsTheUsernameAsTyped) {
    serve_sign_in();
    launch();
    click(button("SIGN IN"));
    struct Case {
        const char* username;
        const char* password;
    };
    // The first case has a username of blanks alone, which counts as missing. The second has a
    // username but no password. Either one must stop the form before it sends anything.
    for (const Case& c : {Case{"   ", "secret"}, Case{"sam", ""}}) {
        SCOPED_TRACE(c.username);
        app->navigate("welcome");
        app->navigate("auth");
        type_into("Username", c.username);
        type_into("Password", c.password);
        click(button("SIGN IN"));
        EXPECT_EQ(toast(), "Enter your username and password");
        EXPECT_EQ(field("Username")->text(), c.username);  // the typed text stays
    }
    // A request sent by mistake would arrive a little later. Without this pause the empty list
    // below would prove nothing.
    settle(100);
    EXPECT_TRUE(token_requests().isEmpty());

    type_into("Password", "pw");
    // The username still holds "sam" from the second case, so it is emptied before the new text.
    // The password was left empty by that case and needs no clearing.
    field("Username")->clear();
    type_into("Username", "  sam ");
    EXPECT_EQ(field("Password")->echoMode(), QLineEdit::Password);
    // Enter moves from the username to the password, and signs in from there.
    QTest::keyClick(field("Username"), Qt::Key_Return);
    EXPECT_TRUE(field("Password")->hasFocus());
    settle(20);
    EXPECT_TRUE(token_requests().isEmpty());
    QTest::keyClick(field("Password"), Qt::Key_Return);
    // This toast is there right after the key press, before any answer can have been handled. The
    // outcome replaces it later.
    EXPECT_EQ(toast(), "Signing in\u2026");
    ASSERT_TRUE(wait_until([&] { return current() == "home"; }));
    ASSERT_EQ(token_requests().size(), 1);
    // A body that is missing or is not JSON becomes an empty value here, so the checks below fail
    // with a message instead of reading an empty optional.
    const Map body = token_requests()[0].json().value_or(Value()).to_map();
    // Blanks matter to the check for an empty name but are not cut from what is sent. Registration
    // differs: it sends the name trimmed.
    EXPECT_EQ(body.text(u"username"), "  sam ");
    EXPECT_EQ(body.text(u"password"), "pw");
    EXPECT_EQ(toast(), "Signed in");
    EXPECT_TRUE(screen->auth_unlocked());
    EXPECT_EQ(app->selected_tab, "HOME");
    EXPECT_EQ(data().remote_vehicles.size(), 1);
    EXPECT_EQ(app->access_token, "a-2");
}

// A failed sign-in says why: the service's words, or what the network did.
TEST_F(Auth, FailedSignInStaysOnAuthAndSaysWhy) {
    // The reason comes from `detail`, from the first message listed under a field, or from the
    // connection. An empty 500 gives no reason, so its toast has no colon and nothing after it.
    const struct {
        LoopbackResponse answer;
        const char* toast;
    } rows[] = {
        {LoopbackResponse::json(401, Map{{"detail", "No active account"}}),
         "Sign-in failed: No active account"},
        {LoopbackResponse::json(400, Map{{"password", List{"This field may not be blank."}}}),
         "Sign-in failed: This field may not be blank."},
        {LoopbackResponse::drop(),
         "Sign-in failed: The connection closed before the answer was complete"},
        {LoopbackResponse::empty(500), "Sign-in failed"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.toast);
        fresh();
        service.on("POST", "/api/v1/auth/token/", row.answer);
        launch();
        click(button("SIGN IN"));
        type_into("Username", "sam");
        type_into("Password", "wrong");
        click(button("SIGN IN"));
        // The toast is awaited, not read at once, because the one about signing in comes first.
        ASSERT_TRUE(wait_until([&] { return toast() == row.toast; })) << toast().toStdString();
        EXPECT_EQ(current(), "auth");
        EXPECT_FALSE(screen->auth_unlocked());
        // A refused token request must end the sign-in there, with no account list asked for.
        EXPECT_TRUE(service.requests_to("GET", "/api/v1/vehicles/").isEmpty());
    }
}

TEST_F(Auth, RegistrationNeedsEveryFieldAndTenCharacters) {
    serve_sign_in();
    // This answer carries an id but no tokens. The token answer of serve_sign_in() stands ready
    // beside it, since the test ends signed in and on home.
    service.on("POST", "/api/v1/auth/register/", LoopbackResponse::json(201, Map{{"id", 5}}));
    launch();
    click(button("CREATE ACCOUNT"));
    type_into("Display name", " Sam ");
    type_into("Username", " sam ");
    type_into("Email", " sam@example.org ");
    // Nine characters, one short of the minimum. With the username cleared below, exactly two of
    // the four fields are at fault.
    type_into("Password (10+ characters)", "123456789");
    field("Username")->clear();
    click(button("CREATE ACCOUNT"));
    EXPECT_EQ(toast(), "Check the marked fields");
    // Each field at fault says why, right under it; the others are not marked.
    EXPECT_EQ(fault_of(field("Username")), "Choose a username");
    EXPECT_EQ(fault_of(field("Password (10+ characters)")), "Use at least 10 characters");
    EXPECT_EQ(fault_of(field("Email")), "");
    EXPECT_EQ(fault_of(field("Display name")), "");
    EXPECT_TRUE(shows_label("Use at least 10 characters"));
    settle(100);
    EXPECT_TRUE(service.requests_to("POST", "/api/v1/auth/register/").isEmpty());

    type_into("Username", " sam ");
    // One more key turns "123456789" into "1234567890", which reaches ten characters and is the
    // password expected in the request.
    QTest::keyClicks(field("Password (10+ characters)"), "0");
    EXPECT_EQ(fault_of(field("Password (10+ characters)")), "");  // edited: the mark goes
    // Enter goes down the form and creates the account from the last field.
    QTest::keyClick(field("Display name"), Qt::Key_Return);
    EXPECT_TRUE(field("Username")->hasFocus());
    QTest::keyClick(field("Password (10+ characters)"), Qt::Key_Return);
    EXPECT_EQ(toast(), "Creating account\u2026");
    ASSERT_TRUE(wait_until([&] { return current() == "home"; }));
    const auto sent = service.requests_to("POST", "/api/v1/auth/register/");
    ASSERT_EQ(sent.size(), 1);
    const Map body = sent[0].json().value_or(Value()).to_map();
    // Username, email and display name were typed with blanks around them and are sent without.
    // The service would otherwise store " sam " as a different name.
    EXPECT_EQ(body.text(u"username"), "sam");
    EXPECT_EQ(body.text(u"email"), "sam@example.org");
    EXPECT_EQ(body.text(u"password"), "1234567890");
    EXPECT_EQ(body.text(u"display_name"), "Sam");
    EXPECT_EQ(toast(), "Account created.");
    EXPECT_TRUE(screen->auth_unlocked());
}

TEST_F(Auth, FailedRegistrationShowsTheServiceMessage) {
    service.on("POST", "/api/v1/auth/register/",
               LoopbackResponse::json(400, Map{{"username", List{"Taken."}}}));
    launch();
    click(button("CREATE ACCOUNT"));
    type_into("Display name", "Sam");
    type_into("Username", "sam");
    // "x" fails the form's own check, so the first press must send nothing. The service's refusal
    // is tested with a proper address afterwards.
    type_into("Email", "x");
    type_into("Password (10+ characters)", "0123456789");
    click(button("CREATE ACCOUNT"));
    EXPECT_EQ(fault_of(field("Email")), "Enter an email address, like rider@example.com");
    settle(20);
    EXPECT_TRUE(service.requests_to("POST", "/api/v1/auth/register/").isEmpty());
    fill("Email", "sam@example.org");
    click(button("CREATE ACCOUNT"));
    ASSERT_TRUE(wait_until([&] { return toast() == "Taken."; }));
    EXPECT_EQ(current(), "register");
    // The service's reason sits under the field it names.
    EXPECT_EQ(fault_of(field("Username")), "Taken.");
    EXPECT_EQ(fault_of(field("Email")), "");

    // No answer at all is not told as a refusal.
    service.on("POST", "/api/v1/auth/register/", LoopbackResponse::drop());
    // The form keeps its text after a refusal, so a second press sends it again, this time to the
    // handler that drops the connection.
    click(button("CREATE ACCOUNT"));
    ASSERT_TRUE(wait_until([&] {
        return toast() ==
               "Could not create account. The connection closed before the answer was complete";
    })) << toast().toStdString();
}

TEST_F(Auth, PasswordUnlockDiscardsTheSavedTokens) {
    launch({.saved_account = true});
    click(button("SIGN IN WITH PASSWORD"));
    EXPECT_EQ(current(), "auth");
    EXPECT_TRUE(app->access_token.isEmpty());
    EXPECT_TRUE(app->refresh_token.isEmpty());
    // The tokens are held twice, in the running app and in the credential store. Both copies must
    // go, or a later launch could still find a saved account.
    EXPECT_TRUE(credentials.values.value(kAccessTokenKey).isEmpty());
    EXPECT_TRUE(credentials.values.value(kRefreshTokenKey).isEmpty());
    EXPECT_FALSE(screen->auth_unlocked());
    // Back still leads to the unlock screen, although its tokens are gone.
    frames.request_back();
    EXPECT_EQ(current(), "unlock");
}

TEST_F(Auth, SignOutClearsAccountListsAndLandsOnWelcome) {
    serve_sign_in();
    launch();
    // A vehicle kept on the phone. It must outlive the sign-out, unlike the account's own lists.
    store->add_vehicle(Map{{"local_id", "v1"}, {"name", "Quad"}});
    click(button("SIGN IN"));
    type_into("Username", "sam");
    type_into("Password", "pw");
    click(button("SIGN IN"));
    // Home alone does not show that the account's lists have arrived. Without waiting for the
    // groups, the emptiness checked after sign-out could be that of lists never filled.
    ASSERT_TRUE(wait_until([&] { return current() == "home" && !data().groups.empty(); }));
    data().journal_posts = List{Map{{"title", "kept"}}};
    app->navigate("journal");

    // Copied before signing out, because the app's own token cannot be relied on afterwards for
    // the comparison with the logout request.
    const QString refresh = app->refresh_token;
    auth_screens()._sign_out();
    EXPECT_EQ(current(), "welcome");
    // The service is told too, with the session's refresh token.
    ASSERT_TRUE(
        wait_until([&] { return service.requests().last().path == "/api/v1/auth/logout/"; }));
    EXPECT_EQ(service.requests().last().json()->to_map().text(u"refresh"), refresh);
    EXPECT_EQ(app->selected_tab, "HOME");
    EXPECT_EQ(toast(), "Signed out; local rides remain on this phone");
    EXPECT_FALSE(screen->auth_unlocked());
    for (const List* list : {&data().remote_vehicles, &data().groups, &data().events,
                             &data().friends, &data().notifications, &data().conditions}) {
        EXPECT_TRUE(list->empty());
    }
    EXPECT_TRUE(data().account_privacy.empty());
    EXPECT_EQ(data().journal_posts.size(), 1);
    EXPECT_TRUE(plugin.calls.contains("clearNotificationSync"));
    EXPECT_EQ(store->data.list(u"vehicles").size(), 1);
    EXPECT_EQ(app->user.text(u"display_name"), "Sam");

    // The next launch does not offer the unlock screen.
    TearDown();
    // Launched without asking for a saved account, so landing on welcome shows that nothing was
    // left to unlock with.
    launch();
    EXPECT_EQ(current(), "welcome");
}

}  // namespace
}  // namespace kelvaro::testing
