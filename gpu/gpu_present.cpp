// WebGPU presentation and the blit program.
#include "gpu/gpu_present.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_transfer.h"
#include "host/host.h"
#include "runtime/cost.h"
#include "runtime/options.h"
#include "runtime/run_loop.h"

namespace ps2::gpu {

using namespace wgpu_enum;

// fs reads through scene, sample and texel; pixel (x, y) of a display slot is the word base + y *
// width + x, clamped at the border. Vertex indices 0, 1 and 2 give the corners (-1, -1), (3, -1)
// and (-1, 3), so no vertex buffer is needed. In sample, an output three times as large makes r
// 1/3: up to a third of a texel from its centre the colour stays flat, and the remaining distance
// is stretched by 3. edge_aa runs when bit 0 of options is set and leaves low-contrast pixels
// alone.
const char* const blit_shader = R"WGSL(
struct Blit {
  width: u32,
  height: u32,
  current: u32,
  previous: u32,
  blend: u32,
  out_width: u32,
  out_height: u32,
  options: u32,
}

@group(0) @binding(0) var<storage, read> pixels: array<u32>;
@group(0) @binding(1) var<uniform> blit: Blit;

struct Varyings {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
}

// One triangle that covers the viewport, from the vertex index alone.
@vertex
fn vs(@builtin(vertex_index) i: u32) -> Varyings {
  let p = vec2<f32>(f32((i << 1u) & 2u), f32(i & 2u));
  var o: Varyings;
  o.position = vec4<f32>(2.0 * p - vec2<f32>(1.0), 0.0, 1.0);
  o.uv = vec2<f32>(p.x, 1.0 - p.y);
  return o;
}

fn texel(base: u32, x: i32, y: i32) -> vec4<f32> {
  let cx = u32(clamp(x, 0, i32(blit.width) - 1));
  let cy = u32(clamp(y, 0, i32(blit.height) - 1));
  return unpack4x8unorm(pixels[base + cy * blit.width + cx]);
}

// Sharp bilinear: a texel stays flat over its inside and only the last half
// output pixel at its edges mixes with the neighbour.
fn sample(base: u32, uv: vec2<f32>) -> vec3<f32> {
  let size = vec2<f32>(f32(blit.width), f32(blit.height));
  let s = max(floor(vec2<f32>(f32(blit.out_width), f32(blit.out_height)) / size), vec2<f32>(1.0));
  let t = uv * size;
  let d = fract(t) - 0.5;
  let r = 0.5 - 0.5 / s;
  let q = floor(t) + (d - clamp(d, -r, r)) * s;
  let origin = floor(q);
  let f = q - origin;
  let o = vec2<i32>(origin);
  let top = mix(texel(base, o.x, o.y), texel(base, o.x + 1, o.y), f.x);
  let bottom = mix(texel(base, o.x, o.y + 1), texel(base, o.x + 1, o.y + 1), f.x);
  return mix(top, bottom, f.y).rgb;
}

fn scene(uv: vec2<f32>) -> vec3<f32> {
  let c = sample(blit.current, uv);
  if (blit.blend != 0u) {
    return 0.5 * (c + sample(blit.previous, uv));
  }
  return c;
}

fn luma(c: vec3<f32>) -> f32 { return dot(c, vec3<f32>(0.299, 0.587, 0.114)); }

fn edge_aa(uv: vec2<f32>, centre: vec3<f32>) -> vec3<f32> {
  let px = 1.0 / vec2<f32>(f32(blit.width), f32(blit.height));
  let nw = luma(scene(uv + vec2<f32>(-1.0, -1.0) * px));
  let ne = luma(scene(uv + vec2<f32>(1.0, -1.0) * px));
  let sw = luma(scene(uv + vec2<f32>(-1.0, 1.0) * px));
  let se = luma(scene(uv + vec2<f32>(1.0, 1.0) * px));
  let m = luma(centre);
  let low = min(m, min(min(nw, ne), min(sw, se)));
  let high = max(m, max(max(nw, ne), max(sw, se)));
  if (high - low < max(0.0312, 0.125 * high)) {
    return centre;
  }
  var dir = vec2<f32>(-((nw + ne) - (sw + se)), (nw + sw) - (ne + se));
  let reduce = max((nw + ne + sw + se) * 0.03125, 0.0078125);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), vec2<f32>(-8.0), vec2<f32>(8.0)) * px;
  let a = 0.5 * (scene(uv - dir / 6.0) + scene(uv + dir / 6.0));
  let b = 0.5 * a + 0.25 * (scene(uv - dir * 0.5) + scene(uv + dir * 0.5));
  let lb = luma(b);
  if (lb < low || lb > high) {
    return a;
  }
  return b;
}

