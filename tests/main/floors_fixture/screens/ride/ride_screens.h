#pragma once
// A ride area with nothing in it but its own folder.
#include "main/screens/ride/ride_detail_screens.h"
