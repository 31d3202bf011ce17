#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the main dialog machine and its start (0x360F40-0x3616C7), the
// second and third dialog state machines with their starts (0x3616F8-0x361967
// and 0x361978-0x361B17).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_MAIN(X) X(0x360F40, 0x361678)
#define ROUTINES_00360000_START_MAIN(X) X(0x361678, 0x3616C8)
#define ROUTINES_00360000_SECOND(X) \
  X(0x3616F8, 0x361710)             \
  X(0x361710, 0x361968)
#define ROUTINES_00360000_THIRD(X) \
  X(0x361978, 0x361AA8)            \
  X(0x361AA8, 0x361B18)
