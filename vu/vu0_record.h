#pragma once
// Recording of interpreted VU0 runs under PS2_VU0_RECORD: the micro-memory
// image, the start state of the first two runs per (image, entry), and
// per-pair statistics for the coverage files written at exit.
#include <cstddef>
#include <map>
#include <utility>

#include "runtime/types.h"

struct Vu0RecordStats {
  u64 image;
  u64 runs;
  u64 instructions;  // pairs, delay slots included
  u64 host_ns;
  u32 entry;  // entry & 0xFFF
  u64 hits[512];  // per pair slot (micro address / 8)
};

// FNV-1a-64 of VU0 micro memory and the generation it was taken at (0: never).
struct Vu0ImageHash {
  u64 hash;
  u32 generation;
};

extern Vu0ImageHash vu0_image_hash;
// The record of the run in progress; null outside a recorded run.
extern Vu0RecordStats* vu0_record_current;

// Keyed by (image hash, entry & 0xFFF), hash first.
using Vu0RecordMap = std::map<std::pair<u64, u32>, Vu0RecordStats>;
Vu0RecordMap& vu0_record_map();

// PS2_VU0_RECORD, read once; null when unset.
const char* vu0_record_dir();

// FNV-1a-64 with the standard offset basis.
u64 vu_fnv1a64(const u8* bytes, std::size_t n);

// Before an interpreted VU0 run at `entry` (as passed): image file, record,
// seed files of runs 1 and 2; sets `vu0_record_current`.
void vu0_record_open(u64 entry);
// After the run (capped or not): adds the host time, clears the current record.
void vu0_record_close();

// End of run, under PS2_VU0_RECORD: coverage.tsv (runs, pairs and host time
// per image and entry) and pc-hits.tsv (per pair) in the record directory,
// each replacing an older file; nothing for a file that cannot be opened.
void vu0_record_write_coverage();
