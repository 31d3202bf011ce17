#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: the per-frame input sampling: axis_center_bits,
// byte_level_bits, input_frame_update and input_any_new_masked
// (0x358698-0x358A2F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_INPUT_FRAME(X) \
  X(0x358698, 0x358720)                  \
  X(0x358720, 0x358758)                  \
  X(0x358758, 0x3589B8)                  \
  X(0x3589B8, 0x358A30)
