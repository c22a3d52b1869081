// The system keychain through qtkeychain. CTest runs each case in its own process: one with a
// session bus that leads nowhere, one inside tools/with-keyring.sh (a private D-Bus session
// with an unlocked gnome-keyring).
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

#include "app_state/app_state.h"
#include "app_state/keychain_credential_store.h"
#include "platform/files.h"
#include "platform/log.h"

using namespace kelvaro;

namespace {

struct CapturedLog {
    CapturedLog() {
        old = set_log_sink([this](LogLevel level, const QString& line) {
            (level == LogLevel::Warning ? warnings : infos).append(line);
        });
    }
    ~CapturedLog() { set_log_sink(old); }
    bool mentions(const QString& text) const {
        return warnings.join('\n').contains(text) || infos.join('\n').contains(text);
    }
    QStringList warnings, infos;
    LogSink old;
};

// True when any file below `root` holds `secret`.
bool any_file_holds(const QString& root, const QByteArray& secret) {
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        if (read_whole_file(it.next()).value_or(QByteArray()).contains(secret)) return true;
    }
    return false;
}

TEST(KeychainCredentialStore, WithoutAnyBusKeepsTokensInMemory) {
    QTemporaryDir dir;
    const QString session = dir.filePath("session.cfg");
    ASSERT_TRUE(write_file_atomically(
        session, "[auth]\naccess_token=tok-access-7f3a\nrefresh_token=tok-refresh-91c2\n"));
    CapturedLog log;
    {
        // The app's own path: the default store, migrating a legacy file.
        AppState app({session});
        EXPECT_TRUE(app.is_signed_in());
        EXPECT_EQ(app.refresh_token, "tok-refresh-91c2");
        app.logout();
        app.access_token = "tok-access-second";
        app.save_session();
    }
    EXPECT_EQ(log.warnings.size(), 1) << log.warnings.join('\n').toStdString();
    EXPECT_FALSE(log.mentions("tok-"));
    EXPECT_FALSE(any_file_holds(dir.path(), "tok-"));
    EXPECT_FALSE(any_file_holds(QDir::homePath() + "/.qttest", "tok-"));

    // The run keeps its tokens; nothing survives it.
    CapturedLog second_log;
    KeychainCredentialStore store;
    EXPECT_EQ(store.read(kAccessTokenKey), "");
    EXPECT_TRUE(store.memory_only());
    store.write(kAccessTokenKey, "tok-kept");
    store.write(kRefreshTokenKey, "tok-kept-too");
    EXPECT_EQ(store.read(kAccessTokenKey), "tok-kept");
    EXPECT_EQ(store.read(kRefreshTokenKey), "tok-kept-too");
    EXPECT_EQ(second_log.warnings.size(), 1);
    EXPECT_FALSE(second_log.mentions("tok-"));
}

TEST(KeychainCredentialStore, RealKeychainRoundTrip) {
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        qEnvironmentVariableIsEmpty("KELVARO_REQUIRE_KEYRING")) {
        GTEST_SKIP() << "needs a session bus with a Secret Service: run via tools/with-keyring.sh";
    }
    QTemporaryDir dir;
    const QString session = dir.filePath("session.cfg");
    CapturedLog log;
    {
        AppState app({session});
        EXPECT_FALSE(app.is_signed_in());
        app.access_token = "tok-real-access";
        app.refresh_token = "tok-real-refresh";
        app.save_session();
    }  // destruction waits for the keychain writes
    {
        AppState app({session});
        EXPECT_EQ(app.access_token, "tok-real-access");
        EXPECT_EQ(app.refresh_token, "tok-real-refresh");
        app.logout();
    }
    {
        AppState app({session});
        EXPECT_FALSE(app.is_signed_in());
        EXPECT_EQ(app.refresh_token, "");
    }

    // A write then a read through a fresh store of its own service name.
    KeychainCredentialStore::Options options;
    options.service = "KelvaroTest";
    {
        KeychainCredentialStore writer(options);
        writer.write("k", "tok-one");
        writer.write("k", "tok-two");  // ordered: the last write wins
    }
    KeychainCredentialStore reader(options);
    EXPECT_EQ(reader.read("k"), "tok-two");
    EXPECT_FALSE(reader.memory_only());

    EXPECT_TRUE(log.warnings.isEmpty()) << log.warnings.join('\n').toStdString();
    EXPECT_FALSE(log.mentions("tok-"));
    EXPECT_FALSE(any_file_holds(dir.path(), "tok-"));
}

}  // namespace
