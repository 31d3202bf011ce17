#pragma once
// Unit 0x39C000: the tail of the column scaling that 0x39BFB0 of unit
// 0x398000 begins (0x39C000-0x39C0DF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_SCALE(X) X(0x39C000, 0x39C0E0)
