#pragma once
// Unit 0x350000: the batch vector transforms and the cubic weight table
// (0x3517F0-0x3519DF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_BATCH(X) \
  X(0x3517F0, 0x351850) X(0x351850, 0x351860) X(0x351860, 0x3518B8) X(0x3518B8, 0x351978) X(0x351978, 0x3519E0)
