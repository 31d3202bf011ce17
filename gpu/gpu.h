#pragma once
// The GPU renderer as the GS sees it. Every call is safe while the renderer is
// off: bool calls answer false and the others do nothing.
#include <vector>

#include "gs/regs.h"
#include "runtime/types.h"

// The displayed rectangle of GS memory that the presenter and the display
// read-backs convert.
struct DisplayView {
  u32 base;    // frame-buffer base in 64-word blocks (DISPFB.FBP * 32)
  u32 fbw;     // DISPFB.FBW
  u32 psm;     // DISPFB.PSM
  u32 dbx;
  u32 dby;
  u32 width;   // displayed size in GS pixels after magnification
  u32 height;
  bool field_mode;  // SMODE2 INT and FFMD both set
};

// The native window the host hands to the presenter.
struct SurfaceDescriptor {
  u32 kind;  // 0 Xlib, 1 Wayland, 3 Metal layer, 4 Windows
  void* p0;
  void* p1;
  void* p2;
  void* p3;
  u32 pixel_width;
  u32 pixel_height;
};

struct GpuTimeStats {
  double gpu_ms;
  double submissions;
};

// Start the renderer in mode 1 (beside the software rasteriser) or 2 (alone);
// false when it cannot, and then nothing was created.
bool gpu_init(u32 mode);
// 0 software only, 1 both, 2 GPU only.
u32 gpu_mode();

// One kicked primitive; `n` is the vertex count of its type.
void gpu_draw(const ps2::gs::Regs& r, const ps2::gs::Vertex* v, u32 n);
void gpu_texflush();
// Flush and submit pending work.
void gpu_sync();
// Flush, submit and wait until the GPU has finished.
void gpu_wait_idle();

void gpu_begin_transfer(const ps2::gs::Regs& r);
void gpu_transfer_data(const u8* data, u64 bytes);
void gpu_local_copy(const ps2::gs::Regs& r);
void gpu_load_clut(u64 tex0, u64 texclut);

// Reads GS bytes [byte_offset, byte_offset + bytes) into dst_base + byte_offset.
void gpu_read_local(u8* dst_base, u32 byte_offset, u32 bytes);
bool gpu_readback_start(u8* dst_base, u32 byte_offset, u32 bytes, i32 tag);
bool gpu_readback_finish(i32 tag);
bool gpu_read_display(const DisplayView& view, std::vector<u32>& pixels, u32& width, u32& height);
// The newest finished picture, without waiting.
bool gpu_read_display_async(const DisplayView& view, std::vector<u32>& pixels, u32& width,
                            u32& height);

void gpu_set_field_parity(u32 bit);
bool gpu_present(const DisplayView& view);
bool gpu_create_surface(const SurfaceDescriptor& desc);
void gpu_resize_surface(u32 width, u32 height);

void gpu_save_vram(u32& scale, std::vector<u32>& vram, std::vector<u32>& clut);
void gpu_load_vram(u32 scale, const std::vector<u32>& vram, const std::vector<u32>& clut);

void gpu_report_stats();
GpuTimeStats gpu_time_stats();
