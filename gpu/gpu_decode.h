#pragma once
// Texture pre-decode of large batches into the `decoded` buffer.
#include "runtime/types.h"

namespace ps2::gpu {

struct GpuBatch;

// After binning: picks the decode jobs of the batch and points its setups'
// decoded-texture word at them.
void gpu_decode_choose(GpuBatch& b);
// After the setup records landed in the data arena at word `s0`: the decode
// dispatches of the jobs chosen.
void gpu_decode_emit(u32 s0);
// The "[dec]" and "[o1c]" end-of-run lines.
void gpu_decode_report_stats();

}  // namespace ps2::gpu
