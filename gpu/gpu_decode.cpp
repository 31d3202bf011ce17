// Texture pre-decode.
#include "gpu/gpu_batch.h"
#include "gpu/gpu_decode.h"
#include "gpu/gpu_device.h"

namespace ps2::gpu {

void gpu_decode_choose(GpuBatch&) {}
void gpu_decode_emit(u32) {}
void gpu_decode_report_stats() {}

}  // namespace ps2::gpu
