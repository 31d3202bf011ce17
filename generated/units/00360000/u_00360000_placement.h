#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the data slots' entries, their order by size, the overflow
// flags and their placement, chains and sending (0x361D50-0x3621F7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_PLACEMENT(X) \
  X(0x361D50, 0x361D70)                \
  X(0x361D70, 0x361E20)                \
  X(0x361E20, 0x361EA8)                \
  X(0x361EA8, 0x3621F8)
