#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x370000: the events of a record's current catalog record
// (0x372BA8-0x372E97).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00370000_EVENTS(X) \
  X(0x372BA8, 0x372BD0)             \
  X(0x372BD0, 0x372E98)
