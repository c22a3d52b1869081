// Launch links as a table of links and of the rider's state when one arrives (signed out,
// locked, in), a link handed over by a second `kelvaro LINK` process, and the hand-off's reading
// of what arrives on its socket.
#include "main/shell/launch_links.h"

#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include "main/app/link_handoff.h"
#include "main/screens/community/community_screens.h"
#include "main/shell/screen_group.h"
#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

const QString kToken = QStringLiteral("0123456789abcdef0123456789abcdef0123");  // 36

const Map kGroup{{"id", "g-1"}, {"name", "Ozark Crew"}, {"membership_status", "JOINED"}};
const Map kEvent{{"id", "e-1"}, {"name", "Sunrise loop"}};
const Map kFetched{{"id", "a/b"}, {"name", "Fetched event"}};
const Map kOtherGroup{{"id", "g-9"}, {"name", "Public Crew"}, {"is_public", true}};

enum class State { signed_out, locked, locked_on_return, signed_in };

class LaunchLinksTest : public ShellTest {
protected:
    void serve() {
        service.on("POST", "/api/v1/auth/token/",
                   LoopbackResponse::json(200, Map{{"access", "a-2"}, {"refresh", "r-2"}}));
        service.on("GET", "/api/v1/me/", LoopbackResponse::json(200, Map{{"display_name", "Sam"}}));
        service.on("GET", "/api/v1/groups/", LoopbackResponse::json(200, List{kGroup}));
        service.on("GET", "/api/v1/events/", LoopbackResponse::json(200, List{kEvent}));
        service.on("GET", "/api/v1/events/a%2Fb/", LoopbackResponse::json(200, kFetched));
        service.on("GET", "/api/v1/groups/g-9/", LoopbackResponse::json(200, kOtherGroup));
        service.on_prefix("POST", "/api/v1/group-invites/",
                          LoopbackResponse::json(200, Map{{"group", kGroup}}));
        service.set_fallback(
            [](const LoopbackRequest&) { return LoopbackResponse::json(200, List{}); });
    }
    // Frames run until `done`, since launch checks run at the end of a frame.
    bool run_until(const std::function<bool()>& done) {
        return wait_until([&] {
            frame();
            return done();
        });
    }
    void arrive(State state, const QString& link) {
        serve();
        if (state == State::signed_out) {
            plugin.launch_url = link;
            launch({.size = {480, 3000}});
        } else if (state == State::locked) {
            plugin.launch_url = link;
            launch({.saved_account = true, .biometrics = true});
        } else {
            launch({.saved_account = true, .biometrics = true});
            emit plugin.biometric_result(true, {});
            ASSERT_TRUE(run_until([&] { return !data().events.empty(); }));
            if (state == State::locked_on_return) {
                clock.advance_ms(1000);
                screen->on_background();
                clock.advance_ms(MainScreen::kLockAfterMs + 1000);
            }
            plugin.launch_url = link;
            screen->on_foreground();
        }
        settle(10);
        frame();
        settle(10);
    }
    // Each link arriving in `state`; held on the screen `held_on` until the rider is in.
    void each_link_in(State state, const char* held_on);
    // Signs in or unlocks, as the state asks.
    void get_in(State state) {
        if (state == State::signed_out) {
            type_into("Username", "sam");
            type_into("Password", "secret-words");
            click(button("SIGN IN"));
        } else if (state != State::signed_in) {
            emit plugin.biometric_result(true, {});
        }
    }
};

