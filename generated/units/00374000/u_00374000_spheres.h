#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the radii of a record's eight collision spheres from its
// state's list, changed by a code (0x377B58-0x377F57). Start and end (first
// address past) of the routine.
#define ROUTINES_00374000_SPHERES(X) X(0x377B58, 0x377F58)
