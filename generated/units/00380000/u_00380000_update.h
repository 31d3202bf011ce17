#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x380000: the side state record update (0x381D30-0x382AD7).
// Start and end (first address past) of the routine.
#define ROUTINES_00380000_UPDATE(X) X(0x381D30, 0x382AD8)
