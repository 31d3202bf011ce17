#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x38C000: one step of the fifteen-state blend machine (0x38C1E8-0x38CFBF),
// its state blocks and mask blocks reached through the game's jump tables.
// Start and end (first address past) of the routine.
#define ROUTINES_0038C000_BLEND(X) X(0x38C1E8, 0x38CFC0)
