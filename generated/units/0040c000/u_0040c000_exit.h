#pragma once
// Unit 0x40C000: program exit (0x40C078-0x40C0A7).
// Start and end (first address past) of each routine, in address order.
// All three block charges (5, 2 and 5) are stated; nothing is placed.
#define ROUTINES_0040C000_EXIT(X) \
  X(0x40C078, 0x40C0A8) /* guest_exit */
