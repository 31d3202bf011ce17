#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x35C000: the tally table's counters: the saturating step, the entry
// counters by identifier, the global counters, the sum and the clear with
// its alias (0x35CB50-0x35CD8B and 0x35CE00-0x35CE3F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_TALLY(X) \
  X(0x35CB50, 0x35CB70)            \
  X(0x35CB70, 0x35CBC0)            \
  X(0x35CBC0, 0x35CC68)            \
  X(0x35CC68, 0x35CCE0)            \
  X(0x35CCE0, 0x35CD48)            \
  X(0x35CD48, 0x35CD8C)
#define ROUTINES_0035C000_TALLY_CLEAR(X) \
  X(0x35CE00, 0x35CE38)                  \
  X(0x35CE38, 0x35CE40)
