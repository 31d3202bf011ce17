#pragma once
// The cycle-exact VU interpreter: the reference for native VU0 programs, so
// its FMAC arithmetic is an integer model of the unit's adder and
// multiplier (one guard bit, truncation, saturation, exponent 0 as a signed
// zero) and never depends on the host's floating-point modes.
#include "generated/helpers/fpu.h"
#include "runtime/types.h"

// The EE's COP1 adder and multiplier follow the same rules bit for bit, so
// VU0 micro mode, VU0 macro mode and the FPU share one implementation.
inline u32 exact_add(u32 a, u32 b) { return fpu_add(a, b); }
inline u32 exact_sub(u32 a, u32 b) { return fpu_add(a, b ^ 0x80000000u); }
inline u32 exact_mul(u32 a, u32 b) { return fpu_mul(a, b); }

struct VuExactResult {
  u64 steps;  // pairs run, the last delay slot included
  u32 t;      // 16 + steps; stalls are never part of it
  u32 stalls;
  bool capped;  // stopped by the instruction cap; TPC not written
};

// Runs the program of unit `vu` (0: the VuRegs inside the live EeContext,
// else VU1) from `entry` (reduced with the micro mask) to its end or to the
// cap of 1,000,000 pairs. `entry` as passed appears in the cap message.
VuExactResult vu_exact_run(u32 vu, u64 entry);
