#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x354000: the small matrix and vector leaves (0x356710-0x3567A7) and
// the table trigonometry at the unit's top (0x357F18-0x357FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00354000_MATRIX(X) \
  X(0x356710, 0x356740)             \
  X(0x356740, 0x356760)             \
  X(0x356760, 0x356780)             \
  X(0x356780, 0x3567A8)
#define ROUTINES_00354000_TRIG(X) \
  X(0x357F18, 0x357F58)           \
  X(0x357F58, 0x357FA0)           \
  X(0x357FA0, 0x358000)
