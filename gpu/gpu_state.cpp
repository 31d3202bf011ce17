// The GPU's payload of the "gs" save-state section: VRAM and the current CLUT.
#include "gpu/gpu.h"
#include "gpu/gpu_device.h"

void gpu_save_vram(u32& scale, std::vector<u32>& vram, std::vector<u32>& clut) {
  scale = 1;
  vram.clear();
  clut.clear();
}
void gpu_load_vram(u32, const std::vector<u32>&, const std::vector<u32>&) {}
