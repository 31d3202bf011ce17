#pragma once
// Unit 0x354000: the main routine and its frame routines, and the two byte
// lookups it makes each frame (0x356A20-0x356A6F, 0x3577E8-0x3578EF,
// 0x357B70-0x357C5F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_INDEX(X) \
  X(0x356A20, 0x356A48)            \
  X(0x356A48, 0x356A70)
#define ROUTINES_00354000_LOOP(X) \
  X(0x3577E8, 0x357888)           \
  X(0x357888, 0x3578F0)
#define ROUTINES_00354000_SYNC(X) \
  X(0x357B70, 0x357BD0)           \
  X(0x357BD0, 0x357BF0)           \
  X(0x357BF0, 0x357C60)
