#pragma once
// Unit 0x398000: the 4.12 matrix products and vector transforms
// (0x39A2B8-0x39B7FF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_PRODUCTS(X) \
  X(0x39A2B8, 0x39A670)               \
  X(0x39A670, 0x39AA38)               \
  X(0x39AA38, 0x39ADF0)               \
  X(0x39ADF0, 0x39B1E0)               \
  X(0x39B1E0, 0x39B310)               \
  X(0x39B310, 0x39B4C8)               \
  X(0x39B4C8, 0x39B600)               \
  X(0x39B600, 0x39B628)               \
  X(0x39B628, 0x39B768)               \
  X(0x39B768, 0x39B800)