@fragment
fn fs(v: Varyings) -> @location(0) vec4<f32> {
  var c = scene(v.uv);
  if ((blit.options & 1u) != 0u) {
    c = edge_aa(v.uv, c);
  }
  return vec4<f32>(clamp(c, vec3<f32>(0.0), vec3<f32>(1.0)), 1.0);
}
)WGSL";

namespace {

GpuPresenter g_presenter;

WGPUStringView sv(const char* s) { return {s, std::strlen(s)}; }

// Runs on creation, after a size change and after a frame whose texture could not be used. The
// format and the present mode must have been chosen before.
void configure(GpuPresenter& p) {
  const GpuDevice& d = gpu_device();
  WGPUSurfaceConfiguration c{};
  c.device = d.device;
  c.format = p.format;
  c.usage = kTextureUsageRenderAttachment;
  c.width = gpu_surface_extent(p.width);
  c.height = gpu_surface_extent(p.height);
  c.viewFormatCount = 0;
  c.viewFormats = nullptr;
  c.alphaMode = kCompositeAlphaAuto;
  c.presentMode = p.present_mode;
  d.api->wgpuSurfaceConfigure(p.surface, &c);
}

// The viewport of the configured surface (a 0 side counts as 1, so the
// viewport never leaves the texture).
BlitViewport current_viewport(const GpuPresenter& p) {
  return gpu_blit_viewport(gpu_surface_extent(p.width), gpu_surface_extent(p.height), gpu_wide_output());
}

// The null surface left behind makes gpu_has_surface and gpu_present return false, and a second
// call finds nothing to release.
void release_presenter(GpuPresenter& p) {
  const GpuDevice& d = gpu_device();
  if (d.api) {
    gpu_blit_release(*d.api, p.blit);
    if (p.surface) d.api->wgpuSurfaceRelease(p.surface);
  }
  p.surface = nullptr;
}

}  // namespace

GpuPresenter& gpu_presenter() { return g_presenter; }

// An unset variable and unknown text both give 1; the two known words select 0 and 2.
int gpu_c1_fields_from(const char* value) {
  if (!value) return 1;
  if (std::strcmp(value, "off") == 0) return 0;
  if (std::strcmp(value, "paridad") == 0) return 2;
  return 1;
}

// The environment is read on the first call and the result kept, so later changes have no effect.
const GpuPresentSettings& gpu_present_settings() {
  static const GpuPresentSettings s{std::getenv("PS2_NO_DEINTERLACE") != nullptr,
                                    gpu_c1_fields_from(std::getenv("PS2_C1_FIELDS")),
                                    std::getenv("PS2_C1_INVERT") != nullptr};
  return s;
}

bool gpu_has_surface() { return g_presenter.surface != nullptr; }

// Returns 0 outside field mode and 1 when c1_fields is 0. Otherwise the low bit is the parity,
// flipped by c1_invert, on top of 2, or of 4 when c1_fields is 2 and the size is unchanged: that
// case with invert and parity 0 gives 5.
u32 gpu_field_mode_for(bool field_mode, bool same_size, int c1_fields, bool c1_invert, u32 parity) {
  if (!field_mode) return 0;
  if (c1_fields == 0) return 1;
  const u32 weave = same_size && c1_fields == 2 ? 4u : 2u;
  return weave | ((c1_invert ? 1u : 0u) ^ (parity & 1u));
}

