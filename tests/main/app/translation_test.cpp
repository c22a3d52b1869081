// The built translations as the app loads them: German texts and plural forms, and the
// English plural forms under them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTranslator>

#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

// Puts the German translator on top of what the shell fixture has set up. Qt asks the translator
// installed last first and falls through to older ones, so German wins where it has a text. The
// teardown takes it out before the base fixture goes, since the application keeps only a pointer
// to it.
class German : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(german_.load(QStringLiteral(KELVARO_QM_DIR "/kelvaro_de.qm")));
        QCoreApplication::installTranslator(&german_);
    }
    void TearDown() override {
        QCoreApplication::removeTranslator(&german_);
        ShellTest::TearDown();
    }
    QTranslator german_;
};

TEST_F(German, PluralFormsFollowTheCount) {
    struct Count {
        const char* context;
        const char* source;
        int n;
        const char* german;
    };
    // The context has to match exactly, including the namespace where there is one, or the lookup
    // misses and the source text comes back. German uses the singular for 1 only, so 0 takes the
    // plural.
    const Count counts[] = {
        {"CommunityScreens", "%n MEMBER(S)", 1, "1 MITGLIED"},
        {"CommunityScreens", "%n MEMBER(S)", 2, "2 MITGLIEDER"},
        {"CommunityScreens", "%n MEMBER(S)", 0, "0 MITGLIEDER"},
        {"TrailScreens", "%n trail(s)", 1, "1 Trail"},
        {"kelvaro::MainScreen", "Synced %n offline item(s)", 3,
         "3 Offline-Einträge synchronisiert"},
    };
    for (const Count& c : counts) {
        EXPECT_EQ(QCoreApplication::translate(c.context, c.source, nullptr, c.n),
                  QString::fromUtf8(c.german))
            << c.source << " " << c.n;
    }
    // TearDown removes the translator a second time, which Qt merely answers with false.
    QCoreApplication::removeTranslator(&german_);
    // Without German, the English plural forms.
    EXPECT_EQ(QCoreApplication::translate("CommunityScreens", "%n MEMBER(S)", nullptr, 1),
              "1 MEMBER");
    EXPECT_EQ(QCoreApplication::translate("CommunityScreens", "%n MEMBER(S)", nullptr, 2),
              "2 MEMBERS");
}

TEST_F(German, ScreensSpeakGerman) {
    launch({.device = false});
    // The button is looked up by its German text, so this step already needs the first screen to
    // be translated.
    click(button("OFFLINE WEITER"));
    EXPECT_NE(button("START"), nullptr);  // the HOME tab
    app->set_tab("PROFILE");
    EXPECT_TRUE(shows_label("Einheiten"));
    EXPECT_NE(button("ANMELDEN / KONTO ERSTELLEN"), nullptr);
    app->set_tab("GARAGE");
    EXPECT_TRUE(shows_label("Keine Fahrzeuge hinzugefügt"));
}

// The service client's own toasts go through the same translation: a creation the service
// refuses, and an answer that is not the service's (a Wi-Fi sign-in page).
TEST_F(German, TheReplaysToastsSpeakGerman) {
    service.on("POST", "/api/v1/vehicles/",
               LoopbackResponse::json(422, Map{{"detail", "Baujahr fehlt."}}));
    // Requests without a route of their own get a web page with status 200, so the status alone
    // cannot show that the answer is wrong.
    service.set_fallback([](const LoopbackRequest&) {
        return LoopbackResponse::raw(200, "<html>WLAN</html>", "text/html");
    });
    launch({.device = false});
    // One sync is expected to raise both toasts, so the texts are collected instead of keeping
    // only the latest.
    QStringList toasts;
    QObject::connect(app.get(), &AppState::toast, [&](const QString& text) { toasts << text; });
    app->access_token = QStringLiteral("access-1");
    app->refresh_token = QStringLiteral("refresh-1");
    app->account_id = QStringLiteral("rider-1");
    store->queue_operation("create_vehicle",
                           Map{{"id", "v-1"}, {"year", 2021}, {"make", "Polaris"}});
    store->add_report(Map{{"kind", "MUD"}});
    bool done = false;
    // The pointers go in as parameters because a coroutine copies those into its frame, while
    // captures would live in the lambda object, which is gone at the end of this statement.
    start_detached([](ApiClient* api, bool* out) -> QCoro::Task<> {
        (void)co_await api->sync_pending();
        *out = true;
    }(api.get(), &done));
    ASSERT_TRUE(wait_until([&] { return done; }));
    EXPECT_TRUE(toasts.contains(
        QString::fromUtf8("Fahrzeug 2021 Polaris konnte nicht hinzugefügt werden: Baujahr fehlt.")))
        << toasts.join(u'|').toStdString();
    EXPECT_TRUE(toasts.contains(QString::fromUtf8(
        "Das Netzwerk hat mit etwas geantwortet, das nicht der Dienst ist (eine Anmeldeseite?)")))
        << toasts.join(u'|').toStdString();
}

}  // namespace
}  // namespace kelvaro::testing
