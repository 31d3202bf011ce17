// CLUT loads, the CLUT-cache models and the CLUT audit.
#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_clut.h"

namespace ps2::gpu {

void gpu_clut_audit_collect(const GpuBatch&) {}
void gpu_clut_after_submit() {}
void gpu_clut_report_stats() {}
void gpu_clut_audit_close() {}

}  // namespace ps2::gpu

void gpu_load_clut(u64, u64) {}
