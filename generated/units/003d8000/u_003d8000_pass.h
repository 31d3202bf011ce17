#pragma once
// Unit 0x3D8000: the record pass over one record set with its sorted record
// list, the record matrices and the two bounds-test bytes, and its variant
// with a pushed list and plain frame values (0x3D9588-0x3DA137).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003D8000_PASS(X) \
  X(0x3D9588, 0x3D9BE8)          \
  X(0x3D9BE8, 0x3DA138)
// The work area W is the scratchpad from 0x70000100 (the copy of the set at
// W+0x1200, P at W+0x2940, S times P at W+0x2980, the list from W+0x3300).
// Included by u_003d8000.cpp inside the unit.
