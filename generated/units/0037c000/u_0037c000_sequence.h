#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x37C000: the timed sequence record at 0x8B8010 (clear, status text,
// five-state step, identifier lookup, time text) and the menu record at
// 0x8B8068 (0x37EA08-0x37EFAF). Start and end (first address past) of each
// routine, in address order.
#define ROUTINES_0037C000_SEQUENCE(X) \
  X(0x37EA08, 0x37EA58)               \
  X(0x37EA58, 0x37EB00)               \
  X(0x37EB00, 0x37EE18)               \
  X(0x37EE18, 0x37EE68)               \
  X(0x37EE68, 0x37EF50)               \
  X(0x37EF50, 0x37EF60)               \
  X(0x37EF60, 0x37EFB0)
