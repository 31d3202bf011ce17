#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x350000: the light record matrices and the turned direction
// (0x353A70-0x353C3F, 0x353C88-0x353D57).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_TURNED_MATRICES(X) X(0x353A70, 0x353C40)
#define ROUTINES_00350000_TURNED_DIRECTION(X) X(0x353C88, 0x353D58)
