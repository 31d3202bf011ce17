#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x390000: the timelines: the one-time normalisation of the 308
// timeline records (0x393898) and the pick of an entry by a random or fixed
// position (0x393A90) and the read of the entry picked before (0x393BF0);
// the value mapping through the 30-entry table (0x393C78). Start and end
// (first address past) of each routine.
#define ROUTINES_00390000_TIMELINE(X) X(0x393898, 0x393A90) X(0x393A90, 0x393BF0) X(0x393BF0, 0x393C78)
#define ROUTINES_00390000_VALUE_MAP(X) X(0x393C78, 0x393CB8)
