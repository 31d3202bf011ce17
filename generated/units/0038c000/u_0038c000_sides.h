#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x38C000: the second state-machine step (0x38DEA0-0x38E2CF): the side
// and ordering of the actor pair, the fade length, and the case blocks
// reached through the game's table at 0x5080E0. Start and end (first
// address past) of the routine.
#define ROUTINES_0038C000_SIDES(X) X(0x38DEA0, 0x38E2D0)
