#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E0000: the hexagon lattice backdrop (0x3E2A08-0x3E2E4F): a window
// of grey antialiased lines, 12 columns by 5 rows of cells, each edge drawn
// when bits of a fresh random number and of the overlay's counters allow it.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E0000_LATTICE(X) X(0x3E2A08, 0x3E2E50)