// Uses the parity last stored by gpu_set_field_parity, so that call has to come before the
// gpu_present it is meant for.
u32 gpu_field_mode(bool field_mode, bool same_size) {
  const GpuPresentSettings& s = gpu_present_settings();
  return gpu_field_mode_for(field_mode, same_size, s.c1_fields, s.c1_invert, g_presenter.field_parity);
}

int gpu_c1_fields() { return gpu_present_settings().c1_fields; }

// The shader indexes both slots with the current width, so blending needs a previous picture of
// the same size. Modes 4 and 5 are shown without it.
bool gpu_blit_blend(bool same_size, bool field_mode, bool no_deinterlace, u32 fmode) {
  return same_size && field_mode && !no_deinterlace && fmode < 4;
}

// The two slots follow the s2 * 2^20 words of scaled memory in the scratch buffer. At scale 2 they
// start at words 4194304 and 6291456.
u32 gpu_display_slot_word(u32 scale, u32 slot) {
  const u32 s2 = scale * scale;
  return s2 * (1u << 20) + (slot & 1u) * s2 * (1u << 19);
}

// Finds the largest centred rectangle of the wanted shape. A 1920 x 1080 surface at 4:3 gives 1440
// x 1080 with x 240; 800 x 800 at 16:9 gives 800 x 450 with y 175.
BlitViewport gpu_blit_viewport(u32 surface_width, u32 surface_height, bool wide) {
  const float a = wide ? 16.0f / 9.0f : 4.0f / 3.0f;
  const float w = static_cast<float>(surface_width);
  const float h = static_cast<float>(surface_height);
  const float m = std::min(h * a, w);
  const float mh = m / a;
  BlitViewport v{};
  v.x = (w - m) / 2.0f;
  v.y = (h - mh) / 2.0f;
  v.width = m;
  v.height = mh;
  v.out_width = static_cast<u32>(m);
  v.out_height = static_cast<u32>(mh);
  return v;
}

bool gpu_wide_output() { return ps2::options.widescreen || ps2::horplus; }

// The surface's own order decides between the two preferred formats. Without either of them the
// first format is taken, and an empty list gives 0.
u32 gpu_choose_surface_format(const u32* formats, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (formats[i] == kTextureBGRA8Unorm || formats[i] == kTextureRGBA8Unorm) return formats[i];
  return count ? formats[0] : 0;
}

// Fifo is returned without a check, since WebGPU surfaces have to support it. An empty list ends
// there too.
u32 gpu_choose_present_mode(const u32* modes, size_t count) {
  const u32* end = modes + count;
  if (std::find(modes, end, kPresentMailbox) != end) return kPresentMailbox;
  if (std::find(modes, end, kPresentImmediate) != end) return kPresentImmediate;
  return kPresentFifo;
}

// On success out.chain points into out itself, so out must stay in place, uncopied, until the
// surface has been created.
bool gpu_surface_source(const SurfaceDescriptor& d, GpuSurfaceSource& out) {
  out = GpuSurfaceSource{};
  switch (d.kind) {
    case 0:
      out.xlib.chain.sType = kSTypeSurfaceSourceXlibWindow;
      out.xlib.display = d.p0;
      // The X11 window is a number carried in a pointer field, so it is converted and not
      // dereferenced.
      out.xlib.window = static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(d.p1));
      out.chain = &out.xlib.chain;
      return true;
    case 1:
      out.wayland.chain.sType = kSTypeSurfaceSourceWaylandSurface;
      out.wayland.display = d.p0;
      out.wayland.surface = d.p2;
      out.chain = &out.wayland.chain;
      return true;
    case 3:
      out.metal.chain.sType = kSTypeSurfaceSourceMetalLayer;
      out.metal.layer = d.p2;
      out.chain = &out.metal.chain;
      return true;
    case 4:
      out.hwnd.chain.sType = kSTypeSurfaceSourceWindowsHWND;
      out.hwnd.hinstance = d.p0;
      out.hwnd.hwnd = d.p2;
      out.chain = &out.hwnd.chain;
      return true;
    default:
      return false;
  }
}

