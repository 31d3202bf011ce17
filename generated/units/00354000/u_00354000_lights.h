#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the end of the light block loading (0x354000-0x35411F), whose
// head is in unit 0x350000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_LIGHTS(X) X(0x354000, 0x354120)
