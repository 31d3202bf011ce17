#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the request core and its command block, the queue mode
// word, the delayed queue, the full reset and the fixed-type stops
// (0x374E90-0x37549F, and 0x3747D0-0x374807, the full reset's closing
// loop), with the slot stops they end in (0x3754A0-0x3755C7).
// Start and end (first address past) of each routine, in address order.
// The full reset 0x3753A8 closes with a loop at 0x3747D0, far below it; the
// kit keeps one address range per routine function, so that loop is a row
// of its own, reached by the backward branch at 0x3753C4.
#define ROUTINES_00374000_CORE_RESET_LOOP(X) X(0x3747D0, 0x374808)
#define ROUTINES_00374000_CORE(X) \
  X(0x374E90, 0x3750E8)           \
  X(0x3750E8, 0x375190)           \
  X(0x375190, 0x3751A0)           \
  X(0x3751A0, 0x3751C0)           \
  X(0x3751C0, 0x3751D0)           \
  X(0x3751D0, 0x375208)           \
  X(0x375208, 0x375290)           \
  X(0x375290, 0x375368)           \
  X(0x375368, 0x375388)           \
  X(0x375388, 0x3753A8)           \
  X(0x3753A8, 0x3753D0)           \
  X(0x3753D0, 0x375428)           \
  X(0x375428, 0x375448)           \
  X(0x375448, 0x375468)           \
  X(0x375468, 0x375488)           \
  X(0x375488, 0x3754A0)
#define ROUTINES_00374000_STOPS(X) \
  X(0x3754A0, 0x375550)            \
  X(0x375550, 0x3755C8)
