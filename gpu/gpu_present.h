#pragma once
// Presentation on the window surface: the display dispatch into alternating
// slots and the blit pass. Render thread only.
#include <cstddef>

#include "gpu/gpu.h"
#include "gpu/webgpu/webgpu_api.h"
#include "runtime/types.h"

namespace ps2::gpu {

// The blit program's objects: pipeline, its 32-byte uniform and the bind
// group over the picture buffer and the uniform.
struct GpuBlit {
  WGPURenderPipeline pipeline = nullptr;
  WGPUBuffer uniform = nullptr;
  WGPUBindGroup bind_group = nullptr;
};

// The `Blit` uniform of the blit program, in its order.
struct BlitUniform {
  u32 width, height;      // source picture in samples
  u32 current, previous;  // word offsets of the two display slots
  u32 blend;
  u32 out_width, out_height;  // viewport in surface pixels
  u32 options;                // bit 0: edge smoothing
};
static_assert(sizeof(BlitUniform) == 32);

struct GpuPresenter {
  WGPUSurface surface = nullptr;
  u32 format = 0;
  u32 present_mode = 0;
  u32 width = 0, height = 0;  // as the window reported it
  GpuBlit blit;
  u32 present_count = 0;  // its parity picks the display slot
  bool had_previous = false;
  u32 prev_width = 0, prev_height = 0;
  u32 field_parity = 0;
};

GpuPresenter& gpu_presenter();

// Read once, at first use.
struct GpuPresentSettings {
  bool no_deinterlace;  // PS2_NO_DEINTERLACE set
  int c1_fields;        // PS2_C1_FIELDS
  bool c1_invert;       // PS2_C1_INVERT set
};
const GpuPresentSettings& gpu_present_settings();
// PS2_C1_FIELDS: unset 1, "off" 0, "paridad" 2, anything else 1.
int gpu_c1_fields_from(const char* value);

bool gpu_has_surface();
// Field mode of the display entry for a frame.
u32 gpu_field_mode(bool field_mode, bool same_size);
int gpu_c1_fields();
// The rule behind gpu_field_mode with every input spelled out.
u32 gpu_field_mode_for(bool field_mode, bool same_size, int c1_fields, bool c1_invert, u32 parity);
// Whether the blit averages the two slots.
bool gpu_blit_blend(bool same_size, bool field_mode, bool no_deinterlace, u32 fmode);

// First word of display slot 0 or 1 in the scratch buffer.
u32 gpu_display_slot_word(u32 scale, u32 slot);

// The letterboxed viewport in a surface of w x h pixels, 16:9 when `wide`,
// else 4:3, and its truncated size for the uniform.
struct BlitViewport {
  float x, y, width, height;
  u32 out_width, out_height;
};
BlitViewport gpu_blit_viewport(u32 surface_width, u32 surface_height, bool wide);
// Whether the picture is shown at 16:9 (--widescreen or --horplus).
bool gpu_wide_output();

// BGRA8Unorm or RGBA8Unorm, whichever the list names first, else its first.
u32 gpu_choose_surface_format(const u32* formats, size_t count);
// Mailbox, else Immediate, else Fifo.
u32 gpu_choose_present_mode(const u32* modes, size_t count);
// A surface side: a minimised window's 0 is configured as 1.
inline u32 gpu_surface_extent(u32 v) { return v == 0 ? 1 : v; }

// The chained surface source built from a window descriptor.
struct GpuSurfaceSource {
  WGPUSurfaceSourceXlibWindow xlib{};
  WGPUSurfaceSourceWaylandSurface wayland{};
  WGPUSurfaceSourceMetalLayer metal{};
  WGPUSurfaceSourceWindowsHWND hwnd{};
  WGPUChainedStruct* chain = nullptr;
};
// False for kinds without a source (2 and above 4).
bool gpu_surface_source(const SurfaceDescriptor& d, GpuSurfaceSource& out);

// The blit program: entries `vs` and `fs`.
extern const char* const blit_shader;
// Builds the blit objects for a target of `format`, reading pictures from
// the whole of `source` (`source_bytes`). False when the pipeline could not
// be made; then nothing is kept.
bool gpu_blit_create(const WebGpuApi& a, WGPUDevice device, u32 format, WGPUBuffer source, u64 source_bytes,
                     GpuBlit& out);
void gpu_blit_release(const WebGpuApi& a, GpuBlit& b);
// Records the blit pass: clear to opaque black, then the picture in `vp`.
void gpu_blit_record(const WebGpuApi& a, WGPUCommandEncoder enc, WGPUTextureView view, const GpuBlit& b,
                     const BlitViewport& vp);

// Queues one `display` dispatch of `view` in field mode `fmode` writing the
// picture at scratch word `out_word` (`prev_word`: the previous picture, for
// the woven modes). Shared by presentation and the display read-backs.
void gpu_queue_display(const DisplayView& view, u32 fmode, u32 out_word, u32 prev_word);
// Records the blit pass into `view`; called by the submission.
void gpu_encode_blit(WGPUCommandEncoder enc, WGPUTextureView view);

}  // namespace ps2::gpu
