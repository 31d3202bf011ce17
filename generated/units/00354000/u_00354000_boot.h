#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the boot entry, the program's exits and the one-time
// initialisation (0x3572A0-0x35763F).
// Start and end (first address past) of each routine, in address order.
// 0x357344, between the boot entry and the first exit, holds no code.
#define ROUTINES_00354000_BOOT(X) \
  X(0x3572A0, 0x357344)           \
  X(0x357348, 0x357350)           \
  X(0x357350, 0x357358)           \
  X(0x357358, 0x357430)           \
  X(0x357430, 0x357600)           \
  X(0x357600, 0x357640)
