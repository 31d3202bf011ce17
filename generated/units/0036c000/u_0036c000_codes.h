#pragma once
// Unit 0x36C000: the end of the state classification 0x36BFA0 (0x36C000-0x36C127)
// and the repeat counter of three codes (0x36C128-0x36C19F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_CODES(X) \
  X(0x36C000, 0x36C128)            \
  X(0x36C128, 0x36C1A0)
