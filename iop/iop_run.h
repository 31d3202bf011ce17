#pragma once
// The IOP catch-up: the EE side calls it with the EE cycles that passed.
#include "runtime/types.h"

// The most IOP cycles of guest code between two rounds of due events.
inline constexpr u64 kIopSliceMax = 512;

// Runs the IOP (events, interrupts, thread switches and guest code in
// slices of at most 512 instructions) until its clock reaches the EE's time,
// eight EE cycles to one IOP cycle; the remainder is kept for the next call.
void iop_run(u64 ee_cycles);

// No thread is current and no IOP event is pending.
bool iop_idle();

// The IOP clock and the EE cycles still owed (for checks).
u64 iop_cycles_run();
u64 iop_cycle_remainder();
