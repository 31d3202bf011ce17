#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x380000: the candidate scans of the entry list (0x3814C8-0x381B0F)
// and the entry choice (0x381B10-0x381D2F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00380000_SCAN(X) \
  X(0x3814C8, 0x381818)           \
  X(0x381818, 0x381B10)
#define ROUTINES_00380000_CHOICE(X) \
  X(0x381B10, 0x381BF8)             \
  X(0x381BF8, 0x381D30)
