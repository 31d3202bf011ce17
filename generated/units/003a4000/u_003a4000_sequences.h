#pragma once
// Unit 0x3A4000: the frame-sequence task and its creator (0x3A7EB0-0x3A7FFF;
// the creator goes on into unit 0x3A8000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_SEQUENCES(X) \
  X(0x3A7EB0, 0x3A7FA8)                \
  X(0x3A7FA8, 0x3A8000)
