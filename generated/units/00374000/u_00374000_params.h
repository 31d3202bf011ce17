#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x374000: the closing of 0x373E38 (entry 1), the parameter record's
// address, the record's class and the step-field set-up (0x374000-0x37451F). Start and end (first
// address past) of each routine, in address order.
#define ROUTINES_00374000_PARAMS(X) \
  X(0x374000, 0x374010)             \
  X(0x374010, 0x374048)             \
  X(0x374048, 0x374148)             \
  X(0x374148, 0x374520)