// A stage is tried once the one before it has succeeded, and the final check releases a partial
// result, so out ends up complete or empty. format must be that of the surface the pipeline draws
// to.
bool gpu_blit_create(const WebGpuApi& a, WGPUDevice device, u32 format, WGPUBuffer source, u64 source_bytes,
                     GpuBlit& out) {
  out = GpuBlit{};
  WGPUShaderSourceWGSL src{{nullptr, kSTypeShaderSourceWGSL}, {blit_shader, SIZE_MAX}};
  WGPUShaderModuleDescriptor smd{};
  smd.nextInChain = &src.chain;
  WGPUShaderModule module = a.wgpuDeviceCreateShaderModule(device, &smd);
  if (!module) return false;

  WGPUBindGroupLayoutEntry e[2]{};
  e[0].binding = 0;
  e[0].visibility = kShaderStageFragment;
  e[0].buffer.type = kBufferBindingReadOnlyStorage;
  e[1].binding = 1;
  e[1].visibility = kShaderStageFragment;
  e[1].buffer.type = kBufferBindingUniform;
  WGPUBindGroupLayoutDescriptor bld{};
  bld.entryCount = 2;
  bld.entries = e;
  WGPUBindGroupLayout layout = a.wgpuDeviceCreateBindGroupLayout(device, &bld);
  WGPUPipelineLayoutDescriptor pld{};
  pld.bindGroupLayoutCount = 1;
  pld.bindGroupLayouts = &layout;
  WGPUPipelineLayout playout = layout ? a.wgpuDeviceCreatePipelineLayout(device, &pld) : nullptr;

  if (playout) {
    WGPUColorTargetState target{};
    target.format = format;
    target.blend = nullptr;
    target.writeMask = kColorWriteAll;
    WGPUFragmentState fs{};
    fs.module = module;
    fs.entryPoint = sv("fs");
    fs.targetCount = 1;
    fs.targets = &target;
    WGPURenderPipelineDescriptor rd{};
    rd.layout = playout;
    rd.vertex.module = module;
    rd.vertex.entryPoint = sv("vs");
    rd.primitive.topology = kPrimitiveTriangleList;
    rd.multisample.count = 1;
    rd.multisample.mask = 0xFFFFFFFFu;
    rd.fragment = &fs;
    out.pipeline = a.wgpuDeviceCreateRenderPipeline(device, &rd);
  }
  if (out.pipeline) {
    WGPUBufferDescriptor bd{};
    bd.usage = kBufferUniform | kBufferCopyDst;
    bd.size = sizeof(BlitUniform);
    out.uniform = a.wgpuDeviceCreateBuffer(device, &bd);
  }
  if (out.uniform) {
    WGPUBindGroupEntry be[2]{};
    be[0].binding = 0;
    // Bound from offset 0, so the values of gpu_display_slot_word serve directly as array indices
    // in the shader. The bind group stays tied to this buffer.
    be[0].buffer = source;
    be[0].offset = 0;
    be[0].size = source_bytes;
    be[1].binding = 1;
    be[1].buffer = out.uniform;
    be[1].offset = 0;
    be[1].size = sizeof(BlitUniform);
    WGPUBindGroupDescriptor bgd{};
    bgd.layout = layout;
    bgd.entryCount = 2;
    bgd.entries = be;
    out.bind_group = a.wgpuDeviceCreateBindGroup(device, &bgd);
  }
  // The pipeline and the bind group hold their own references, so these helpers can be released on
  // the good and the failing path alike.
  a.wgpuShaderModuleRelease(module);
  if (playout) a.wgpuPipelineLayoutRelease(playout);
  if (layout) a.wgpuBindGroupLayoutRelease(layout);
  if (!out.pipeline || !out.uniform || !out.bind_group) {
    gpu_blit_release(a, out);
    return false;
  }
  return true;
}

