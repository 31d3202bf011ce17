#pragma once
// Unit 0x3A4000: the side launchers, the attached effect task and the
// short-flight task (0x3A4EE8-0x3A590F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_ATTACHED(X) \
  X(0x3A4EE8, 0x3A50B8)              \
  X(0x3A50B8, 0x3A54D8)              \
  X(0x3A54D8, 0x3A55E0)              \
  X(0x3A55E0, 0x3A5810)              \
  X(0x3A5810, 0x3A5910)
