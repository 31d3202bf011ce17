#pragma once
#include "generated/helpers/twin_mark.h"
// Unit 0x388000: the decision routines, the random classifier and its
// eleven-way dispatch, the side predicate and the choice routine
// (0x388170-0x389487).
// Start and end (first address past) of each routine, in address order.
#define ROUTINES_00388000_DECIDE(X) \
  X(0x388170, 0x388278)             \
  X(0x388278, 0x388530)             \
  X(0x388530, 0x388840)             \
  X(0x388840, 0x388D70)             \
  X(0x388D70, 0x388DA8)             \
  X(0x388DA8, 0x388DE0)             \
  X(0x388DE0, 0x388F78)             \
  X(0x388F78, 0x388FA8)             \
  X(0x388FA8, 0x389488)