// Skipping null handles lets it clean up a half-built blit, and the reset at the end makes a
// repeated call do nothing.
void gpu_blit_release(const WebGpuApi& a, GpuBlit& b) {
  if (b.bind_group) a.wgpuBindGroupRelease(b.bind_group);
  if (b.uniform) a.wgpuBufferRelease(b.uniform);
  if (b.pipeline) a.wgpuRenderPipelineRelease(b.pipeline);
  b = GpuBlit{};
}

void gpu_blit_record(const WebGpuApi& a, WGPUCommandEncoder enc, WGPUTextureView view, const GpuBlit& b,
                     const BlitViewport& vp) {
  WGPURenderPassColorAttachment ca{};
  ca.view = view;
  ca.depthSlice = kDepthSliceUndefined;
  ca.resolveTarget = nullptr;
  // The clear covers the whole target while the draw is limited to the viewport, so the bars
  // around the picture come out black.
  ca.loadOp = kLoadOpClear;
  ca.storeOp = kStoreOpStore;
  ca.clearValue = WGPUColor{0.0, 0.0, 0.0, 1.0};
  WGPURenderPassDescriptor rp{};
  rp.colorAttachmentCount = 1;
  rp.colorAttachments = &ca;
  WGPURenderPassEncoder pass = a.wgpuCommandEncoderBeginRenderPass(enc, &rp);
  if (!pass) return;
  a.wgpuRenderPassEncoderSetViewport(pass, vp.x, vp.y, vp.width, vp.height, 0.0f, 1.0f);
  a.wgpuRenderPassEncoderSetPipeline(pass, b.pipeline);
  a.wgpuRenderPassEncoderSetBindGroup(pass, 0, b.bind_group, 0, nullptr);
  a.wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  a.wgpuRenderPassEncoderEnd(pass);
  a.wgpuRenderPassEncoderRelease(pass);
}

// Records nothing while there is no blit pipeline. The viewport comes from the presenter's size
// and not from the view, so the two must agree.
void gpu_encode_blit(WGPUCommandEncoder enc, WGPUTextureView view) {
  const GpuPresenter& p = g_presenter;
  const GpuDevice& d = gpu_device();
  if (!d.api || !p.blit.pipeline) return;
  gpu_blit_record(*d.api, enc, view, p.blit, current_viewport(p));
}

}  // namespace ps2::gpu

using namespace ps2::gpu;

void gpu_set_field_parity(u32 bit) { g_presenter.field_parity = bit & 1u; }

bool gpu_create_surface(const SurfaceDescriptor& desc) {
  GpuDevice& d = gpu_device();
  if (d.mode != 2 || !d.api || !d.device) return false;
  const WebGpuApi& a = *d.api;
  GpuPresenter& p = g_presenter;
  // The old surface goes before the new one is tried, so a failure from here on leaves none.
  release_presenter(p);

  GpuSurfaceSource src;
  if (!gpu_surface_source(desc, src)) return false;
  WGPUSurfaceDescriptor sd{};
  sd.nextInChain = src.chain;
  WGPUSurface surface = a.wgpuInstanceCreateSurface(d.instance, &sd);
  if (!surface) return false;

  WGPUSurfaceCapabilities caps{};
  if (a.wgpuSurfaceGetCapabilities(surface, d.adapter, &caps) != kStatusSuccess) {
    a.wgpuSurfaceRelease(surface);
    return false;
  }
  if (caps.formatCount == 0 || !caps.formats) {
    a.wgpuSurfaceCapabilitiesFreeMembers(caps);
    a.wgpuSurfaceRelease(surface);
    return false;
  }
  // Both choices read arrays owned by caps, so they come before its members are freed. configure
  // and the blit pipeline then use the same format, as drawing to the surface requires.
  p.format = gpu_choose_surface_format(caps.formats, caps.formatCount);
  p.present_mode = gpu_choose_present_mode(caps.presentModes, caps.presentModes ? caps.presentModeCount : 0);
  a.wgpuSurfaceCapabilitiesFreeMembers(caps);

  p.surface = surface;
  p.width = desc.pixel_width;
  p.height = desc.pixel_height;
  configure(p);

  if (!gpu_blit_create(a, d.device, p.format, d.scratch, d.sizes.scratch_bytes, p.blit)) {
    // Without the blit nothing could be shown: the host presents through SDL.
    release_presenter(p);
    return false;
  }
  return true;
}

