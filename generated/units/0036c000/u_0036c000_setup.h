#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the set-up of the two object records A (0x879640) and B
// (0x884EE0) for their steps (0x36D5D0-0x36D85F: the call counter, the value
// by the selector byte through the game's table at 0x500400, the cleared
// flags and the fixed sequence of calls ending in a jump to 0x3768C0).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_SETUP(X) X(0x36D5D0, 0x36D860)
