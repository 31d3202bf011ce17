#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E8000: the rules of the ten-pin bowling match (0x3EA050-0x3EBFFF):
// the rack, the scoring of a roll into the score sheet with the split test,
// the scoreboard, the lane triangles, the speed read-out and its texts, the
// motion set of a release, the throw's state machine, the ball's position
// from the motion set and the first part of the camera's phases.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E8000_RULES(X) \
  X(0x3EA050, 0x3EA140)            \
  X(0x3EA140, 0x3EA2B0)            \
  X(0x3EA2B0, 0x3EA378)            \
  X(0x3EA378, 0x3EA3A0)            \
  X(0x3EA3A0, 0x3EA4C8)            \
  X(0x3EA4C8, 0x3EA868)            \
  X(0x3EA868, 0x3EA978)            \
  X(0x3EA978, 0x3EAB48)            \
  X(0x3EAB48, 0x3EAC78)            \
  X(0x3EAC78, 0x3EAC88)            \
  X(0x3EAC88, 0x3EAD18)            \
  X(0x3EAD18, 0x3EAE08)            \
  X(0x3EAE08, 0x3EAF78)            \
  X(0x3EAF78, 0x3EBB80)            \
  X(0x3EBB80, 0x3EBC98)            \
  X(0x3EBC98, 0x3EC000)
