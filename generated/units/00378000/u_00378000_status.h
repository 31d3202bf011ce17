#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x378000: the settings record's resets and countdown raise, its
// status lines, the result-code hand-off and two side-block checks
// (0x37B478-0x37B86F). Start and end (first address past) of each routine,
// in address order.
#define ROUTINES_00378000_STATUS(X) \
  X(0x37B478, 0x37B488)             \
  X(0x37B488, 0x37B4A8)             \
  X(0x37B4A8, 0x37B4F8)             \
  X(0x37B4F8, 0x37B6D0)             \
  X(0x37B6D0, 0x37B770)             \
  X(0x37B770, 0x37B7D8)             \
  X(0x37B7D8, 0x37B870)
