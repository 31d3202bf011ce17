#pragma once
// Host-to-local transfers cut into upload batches, the upload cache and
// local-to-local copies on the GPU. Render thread only.
#include "runtime/types.h"

namespace ps2::gpu {

// Cuts the bytes staged for the active transfer into one batch, so that
// whatever runs next sees VRAM current. Every reader of VRAM calls it first.
void gpu_commit_staged();

}  // namespace ps2::gpu
