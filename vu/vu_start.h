#pragma once
// The one entry through which every VU microprogram starts, the VU1 start
// queue shared with the native programs' restarts, and VU0's run results.
#include "runtime/types.h"

struct Vu0NativeSet;

// What one VU run did: pairs executed (the last delay slot included), the
// cycle-model clock and the stall cycles beside it.
struct VuRunResult {
  u64 steps;
  u32 t;
  u32 stalls;
};

// Counters of VU0 runs for the "[vu0-stats]" line.
struct Vu0RunCounters {
  u64 checked;
  u64 interp_instructions;
  u64 interp_calls;
  u64 native_instructions;
  u64 native_calls;
};

// Runs the program of unit `vu` (0 or 1) at byte address `entry` to its end,
// except a VU1 start that is queued or captured.
void vu_start(u32 vu, u64 entry);

// VU1 start made by a native VU1 program: runs after that program returns.
void vu1_start_deferred(u32 unit, u64 entry);

// The cycle-exact interpreter on VU0 at `entry`, as the reference of a
// native run: no native selection, nothing counted (vu0_reference_run is set
// meanwhile); `out` is vu0_last_result.
void vu0_reference(VuRunResult& out, u32 entry);

// AVX2 usable for the native VU0 programs; fixed at the first VU0 start in
// mode "on" or "check".
extern u8 vu0_avx2_available;
// The native VU0 programs while micro memory holds a known image, else none.
extern const Vu0NativeSet* vu0_native_set;
// An interpreter run started by the check of a native run, or by image B's
// fallback at 0x750, is going on: no native selection, nothing counted.
extern u8 vu0_reference_run;
extern VuRunResult vu0_last_result;
extern Vu0RunCounters vu0_run_counters;

// VU1 start queue. While `vu1_start_capture` is set a VU1 start only stores
// its entry there; -1 in `vu1_queued_entry` means nothing is queued.
extern u64* vu1_start_capture;
extern u8 vu1_running;
extern i64 vu1_queued_entry;

// Tests put a stand-in in place of the host's AVX2 question; it is asked once.
void vu0_set_avx2_query(bool (*query)());

// The "[vu0-stats]" line and, when asked, the VU0 recordings; end of run.
void vu0_stats();
