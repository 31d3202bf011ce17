#pragma once
// Unit 0x370000: the position bookkeeping of the object records
// (0x371B18-0x371D67).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_POSITIONS(X) \
  X(0x371B18, 0x371B78)                \
  X(0x371B78, 0x371B98)                \
  X(0x371B98, 0x371C08)                \
  X(0x371C08, 0x371C68)                \
  X(0x371C68, 0x371D68)
