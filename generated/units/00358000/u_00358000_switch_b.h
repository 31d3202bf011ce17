#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: the handlers of kind switch B that fill the side entries
// from the rows (0x359038-0x3596D7 and 0x359B98-0x359C3F): side_pair_match,
// kind_b_handler_1, row_first_free, side_draw_from_rows, kind_b_handler_3,
// _5, _6 and _7.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_SWITCH_B_FIRST(X) \
  X(0x359038, 0x359380)                     \
  X(0x359380, 0x3593B0)                     \
  X(0x3593B0, 0x3593F0)                     \
  X(0x3593F0, 0x359698)
#define ROUTINES_00358000_SWITCH_B_THIRD(X) X(0x359698, 0x3596D8)
#define ROUTINES_00358000_SWITCH_B_LAST(X) \
  X(0x359B98, 0x359C00)                    \
  X(0x359C00, 0x359C08)                    \
  X(0x359C08, 0x359C40)
