#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x364000: the record fields' history (0x364F38-0x365ABF): fields of
// a slot record, or values of the caller, moved between the record and the
// history ring by the mode word.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_FIELDS(X) \
  X(0x364F38, 0x365108)             \
  X(0x365108, 0x365248)             \
  X(0x365248, 0x365300)             \
  X(0x365300, 0x365520)             \
  X(0x365520, 0x365610)             \
  X(0x365610, 0x365718)             \
  X(0x365718, 0x3659B0)             \
  X(0x3659B0, 0x365AC0)
