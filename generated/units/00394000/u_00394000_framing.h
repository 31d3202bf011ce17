#pragma once
// Unit 0x394000: the framing calls and the circling view of placement slot 0
// (0x395CD8-0x39631F). Start and end (first address past) of each routine, in
// address order.
#define ROUTINES_00394000_FRAMING(X) \
  X(0x395CD8, 0x395D1C)              \
  X(0x395D20, 0x395EDC)              \
  X(0x395EE0, 0x396320)
