#pragma once
// Unit 0x398000: the DMA tag templates, the three GS data words of a frame
// packet and the display-state getters (0x398700-0x39893F).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_TEMPLATES(X) \
  X(0x398700, 0x398718)                \
  X(0x398718, 0x398750)                \
  X(0x398750, 0x398778)                \
  X(0x398778, 0x398858)                \
  X(0x398858, 0x3988E0)                \
  X(0x3988E0, 0x398908)                \
  X(0x398908, 0x398918)                \
  X(0x398918, 0x398928)                \
  X(0x398928, 0x398940)
