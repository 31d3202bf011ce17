// WebGPU presentation and the blit program.
#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_present.h"

namespace ps2::gpu {

bool gpu_has_surface() { return false; }
u32 gpu_field_mode(bool, bool) { return 0; }
int gpu_c1_fields() { return 1; }
void gpu_encode_blit(WGPUCommandEncoder, WGPUTextureView) {}

}  // namespace ps2::gpu

void gpu_set_field_parity(u32) {}
bool gpu_present(const DisplayView&) { return false; }
bool gpu_create_surface(const SurfaceDescriptor&) { return false; }
void gpu_resize_surface(u32, u32) {}
