#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x360000: the dialog record's accessors and input steps, the three
// flag-priority rankings, the state and flag tests (0x360C98-0x360F3F,
// 0x3616C8-0x3616F7, 0x361968-0x361977 and 0x361B18-0x361B87).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_ACCESSORS(X) \
  X(0x360C98, 0x360CA0)                \
  X(0x360CA0, 0x360D48)                \
  X(0x360D48, 0x360D50)                \
  X(0x360D50, 0x360DE0)                \
  X(0x360DE0, 0x360E38)                \
  X(0x360E38, 0x360E88)                \
  X(0x360E88, 0x360EE0)                \
  X(0x360EE0, 0x360F28)                \
  X(0x360F28, 0x360F40)
#define ROUTINES_00360000_MAIN_WAITING(X) X(0x3616C8, 0x3616F8)
#define ROUTINES_00360000_FLAG_SET(X) X(0x361968, 0x361978)
#define ROUTINES_00360000_FLAG_TESTS(X) \
  X(0x361B18, 0x361B28)                 \
  X(0x361B28, 0x361B58)                 \
  X(0x361B58, 0x361B88)
