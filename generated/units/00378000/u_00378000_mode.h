#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x378000: the mode step of the settings record (0x3796B8-0x37A257):
// its head, the case blocks its jump table 0x506340 names and the common
// tail. Start and end (first address past), in address order.
#define ROUTINES_00378000_MODE(X) X(0x3796B8, 0x37A258)
