#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x358000: the input maps' slot selection, build, reset, the merge of
// the ports and a port's mapping (0x358100-0x3585DF) and their set-up,
// input_maps_init (0x3585E0-0x358697).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00358000_INPUT_MAPS(X) \
  X(0x358100, 0x358180)                 \
  X(0x358180, 0x358258)                 \
  X(0x358258, 0x3582B8)                 \
  X(0x3582B8, 0x358480)                 \
  X(0x358480, 0x3585E0)
#define ROUTINES_00358000_INPUT_MAPS_INIT(X) X(0x3585E0, 0x358698)
