#pragma once
// Unit 0x34C000: the template packet senders (0x34FF10-0x34FFFF; the last one
// ends in unit 0x350000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_SENDERS(X) \
  X(0x34FF10, 0x34FF60)              \
  X(0x34FF60, 0x34FFC0)              \
  X(0x34FFC0, 0x350000)
