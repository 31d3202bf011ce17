#pragma once
// Unit 0x35C000: the small library of string, copy, wrap, per-mille, sort and
// random-step leaves (0x35C488-0x35C6EF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0035C000_LIBRARY(X) \
  X(0x35C488, 0x35C4C0)              \
  X(0x35C4C0, 0x35C508)              \
  X(0x35C508, 0x35C528)              \
  X(0x35C528, 0x35C558)              \
  X(0x35C558, 0x35C5D0)              \
  X(0x35C5D0, 0x35C678)              \
  X(0x35C678, 0x35C698)              \
  X(0x35C698, 0x35C6F0)
