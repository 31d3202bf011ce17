#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the Y rotation matrix and the slot records' vector groups
// (0x3625B0-0x362B17).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_GEOMETRY(X) \
  X(0x3625B0, 0x3626B8)                  \
  X(0x3626B8, 0x362B18)
