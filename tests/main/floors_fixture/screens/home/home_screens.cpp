// Home reaching into the ride screens instead of through the shell's ports.
#include "main/screens/home/home_screens.h"

#include "main/screens/ride/ride_screens.h"
#include "main/shell/screen_ports.h"