void gpu_resize_surface(u32 width, u32 height) {
  GpuPresenter& p = g_presenter;
  if (!p.surface || (width == p.width && height == p.height)) return;
  p.width = width;
  p.height = height;
  configure(p);
}

// Queues the display pass behind the flushed drawing, writes the uniform, then submits with or
// without a target. True means that the frame was processed, even when no texture could be shown;
// false means that there is no surface.
bool gpu_present(const DisplayView& view) {
  CostScope scope(kCostGpuPresentCpu);
  GpuPresenter& p = g_presenter;
  if (!p.surface) return false;
  GpuDevice& d = gpu_device();
  const WebGpuApi& a = *d.api;

  // Every pending primitive must be in the dispatch list before the display pass.
  gpu_commit_staged();
  gpu_flush();

  // Compared before the previous size is overwritten below. The first frame has no previous
  // picture, so it counts as a change of size.
  const bool same_size = p.had_previous && view.width == p.prev_width && view.height == p.prev_height;
  const u32 fmode = gpu_field_mode(view.field_mode, same_size);
  // The slots alternate: the first frame takes slot 0 as current and slot 1 as previous, the
  // second the reverse.
  const u32 slot = p.present_count & 1u;
  const u32 current = gpu_display_slot_word(d.scale, slot);
  const u32 previous = gpu_display_slot_word(d.scale, slot ^ 1u);
  gpu_queue_display(view, fmode, current, previous);

  const BlitViewport vp = current_viewport(p);
  BlitUniform u{};
  u.width = d.scale * view.width;
  u.height = d.scale * view.height;
  u.current = current;
  u.previous = previous;
  u.blend = gpu_blit_blend(same_size, view.field_mode, gpu_present_settings().no_deinterlace, fmode) ? 1 : 0;
  u.out_width = vp.out_width;
  u.out_height = vp.out_height;
  u.options = ps2::blit_options();
  // Queue writes take effect before command buffers submitted later, so the blit of this frame
  // sees these values.
  a.wgpuQueueWriteBuffer(d.queue, p.blit.uniform, 0, &u, sizeof u);

  // Updated even if no texture is acquired below, because the display pass is still submitted and
  // its slot becomes the next frame's previous picture.
  ++p.present_count;
  p.had_previous = true;
  p.prev_width = view.width;
  p.prev_height = view.height;

  WGPUSurfaceTexture st{};
  a.wgpuSurfaceGetCurrentTexture(p.surface, &st);
  WGPUTextureView target = surface_texture_usable(st.status) && st.texture
                               ? a.wgpuTextureCreateView(st.texture, nullptr)
                               : nullptr;
  if (target) {
    // The drawing has to be submitted before the surface is presented, and the view and the
    // texture are released after that.
    gpu_submit(target);
    // The call reports nothing here: an acquired texture handed to it counts.
    a.wgpuSurfacePresent(p.surface);
    presented_frames.fetch_add(1);
    a.wgpuTextureViewRelease(target);
    a.wgpuTextureRelease(st.texture);
  } else {
    // Nothing is shown this frame, but its compute work still runs.
    if (st.texture) a.wgpuTextureRelease(st.texture);
    gpu_submit(nullptr);
    // Prepares the surface for the next frame's attempt; a texture that came back unusable has
    // been released by now.
    configure(p);
  }
  return true;
}
