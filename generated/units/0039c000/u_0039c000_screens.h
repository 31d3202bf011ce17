#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x39C000: the angle fold, the full-screen image strips and the
// fourteen-state screen sequencer with its small interface
// (0x39C0E0-0x39C7B7).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_0039C000_SCREENS(X) \
  X(0x39C0E0, 0x39C110)              \
  X(0x39C110, 0x39C120)              \
  X(0x39C120, 0x39C2C0)              \
  X(0x39C2C0, 0x39C6E8)              \
  X(0x39C6E8, 0x39C718)              \
  X(0x39C718, 0x39C738)              \
  X(0x39C738, 0x39C768)              \
  X(0x39C768, 0x39C778)              \
  X(0x39C778, 0x39C788)              \
  X(0x39C788, 0x39C7B8)
