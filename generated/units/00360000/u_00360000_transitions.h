#pragma once
// Unit 0x360000: the slot records' transition (0x362B18-0x362E8F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_TRANSITIONS(X) \
  X(0x362B18, 0x362B38)                  \
  X(0x362B38, 0x362C28)                  \
  X(0x362C28, 0x362E90)
