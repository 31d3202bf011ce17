#pragma once
// Unit 0x394000: the view phase machine (0x396320-0x3967C7): the midpoint
// step, phase selection, the dispatcher (its last two words, a case of their
// own, in a host function apart) and the timed framing step. Start and end
// (first address past) of each routine, in address order.
#define ROUTINES_00394000_PHASES(X) \
  X(0x396320, 0x3963BC)             \
  X(0x3963C0, 0x396414)             \
  X(0x396418, 0x396600)             \
  X(0x396600, 0x39661C)             \
  X(0x396620, 0x3967C8)
