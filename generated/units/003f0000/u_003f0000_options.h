#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x3F0000: the options panel of the match mode (0x3F1838-0x3F1ED7): the
// load of its working copies, the option value, the highlight bar, the
// panel's drawing and its input.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003F0000_OPTIONS(X)                \
  X(0x3F1838, 0x3F1878) /* guest_options_load */    \
  X(0x3F1878, 0x3F1898) /* guest_option_value */    \
  X(0x3F1898, 0x3F1968) /* guest_options_bar */     \
  X(0x3F1968, 0x3F1CB8) /* guest_options_panel */   \
  X(0x3F1CB8, 0x3F1ED8) /* guest_options_input */
