#pragma once
// Native VU1 programs: the program key, the registry, the per-entry slot
// cache and the dispatch of every VU1 start.
#include <cstddef>
#include <utility>
#include <vector>

#include "runtime/types.h"
#include "vu/vu_regs.h"

// One native VU1 program: runs the microprogram to its end on VU1's record
// and data memory (16384 bytes).
using NativeVuFn = void (*)(VuRegs* regs, u8* data);

struct NativeVuProgram {
  u64 key;
  NativeVuFn fn;
};

// The exact micro-memory bytes a key was computed from: merged (offset,
// length) ranges and their concatenated instruction pairs.
struct VuProgramSignature {
  std::vector<std::pair<u32, u32>> ranges;
  std::vector<u8> bytes;
};

// Records without a function are skipped; a later key replaces an earlier.
void vu_register_natives(const NativeVuProgram* programs, std::size_t count);

// Sorted byte addresses of the code reachable from `entry`.
std::vector<u32> vu_reachable(const u8* micro, u32 mask, u32 entry);

// Signature over `micro` (VU1 micro memory by default) of a sorted list.
VuProgramSignature vu_signature_build(const std::vector<u32>& addrs, const u8* micro = nullptr);

// FNV-1a-64 over the listed pairs, seeded with the entry.
u64 vu_program_key(const u8* micro, u32 entry, const std::vector<u32>& addrs);
// The same over the reachable set of the entry.
u64 vu_program_key(const u8* micro, u32 mask, u32 entry);

// Native function for the program now at `entry` of VU1 micro memory, or
// null. Records unknown programs under PS2_VU_RECORD.
NativeVuFn vu1_lookup_native(u32 entry);

// Runs one program to its end: native when registered, else interpreted.
void vu1_dispatch(u32 vu, u32 entry);

// Whether PS2_VU_RECORD names a directory (read once).
bool vu1_recording();

// Run-wide counts of the VU1 thread (check counters under PS2_VU_CHECK).
// The count of programs run in the table interpreter may be read on any
// thread (the counter is atomic).
u64 vu1_interpreted_calls();
u64 vu1_native_calls();
u64 vu_check_sampled();
u64 vu_check_mismatches();
