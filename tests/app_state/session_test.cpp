/*
 * Checks what an AppState carries from one launch to the next by making one, saving, changing or
 * signing it out, and making another on the same path. The fixture supplies the file path and a
 * fake credential store, both shared by the states a test makes. Profile, sharing scope and units
 * travel through the INI file, tokens through the store. Restoring happens during construction, so
 * the file and store must be filled before make_state() is called.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "app_state/app_state.h"
#include "core/json.h"
#include "fake_credential_store.h"
#include "platform/files.h"
#include "platform/log.h"

using namespace kelvaro;

namespace {

// GoogleTest builds a new fixture for each test, so no file or token leaks between tests. The
// states hold a pointer to credentials_ and live in the test body, which ends before the fixture
// does.
class Session : public ::testing::Test {
protected:
    QString path() const { return dir_.filePath("session.cfg"); }
    std::unique_ptr<AppState> make_state() {
        return std::make_unique<AppState>(AppState::Options{path(), &credentials_});
    }
    // A failed ASSERT returns from this helper only: the test is marked as failed but its body
    // goes on.
    void write_session(const QByteArray& ini) { ASSERT_TRUE(write_file_atomically(path(), ini)); }
    // An unreadable file reads as empty, so the checks that a token is absent stand beside
    // groups(), which shows that a file was written.
    QByteArray session_bytes() const { return read_whole_file(path()).value_or(QByteArray()); }
    QStringList groups() const { return QSettings(path(), QSettings::IniFormat).childGroups(); }

    QTemporaryDir dir_;
    FakeCredentialStore credentials_;
};

TEST_F(Session, RoundTripsThroughASecondInstance) {
    // Quotes, commas, '=', ';', brackets, a newline and non-ASCII letters all have to survive the
    // INI syntax, and the entries together hold text, list, map, integer, real, boolean and null.
    Map profile{{"display_name", "Jo \"Mud\" Ellis, Ozarks"},
                {"email", "jo@example.com"},
                {"plan", "PRO"},
                {"riding_styles", List{"MUD", "ROCK_CRAWL"}},
                {"emergency_contact", Map{{"name", "Sam"}, {"phone", "+1 501 555 0100"}}},
                {"rides", 42},
                {"miles", 1234.5},
                {"verified", true},
                {"avatar", nullptr},
                {"bio", "Trails \xc3\xa9t\xc3\xa9 = fun; [weekends]\nonly"}};
    {
        // The first state is gone before the second is made, so what is restored can come only
        // from the file and the store.
        auto app = make_state();
        app->user = profile;
        app->location_sharing_scope = "Friends";
        app->units = "metric";
        app->access_token = "access-1";
        app->refresh_token = "refresh-1";
        // Both are set to the opposite of what a new state is expected to hold, so a value saved
        // by mistake would show.
        app->location_sharing = true;
        app->is_online = false;
        app->save_session();
    }

    auto restored = make_state();
    EXPECT_TRUE(restored->user == profile);
    // Comparing the key lists pins the order of the entries too.
    EXPECT_EQ(restored->user.keys(), profile.keys());
    EXPECT_EQ(restored->location_sharing_scope, "Friends");
    EXPECT_EQ(restored->units, "metric");
    EXPECT_EQ(restored->access_token, "access-1");
    EXPECT_EQ(restored->refresh_token, "refresh-1");
    EXPECT_TRUE(restored->is_signed_in());
    // Not persisted.
    EXPECT_FALSE(restored->location_sharing);
    EXPECT_TRUE(restored->is_online);

    EXPECT_EQ(groups(), QStringList({"privacy", "settings", "user"}));
    EXPECT_FALSE(session_bytes().contains("access-1"));
    EXPECT_FALSE(session_bytes().contains("refresh-1"));
    // Hidden files are listed as well, so a temporary file left behind by the save would be
    // caught.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"session.cfg"});
}

TEST_F(Session, AuthSectionMovesIntoTheCredentialStore) {
    write_session(
        "[user]\nprofile=\"{\\\"display_name\\\":\\\"Ana\\\"}\"\n"
        "[auth]\naccess_token=legacy-access\nrefresh_token=legacy-refresh\n"
        "[stale]\nkey=gone\n");

    // No save is asked for here: construction alone moves the tokens and rewrites the file.
    auto app = make_state();

    EXPECT_TRUE(app->is_signed_in());
    EXPECT_EQ(app->access_token, "legacy-access");
    EXPECT_EQ(app->refresh_token, "legacy-refresh");
    EXPECT_EQ(app->user.text(u"display_name"), "Ana");
    EXPECT_EQ(credentials_.entries.value(kAccessTokenKey), "legacy-access");
    EXPECT_EQ(credentials_.entries.value(kRefreshTokenKey), "legacy-refresh");
    // Rewritten whole: no "auth", nothing merged from before.
    EXPECT_EQ(groups(), QStringList({"privacy", "settings", "user"}));
    EXPECT_FALSE(session_bytes().contains("legacy-"));

    // The next launch reads the tokens from the store.
    auto next = make_state();
    EXPECT_EQ(next->access_token, "legacy-access");
    EXPECT_EQ(next->refresh_token, "legacy-refresh");
}

struct RestoreCase {
    const char* name;
    // Null means that no file is written at all.
    QByteArray ini;
    bool restores;  // false: nothing restored and the credential store left alone
    QString display_name;
    QString scope;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RestoreCase.
void PrintTo(const RestoreCase& c, std::ostream* os) {
    *os << c.name;
}

class SessionRestore : public Session, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(SessionRestore, ReadsDefensively) {
    const RestoreCase& c = GetParam();
    if (!c.ini.isNull()) write_session(c.ini);
    // A token is at hand in each case, so the cases that restore nothing prove that it was left
    // alone.
    credentials_.entries.insert(kAccessTokenKey, "stored-access");

    auto app = make_state();

    EXPECT_EQ(app->user.text(u"display_name"), c.display_name);
    EXPECT_EQ(app->location_sharing_scope, c.scope);
    if (c.restores) {
        EXPECT_EQ(app->access_token, "stored-access");
    } else {
        EXPECT_TRUE(app->user == AppState::default_profile());
        EXPECT_FALSE(app->is_signed_in());
        EXPECT_TRUE(credentials_.untouched());
    }
}

// One bad value does not spoil the others: ProfileNotJson falls back to "Rider" yet still restores
// the scope "Friends". The names become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Files, SessionRestore,
    ::testing::Values(
        RestoreCase{"Missing", QByteArray(), false, "Rider", "Nobody"},
        RestoreCase{"Unparsable", "[user\nprofile=\x01\x02garbage\n", false, "Rider", "Nobody"},
        RestoreCase{"NoPrivacySection", "[user]\nprofile=\"{\\\"display_name\\\":\\\"Kai\\\"}\"\n",
                    true, "Kai", "Nobody"},
        RestoreCase{"NoUserSection", "[privacy]\nlocation_scope=Current Ride Group\n", true,
                    "Rider", "Current Ride Group"},
        RestoreCase{"ProfileNotJson", "[user]\nprofile=hello\n[privacy]\nlocation_scope=Friends\n",
                    true, "Rider", "Friends"},
        RestoreCase{"ProfileJsonButNotAMap", "[user]\nprofile=\"[1,2]\"\n", true, "Rider",
                    "Nobody"},
        // Unquoted commas make QSettings hand back a list, not text.
        RestoreCase{"ProfileDecodedAsAList", "[user]\nprofile={\"display_name\":\"X\",\"e\":1}\n",
                    true, "Rider", "Nobody"},
        RestoreCase{"ScopeNotText", "[privacy]\nlocation_scope=Friends, Family\n", true, "Rider",
                    "Nobody"}),
    [](const ::testing::TestParamInfo<RestoreCase>& info) { return info.param.name; });

TEST_F(Session, LogoutClearsTokensKeepsProfileAndScreen) {
    {
        auto app = make_state();
        app->user = Map{{"display_name", "Lee"}};
        app->access_token = "a";
        app->refresh_token = "r";
        app->location_sharing_scope = "Friends";
        app->save_session();
    }
    auto app = make_state();
    // Sharing is not persisted, so it has to be switched on after the restore for logout() to have
    // something to clear.
    app->location_sharing = true;
    app->current_screen = "profile";
    app->navigation_stack = {"home"};
    QStringList toasts;
    int changes = 0;
    QObject::connect(app.get(), &AppState::toast, [&](const QString& m) { toasts.append(m); });
    QObject::connect(app.get(), &AppState::changed, [&] { ++changes; });

    app->logout();

    EXPECT_TRUE(app->access_token.isEmpty());
    EXPECT_TRUE(app->refresh_token.isEmpty());
    EXPECT_FALSE(app->location_sharing);
    EXPECT_EQ(app->location_sharing_scope, "Friends");
    EXPECT_EQ(app->user.text(u"display_name"), "Lee");
    EXPECT_EQ(toasts, QStringList{"Signed out"});
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(app->current_screen, "profile");
    EXPECT_EQ(app->navigation_stack, QStringList{"home"});
    EXPECT_FALSE(credentials_.entries.contains(kAccessTokenKey));
    EXPECT_FALSE(credentials_.entries.contains(kRefreshTokenKey));

    // The next launch is signed out but still greets the rider by name.
    auto next = make_state();
    EXPECT_FALSE(next->is_signed_in());
    EXPECT_EQ(next->user.text(u"display_name"), "Lee");
    EXPECT_EQ(next->location_sharing_scope, "Friends");
}

TEST_F(Session, UnwritableFileKeepsValuesAndTriesAgain) {
    // A directory where the file should be: the write fails, nothing crashes.
    ASSERT_TRUE(QDir().mkpath(path()));
    std::vector<QString> warnings;
    const LogSink old = set_log_sink([&](LogLevel level, const QString& line) {
        if (level == LogLevel::Warning) warnings.push_back(line);
    });
    auto app = make_state();
    app->access_token = "a";
    app->location_sharing_scope = "Friends";

    app->save_session();

    // The sink was in place before construction, so this one warning is the total for construction
    // and save together.
    EXPECT_EQ(warnings.size(), 1u);
    EXPECT_EQ(app->location_sharing_scope, "Friends");
    EXPECT_EQ(credentials_.entries.value(kAccessTokenKey), "a");

    // rmdir() removes only an empty directory, so this also shows that the failed save left
    // nothing inside. The next save has no new change to write and must still write the file.
    ASSERT_TRUE(QDir().rmdir(path()));
    app->save_session();
    EXPECT_EQ(make_state()->location_sharing_scope, "Friends");
    // The sink refers to a local vector, so it must be replaced before that vector goes away.
    set_log_sink(old);
}

}  // namespace
