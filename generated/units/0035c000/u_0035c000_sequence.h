#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x35C000: the DMA sequence's set-up, the second GIF chain start, the
// mode test, the kick, the two DMAC handlers and the idle wait
// (0x35E100-0x35E36F, 0x35E400-0x35E587, 0x35E610-0x35E63F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_SEQUENCE_HANDLERS(X) \
  X(0x35E100, 0x35E198)                        \
  X(0x35E198, 0x35E1C8)                        \
  X(0x35E1C8, 0x35E228)                        \
  X(0x35E228, 0x35E2E8)                        \
  X(0x35E2E8, 0x35E370)
#define ROUTINES_0035C000_SEQUENCE_INIT(X) X(0x35E400, 0x35E588)
#define ROUTINES_0035C000_SEQUENCE_IDLE(X) X(0x35E610, 0x35E640)
