#pragma once
// A run's start (unit_test::from_marked) fills the kFilledStack bytes below
// its sp with stack_fill's words, one value per word and none a register's
// mark, before the case's own init: a save a routine drops leaves a wrong
// value to be restored, a slot read before it is written shows, and a slot
// the init sets stands. What the test body writes there before the run is
// filled over.
#include "runtime/types.h"

namespace harness {

inline constexpr u32 kFilledStack = 0x1000;
// The word the fill leaves at a 4-aligned addr.
u32 stack_fill(u32 addr);
// Fills the kFilledStack bytes below sp (none where sp is not in RAM).
void fill_stack(u32 sp);

}  // namespace harness
