#pragma once
// Unit 0x378000: a side block's entry list passed to 0x3DD188, the request
// latch and its requests, and the two parameter blocks (0x37B870-0x37BBFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00378000_LATCH(X) \
  X(0x37B870, 0x37B8D8)            \
  X(0x37B8D8, 0x37BA30)            \
  X(0x37BA30, 0x37BA88)            \
  X(0x37BA88, 0x37BA98)            \
  X(0x37BA98, 0x37BAA8)            \
  X(0x37BAA8, 0x37BAB0)            \
  X(0x37BAB0, 0x37BB70)            \
  X(0x37BB70, 0x37BC00)
