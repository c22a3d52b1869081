// Screen readers get a name and a role for every control on every screen built so far: standard
// widgets carry their text, and our own custom-painted ones must set an accessible name.
#include <QAbstractButton>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>

#include "main/shell/catalogue_rows.h"
#include "main/shell/shell_fixture.h"
#include "map_canvas/map_canvas.h"

namespace kelvaro::testing {
namespace {

// Reads the name through Qt's accessibility interface, which is what a screen reader is given,
// instead of the widget's own text property. A widget with no interface and one whose name is only
// spaces both come back as an empty string, so unnamed() reports the two cases alike.
QString accessible_name(QWidget* widget) {
    // Qt keeps the returned interface in its own cache and owns it, so it must not be deleted
    // here.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name).trimmed() : QString();
}

// The meta-object gives the class name with its namespace, such as "kelvaro::MapCanvas". A class
// without Q_OBJECT reports its nearest base that has one, so a direct QWidget subclass would read
// as "QWidget" and not be counted as ours.
bool is_ours(const QWidget* widget) {
    return QByteArray(widget->metaObject()->className()).startsWith("kelvaro::");
}

// Widgets that paint content of their own rather than holding other widgets.
bool paints_itself(const QWidget* widget) {
    // This comes before the child check, so a map canvas counts even when it holds other widgets.
    if (qobject_cast<const MapCanvas*>(widget)) return true;
    if (!is_ours(widget)) return false;
    // One direct child widget is enough to make a class of ours a container, which needs no name
    // itself because its children are visited on their own. Layouts are not widgets and do not
    // count as children here.
    return widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty();
}

// qobject_cast follows inheritance, so push buttons, tool buttons and check boxes all match
// QAbstractButton, as do subclasses of our own.
bool is_control(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget);
}

// Every visible control and custom-painted widget, with the reason it failed.
QStringList unnamed(QWidget* root) {
    QStringList missing;
    // The search goes through all levels below root but does not include root itself, so the
    // screen's own widget is not asked for a name.
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // Visibility is judged relative to root: a widget passes if it would show once root is
        // shown. Pages and panels hidden inside the screen are skipped, while the result does not
        // depend on root being on display.
        if (!widget->isVisibleTo(root)) continue;
        if (!is_control(widget) && !paints_itself(widget)) continue;
        // An entry joins class and object name, for instance QPushButton "save". The object name
        // may be empty, which leaves the class as the only clue.
        if (accessible_name(widget).isEmpty())
            missing << QStringLiteral("%1 \"%2\"")
                           .arg(QString::fromLatin1(widget->metaObject()->className()),
                                widget->objectName());
    }
    return missing;
}

// The helper has to be public. The arrange functions run inside the class that TEST_F derives from
// this one and reach it through an Accessibility reference, and C++ refuses protected access
// through a base reference.
class Accessibility : public ShellTest {
public:
    // An account screen, as a signed-in rider sees it.
    void signed_in_at(const char* screen_id) {
        // The token is set first so that the screen is already signed in when it opens.
        app->access_token = QStringLiteral("access-1");
        screen->open_screen(screen_id);
    }
};

