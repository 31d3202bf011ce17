#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x36C000: the guarded-entry scan, its application to a record, and
// the random code picks (0x36C1A0-0x36C41F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0036C000_GUARDED(X) \
  X(0x36C1A0, 0x36C228)              \
  X(0x36C228, 0x36C278)              \
  X(0x36C278, 0x36C318)              \
  X(0x36C318, 0x36C420)
