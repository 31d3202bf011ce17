#pragma once
// Unit 0x398000: the square roots through the console's float unit and the
// geometry wrappers (0x398548-0x3986FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_ROOTS(X) \
  X(0x398548, 0x3985D8)            \
  X(0x3985D8, 0x398600)            \
  X(0x398600, 0x398658)            \
  X(0x398658, 0x398690)            \
  X(0x398690, 0x3986D8)            \
  X(0x3986D8, 0x3986F0)            \
  X(0x3986F0, 0x3986F8)            \
  X(0x3986F8, 0x398700)
