#pragma once
// Texture pre-decode of large batches into the `decoded` buffer.
#include <array>
#include <vector>

#include "runtime/types.h"

namespace ps2::gpu {

struct GpuBatch;

// Words of the `decoded` buffer (16 MiB).
constexpr u32 kDecodedWords = 4194304;
// Batches of at most this many primitives sample their textures directly.
constexpr u32 kDecodeMinPrims = 64;
// Batched decodes: jobs per dispatch and words per job.
constexpr u32 kDecodeBatchJobs = 64;
constexpr u32 kDecodeBatchWords = 1024;
constexpr u32 kDecodeTableSize = 8192;

struct GpuDecodeJob {
  u32 setup;  // setup index in the batch
  u32 dest;   // first word in `decoded`
  u32 words;
};

struct GpuDecodeStats {
  u64 jobs = 0;
  u64 capacity_rejects = 0;  // no room left in `decoded`
  u64 decodes = 0;           // decode dispatches, single and batched
  u64 batched_jobs = 0;
  u64 batch_dispatches = 0;
  u64 descriptor_words = 0;
  // With the batched decode on, every job that went alone counts once as
  // one of these three.
  u64 single_eligible = 0;  // could have joined a group, found none
  u64 rejected_words = 0;   // not 1,024 words
  u64 rejected_format = 0;  // not a 4-bit texture with a plain CLUT
  u64 rejected_overlap = 0; // groups dropped for overlapping destinations
};

// Finds earlier jobs of a flush with the same texture; an entry counts only
// while its generation is the current one.
struct GpuDecodeEntry {
  u64 key;
  i32 generation;
  u32 job;
};

struct GpuDecodeState {
  std::vector<GpuDecodeJob> jobs;  // of the last flush that chose
  std::array<GpuDecodeEntry, kDecodeTableSize> table{};
  i32 generation = 0;
  GpuDecodeStats stats;
};

GpuDecodeState& gpu_decode_state();

// The 64-bit key of the texture a setup record describes (its `F_AEM` bit,
// base, width, PSM, size, CLUT format, offset and slot, TA0/TA1).
u64 gpu_decode_key(const u32* setup);

// After binning: picks the decode jobs of the batch and points its setups'
// decoded-texture word at them.
void gpu_decode_choose(GpuBatch& b);
// After the setup records landed in the data arena at word `s0`: the decode
// dispatches of the jobs chosen.
void gpu_decode_emit(u32 s0);
// The "[dec]" and "[o1c]" end-of-run lines.
void gpu_decode_report_stats();

}  // namespace ps2::gpu
