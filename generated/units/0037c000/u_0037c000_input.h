#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x37C000: the input record at 0x4318C8, its eight-state machine and
// the texts of its state (0x37FA30-0x37FFFF; the texts run on into the
// next unit). Start and end (first address past) of each routine, in
// address order.
#define ROUTINES_0037C000_INPUT(X) \
  X(0x37FA30, 0x37FA50)            \
  X(0x37FA50, 0x37FA78)            \
  X(0x37FA78, 0x37FB30)            \
  X(0x37FB30, 0x37FB70)            \
  X(0x37FB70, 0x37FE58)            \
  X(0x37FE58, 0x380000)
