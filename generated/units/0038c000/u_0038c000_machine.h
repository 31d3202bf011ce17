#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x38C000: the state-machine step of the view (0x38D518-0x38DA27), whose
// case blocks are reached through the game's table at 0x507F70. Start and end
// (first address past) of the routine.
#define ROUTINES_0038C000_MACHINE(X) X(0x38D518, 0x38DA28)
