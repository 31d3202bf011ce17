#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3E4000: the selection screen's pieces (0x3E52E8-0x3E5A97): the
// status bits as bytes, the device-ready query, the full-screen picture
// sprite, the bar sprite, the drawing of the twelve-entry screen, its
// opening and the ten-line text block.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E4000_SCREEN(X) \
  X(0x3E52E8, 0x3E5350)             \
  X(0x3E5350, 0x3E5370)             \
  X(0x3E5370, 0x3E54F0)             \
  X(0x3E54F0, 0x3E55C8)             \
  X(0x3E55C8, 0x3E5910)             \
  X(0x3E5910, 0x3E5980)             \
  X(0x3E5980, 0x3E5A98)
