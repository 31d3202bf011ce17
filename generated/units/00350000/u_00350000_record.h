#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x350000: the light record update's setters and parts (0x3533E8-0x353657,
// 0x353668-0x353A6F, 0x353C40-0x353C87).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00350000_RECORD_FADE(X) \
  X(0x3533E8, 0x3533F8)                  \
  X(0x3533F8, 0x353420)                  \
  X(0x353420, 0x353448)                  \
  X(0x353448, 0x353658)
#define ROUTINES_00350000_RECORD_FLAGS(X) \
  X(0x353668, 0x353678)                   \
  X(0x353678, 0x353688)                   \
  X(0x353688, 0x353758)                   \
  X(0x353758, 0x353878)                   \
  X(0x353878, 0x353A70)
#define ROUTINES_00350000_RECORD_OVERRIDE(X) \
  X(0x353C40, 0x353C68)                      \
  X(0x353C68, 0x353C78)                      \
  X(0x353C78, 0x353C88)
