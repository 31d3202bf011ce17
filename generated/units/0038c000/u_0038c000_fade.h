#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x38C000: the fade-in step of channel 2 (0x38CFC0-0x38D1B7), which
// hands the positive channels to the placement routines and saves the
// weights. Start and end (first address past) of each routine.
#define ROUTINES_0038C000_FADE(X) X(0x38CFC0, 0x38D1B8)
