#pragma once
// Unit 0x388000: the action twins, which run the action routine that S
// names and turn its answer into the command (0x38A408-0x38A5F7 and
// 0x38AD00-0x38ADF7).
// Start and end (first address past) of each routine, in address order.
#define TWINS_00388000_FIRST(X) \
  X(0x38A408, 0x38A500)         \
  X(0x38A500, 0x38A5F8)
#define TWINS_00388000_THIRD(X) X(0x38AD00, 0x38ADF8)