void LaunchLinksTest::each_link_in(State state, const char* held_on) {
    struct Link {
        QString link;
        QString screen;   // where it leads once the rider is in; "" when ignored
        QString request;  // a request it makes; "" when none
    };
    const Link links[] = {
        {"https://kelvaro.app/join/" + kToken + "/?s=1", "group_detail",
         "/api/v1/group-invites/" + kToken + "/join/"},
        {"kelvaro://group/" + kToken + "?from=qr", "group_detail",
         "/api/v1/group-invites/" + kToken + "/join/"},
        {"kelvaro://event/e-1?x=1", "event_detail", ""},
        {"kelvaro://event/a/b", "event_detail", "/api/v1/events/a%2Fb/"},
        {"kelvaro://group-view/g-1", "group_detail", ""},
        // A group the rider's list does not hold is fetched.
        {"kelvaro://group-view/g-9", "group_detail", "/api/v1/groups/g-9/"},
        {"kelvaro://notifications/anything", "notifications", ""},
        // 36 characters, and no invitation: the form decides before the length.
        {"kelvaro://notifications?from=email12", "notifications", ""},
        {"kelvaro://group/" + kToken.left(35), "", ""},
    };
    {
        for (const Link& link : links) {
            SCOPED_TRACE(link.link.toStdString());
            fresh();
            arrive(state, link.link);
            if (held_on) {
                EXPECT_EQ(current(), held_on);
                if (state == State::signed_out) {
                    EXPECT_EQ(toast(), "Sign in to join this group");
                }
                get_in(state);
            }
            if (link.screen.isEmpty()) {
                EXPECT_TRUE(run_until([&] { return current() == "home"; }));
                settle(20);
                frame();
                EXPECT_EQ(current(), "home");
                continue;
            }
            EXPECT_TRUE(run_until([&] { return current() == link.screen; }))
                << current().toStdString();
            if (!link.request.isEmpty()) {
                EXPECT_EQ(service.requests_to("", link.request).size(), 1);
            }
            if (link.link.startsWith("kelvaro://event/a/b")) {
                EXPECT_EQ(data().selected_event.text(u"name"), "Fetched event");
            }
            if (link.link.endsWith("g-9")) {
                EXPECT_EQ(data().selected_group.text(u"name"), "Public Crew");
            }
            if (!link.request.contains("group-invites")) {
                EXPECT_TRUE(
                    service.requests_to("POST", "/api/v1/group-invites/" + kToken + "/join/")
                        .isEmpty());
            }
            // Acted on once: another return to the foreground does nothing more.
            app->navigate("home");
            screen->on_foreground();
            settle(10);
            frame();
            settle(10);
            EXPECT_EQ(current(), "home");
        }
    }
}

// Signed out: the sign-in screen with its toast; acted on after signing in.
TEST_F(LaunchLinksTest, SignedOut) {
    each_link_in(State::signed_out, "auth");
}
TEST_F(LaunchLinksTest, LockedAtStart) {
    each_link_in(State::locked, "unlock");
}
// The check runs after the lock, so the link waits on the unlock screen.
TEST_F(LaunchLinksTest, LockedOnReturn) {
    each_link_in(State::locked_on_return, "unlock");
}
TEST_F(LaunchLinksTest, SignedIn) {
    each_link_in(State::signed_in, nullptr);
}

// A shared phone: an invitation held on the unlock screen of rider A's saved account is A's.
// When someone else signs in with a password instead, it is dropped; A signing in takes it.
TEST_F(LaunchLinksTest, AHeldInvitationIsOnlyForTheAccountItWaitedFor) {
    const struct {
        const char* who;
        bool joins;
    } rows[] = {{"u-b", false}, {"u-a", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.who);
        fresh();
        {
            AppState earlier(AppState::Options{dir.filePath("session.cfg"), &credentials});
            earlier.access_token = QStringLiteral("access-1");
            earlier.refresh_token = QStringLiteral("refresh-1");
            earlier.user = Map{{"id", "u-a"}, {"display_name", "Avery"}};
            earlier.save_session();
        }
        serve();
        service.on("GET", "/api/v1/me/",
                   LoopbackResponse::json(200, Map{{"id", row.who}, {"display_name", "Who"}}));
        plugin.launch_url = "kelvaro://group/" + kToken;
        launch({.biometrics = true});
        settle(10);
        frame();
        settle(10);
        ASSERT_EQ(current(), "unlock");
        click(button("SIGN IN WITH PASSWORD"));
        get_in(State::signed_out);
        ASSERT_TRUE(run_until(
            [&] { return row.joins ? current() == "group_detail" : current() == "home"; }));
        settle(20);
        frame();
        settle(20);
        EXPECT_EQ(service.requests_to("POST", "/api/v1/group-invites/" + kToken + "/join/").size(),
                  row.joins ? 1 : 0);
        EXPECT_EQ(current(), row.joins ? "group_detail" : "home");
        EXPECT_TRUE(data().pending_invite_token.isEmpty());
    }
}

// Sign-out drops whatever was still held: the next rider starts with nothing pending.
TEST_F(LaunchLinksTest, SignOutDropsWhatWasHeld) {
    serve();
    launch({.saved_account = true, .biometrics = true});
    data().pending_invite_token = kToken;
    data().pending_deep_link = QStringLiteral("kelvaro://event/e-1");
    screen->offered<AccountActions>()._sign_out();
    EXPECT_TRUE(data().pending_invite_token.isEmpty());
    EXPECT_TRUE(data().pending_deep_link.isEmpty());
}

