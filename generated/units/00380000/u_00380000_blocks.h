#pragma once
// Unit 0x380000: the random range and the parameter blocks (0x3800D8-0x38055F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00380000_BLOCKS(X) \
  X(0x3800D8, 0x380120)             \
  X(0x380120, 0x380420)             \
  X(0x380420, 0x380528)             \
  X(0x380528, 0x380540)             \
  X(0x380540, 0x380560)
