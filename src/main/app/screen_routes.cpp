// The router table: every screen identifier the app knows, the group that builds it and the
// frame around it. Identifiers without a row render home, with the tab bar.
#include "main/app/screen_routes.h"

#include "main/screens/auth/auth_screens.h"
#include "main/screens/community/community_screens.h"
#include "main/screens/community/event_screens.h"
#include "main/screens/garage/garage_screens.h"
#include "main/screens/home/home_screens.h"
#include "main/screens/profile/journal_screens.h"
#include "main/screens/profile/profile_screens.h"
#include "main/screens/ride/ride_detail_screens.h"
#include "main/screens/ride/ride_screens.h"
#include "main/screens/trails/saved_trail_screens.h"
#include "main/screens/trails/trail_screens.h"

namespace kelvaro {

// Each row ties an identifier to the member function that builds the screen, and the member's
// class names the group it belongs to. The identifiers are the strings given to open_screen(),
// from code such as run_demo_ride() and from --screen on the command line, so a renamed row needs
// its callers changed too, or they land on home. Identifier and builder need not share a name:
// "ride" is built by active_ride_ and "offline" by offline_regions_.
QList<ScreenRoute> screen_routes() {
    using enum ScreenFrame;
    // A row without a third argument takes the default frame of route(); the sign-in screens and
    // the running ride name theirs. Forms with a colon, such as "map:open_to_machine" or
    // "trail_detail:" with an id, have no row because main() takes them apart first and opens the
    // plain identifier.
    return {
        route("welcome", &AuthScreens::welcome_, no_tab_bar),
        route("unlock", &AuthScreens::unlock_, no_tab_bar),
        route("auth", &AuthScreens::auth_, empty_tab_bar),
        route("register", &AuthScreens::register_, empty_tab_bar),
        route("home", &HomeScreens::home_),
        route("ride", &RideScreens::active_ride_, full_bleed),
        route("ride_summary", &RideScreens::ride_summary_),
        route("ride_history", &RideScreens::ride_history_),
        route("profile", &ProfileScreens::profile_),
        route("profile_edit", &ProfileScreens::profile_edit_),
        route("privacy", &ProfileScreens::privacy_),
        route("friends", &ProfileScreens::friends_),
        route("notifications", &ProfileScreens::notifications_),
        route("journal", &JournalScreens::journal_),
        route("journal_detail", &JournalScreens::journal_detail_),
        route("ride_detail", &RideDetailScreens::ride_detail_),
        route("saved_trails", &SavedTrailScreens::saved_trails_),
        route("map", &TrailScreens::map_),
        route("trail_detail", &TrailScreens::trail_detail_),
        route("riding_area_detail", &TrailScreens::riding_area_detail_),
        route("offline", &TrailScreens::offline_regions_),
        route("region_chooser", &TrailScreens::region_chooser_),
        route("garage", &GarageScreens::garage_),
        route("vehicle_form", &GarageScreens::vehicle_form_),
        route("community", &CommunityScreens::community_),
        route("groups", &CommunityScreens::groups_),
        route("group_detail", &CommunityScreens::group_detail_),
        route("group_form", &CommunityScreens::group_form_),
        route("group_join", &CommunityScreens::group_join_),
        route("group_invite", &CommunityScreens::group_invite_),
        route("events", &EventScreens::events_),
        route("event_form", &EventScreens::event_form_),
        route("event_detail", &EventScreens::event_detail_),
    };
}

}  // namespace kelvaro
