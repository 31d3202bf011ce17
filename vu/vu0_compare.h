#pragma once
// A native VU0 run against a reference run from the same state: what check
// mode does with the cycle-exact interpreter as the reference (vu0_reference
// in vu_start.h), without ending the process, so tests can call it.
#include "runtime/types.h"
#include "vu/native/vu0_native.h"
#include "vu/vu_start.h"

enum class Vu0DiffArea : u8 { kNone, kContext, kData, kSteps, kT, kStalls };

struct Vu0Difference {
  Vu0DiffArea area;
  u32 offset;  // byte offset into EeContext or VU0 data memory; 0 otherwise
  VuRunResult native;
  VuRunResult reference;
};

// Saves EeContext and VU0 data memory, runs `run` at `entry`, restores the
// saved state and runs `reference` on it, then compares EeContext, data
// memory and steps, t, stalls in that order. With no difference the native
// outcome stands; with one the reference's does. Counts nothing.
Vu0Difference vu0_compare(Vu0NativeRun run, u32 entry, Vu0NativeRun reference);

// Name of an area for messages: "none", "context", "data", "steps", "t",
// "stalls".
const char* vu0_diff_area_name(Vu0DiffArea area);
