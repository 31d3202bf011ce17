#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x364000: the entry table routines (0x367CA0-0x367D27), the delta
// frame decoder and its two wrappers (0x367D28-0x367FEF), and the head of
// the routine that goes on at 0x368000 (0x367FF0-0x367FFF).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00364000_ENTRY_TABLE(X) \
  X(0x367CA0, 0x367CC8)                  \
  X(0x367CC8, 0x367CD0)                  \
  X(0x367CD0, 0x367D00)                  \
  X(0x367D00, 0x367D28)
#define ROUTINES_00364000_DECODER_WRAPPERS(X) \
  X(0x367D28, 0x367FE0)                       \
  X(0x367FE0, 0x367FE8)                       \
  X(0x367FE8, 0x367FF0)                       \
  X(0x367FF0, 0x368000)
