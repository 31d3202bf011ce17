#pragma once
// Unit 0x39C000: the field wait and its counter, the stream-record feeding
// with its two-span copy, and the byte ring (0x39E470-0x39E807).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_FEED(X) \
  X(0x39E470, 0x39E4A8)           \
  X(0x39E4A8, 0x39E4B8)           \
  X(0x39E4B8, 0x39E5C0)           \
  X(0x39E5C0, 0x39E6F8)           \
  X(0x39E6F8, 0x39E710)           \
  X(0x39E710, 0x39E718)           \
  X(0x39E718, 0x39E748)           \
  X(0x39E748, 0x39E790)           \
  X(0x39E790, 0x39E7E0)           \
  X(0x39E7E0, 0x39E808)
