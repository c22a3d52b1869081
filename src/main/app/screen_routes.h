#pragma once
// The app's router table, which the composition root hands to the shell: every screen area's
// rows in one place, so the shell and the areas never name each other.

#include <QList>

#include "main/shell/screen_router.h"

namespace kelvaro {

// Every row of the app, in the order its groups are made.
QList<ScreenRoute> screen_routes();

}  // namespace kelvaro
