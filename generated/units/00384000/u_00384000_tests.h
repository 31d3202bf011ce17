#pragma once
#include "generated/helpers/twin_mark.h"

// Unit 0x384000: the tail of the slot test 0x383F10 (0x384000-0x384037) and
// the slot tests handed to the slot passes (0x384038-0x384D77).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00384000_TAIL(X) X(0x384000, 0x384038)
#define ROUTINES_00384000_TESTS(X) \
  X(0x384038, 0x3840F8)            \
  X(0x3840F8, 0x384130)            \
  X(0x384130, 0x384210)            \
  X(0x384210, 0x384338)            \
  X(0x384338, 0x384370)            \
  X(0x384370, 0x384408)            \
  X(0x384408, 0x3844B0)            \
  X(0x3844B0, 0x384578)            \
  X(0x384578, 0x3845D8)            \
  X(0x3845D8, 0x384610)            \
  X(0x384610, 0x384648)            \
  X(0x384648, 0x384688)            \
  X(0x384688, 0x3846D0)            \
  X(0x3846D0, 0x384708)            \
  X(0x384708, 0x3847D8)            \
  X(0x3847D8, 0x384898)            \
  X(0x384898, 0x3848F0)            \
  X(0x3848F0, 0x384920)            \
  X(0x384920, 0x384950)            \
  X(0x384950, 0x384988)            \
  X(0x384988, 0x3849A0)            \
  X(0x3849A0, 0x3849B8)            \
  X(0x3849B8, 0x3849D0)            \
  X(0x3849D0, 0x384A10)            \
  X(0x384A10, 0x384A50)            \
  X(0x384A50, 0x384AB8)            \
  X(0x384AB8, 0x384B08)            \
  X(0x384B08, 0x384B50)            \
  X(0x384B50, 0x384B68)            \
  X(0x384B68, 0x384B80)            \
  X(0x384B80, 0x384BB0)            \
  X(0x384BB0, 0x384BF0)            \
  X(0x384BF0, 0x384C58)            \
  X(0x384C58, 0x384C70)            \
  X(0x384C70, 0x384C98)            \
  X(0x384C98, 0x384D68)            \
  X(0x384D68, 0x384D78)
