#pragma once
// Unit 0x398000: the perspective projection, the integer square root and the
// vector operations (0x39BC08-0x39BFFF); the column scaling at 0x39BFB0 goes
// on in unit 0x39C000.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_VECTORS(X) \
  X(0x39BC08, 0x39BCF8)              \
  X(0x39BCF8, 0x39BD68)              \
  X(0x39BD68, 0x39BD88)              \
  X(0x39BD88, 0x39BDA8)              \
  X(0x39BDA8, 0x39BDF0)              \
  X(0x39BDF0, 0x39BEC8)              \
  X(0x39BEC8, 0x39BFB0)              \
  X(0x39BFB0, 0x39C000)
