#pragma once
// Unit 0x374000: the wrapper of the two-way segment test, the position
// snapshots at 0x8A7A90 and the way into the sphere overlap (0x3772B0-0x377337
// and 0x377AE0-0x377AE7). Start and end (first address past) of each routine,
// in address order.
#define ROUTINES_00374000_SNAPSHOTS_HEAD(X) \
  X(0x3772B0, 0x3772D8)                     \
  X(0x3772D8, 0x3772F0)                     \
  X(0x3772F0, 0x377338)
#define ROUTINES_00374000_SNAPSHOTS_OVERLAP(X) X(0x377AE0, 0x377AE8)
