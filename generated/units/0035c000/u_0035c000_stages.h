#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x35C000: the DMA sequence's stages (modes 2, 4 and 5) and its four
// gated chain starts (0x35DB90-0x35DC1F, 0x35DDE0-0x35DEEF,
// 0x35DF68-0x35E0FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_STAGE2(X) X(0x35DB90, 0x35DC20)
#define ROUTINES_0035C000_STAGES(X) \
  X(0x35DDE0, 0x35DE68)             \
  X(0x35DE68, 0x35DEF0)
#define ROUTINES_0035C000_CHAIN_STARTS(X) \
  X(0x35DF68, 0x35DFA8)                   \
  X(0x35DFA8, 0x35DFF0)                   \
  X(0x35DFF0, 0x35E048)                   \
  X(0x35E048, 0x35E100)
