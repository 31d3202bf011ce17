#pragma once
// Unit 0x3E4000: the message text library (0x3E4FA0-0x3E52E7): skip a
// string, find message n, its width in pixels, its row count, and draw it at
// a position in a colour.
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_003E4000_TEXT(X) \
  X(0x3E4FA0, 0x3E4FC8)           \
  X(0x3E4FC8, 0x3E5020)           \
  X(0x3E5020, 0x3E5140)           \
  X(0x3E5140, 0x3E5268)           \
  X(0x3E5268, 0x3E52E8)
