#pragma once
// Unit 0x360000: delta-coded channel decoding and the head of 0x363FB8
// (0x3639F0-0x363FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00360000_DECODING(X) \
  X(0x3639F0, 0x363A80)               \
  X(0x363A80, 0x363AB8)               \
  X(0x363AB8, 0x363BD0)               \
  X(0x363BD0, 0x363BD8)               \
  X(0x363BD8, 0x363D00)               \
  X(0x363D00, 0x363FB8)               \
  X(0x363FB8, 0x364000)
