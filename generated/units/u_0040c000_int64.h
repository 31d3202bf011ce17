#pragma once
// Unit 0x40C000: 64-bit multiply, quotients and remainders, 0x40C000-0x40D407 (the last block of the signed division at 0x40C000-0x40C074 included).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0040C000_INT64(X)
