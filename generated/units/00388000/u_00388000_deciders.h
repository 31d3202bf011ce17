#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x388000: the command chooser and the deciders reached through code
// pointers (0x38AFC0-0x38BEDF), each in its own place among the routines returning -1.
// Start and end (first address past) of each routine, in address order.
#define DECIDERS_00388000_CODES(X) \
  X(0x38AFC0, 0x38B368)             \
  X(0x38B368, 0x38B690)
#define DECIDERS_00388000_39D(X) X(0x38B698, 0x38B6E8)
#define DECIDERS_00388000_1407(X) X(0x38B718, 0x38B7D8)
#define DECIDERS_00388000_1A6(X) X(0x38B820, 0x38BBA8)
#define DECIDERS_00388000_FOLLOW(X) X(0x38BC00, 0x38BE70)
#define DECIDERS_00388000_A8B(X) X(0x38BE78, 0x38BEE0)
