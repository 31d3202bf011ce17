#pragma once
// Unit 0x394000: the timed transition of placement slot 2 (0x395400-0x395717):
// its set-up with the wait for the transition table, and its step. Start and
// end (first address past) of each routine, in address order.
#define ROUTINES_00394000_TRANSITION(X) \
  X(0x395400, 0x3954E8)                 \
  X(0x3954E8, 0x395718)
