#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: the kind handlers of table C (0x359FB8-0x35A4EF):
// kind_c_handler_1, pair_mask_without_2, kind_c_handler_2, _3, _4, _5, _6
// and _7.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_KIND_C(X) \
  X(0x359FB8, 0x35A1E8)             \
  X(0x35A1E8, 0x35A280)             \
  X(0x35A280, 0x35A310)             \
  X(0x35A310, 0x35A330)             \
  X(0x35A330, 0x35A458)             \
  X(0x35A458, 0x35A460)             \
  X(0x35A460, 0x35A468)             \
  X(0x35A468, 0x35A4F0)
