#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x380000: the slot table fill (0x382AD8-0x38359F).
// Start and end (first address past) of the routine.
#define ROUTINES_00380000_FILL(X) X(0x382AD8, 0x3835A0)
