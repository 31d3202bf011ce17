#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the input block of the object records (+0x410-+0x4BD): its
// set-up routines and the reset (0x36C420-0x36C577), the step and its mask
// sources (0x36C4C0, 0x36C578, 0x36C680), the codes and press flags after
// the step (0x36C860), the history and low codes (0x36C918-0x36CAF7), and the mirror and top code (0x36CF88-0x36D00F).
// Start and end (first address past) of each routine, in address order.
// The reset that 0x36C468 and 0x36C480 share lies past 0x36C4C0; it runs in
// a function of its own from its loop head.
#define ROUTINES_0036C000_INPUT(X) \
  X(0x36C420, 0x36C448)            \
  X(0x36C448, 0x36C468)            \
  X(0x36C468, 0x36C480)            \
  X(0x36C480, 0x36C490)            \
  X(0x36C490, 0x36C4A0)            \
  X(0x36C4A0, 0x36C4B0)            \
  X(0x36C4B0, 0x36C4C0)            \
  X(0x36C4C0, 0x36C538)            \
  X(0x36C538, 0x36C578)            \
  X(0x36C578, 0x36C680)            \
  X(0x36C680, 0x36C860)            \
  X(0x36C860, 0x36C918)            \
  X(0x36C918, 0x36C988)            \
  X(0x36C988, 0x36CAF8)
#define ROUTINES_0036C000_INPUT_CODES(X) \
  X(0x36CF88, 0x36CFC0)                  \
  X(0x36CFC0, 0x36D010)
