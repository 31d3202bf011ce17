// Calls of the renderer that have no GPU body yet: transfers, CLUT loads,
// display read-outs, presentation and save states. They do nothing, so the
// GS keeps using its software memory for them.
#include "gpu/gpu.h"

void gpu_begin_transfer(const ps2::gs::Regs&) {}
void gpu_transfer_data(const u8*, u64) {}
void gpu_local_copy(const ps2::gs::Regs&) {}
void gpu_load_clut(u64, u64) {}

bool gpu_readback_start(u8*, u32, u32, i32) { return false; }
bool gpu_readback_finish(i32) { return false; }
bool gpu_read_display(const DisplayView&, std::vector<u32>&, u32&, u32&) { return false; }
bool gpu_read_display_async(const DisplayView&, std::vector<u32>&, u32&, u32&) { return false; }

void gpu_set_field_parity(u32) {}
bool gpu_present(const DisplayView&) { return false; }
bool gpu_create_surface(const SurfaceDescriptor&) { return false; }
void gpu_resize_surface(u32, u32) {}

void gpu_save_vram(u32& scale, std::vector<u32>& vram, std::vector<u32>& clut) {
  scale = 1;
  vram.clear();
  clut.clear();
}
void gpu_load_vram(u32, const std::vector<u32>&, const std::vector<u32>&) {}
