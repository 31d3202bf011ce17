#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the dialog record's message and choice boxes: their resets,
// the choice box's update, the message shown and the message box's update
// (0x3608B8-0x360C97).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_BOXES(X) \
  X(0x3608B8, 0x3608E0)            \
  X(0x3608E0, 0x360A08)            \
  X(0x360A08, 0x360A30)            \
  X(0x360A30, 0x360B90)            \
  X(0x360B90, 0x360C98)
