#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x394000: the controllers (0x396D00-0x397947): opening the ports,
// decoding a reply, clearing a controller's input, the state machine, the
// player mapping and closing the ports. Start and end (first address past) of
// each routine, in address order.
#define ROUTINES_00394000_PADS(X) \
  X(0x396D00, 0x396E10)           \
  X(0x396E10, 0x397044)           \
  X(0x397048, 0x3970C4)           \
  X(0x3970C8, 0x3975A4)           \
  X(0x3975A8, 0x3975C4)           \
  X(0x3975C8, 0x3977B4)           \
  X(0x3977B8, 0x3977C0)           \
  X(0x3977C0, 0x397828)           \
  X(0x397828, 0x397898)           \
  X(0x3978C0, 0x397948)
