#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x37C000: the element records' accessors, the control groups' clear
// and the flag words around them, the expansion of an element, the
// step-list build, the control-group mode, the loaders, the records' clear
// and their fill from a halfword stream (0x37CFA0-0x37D8C7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0037C000_ELEMENTS(X) \
  X(0x37CFA0, 0x37CFA8)               \
  X(0x37CFA8, 0x37D0F8)               \
  X(0x37D0F8, 0x37D380)               \
  X(0x37D380, 0x37D3A0)               \
  X(0x37D3A0, 0x37D3E0)               \
  X(0x37D3E0, 0x37D460)               \
  X(0x37D460, 0x37D478)               \
  X(0x37D478, 0x37D498)               \
  X(0x37D498, 0x37D4C8)               \
  X(0x37D4C8, 0x37D4F8)               \
  X(0x37D4F8, 0x37D518)               \
  X(0x37D518, 0x37D558)               \
  X(0x37D558, 0x37D630)               \
  X(0x37D630, 0x37D668)               \
  X(0x37D668, 0x37D710)               \
  X(0x37D710, 0x37D798)               \
  X(0x37D798, 0x37D828)               \
  X(0x37D828, 0x37D848)               \
  X(0x37D848, 0x37D870)               \
  X(0x37D870, 0x37D880)               \
  X(0x37D880, 0x37D890)               \
  X(0x37D890, 0x37D898)               \
  X(0x37D898, 0x37D8B8)               \
  X(0x37D8B8, 0x37D8C8)
