#pragma once
// Unit 0x34C000: the figure base matrix and the matrices of angle triples
// (0x34E8B8-0x34EF1F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0034C000_MATRICES(X) \
  X(0x34E8B8, 0x34E900)               \
  X(0x34E900, 0x34E938)               \
  X(0x34E938, 0x34ED90)               \
  X(0x34ED90, 0x34EF20)
