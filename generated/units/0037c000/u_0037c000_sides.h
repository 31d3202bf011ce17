#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x37C000: the side flags, the field snapshot, the side-block tests
// and the step-list record's clear and input recording (0x37C000-0x37C61F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0037C000_SIDES(X) \
  X(0x37C000, 0x37C018)            \
  X(0x37C018, 0x37C038)            \
  X(0x37C038, 0x37C058)            \
  X(0x37C058, 0x37C080)            \
  X(0x37C080, 0x37C0A8)            \
  X(0x37C0A8, 0x37C168)            \
  X(0x37C168, 0x37C1B8)            \
  X(0x37C1B8, 0x37C370)            \
  X(0x37C370, 0x37C478)            \
  X(0x37C478, 0x37C560)            \
  X(0x37C560, 0x37C620)
