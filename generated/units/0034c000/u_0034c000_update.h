#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x34C000: the figure update sequence and its routines
// (0x34E748-0x34E8B7, 0x34FA60-0x34FB9F, 0x34FD10-0x34FF0F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_UPDATE(X) X(0x34E748, 0x34E8B0) X(0x34E8B0, 0x34E8B8)
#define ROUTINES_0034C000_PLACE(X) X(0x34FA60, 0x34FB48) X(0x34FB48, 0x34FBA0)
#define ROUTINES_0034C000_MARKERS(X) X(0x34FD10, 0x34FD90) X(0x34FD90, 0x34FF10)
