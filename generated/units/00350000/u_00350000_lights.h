#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x350000: the light blocks and their light matrices (0x352ED8-0x353177,
// 0x353D58-0x353E5F) and the head of the light block loading
// (0x353E60-0x353FFF, which runs on into unit 0x354000).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_LIGHTS(X) \
  X(0x352ED8, 0x352F50)             \
  X(0x352F50, 0x352FA8)             \
  X(0x352FA8, 0x353070)             \
  X(0x353070, 0x353178)
#define ROUTINES_00350000_SELECTORS(X) \
  X(0x353D58, 0x353D68)                \
  X(0x353D68, 0x353DB0)                \
  X(0x353DB0, 0x353DC0)                \
  X(0x353DC0, 0x353E08)                \
  X(0x353E08, 0x353E18)                \
  X(0x353E18, 0x353E60)                \
  X(0x353E60, 0x354000)