TEST_F(Accessibility, EveryControlAndCustomWidgetHasAName) {
    struct Row {
        // A label for failure messages, not a screen id: "unlock with biometrics" and "unlock" are
        // told apart only by their setup.
        const char* screen;
        ShellSetup setup;
        // Runs after launch(). An empty function means the row checks whatever launch() puts up
        // for that setup, as with "welcome" and "unlock".
        std::function<void(Accessibility&)> arrange;
    };
    const Row rows[] = {
        {"welcome", {}, [](Accessibility&) {}},
        {"unlock", {.saved_account = true}, [](Accessibility&) {}},
        {"unlock with biometrics",
         {.saved_account = true, .biometrics = true},
         [](Accessibility&) {}},
        {"auth", {}, [](Accessibility& t) { t.screen->open_screen("auth"); }},
        {"register", {}, [](Accessibility& t) { t.screen->open_screen("register"); }},
        {"home", {}, [](Accessibility& t) { t.screen->open_screen("home"); }},
        {"ride",
         {.device = false},
         [](Accessibility& t) {
             t.screen->open_screen("home");
             t.ride_screens()._start_ride();
         }},
        {"mark sheet",
         {.device = false},
         [](Accessibility& t) {
             t.screen->open_screen("home");
             t.ride_screens()._start_ride();
             // The button is looked up by its label, so the ride must have started before the
             // click.
             t.click(t.button("MARK"));
         }},
        {"sos sheet",
         {.device = false},
         [](Accessibility& t) {
             t.screen->open_screen("home");
             t.ride_screens()._start_ride();
             t.click(t.button("SOS"));
         }},
        {"ride summary",
         {.device = false},
         [](Accessibility& t) {
             t.screen->open_screen("home");
             t.ride_screens()._start_ride();
             // No navigation follows, so the row checks what finishing a ride leaves on screen.
             t.ride_screens()._finish_ride();
         }},
        {"ride history",
         {.device = false},
         [](Accessibility& t) {
             t.screen->open_screen("home");
             t.ride_screens()._start_ride();
             t.ride_screens()._finish_ride();
             t.screen->open_screen("ride_history");
         }},
        {"ride detail",
         {.device = false},
         [](Accessibility& t) {
             t.screen->open_screen("home");
             t.ride_screens()._start_ride();
             // The mark sheet is opened and answered while the ride is still running, ahead of
             // _finish_ride().
             t.ride_screens()._mark_dialog(true);
             t.click(t.button("MUD"));
             t.ride_screens()._finish_ride();
             // The id comes from the ride just recorded, and has to be selected before navigating
             // to the detail screen.
             t.data().selected_ride_id = t.recorder->ride.text(u"id");
             t.app->navigate("ride_detail");
         }},
        {"delete ride sheet",
         {.device = false},
         [](Accessibility& t) {
             t.screen->open_screen("home");
             t.ride_screens()._start_ride();
             t.ride_screens()._finish_ride();
             t.data().selected_ride_id = t.recorder->ride.text(u"id");
             t.app->navigate("ride_detail");
             // The row stops at this first click, so the sheet is still open when the names are
             // read.
             t.click(t.button("DELETE RIDE"));
         }},
        {"saved trails", {}, [](Accessibility& t) { t.screen->open_screen("saved_trails"); }},
        {"map", {}, [](Accessibility& t) { t.screen->open_screen("map"); }},
        {"trail detail",
         {},
         [](Accessibility& t) {
             // The raw trail goes through normalise_trails() as a list of one and is taken back at
             // index 0, so the screen gets a trail in normalised form.
             t.app->selected_trail =
                 normalise_trails(List{Map{{"id", "t-1"},
                                           {"source", Map{{"name", "Land office"},
                                                          {"source_url", "https://x.example/"}}}}})
                     .at(0)
                     .to_map();
             t.screen->open_screen("trail_detail");
         }},
        {"riding area detail",
         {},
         [](Accessibility& t) {
             t.data().selected_area =
                 Map{{"name", "Cedar Hollow"}, {"official_url", "https://x.example/"}};
             t.screen->open_screen("riding_area_detail");
         }},
        {"offline data", {}, [](Accessibility& t) { t.screen->open_screen("offline"); }},
        {"offline data with a paused region and an older one",
         {},
         [](Accessibility& t) {
             // A download stopped partway: 20 of 50 tiles, or 40 percent, for a box 0.1 degrees on
             // each side.
             t.store->add_region(Map{{"id", "r-1"},
                                     {"name", "Ouachita"},
                                     {"status", "PAUSED"},
                                     {"west", -92.4},
                                     {"south", 34.7},
                                     {"east", -92.3},
                                     {"north", 34.8},
                                     {"min_zoom", 10},
                                     {"max_zoom", 12},
                                     {"provider", "kelvaro-dev"},
                                     {"tile_count", 50},
                                     {"tiles_done", 20}});
             // The second shape of region: a list of trails with no bounds, zoom range or tile
             // counts.
             t.store->add_region(Map{{"id", "old"},
                                     {"name", "Current trail metadata"},
                                     {"status", "READY"},
                                     {"trails", List{}}});
             t.screen->open_screen("offline");
         }},
        {"region chooser", {}, [](Accessibility& t) { t.screen->open_screen("region_chooser"); }},
        {"garage with a vehicle",
         {},
         [](Accessibility& t) {
             // The list is filled before the screen opens, so that the garage has a vehicle to
             // show.
             t.data().remote_vehicles = List{Map{{"id", "v-1"}, {"make", "Polaris"}}};
             t.screen->open_screen("garage");
         }},
        {"vehicle form", {}, [](Accessibility& t) { t.screen->open_screen("vehicle_form"); }},
        {"delete vehicle sheet",
         {},
         [](Accessibility& t) {
             t.data().remote_vehicles = List{Map{{"id", "v-1"}, {"make", "Polaris"}}};
             t.screen->open_screen("garage");
             t.click(t.button("DELETE"));
         }},
        {"profile with a photo",
         {},
         [](Accessibility& t) {
             t.app->access_token = "a-1";
             t.app->user = Map{{"display_name", "Sam"}, {"avatar", "/media/a.png"}};
             t.screen->open_screen("profile");
         }},
        {"profile signed out", {}, [](Accessibility& t) { t.screen->open_screen("profile"); }},
        {"profile editor",
         {},
         [](Accessibility& t) {
             t.app->access_token = "a-1";
             t.screen->open_screen("profile_edit");
         }},
        {"privacy", {}, [](Accessibility& t) { t.screen->open_screen("privacy"); }},
        {"friends",
         {},
         [](Accessibility& t) {
             t.app->access_token = "a-1";
             t.data().friends = List{Map{{"other_name", "Jess"}, {"status", "ACCEPTED"}}};
             t.screen->open_screen("friends");
         }},
        {"notifications",
         {},
         [](Accessibility& t) {
             t.app->access_token = "a-1";
             t.data().notifications = List{Map{{"id", "n-1"}, {"title", "Friend request"}}};
             t.screen->open_screen("notifications");
         }},
        {"notifications signed out",
         {},
         [](Accessibility& t) { t.screen->open_screen("notifications"); }},
        {"journal",
         {},
         [](Accessibility& t) {
             t.data().journal_posts = List{Map{{"title", "Crossing water"}}};
             t.screen->open_screen("journal");
         }},
        {"journal article",
         {},
         [](Accessibility& t) {
             t.data().selected_post = Map{{"title", "Crossing water"}, {"tags", List{"Safety"}}};
             t.screen->open_screen("journal_detail");
         }},
        {"community", {}, [](Accessibility& t) { t.signed_in_at("community"); }},
        {"groups", {}, [](Accessibility& t) { t.signed_in_at("groups"); }},
        {"group detail with members",
         {},
         [](Accessibility& t) {
             t.data().selected_group = Map{{"id", "g-1"},
                                           {"membership_status", "JOINED"},
                                           {"can_post", true},
                                           {"can_manage", true}};
             t.data().group_members = List{Map{{"id", "m-1"}, {"display_name", "Jo"}}};
             t.data().group_messages = List{Map{{"body", "hi"}}};
             // Opening comes last, once the group, its members and its messages are in place.
             t.signed_in_at("group_detail");
         }},
        {"manage member sheet",
         {},
         [](Accessibility& t) {
             t.data().selected_group =
                 Map{{"id", "g-1"}, {"membership_status", "JOINED"}, {"can_manage", true}};
             t.data().group_members = List{Map{{"id", "m-1"}, {"display_name", "Jo"}}};
             t.signed_in_at("group_detail");
             // The member and the can_manage flag are set before this button is looked for.
             t.click(t.button("MANAGE MEMBER"));
         }},
        {"group form", {}, [](Accessibility& t) { t.signed_in_at("group_form"); }},
        {"group join", {}, [](Accessibility& t) { t.signed_in_at("group_join"); }},
        {"group invite",
         {},
         [](Accessibility& t) {
             t.data().selected_invite = Map{{"join_url", "https://x.example/join/a/"}};
             t.signed_in_at("group_invite");
         }},
        {"events",
         {},
         [](Accessibility& t) {
             t.data().events = List{Map{{"id", "e-1"}, {"name", "Loop"}}};
             t.signed_in_at("events");
         }},
        {"event form", {}, [](Accessibility& t) { t.signed_in_at("event_form"); }},
        {"event detail, guest",
         {},
         [](Accessibility& t) {
             // This row and the next open the same screen and differ in the event's fields:
             // my_status here, is_organizer there.
             t.data().selected_event = Map{{"id", "e-1"}, {"my_status", "GOING"}};
             t.signed_in_at("event_detail");
         }},
        {"event detail, organizer",
         {},
         [](Accessibility& t) {
             t.data().selected_event = Map{{"id", "e-1"}, {"is_organizer", true}};
             t.signed_in_at("event_detail");
             t.click(t.button("DELETE"));
         }},
    };
    for (const Row& row : rows) {
        // Adds the row's label to any failure raised during this pass, including ones inside
        // fresh(), launch() or the arrange function.
        SCOPED_TRACE(row.screen);
        // The order matters: fresh() and launch() run again for each row before its arrange
        // function, which uses the app and screen they leave behind.
        fresh();
        launch(row.setup);
        row.arrange(*this);
        frame();
        // EXPECT lets the loop carry on after a failure, so one run covers the remaining screens
        // too. Comparing with an empty list, not just testing for emptiness, puts the missing
        // entries in the failure.
        EXPECT_EQ(unnamed(screen.get()), QStringList()) << row.screen;
    }
}

}  // namespace
}  // namespace kelvaro::testing
