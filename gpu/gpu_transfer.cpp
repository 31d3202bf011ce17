// Host-to-local transfers, the upload cache and local copies.
#include "gpu/gpu.h"
#include "gpu/gpu_transfer.h"

namespace ps2::gpu {

void gpu_commit_staged() {}

}  // namespace ps2::gpu

void gpu_begin_transfer(const ps2::gs::Regs&) {}
void gpu_transfer_data(const u8*, u64) {}
void gpu_local_copy(const ps2::gs::Regs&) {}
