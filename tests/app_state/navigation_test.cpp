/*
 * Runs scripted navigation sequences against a real AppState and checks where they end. Each table
 * row gives a starting tab and screen, the steps as short texts, and the expected end state. A
 * fresh AppState is built per row, the steps become calls on it in order, and its changed signals
 * are counted on the way. Only the end state is compared, so intermediate states get shorter rows
 * of their own, as with one, two and three backs.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app_state/app_state.h"
#include "fake_credential_store.h"

using namespace kelvaro;

namespace {

// One navigation step: "nav:<screen>", "back", "tab:<TAB>", "reset" or "reset:<screen>:<TAB>".
struct NavigationCase {
    // Becomes part of the test's name, so it must be unique and keep to letters, digits and
    // underscores.
    const char* name;
    QString start_tab;
    QString start_screen;
    QStringList steps;
    QString screen;
    QString previous;
    QString tab;
    QStringList stack;
    // Expected number of changed signals; it tells a step that did nothing from one that ended
    // where it began.
    int changes;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter of a
// failed case.
void PrintTo(const NavigationCase& c, std::ostream* os) {
    *os << c.name;
}

// reset:map:MAP splits into three parts and passes a screen and a tab; a bare reset takes the
// defaults. A misspelt step also ends in that last branch.
void run_step(AppState& app, const QString& step) {
    const QStringList parts = step.split(u':');
    if (parts[0] == u"nav") {
        app.navigate(parts[1]);
    } else if (parts[0] == u"back") {
        app.go_back();
    } else if (parts[0] == u"tab") {
        app.set_tab(parts[1]);
    } else if (parts.size() == 3) {
        app.reset_navigation(parts[1], parts[2]);
    } else {
        app.reset_navigation();
    }
}

class Navigation : public ::testing::TestWithParam<NavigationCase> {};

TEST_P(Navigation, FollowsTheBackStack) {
    const NavigationCase& c = GetParam();
    QTemporaryDir dir;
    FakeCredentialStore credentials;
    AppState app({dir.filePath("session.cfg"), &credentials});
    // Set directly, these fields leave the stack and previous_screen alone, which is why
    // BackWithEmptyStackGoesToTheTab expects home as previous. The counter is connected afterwards
    // and sees only the steps.
    app.selected_tab = c.start_tab;
    app.current_screen = c.start_screen;
    int changes = 0;
    QObject::connect(&app, &AppState::changed, [&] { ++changes; });

    for (const QString& step : c.steps) run_step(app, step);

    EXPECT_EQ(app.current_screen, c.screen);
    EXPECT_EQ(app.previous_screen, c.previous);
    EXPECT_EQ(app.selected_tab, c.tab);
    EXPECT_EQ(app.navigation_stack, c.stack);
    EXPECT_EQ(changes, c.changes);
}

// TwoBacks, traced: journal pushes home, then journal_detail pushes journal. The first back pops
// journal and makes journal_detail the previous screen; the second pops home and makes journal the
// previous one. The stack is then empty after 4 signals.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Navigation,
    ::testing::Values(
        NavigationCase{
            "SameScreenDoesNothing", "HOME", "home", {"nav:home"}, "home", "home", "HOME", {}, 0},
        NavigationCase{"SameScreenAfterMoving",
                       "HOME",
                       "home",
                       {"nav:journal", "nav:journal"},
                       "journal",
                       "home",
                       "HOME",
                       {"home"},
                       1},
        NavigationCase{"OneBack",
                       "HOME",
                       "home",
                       {"nav:journal", "nav:journal_detail", "back"},
                       "journal",
                       "journal_detail",
                       "HOME",
                       {"home"},
                       3},
        NavigationCase{"TwoBacks",
                       "HOME",
                       "home",
                       {"nav:journal", "nav:journal_detail", "back", "back"},
                       "home",
                       "journal",
                       "HOME",
                       {},
                       4},
        // The stack is empty: the tab's screen again, previous untouched, still an event.
        NavigationCase{"ThreeBacks",
                       "HOME",
                       "home",
                       {"nav:journal", "nav:journal_detail", "back", "back", "back"},
                       "home",
                       "journal",
                       "HOME",
                       {},
                       5},
        NavigationCase{"BackWithEmptyStackGoesToTheTab",
                       "MAP",
                       "trail_detail",
                       {"back"},
                       "map",
                       "home",
                       "MAP",
                       {},
                       1},
        NavigationCase{"ScreensMayRepeatInTheStack",
                       "HOME",
                       "home",
                       {"nav:journal", "nav:ride_history", "nav:journal", "nav:ride_history"},
                       "ride_history",
                       "journal",
                       "HOME",
                       {"home", "journal", "ride_history", "journal"},
                       4},
        NavigationCase{"TabClearsTheStackKeepsPrevious",
                       "HOME",
                       "home",
                       {"nav:trails", "nav:trail_detail", "tab:MAP"},
                       "map",
                       "trails",
                       "MAP",
                       {},
                       3},
        NavigationCase{
            "SameTabStillPublishes", "MAP", "map", {"tab:MAP"}, "map", "home", "MAP", {}, 1},
        NavigationCase{"ResetDefaults",
                       "GARAGE",
                       "garage",
                       {"nav:vehicle_detail", "nav:vehicle_edit", "reset"},
                       "home",
                       "home",
                       "HOME",
                       {},
                       3},
        NavigationCase{"ResetToAScreenAndTab",
                       "HOME",
                       "unlock",
                       {"nav:login", "reset:map:MAP"},
                       "map",
                       "map",
                       "MAP",
                       {},
                       2}),
    [](const ::testing::TestParamInfo<NavigationCase>& info) { return info.param.name; });

}  // namespace
