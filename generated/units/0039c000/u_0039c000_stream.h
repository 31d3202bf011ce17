#pragma once
// Unit 0x39C000: the movie's start and shut-down, its yield thread and its
// disc stream reads (0x39CDC0-0x39D31F): open, wait until idle, wait until
// ready, read a chunk.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_STREAM(X) \
  X(0x39CDC0, 0x39CF90)             \
  X(0x39CF90, 0x39D040)             \
  X(0x39D040, 0x39D058)             \
  X(0x39D058, 0x39D0D0)             \
  X(0x39D0D0, 0x39D170)             \
  X(0x39D170, 0x39D1E0)             \
  X(0x39D1E0, 0x39D320)
