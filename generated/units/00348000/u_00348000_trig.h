#pragma once
// Unit 0x348000: the two sine and cosine helpers and the rotations from three
// angles (0x349CF8-0x34A04F, 0x34AAF0-0x34AB67).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00348000_TRIG(X) \
  X(0x349CF8, 0x349D70)           \
  X(0x349D70, 0x349EE0)           \
  X(0x349EE0, 0x34A050)
#define ROUTINES_00348000_TRIG_SECOND(X) X(0x34AAF0, 0x34AB68)