TEST_F(LaunchLinksTest, HandOffReadsLinksDefensively) {
    EXPECT_EQ(LinkHandoff::read_link("kelvaro://event/e-1"), "kelvaro://event/e-1");
    EXPECT_EQ(LinkHandoff::read_link(QByteArray("kelvaro://x\x01y")), "");
    EXPECT_EQ(LinkHandoff::read_link(QByteArray("kelvaro://\xff\xfe")), "");
    EXPECT_EQ(LinkHandoff::read_link(QByteArray(LinkHandoff::kMaxLinkBytes + 1, 'a')), "");
    EXPECT_EQ(LinkHandoff::read_link(""), "");
}

TEST_F(LaunchLinksTest, ASecondProcessHandsItsLinkToTheFirst) {
    serve();
    launch({.saved_account = true, .biometrics = true});
    emit plugin.biometric_result(true, {});
    ASSERT_TRUE(run_until([&] { return !data().events.empty(); }));
    LinkHandoff handoff(LinkHandoff::socket_path_in(dir.path()));
    ASSERT_TRUE(handoff.listening());
    QObject::connect(&handoff, &LinkHandoff::link_received, screen.get(),
                     &MainScreen::open_launch_link);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVARO_DATA_DIR", dir.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVARO_API_URL", service.base_url() + "/api/v1");
    second.setProcessEnvironment(env);
    second.start(KELVARO_BINARY, {"kelvaro://notifications"});
    ASSERT_TRUE(second.waitForStarted());
    ASSERT_TRUE(run_until([&] { return current() == "notifications"; }));
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);

    // Whatever else reaches the socket is refused without harm.
    QLocalSocket stranger;
    stranger.connectToServer(LinkHandoff::socket_path_in(dir.path()));
    ASSERT_TRUE(stranger.waitForConnected(1000));
    stranger.write(QByteArray(LinkHandoff::kMaxLinkBytes * 4, 'x'));
    stranger.waitForBytesWritten(1000);
    app->navigate("home");
    settle(20);
    frame();
    EXPECT_EQ(current(), "home");
}

// Copies of the real app on one data directory: whichever holds it first keeps it (and its
// socket); any other, with a link or without, hands it over and ends, however close together
// they start.
TEST_F(LaunchLinksTest, ASecondCopyOfTheAppLeavesTheDataDirectoryToTheFirst) {
    QTemporaryDir data;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVARO_DATA_DIR", data.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KELVARO_API_URL", service.base_url() + "/api/v1");
    const auto start = [&](QProcess& copy, const QStringList& arguments) {
        copy.setProcessEnvironment(env);
        copy.start(KELVARO_BINARY, arguments);
        ASSERT_TRUE(copy.waitForStarted());
    };
    const auto answers = [&] {
        QLocalSocket socket;
        socket.connectToServer(LinkHandoff::socket_path_in(data.path()));
        return socket.waitForConnected(1000);
    };
    constexpr int kStartMs = 30000;  // the app under the sanitizer, on a busy machine

    QProcess first;
    start(first, {});
    ASSERT_TRUE(wait_until(answers, kStartMs));
    for (const QStringList& arguments : {QStringList{"kelvaro://notifications"}, QStringList{}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        QProcess second;
        start(second, arguments);
        ASSERT_TRUE(second.waitForFinished(kStartMs));
        EXPECT_EQ(second.exitCode(), 0);
        EXPECT_EQ(first.state(), QProcess::Running);
        EXPECT_TRUE(answers());  // still the first's socket, not taken over and gone
    }
    first.kill();
    first.waitForFinished();

    // Started together: one ends, having handed itself over; the other keeps the directory.
    QProcess one, other;
    start(one, {});
    start(other, {});
    ASSERT_TRUE(wait_until(
        [&] {
            return one.state() == QProcess::NotRunning || other.state() == QProcess::NotRunning;
        },
        kStartMs));
    QProcess& ended = one.state() == QProcess::NotRunning ? one : other;
    QProcess& kept = &ended == &one ? other : one;
    EXPECT_EQ(ended.exitCode(), 0);
    EXPECT_EQ(kept.state(), QProcess::Running);
    EXPECT_TRUE(answers());
    kept.kill();
    kept.waitForFinished();
}

}  // namespace
}  // namespace kelvaro::testing
