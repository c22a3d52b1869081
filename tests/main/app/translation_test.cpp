// The built translations as the app loads them: German texts and plural forms, and the
// English plural forms under them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QTranslator>

#include "main/shell/shell_fixture.h"

namespace kelvaro::testing {
namespace {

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
    QCoreApplication::removeTranslator(&german_);
    // Without German, the English plural forms.
    EXPECT_EQ(QCoreApplication::translate("CommunityScreens", "%n MEMBER(S)", nullptr, 1),
              "1 MEMBER");
    EXPECT_EQ(QCoreApplication::translate("CommunityScreens", "%n MEMBER(S)", nullptr, 2),
              "2 MEMBERS");
}

TEST_F(German, ScreensSpeakGerman) {
    launch({.device = false});
    click(button("OFFLINE WEITER"));
    EXPECT_NE(button("START"), nullptr);  // the HOME tab
    app->set_tab("PROFILE");
    EXPECT_TRUE(shows_label("Einheiten"));
    EXPECT_NE(button("ANMELDEN / KONTO ERSTELLEN"), nullptr);
    app->set_tab("GARAGE");
    EXPECT_TRUE(shows_label("Keine Fahrzeuge hinzugefügt"));
}

}  // namespace
}  // namespace kelvaro::testing
