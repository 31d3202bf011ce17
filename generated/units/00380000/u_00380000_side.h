#pragma once
// Unit 0x380000: the side set-up, the opposite side's lookup words, the
// per-side step (0x380560-0x380B0F) and the end-of-step bookkeeping
// (0x380B10-0x380F37).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00380000_SIDE(X) \
  X(0x380560, 0x3809C0)           \
  X(0x3809C0, 0x380A50)           \
  X(0x380A50, 0x380B10)           \
  X(0x380B10, 0x380F38)
