// The router table: every screen identifier the app knows, the group that builds it and the
// frame around it. Identifiers without a row render home, with the tab bar.
#include "main/auth_screens.h"
#include "main/home_screens.h"
#include "main/ride_screens.h"
#include "main/screen_router.h"

namespace kelvaro {

QList<ScreenRoute> screen_routes() {
    using enum ScreenFrame;
    return {
        route("welcome", &AuthScreens::welcome_, no_tab_bar),
        route("unlock", &AuthScreens::unlock_, no_tab_bar),
        route("auth", &AuthScreens::auth_, empty_tab_bar),
        route("register", &AuthScreens::register_, empty_tab_bar),
        route("home", &HomeScreens::home_),
        route("ride", &RideScreens::active_ride_, full_bleed),
        route("ride_summary", &RideScreens::ride_summary_),
        route("ride_history", &RideScreens::ride_history_),
    };
}

}  // namespace kelvaro
