#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the grid entry tables and their state queries
// (0x3543F0-0x3545FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_GRID(X) \
  X(0x3543F0, 0x3543F8)           \
  X(0x3543F8, 0x3544C8)           \
  X(0x3544C8, 0x3545A8)           \
  X(0x3545A8, 0x354600)
