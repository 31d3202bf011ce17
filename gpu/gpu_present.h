#pragma once
// Presentation on the window surface: the display dispatch into alternating
// slots and the blit pass. Render thread only.
#include "gpu/gpu.h"
#include "gpu/webgpu/webgpu_api.h"
#include "runtime/types.h"

namespace ps2::gpu {

bool gpu_has_surface();
// Field mode of the display entry for a frame.
u32 gpu_field_mode(bool field_mode, bool same_size);
// PS2_C1_FIELDS: unset 1, "off" 0, "paridad" 2, anything else 1.
int gpu_c1_fields();
// Queues one `display` dispatch of `view` in field mode `fmode` writing the
// picture at scratch word `out_word` (`prev_word`: the previous picture, for
// the woven modes). Shared by presentation and the display read-backs.
void gpu_queue_display(const DisplayView& view, u32 fmode, u32 out_word, u32 prev_word);
// Records the blit pass into `view`; called by the submission.
void gpu_encode_blit(WGPUCommandEncoder enc, WGPUTextureView view);

}  // namespace ps2::gpu
