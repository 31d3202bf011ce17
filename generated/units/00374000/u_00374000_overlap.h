#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the overlap of two records' collision spheres and their
// push-apart (0x377338-0x377ADF, entered from 0x377AE0 only), and both
// records' sphere radii by their radius sets (0x377AE8-0x377B57). Start and
// end (first address past) of each routine, in address order.
#define ROUTINES_00374000_OVERLAP(X) X(0x377338, 0x377AE0)
#define ROUTINES_00374000_OVERLAP_RADII(X) X(0x377AE8, 0x377B58)
