#pragma once
// Unit 0x398000: the double-buffered packet lists A and B: open, close, the
// write pointer, commit, reference insertion and flush (0x3993B0-0x399CC7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00398000_LISTS(X) \
  X(0x3993B0, 0x399418)            \
  X(0x399418, 0x399488)            \
  X(0x399488, 0x3994A8)            \
  X(0x3994A8, 0x3994C0)            \
  X(0x3994C0, 0x399520)            \
  X(0x399520, 0x399580)            \
  X(0x399580, 0x399650)            \
  X(0x399650, 0x399728)            \
  X(0x399728, 0x399820)            \
  X(0x399820, 0x399918)            \
  X(0x399918, 0x399AF8)            \
  X(0x399AF8, 0x399CC8)
