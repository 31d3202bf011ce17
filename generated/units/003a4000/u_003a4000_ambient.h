#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x3A4000: the ambient animator of the texture animation slots
// (0x3A76C0-0x3A7EAF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003A4000_AMBIENT(X) \
  X(0x3A76C0, 0x3A7EB0)
