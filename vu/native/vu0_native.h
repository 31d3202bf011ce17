#pragma once
// The native VU0 programs: the dispatch by image and entry, the seven
// program functions, and the private state of one native run.
#include "runtime/types.h"
#include "vu/native/vu0_native_flags.h"
#include "vu/native/vu0_native_q.h"

struct VuRunResult;

// Runs the native program of the matched image at `entry` on VU0's record
// and data memory, as the cycle-exact interpreter would.
using Vu0NativeRun = void (*)(VuRunResult& out, u32 entry);

// The mark `vu_start` keeps while micro memory holds one of the images.
struct Vu0NativeSet {
  const u8* image;  // image A, 4096 bytes
  Vu0NativeRun run;
  const u32* entries;  // 0x250, 0x000, 0xC30, 0x750
  u32 count;
};

// Images A and B (4096 bytes each); null while absent.
extern const u8* const vu0_native_images[2];
extern const Vu0NativeSet vu0_native_descriptor;

// Image A, or image B with its interpreter fallback at 0x750. Called by
// `vu_start` with one of the four entries only.
void vu0_run_native(VuRunResult& out, u32 entry);
// Entries 0x000, 0x250, 0x750, 0xC30; any other entry ends the process.
void vu0_native_image_a(VuRunResult& out, u32 entry);
// Entries 0x000, 0x250, 0xC30; any other entry ends the process.
void vu0_native_image_b(VuRunResult& out, u32 entry);

// One function per entry that has a native program. Each runs on the live
// VU0 record and data memory, writes TPC and fills `out`.
void vu0_program_a_0000(VuRunResult& out);
void vu0_program_a_0250(VuRunResult& out);
void vu0_program_a_0750(VuRunResult& out);
void vu0_program_a_0c30(VuRunResult& out);
void vu0_program_b_0000(VuRunResult& out);
void vu0_program_b_0250(VuRunResult& out);
void vu0_program_b_0c30(VuRunResult& out);

// The private state of one native run, on the host stack, never kept.
struct Vu0NativeState {
  u64 steps;  // pairs executed
  u32 t;      // run clock: 16 at entry, one more per pair before it works
  u32 stalls;
  VuMacRing mac;  // stamped with t
  VuClipRing clip;  // stamped with t + stalls
  VuPendingFlags flags;
  VuFlagAggregates sticky;
  VuPendingQ q;
};
