// Presentation: the letterbox and surface choices as plain functions, the
// field-mode rule under each environment setting (one process per setting:
// the variables are read once), the present sequence against a recording
// layer, and the blit program drawn into an offscreen texture on lavapipe.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_present.h"
#include "host/host.h"
#include "runtime/run_loop.h"
#include "tests/gpu/gpu_spy_layer.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using namespace ps2::gpu;
using namespace wgpu_enum;

// ---------------------------------------------------------------------------
// Pure rules

TEST(PresentMath, LetterboxViewport) {
  // The expected columns are the viewport as floats (x, y, vw, vh) and the same size as integers
  // (ow, oh). The picture takes 4:3, or 16:9 when wide is set, at the largest size that fits, and
  // is centred. For 1920 x 1080 at 4:3 the height limits it: 1080 * 4 / 3 = 1440 wide, leaving
  // (1920 - 1440) / 2 = 240 on each side. For 800 x 1200 the width limits it: 800 * 3 / 4 = 600
  // high, from y = (1200 - 600) / 2 = 300.
  struct Row {
    u32 w, h;
    bool wide;
    float x, y, vw, vh;
    u32 ow, oh;
  } rows[] = {
      {1920, 1080, false, 240, 0, 1440, 1080, 1440, 1080},  // pillarbox
      {1280, 1024, true, 0, 152, 1280, 720, 1280, 720},     // letterbox
      {960, 720, false, 0, 0, 960, 720, 960, 720},          // exact fit
      {800, 1200, false, 0, 300, 800, 600, 800, 600},       // tall window
      {1280, 720, true, 0, 0, 1280, 720, 1280, 720},
      {1920, 1080, true, 0, 0, 1920, 1080, 1920, 1080},
  };
  for (const Row& r : rows) {
    const BlitViewport v = gpu_blit_viewport(r.w, r.h, r.wide);
    SCOPED_TRACE(std::to_string(r.w) + "x" + std::to_string(r.h) + (r.wide ? " wide" : ""));
    EXPECT_FLOAT_EQ(v.x, r.x);
    EXPECT_FLOAT_EQ(v.y, r.y);
    EXPECT_FLOAT_EQ(v.width, r.vw);
    EXPECT_FLOAT_EQ(v.height, r.vh);
    EXPECT_EQ(v.out_width, r.ow);
    EXPECT_EQ(v.out_height, r.oh);
  }
}

// The comparisons have no tolerance, so a viewport whose offset plus size rounds one float step
// past the edge fails. The odd and one-pixel sizes are the ones where the fitted side is a
// fraction: 7 x 1441 at 4:3 gives a height of 5.25.
TEST(PresentMath, ViewportStaysInsideTheSurface) {
  for (u32 w : {1u, 2u, 7u, 640u, 1366u, 2560u})
    for (u32 h : {1u, 3u, 480u, 768u, 1441u})
      for (bool wide : {false, true}) {
        const BlitViewport v = gpu_blit_viewport(w, h, wide);
        EXPECT_GE(v.x, 0.0f);
        EXPECT_GE(v.y, 0.0f);
        EXPECT_LE(v.x + v.width, static_cast<float>(w));
        EXPECT_LE(v.y + v.height, static_cast<float>(h));
      }
}

// Of the two plain Unorm formats the one listed earlier wins, so the order of the surface's list
// decides and not a fixed favourite. An sRGB or float format ahead of them is passed over, and it
// is taken only when neither Unorm format is in the list.
TEST(PresentMath, SurfaceFormatChoice) {
  constexpr u32 kBgraSrgb = 0x18, kRgbaSrgb = 0x13, kRgba16F = 0x22;
  struct Row {
    std::vector<u32> formats;
    u32 want;
  } rows[] = {
      {{kTextureRGBA8Unorm, kTextureBGRA8Unorm}, kTextureRGBA8Unorm},
      {{kTextureBGRA8Unorm, kTextureRGBA8Unorm}, kTextureBGRA8Unorm},
      {{kBgraSrgb, kTextureBGRA8Unorm}, kTextureBGRA8Unorm},  // what Xvfb with lavapipe lists
      {{kRgba16F, kRgbaSrgb, kTextureRGBA8Unorm}, kTextureRGBA8Unorm},
      {{kBgraSrgb, kRgbaSrgb}, kBgraSrgb},  // neither: the list's first
  };
  for (const Row& r : rows) EXPECT_EQ(gpu_choose_surface_format(r.formats.data(), r.formats.size()), r.want);
}

// Unlike the format choice, list order does not matter here: mailbox beats immediate and immediate
// beats fifo. Relaxed fifo is not picked even when listed first. The empty row checks the fallback
// to fifo with a count of zero.
TEST(PresentMath, PresentModePreference) {
  struct Row {
    std::vector<u32> modes;
    u32 want;
  } rows[] = {
      {{kPresentImmediate, kPresentMailbox, kPresentFifo, kPresentFifoRelaxed}, kPresentMailbox},
      {{kPresentFifo, kPresentImmediate}, kPresentImmediate},
      {{kPresentFifoRelaxed, kPresentFifo}, kPresentFifo},
      {{kPresentFifo}, kPresentFifo},
      {{}, kPresentFifo},
  };
  for (const Row& r : rows) EXPECT_EQ(gpu_choose_present_mode(r.modes.data(), r.modes.size()), r.want);
}

// A zero extent becomes 1 because WebGPU refuses to configure a surface with a zero width or
// height; other sizes pass through unchanged.
TEST(PresentMath, MinimisedWindowIsOnePixel) {
  EXPECT_EQ(gpu_surface_extent(0), 1u);
  EXPECT_EQ(gpu_surface_extent(1), 1u);
  EXPECT_EQ(gpu_surface_extent(1920), 1920u);
}

TEST(PresentMath, SurfaceSourcesByKind) {
  // The integers serve only as distinct addresses. Each kind must pick the right pointers out of
  // the descriptor, so a mix-up shows as a wrong address.
  int a = 0, b = 0, c = 0, e = 0;
  const SurfaceDescriptor base{0, &a, &b, &c, &e, 640, 480};
  // A refused kind must also leave chain null, so a caller cannot pick up a half-filled source.
  for (u32 kind : {2u, 5u, 6u, 100u}) {
    SurfaceDescriptor d = base;
    d.kind = kind;
    GpuSurfaceSource s;
    EXPECT_FALSE(gpu_surface_source(d, s)) << kind;
    EXPECT_EQ(s.chain, nullptr);
  }
  GpuSurfaceSource s;
  SurfaceDescriptor d = base;

  // chain points at a member of s itself, so s has to stay alive and in place until the surface
  // creation call has read it. An Xlib window is a number and not a pointer: it travels in the
  // descriptor's second pointer and is turned back into an integer here.
  d.kind = 0;
  ASSERT_TRUE(gpu_surface_source(d, s));
  EXPECT_EQ(s.chain, &s.xlib.chain);
  EXPECT_EQ(s.chain->sType, kSTypeSurfaceSourceXlibWindow);
  EXPECT_EQ(s.xlib.display, &a);
  EXPECT_EQ(s.xlib.window, reinterpret_cast<std::uintptr_t>(&b));

  // From here on the drawable comes from the third pointer (&c) and not the second. The same s is
  // reused, so chain must move to the newly chosen member.
  d.kind = 1;
  ASSERT_TRUE(gpu_surface_source(d, s));
  EXPECT_EQ(s.chain, &s.wayland.chain);
  EXPECT_EQ(s.chain->sType, kSTypeSurfaceSourceWaylandSurface);
  EXPECT_EQ(s.wayland.display, &a);
  EXPECT_EQ(s.wayland.surface, &c);

  d.kind = 3;
  ASSERT_TRUE(gpu_surface_source(d, s));
  EXPECT_EQ(s.chain, &s.metal.chain);
  EXPECT_EQ(s.chain->sType, kSTypeSurfaceSourceMetalLayer);
  EXPECT_EQ(s.metal.layer, &c);

  // The Windows source takes its instance from the first pointer, the one that holds the display
  // for Xlib and Wayland.
  d.kind = 4;
  ASSERT_TRUE(gpu_surface_source(d, s));
  EXPECT_EQ(s.chain, &s.hwnd.chain);
  EXPECT_EQ(s.chain->sType, kSTypeSurfaceSourceWindowsHWND);
  EXPECT_EQ(s.hwnd.hinstance, &a);
  EXPECT_EQ(s.hwnd.hwnd, &c);
}

// Offsets are in 32-bit words and grow with the square of the scale. At scale 1 slot 0 starts at
// 1048576, slot 1 at 1048576 + 524288 = 1572864, and the buffer ends at 2097152 words, or 8 MiB.
// Changing the slot size or the buffer size alone breaks the last check.
TEST(PresentMath, DisplaySlotsFollowTheResolveArea) {
  for (u32 scale : {1u, 2u, 3u}) {
    const GpuSizes z = gpu_sizes(scale);
    const u32 s2 = scale * scale;
    EXPECT_EQ(gpu_display_slot_word(scale, 0), s2 << 20);
    EXPECT_EQ(gpu_display_slot_word(scale, 1), (s2 << 20) + (s2 << 19));
    EXPECT_EQ(gpu_display_slot_word(scale, 1) - gpu_display_slot_word(scale, 0), z.display_slot_words);
    // Slot 1 ends exactly at the end of the scratch buffer.
    EXPECT_EQ(u64{gpu_display_slot_word(scale, 1)} + z.display_slot_words, z.scratch_bytes / 4);
  }
}

// The match is exact: case, a trailing space or a number in place of the word all fall back to 1,
// the same result as an unset variable.
TEST(PresentMath, C1FieldsValues) {
  struct Row {
    const char* value;
    int want;
  } rows[] = {{nullptr, 1}, {"off", 0}, {"paridad", 2}, {"on", 1}, {"", 1}, {"OFF", 1}, {"paridad ", 1}, {"2", 1}};
  for (const Row& r : rows) EXPECT_EQ(gpu_c1_fields_from(r.value), r.want) << (r.value ? r.value : "(unset)");
}

// All conditions must hold together: same size as the last picture, a field picture, deinterlacing
// not disabled, and a field mode from 1 to 3. Modes 4 and 5 have already combined both slots in
// the display pass, so blending again would mix the fields twice.
TEST(PresentMath, BlendOnlyForSameSizedUnwovenFields) {
  struct Row {
    bool same, field, no_deint;
    u32 fmode;
    bool want;
  } rows[] = {
      {true, true, false, 2, true},   {true, true, false, 3, true},   {true, true, false, 1, true},
      {true, true, false, 4, false},  {true, true, false, 5, false},  {false, true, false, 2, false},
      {true, false, false, 0, false}, {true, true, true, 2, false},
  };
  for (const Row& r : rows) EXPECT_EQ(gpu_blit_blend(r.same, r.field, r.no_deint, r.fmode), r.want);
}

// ---------------------------------------------------------------------------
// gpu_field_mode under the environment, one setting per test (read once)

struct FieldRow {
  // The first two values are the arguments of gpu_field_mode; parity is global state that has to
  // be set before the call.
  bool field_mode, same_size;
  u32 parity;
  u32 want;
};

// The expected modes follow one pattern: 0 for a non-field picture, 1 with fields off, otherwise 2
// + parity, or 4 + parity with "paridad" and an unchanged size. The inverting variable swaps
// parity 0 and 1 before the sum.
void expect_field_modes(const std::vector<FieldRow>& rows) {
  for (const FieldRow& r : rows) {
    gpu_set_field_parity(r.parity);
    EXPECT_EQ(gpu_field_mode(r.field_mode, r.same_size), r.want)
        << "field " << r.field_mode << " same " << r.same_size << " parity " << r.parity;
  }
}

// This has to run before the first call that reads a setting; afterwards the remembered value
// stands and clearing changes nothing. It also drops variables inherited from the shell that
// started the test.
void clear_field_env() {
  testsupport::unset_env("PS2_C1_FIELDS");
  testsupport::unset_env("PS2_C1_INVERT");
  testsupport::unset_env("PS2_NO_DEINTERLACE");
}

// With the default, a matching size makes no difference: parity alone chooses between 2 and 3.
TEST(FieldModeEnv, Unset) {
  clear_field_env();
  EXPECT_EQ(gpu_c1_fields(), 1);
  expect_field_modes({{false, false, 0, 0},
                      {false, true, 1, 0},
                      {true, false, 0, 2},
                      {true, false, 1, 3},
                      {true, true, 0, 2},
                      {true, true, 1, 3}});
  EXPECT_FALSE(gpu_present_settings().no_deinterlace);
}

// Parity and size drop out when the setting is off: every field picture gets mode 1.
TEST(FieldModeEnv, Off) {
  clear_field_env();
  testsupport::set_env("PS2_C1_FIELDS", "off");
  EXPECT_EQ(gpu_c1_fields(), 0);
  expect_field_modes({{false, true, 1, 0}, {true, false, 0, 1}, {true, true, 1, 1}, {true, true, 0, 1}});
}

// Weaving needs a previous picture of the same size. With a different size the mode falls back to
// 2 or 3, and with the same size it is 4 for parity 0 and 5 for parity 1.
TEST(FieldModeEnv, Paridad) {
  clear_field_env();
  testsupport::set_env("PS2_C1_FIELDS", "paridad");
  EXPECT_EQ(gpu_c1_fields(), 2);
  expect_field_modes({{false, true, 1, 0},
                      {true, false, 0, 2},
                      {true, false, 1, 3},
                      {true, true, 0, 4},
                      {true, true, 1, 5}});
}

// An unknown word must not disable field handling or turn weaving on, so the rows expect the
// default modes.
TEST(FieldModeEnv, OtherValueCountsAsUnset) {
  clear_field_env();
  testsupport::set_env("PS2_C1_FIELDS", "weave");
  EXPECT_EQ(gpu_c1_fields(), 1);
  expect_field_modes({{true, true, 0, 2}, {true, true, 1, 3}});
}

// Inversion swaps the two parities, so parity 0 gives 3 and parity 1 gives 2. A non-field picture
// stays at 0.
TEST(FieldModeEnv, Invert) {
  clear_field_env();
  testsupport::set_env("PS2_C1_INVERT", "");  // set counts, whatever the value
  expect_field_modes({{false, true, 1, 0}, {true, false, 0, 3}, {true, false, 1, 2}, {true, true, 0, 3}});
}

// Inversion applies within the woven pair as well: parity 0 gives 4 + 1 = 5 and parity 1 gives 4.
TEST(FieldModeEnv, InvertWithParidad) {
  clear_field_env();
  testsupport::set_env("PS2_C1_FIELDS", "paridad");
  testsupport::set_env("PS2_C1_INVERT", "1");
  expect_field_modes({{true, true, 0, 5}, {true, true, 1, 4}, {true, false, 0, 3}, {true, false, 1, 2}});
}

// Mode 1 carries no parity, so there is nothing for the inversion to swap.
TEST(FieldModeEnv, InvertWithOff) {
  clear_field_env();
  testsupport::set_env("PS2_C1_FIELDS", "off");
  testsupport::set_env("PS2_C1_INVERT", "1");
  expect_field_modes({{true, true, 0, 1}, {true, false, 1, 1}, {false, false, 1, 0}});
}

// The first call fixes the value for the life of the process, so the second set_env has no effect
// on the result.
TEST(FieldModeEnv, ReadOnce) {
  clear_field_env();
  testsupport::set_env("PS2_C1_FIELDS", "paridad");
  EXPECT_EQ(gpu_c1_fields(), 2);
  testsupport::set_env("PS2_C1_FIELDS", "off");
  EXPECT_EQ(gpu_c1_fields(), 2);
}

// ---------------------------------------------------------------------------
// The present sequence against the recording layer

struct SurfaceSpy {
  // Answers.
  uint32_t caps_status = kStatusSuccess;
  // RGBA8 is first, so it is the format that the flow tests expect to be chosen.
  std::vector<uint32_t> formats{kTextureRGBA8Unorm, kTextureBGRA8Unorm};
  // There is no mailbox here, so the expected mode is immediate although fifo is listed first.
  std::vector<uint32_t> modes{kPresentFifo, kPresentImmediate};
  std::vector<uint32_t> statuses;  // per acquire, optimal when exhausted
  // Serves as the index into statuses and also makes each acquired texture's handle different.
  size_t acquires = 0;
  bool null_surface = false;
  // Records.
  uint32_t source_stype = 0;
  size_t surfaces_made = 0, surfaces_released = 0, caps_freed = 0;
  // These are shallow copies taken during the call. Compare plain values and handles in them; a
  // pointer inside may refer to a descriptor that is gone by the time the test looks.
  std::vector<WGPUSurfaceConfiguration> configs;
  size_t presents = 0, textures_released = 0, views_released = 0, render_passes = 0, draws = 0;
  std::vector<std::vector<float>> viewports;
  std::vector<WGPURenderPassColorAttachment> attachments;
  std::vector<uint32_t> target_formats;
  std::vector<std::string> entries;
  std::vector<BlitUniform> uniforms;
  std::vector<GpuParams> params;  // first slot of every params upload
};

// The table entries are plain C function pointers, so the lambdas put in them cannot capture
// anything. Their answers and records therefore live in this global, which SetUp resets.
SurfaceSpy g_ss;
WebGpuApi g_present_api;

// Turns a number into an opaque handle. The result is non-null and can be compared, but it points
// at nothing and must not reach a real WebGPU call.
template <typename T>
T fake(uint64_t v) {
  return reinterpret_cast<T>(static_cast<uintptr_t>(v));
}

// Starts from the general recording table and replaces the surface, texture, pipeline and render
// pass entries with ones that answer from g_ss and record into it. Entries not replaced keep the
// behaviour of gpuspy, which is how Submit and Dispatch are still counted there.
void build_present_api() {
  g_present_api = gpuspy::api();
  WebGpuApi& a = g_present_api;
  a.wgpuInstanceCreateSurface = [](WGPUInstance, const WGPUSurfaceDescriptor* d) -> WGPUSurface {
    // Recorded before the null answer, so the source type is known even when creation fails;
    // surfaces_made counts successes alone.
    g_ss.source_stype = d->nextInChain ? d->nextInChain->sType : 0;
    if (g_ss.null_surface) return nullptr;
    ++g_ss.surfaces_made;
    return fake<WGPUSurface>(0x5000);
  };
  a.wgpuSurfaceRelease = [](WGPUSurface) { ++g_ss.surfaces_released; };
  a.wgpuSurfaceGetCapabilities = [](WGPUSurface, WGPUAdapter, WGPUSurfaceCapabilities* c) -> uint32_t {
    // On failure the struct is left as the caller passed it, so code that reads the lists without
    // checking the status gets no usable format.
    if (g_ss.caps_status != kStatusSuccess) return g_ss.caps_status;
    c->formatCount = g_ss.formats.size();
    // The lists point straight into g_ss, so they are not heap copies to free; the free entry
    // below just counts.
    c->formats = g_ss.formats.empty() ? nullptr : g_ss.formats.data();
    c->presentModeCount = g_ss.modes.size();
    c->presentModes = g_ss.modes.empty() ? nullptr : g_ss.modes.data();
    return kStatusSuccess;
  };
  a.wgpuSurfaceCapabilitiesFreeMembers = [](WGPUSurfaceCapabilities) { ++g_ss.caps_freed; };
  a.wgpuSurfaceConfigure = [](WGPUSurface, const WGPUSurfaceConfiguration* c) { g_ss.configs.push_back(*c); };
  a.wgpuSurfaceGetCurrentTexture = [](WGPUSurface, WGPUSurfaceTexture* t) {
    const size_t i = g_ss.acquires++;
    t->status = i < g_ss.statuses.size() ? g_ss.statuses[i] : kSurfaceTextureOptimal;
    // Only a timeout comes without a texture. The outdated, lost and error statuses do deliver
    // one, which lets the tests check that it is released although nothing is drawn.
    t->texture = t->status == kSurfaceTextureTimeout ? nullptr : fake<WGPUTexture>(0x6000 + i);
  };
  a.wgpuSurfacePresent = [](WGPUSurface) { ++g_ss.presents; };
  a.wgpuTextureCreateView = [](WGPUTexture t, const WGPUTextureViewDescriptor*) {
    // The view handle is the texture handle plus one, so a test can tell which texture a view
    // belongs to: 0x6000 gives 0x6001.
    return fake<WGPUTextureView>(reinterpret_cast<uintptr_t>(t) + 1);
  };
  a.wgpuTextureRelease = [](WGPUTexture) { ++g_ss.textures_released; };
  a.wgpuTextureViewRelease = [](WGPUTextureView) { ++g_ss.views_released; };
  a.wgpuDeviceCreateShaderModule = [](WGPUDevice, const WGPUShaderModuleDescriptor*) {
    return fake<WGPUShaderModule>(0x7000);
  };
  a.wgpuShaderModuleRelease = [](WGPUShaderModule) {};
  a.wgpuDeviceCreateBindGroupLayout = [](WGPUDevice, const WGPUBindGroupLayoutDescriptor*) {
    return fake<WGPUBindGroupLayout>(0x7100);
  };
  a.wgpuBindGroupLayoutRelease = [](WGPUBindGroupLayout) {};
  a.wgpuDeviceCreatePipelineLayout = [](WGPUDevice, const WGPUPipelineLayoutDescriptor*) {
    return fake<WGPUPipelineLayout>(0x7200);
  };
  a.wgpuPipelineLayoutRelease = [](WGPUPipelineLayout) {};
  a.wgpuDeviceCreateRenderPipeline = [](WGPUDevice, const WGPURenderPipelineDescriptor* d) {
    // Entry point names are a pointer with a length and need not end in a zero, so they are copied
    // by length. assign keeps the names of the latest pipeline, while target_formats grows with
    // every one.
    g_ss.entries.assign({std::string(d->vertex.entryPoint.data, d->vertex.entryPoint.length),
                         std::string(d->fragment->entryPoint.data, d->fragment->entryPoint.length)});
    g_ss.target_formats.push_back(d->fragment->targets[0].format);
    return fake<WGPURenderPipeline>(0x7300);
  };
  a.wgpuRenderPipelineRelease = [](WGPURenderPipeline) {};
  a.wgpuCommandEncoderBeginRenderPass = [](WGPUCommandEncoder, const WGPURenderPassDescriptor* d) {
    ++g_ss.render_passes;
    g_ss.attachments.push_back(d->colorAttachments[0]);
    return fake<WGPURenderPassEncoder>(0x7400);
  };
  a.wgpuRenderPassEncoderSetViewport = [](WGPURenderPassEncoder, float x, float y, float w, float h, float n,
                                          float f) { g_ss.viewports.push_back({x, y, w, h, n, f}); };
  a.wgpuRenderPassEncoderSetPipeline = [](WGPURenderPassEncoder, WGPURenderPipeline) {};
  a.wgpuRenderPassEncoderSetBindGroup = [](WGPURenderPassEncoder, uint32_t, WGPUBindGroup, size_t,
                                           const uint32_t*) {};
  a.wgpuRenderPassEncoderDraw = [](WGPURenderPassEncoder, uint32_t n, uint32_t inst, uint32_t, uint32_t) {
    // Counts only a single triangle drawn once, so a test that expects one draw also checks the
    // vertex and instance counts.
    if (n == 3 && inst == 1) ++g_ss.draws;
  };
  a.wgpuRenderPassEncoderEnd = [](WGPURenderPassEncoder) {};
  a.wgpuRenderPassEncoderRelease = [](WGPURenderPassEncoder) {};
  // Static so that the lambda below can use it without a capture. It is taken from gpuspy's own
  // table and not from a, whose entry is about to be replaced; forwarding to that one would
  // recurse without end.
  static auto base_write = gpuspy::api().wgpuQueueWriteBuffer;
  a.wgpuQueueWriteBuffer = [](WGPUQueue q, WGPUBuffer b, uint64_t off, const void* data, size_t n) {
    // An upload is recognised by its target buffer and size, then copied out, because data belongs
    // to the caller and is valid only during the call.
    if (b == gpu_presenter().blit.uniform && n == sizeof(BlitUniform)) {
      BlitUniform u;
      std::memcpy(&u, data, sizeof u);
      g_ss.uniforms.push_back(u);
    }
    // A batch of several parameter blocks starts at offset 0 and may be longer than one block;
    // only its first block is recorded.
    if (b == gpu_device().params && off == 0 && n >= sizeof(GpuParams)) {
      GpuParams p;
      std::memcpy(&p, data, sizeof p);
      g_ss.params.push_back(p);
    }
    // Passed on so that gpuspy still sees the write.
    base_write(q, b, off, data, n);
  };
}

class PresentFlow : public testing::Test {
 protected:
  // The environment is cleared before anything can read and remember it. The custom table goes in
  // after gpuspy::install so that it is the one in use, and g_ss is reset last so that nothing
  // recorded during setup counts.
  void SetUp() override {
    testsupport::unset_env("PS2_C1_FIELDS");
    testsupport::unset_env("PS2_C1_INVERT");
    testsupport::unset_env("PS2_NO_DEINTERLACE");
    GpuDevice& d = gpu_device();
    gpuspy::install(d);
    build_present_api();
    d.api = &g_present_api;
    // Mode 2 is the one in which gpu_create_surface works; CreateRefusals shows that mode 1 is
    // refused.
    d.mode = 2;
    g_ss = SurfaceSpy{};
  }
  // Kind 0, an Xlib window. The static gives the display an address that stays valid after the
  // call, and the window number is just a non-null value that the fakes do not look behind.
  static SurfaceDescriptor window(u32 w, u32 h) {
    static int display = 0;
    return SurfaceDescriptor{0, &display, reinterpret_cast<void*>(uintptr_t{0x400007}), nullptr, nullptr, w, h};
  }
  // The tests vary just the picture size and the field flag; the other values stay fixed so that
  // they cannot cause a difference between presents.
  static DisplayView view(u32 w, u32 h, bool field) { return DisplayView{0, 10, 0, 0, 0, w, h, field}; }
};

// The 0 x 0 window must be configured as 1 x 1. The pipeline's target format has to equal the
// configured one, since WebGPU rejects a draw whose pipeline and attachment formats differ.
TEST_F(PresentFlow, CreateChoosesFormatModeAndSize) {
  ASSERT_TRUE(gpu_create_surface(window(0, 0)));
  EXPECT_TRUE(gpu_has_surface());
  EXPECT_EQ(g_ss.source_stype, kSTypeSurfaceSourceXlibWindow);
  // The capability lists belong to the WebGPU library, so they have to be given back once after
  // the choice is made.
  EXPECT_EQ(g_ss.caps_freed, 1u);
  ASSERT_EQ(g_ss.configs.size(), 1u);
  const WGPUSurfaceConfiguration& c = g_ss.configs[0];
  EXPECT_EQ(c.format, kTextureRGBA8Unorm);
  EXPECT_EQ(c.presentMode, kPresentImmediate);
  EXPECT_EQ(c.width, 1u);
  EXPECT_EQ(c.height, 1u);
  EXPECT_EQ(c.usage, kTextureUsageRenderAttachment);
  EXPECT_EQ(c.viewFormatCount, 0u);
  EXPECT_EQ(c.alphaMode, kCompositeAlphaAuto);
  EXPECT_EQ(c.device, gpu_device().device);
  EXPECT_EQ(g_ss.entries, (std::vector<std::string>{"vs", "fs"}));
  EXPECT_EQ(g_ss.target_formats, std::vector<uint32_t>{kTextureRGBA8Unorm});
  EXPECT_EQ(gpu_presenter().blit.uniform != nullptr, true);
}

// The refusals run in the order of the creation steps, and each one must undo what was done before
// it. None may leave a configured surface behind, and presenting afterwards has to return false.
TEST_F(PresentFlow, CreateRefusals) {
  // Not GPU-only: nothing is asked of the layer.
  gpu_device().mode = 1;
  EXPECT_FALSE(gpu_create_surface(window(640, 480)));
  EXPECT_EQ(g_ss.surfaces_made, 0u);
  gpu_device().mode = 2;
  // Kinds without a surface source.
  for (u32 kind : {2u, 5u}) {
    SurfaceDescriptor d = window(640, 480);
    d.kind = kind;
    EXPECT_FALSE(gpu_create_surface(d)) << kind;
  }
  EXPECT_EQ(g_ss.surfaces_made, 0u);
  // No surface from the instance.
  g_ss.null_surface = true;
  // No surface came back, so there is nothing to release; the release count of 1 after the next
  // refusal depends on that.
  EXPECT_FALSE(gpu_create_surface(window(640, 480)));
  g_ss.null_surface = false;
  // Capabilities fail, or list no format: the surface goes again.
  g_ss.caps_status = 3;
  EXPECT_FALSE(gpu_create_surface(window(640, 480)));
  EXPECT_EQ(g_ss.surfaces_released, 1u);
  g_ss.caps_status = kStatusSuccess;
  g_ss.formats.clear();
  EXPECT_FALSE(gpu_create_surface(window(640, 480)));
  EXPECT_EQ(g_ss.surfaces_released, 2u);
  EXPECT_TRUE(g_ss.configs.empty());
  EXPECT_FALSE(gpu_has_surface());
  EXPECT_FALSE(gpu_present(view(640, 448, false)));
}

// An unchanged size must not reconfigure, and a resize before any surface exists is ignored. A
// reconfiguration changes only the extent: the format has to stay as the pipeline was built for
// it.
TEST_F(PresentFlow, ResizeReconfiguresOnlyOnChange) {
  gpu_resize_surface(800, 600);  // no surface yet
  EXPECT_TRUE(g_ss.configs.empty());
  ASSERT_TRUE(gpu_create_surface(window(960, 720)));
  gpu_resize_surface(960, 720);
  EXPECT_EQ(g_ss.configs.size(), 1u);
  gpu_resize_surface(1200, 600);
  ASSERT_EQ(g_ss.configs.size(), 2u);
  EXPECT_EQ(g_ss.configs[1].width, 1200u);
  EXPECT_EQ(g_ss.configs[1].height, 600u);
  gpu_resize_surface(0, 0);
  ASSERT_EQ(g_ss.configs.size(), 3u);
  EXPECT_EQ(g_ss.configs[2].width, 1u);
  EXPECT_EQ(g_ss.configs[2].height, 1u);
  EXPECT_EQ(g_ss.configs[2].format, g_ss.configs[0].format);
  EXPECT_EQ(g_ss.configs[2].presentMode, g_ss.configs[0].presentMode);
}

// Five presents walk through the slot and blend rules. The slots swap on each present, starting
// with slot 0. The second and third blend because a field of the same size came before; the first
// has no predecessor, the fourth changes from 640 to 512 wide, and the fifth is not a field.
TEST_F(PresentFlow, SlotsAlternateAndFieldsBlend) {
  ASSERT_TRUE(gpu_create_surface(window(1920, 1080)));
  const u32 slot0 = gpu_display_slot_word(1, 0), slot1 = gpu_display_slot_word(1, 1);
  gpu_set_field_parity(0);
  ASSERT_TRUE(gpu_present(view(640, 448, true)));  // first: nothing to blend with
  gpu_set_field_parity(1);
  ASSERT_TRUE(gpu_present(view(640, 448, true)));
  gpu_set_field_parity(0);
  ASSERT_TRUE(gpu_present(view(640, 448, true)));
  ASSERT_TRUE(gpu_present(view(512, 448, true)));  // size change
  ASSERT_TRUE(gpu_present(view(512, 448, false)));
  ASSERT_EQ(g_ss.uniforms.size(), 5u);
  const BlitUniform* u = g_ss.uniforms.data();
  const u32 cur[5] = {slot0, slot1, slot0, slot1, slot0};
  const u32 blend[5] = {0, 1, 1, 0, 0};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(u[i].current, cur[i]);
    EXPECT_EQ(u[i].previous, cur[i] == slot0 ? slot1 : slot0);
    EXPECT_EQ(u[i].blend, blend[i]);
    // The output size comes from the 4:3 viewport in 1920 x 1080 and does not follow the picture,
    // so it stays the same after the change to 512 wide.
    EXPECT_EQ(u[i].out_width, 1440u);
    EXPECT_EQ(u[i].out_height, 1080u);
    EXPECT_EQ(u[i].options, 0u);
  }
  EXPECT_EQ(u[0].width, 640u);
  EXPECT_EQ(u[0].height, 448u);
  EXPECT_EQ(u[3].width, 512u);
  // One display dispatch per present, writing the slot the blit reads and
  // weaving from the other one.
  ASSERT_EQ(g_ss.params.size(), 5u);
  // The parities are 0, 1, 0 and then 0 again for the fourth present, which does not set it,
  // giving 2, 3, 2, 2. The last is 0 because it is not a field.
  const u32 fmode[5] = {2, 3, 2, 2, 0};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const GpuParams& p = g_ss.params[i];
    EXPECT_EQ(p.w[5], i < 3 ? 640u : 512u);
    EXPECT_EQ(p.w[6], 448u);
    EXPECT_EQ(p.w[7], fmode[i]);
    // The display pass has to write the slot that the blit then reads. If the two disagreed, the
    // window would show the older picture.
    EXPECT_EQ(p.w[8], u[i].current);
    EXPECT_EQ(p.w[9], u[i].previous);
  }
  const std::vector<gpuspy::Call> dispatches = gpuspy::calls_named("Dispatch");
  ASSERT_EQ(dispatches.size(), 5u);
  // One group covers 8 x 8 pixels: 640 / 8 = 80 and 448 / 8 = 56; at 512 wide it is 64.
  EXPECT_EQ(dispatches[0].args, (std::vector<uint64_t>{80, 56, 1}));
  EXPECT_EQ(dispatches[3].args, (std::vector<uint64_t>{64, 56, 1}));
  EXPECT_EQ(gpu_presenter().present_count, 5u);
  EXPECT_EQ(g_ss.presents, 5u);
}

TEST_F(PresentFlow, BlitOptionsReachTheUniform) {
  ASSERT_TRUE(gpu_create_surface(window(640, 480)));
  // The options are process state and not part of the view. gpu_present reads them when it fills
  // the uniform, so they are set before the call and put back to 0 after it.
  ps2::set_blit_options(1);
  ASSERT_TRUE(gpu_present(view(640, 448, false)));
  ps2::set_blit_options(0);
  ASSERT_EQ(g_ss.uniforms.size(), 1u);
  EXPECT_EQ(g_ss.uniforms[0].options, 1u);
}

TEST_F(PresentFlow, PresentDrawsTheBlitIntoTheAcquiredTexture) {
  ASSERT_TRUE(gpu_create_surface(window(1920, 1080)));
  // The frame counter and the submit log are compared as differences, because setup or surface
  // creation may already have added to them.
  const u64 before = presented_frames.load();
  const size_t submits = gpuspy::count("Submit");
  ASSERT_TRUE(gpu_present(view(640, 448, false)));
  EXPECT_EQ(presented_frames.load() - before, 1u);
  // The display dispatch and the blit pass have to share one submit.
  EXPECT_EQ(gpuspy::count("Submit") - submits, 1u);
  EXPECT_EQ(g_ss.presents, 1u);
  ASSERT_EQ(g_ss.render_passes, 1u);
  EXPECT_EQ(g_ss.draws, 1u);
  const WGPURenderPassColorAttachment& ca = g_ss.attachments[0];
  EXPECT_EQ(ca.view, fake<WGPUTextureView>(0x6001));  // a view of the acquired texture
  EXPECT_EQ(ca.loadOp, kLoadOpClear);
  EXPECT_EQ(ca.storeOp, kStoreOpStore);
  // For a 2D attachment the depth slice must carry the undefined marker; a zero-initialised field
  // would mean slice 0 of a 3D texture.
  EXPECT_EQ(ca.depthSlice, kDepthSliceUndefined);
  // The clear paints the margins outside the viewport, so it has to be opaque black and not
  // transparent.
  EXPECT_EQ(ca.clearValue.r, 0.0);
  EXPECT_EQ(ca.clearValue.g, 0.0);
  EXPECT_EQ(ca.clearValue.b, 0.0);
  EXPECT_EQ(ca.clearValue.a, 1.0);
  ASSERT_EQ(g_ss.viewports.size(), 1u);
  EXPECT_EQ(g_ss.viewports[0], (std::vector<float>{240, 0, 1440, 1080, 0, 1}));
  EXPECT_EQ(g_ss.textures_released, 1u);
  EXPECT_EQ(g_ss.views_released, 1u);

  // After a resize the pass follows the new surface.
  gpu_resize_surface(1280, 1024);
  ASSERT_TRUE(gpu_present(view(640, 448, false)));
  ASSERT_EQ(g_ss.viewports.size(), 2u);
  // The 4:3 picture in 1280 x 1024 is 1280 * 3 / 4 = 960 high and starts at (1024 - 960) / 2 = 32.
  EXPECT_EQ(g_ss.viewports[1], (std::vector<float>{0, 32, 1280, 960, 0, 1}));
}

// The texture is 1 pixel wide although the window reports 0. The viewport has to be worked out
// from the clamped size, or it would not match the texture it is drawn into.
TEST_F(PresentFlow, MinimisedWindowKeepsTheViewportInsideTheTexture) {
  ASSERT_TRUE(gpu_create_surface(window(0, 500)));
  ASSERT_TRUE(gpu_present(view(640, 448, false)));
  ASSERT_EQ(g_ss.viewports.size(), 1u);
  const std::vector<float>& v = g_ss.viewports[0];
  EXPECT_LE(v[0] + v[2], 1.0f);
  EXPECT_LE(v[1] + v[3], 500.0f);
}

TEST_F(PresentFlow, AcquireStatuses) {
  ASSERT_TRUE(gpu_create_surface(window(640, 480)));
  struct Row {
    uint32_t status;
    bool shown;
  } rows[] = {
      {kSurfaceTextureOptimal, true},  {kSurfaceTextureSuboptimal, true}, {kSurfaceTextureTimeout, false},
      {kSurfaceTextureOutdated, false}, {kSurfaceTextureLost, false},     {kSurfaceTextureError, false},
  };
  // The fake hands the statuses out in acquire order, so the loop below must present exactly once
  // per row to stay in step.
  for (const Row& r : rows) g_ss.statuses.push_back(r.status);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.status);
    // Some compute work of the frame.
    GpuParams p{};
    // Leaves a dispatch pending, so each present has work to submit even when no texture can be
    // drawn.
    gpu_push_dispatch(GpuDispatch{kPipeUpload, 1, 1, gpu_push_params(p), 1});
    const u64 frames = presented_frames.load();
    const size_t submits = gpuspy::count("Submit"), passes = g_ss.render_passes, presents = g_ss.presents,
                 configs = g_ss.configs.size(), released = g_ss.textures_released;
    // A failed acquire is not an error to the caller: the frame is skipped, the surface is
    // configured again at its old size, and the result is still true. False means there is no
    // surface.
    EXPECT_TRUE(gpu_present(view(640, 448, false)));
    EXPECT_EQ(gpuspy::count("Submit") - submits, 1u);  // the compute work runs either way
    EXPECT_EQ(g_ss.render_passes - passes, r.shown ? 1u : 0u);
    EXPECT_EQ(g_ss.presents - presents, r.shown ? 1u : 0u);
    EXPECT_EQ(presented_frames.load() - frames, r.shown ? 1u : 0u);
    EXPECT_EQ(g_ss.configs.size() - configs, r.shown ? 0u : 1u);
    // A texture that came is always given back.
    EXPECT_EQ(g_ss.textures_released - released, r.status == kSurfaceTextureTimeout ? 0u : 1u);
    if (!r.shown) {
      EXPECT_EQ(g_ss.configs.back().width, 640u);
      EXPECT_EQ(g_ss.configs.back().height, 480u);
    }
  }
  EXPECT_TRUE(gpu_device().dispatch_list.empty());
  EXPECT_EQ(gpu_presenter().present_count, 6u);  // failed acquires still advance the slots
}

// ---------------------------------------------------------------------------
// The blit program on the device, drawn into an offscreen RGBA8 texture

constexpr u32 kSourceWords = 16384;
constexpr u32 kPrevious = 8192;  // word offset of the second picture
constexpr u32 kOpaqueBlack = 0xFF000000u;

// Packs the bytes as an RGBA8 texel reads on a little-endian machine, with alpha at 255. rgb(200,
// 100, 40) is 0xFF2864C8.
u32 rgb(u32 r, u32 g, u32 b) { return r | (g << 8) | (b << 16) | 0xFF000000u; }
// k is 0 for red, 1 for green and 2 for blue.
u32 channel(u32 c, int k) { return (c >> (8 * k)) & 0xFF; }

class BlitRender : public testing::Test {
 protected:
  void SetUp() override {
    // The backend has to be named before gpu_init, which creates the device.
    testsupport::set_env("PS2_BACKEND", "vulkan");
    ASSERT_TRUE(gpu_init(2));
    GpuDevice& d = gpu_device();
    a = d.api;
    WGPUBufferDescriptor bd{};
    bd.usage = kBufferStorage | kBufferCopyDst;
    bd.size = kSourceWords * 4;
    source = a->wgpuDeviceCreateBuffer(d.device, &bd);
    ASSERT_NE(source, nullptr);
    // The pipeline is built for RGBA8Unorm, so render must create its target in that same format.
    ASSERT_TRUE(gpu_blit_create(*a, d.device, kTextureRGBA8Unorm, source, bd.size, blit));
  }
  void TearDown() override {
    gpu_blit_release(*a, blit);
    // WebGPU validation errors do not come back from the calls that cause them. They are looked
    // for in the captured log, so a test with correct pixels still fails if the device complained.
    for (const std::string& line : capture.lines()) EXPECT_EQ(line.find("[gpu] error"), std::string::npos) << line;
  }
  // word counts 32-bit words, and word plus the picture size must stay within kSourceWords. A
  // picture at word 0 may hold up to 8192 pixels before it runs into the one at kPrevious.
  void write(u32 word, const std::vector<u32>& px) {
    const GpuDevice& d = gpu_device();
    a->wgpuQueueWriteBuffer(d.queue, source, u64{word} * 4, px.data(), px.size() * 4);
  }
  // Draws the pictures at words 0 (current) and kPrevious into a w x h
  // target and returns its pixels, R in the low byte.
  std::vector<u32> render(u32 width, u32 height, u32 w, u32 h, bool wide, u32 blend, u32 options) {
    const GpuDevice& d = gpu_device();
    const BlitViewport vp = gpu_blit_viewport(w, h, wide);
    // Field order matters in this positional initialiser: picture size, current word, previous
    // word, blend, output size, options.
    const BlitUniform u{width, height, 0, kPrevious, blend, vp.out_width, vp.out_height, options};
    a->wgpuQueueWriteBuffer(d.queue, blit.uniform, 0, &u, sizeof u);

    WGPUTextureDescriptor td{};
    td.usage = kTextureUsageRenderAttachment | kTextureUsageCopySrc;
    td.dimension = kTextureDimension2D;
    td.size = {w, h, 1};
    td.format = kTextureRGBA8Unorm;
    td.mipLevelCount = 1;
    td.sampleCount = 1;
    WGPUTexture tex = a->wgpuDeviceCreateTexture(d.device, &td);
    WGPUTextureView view = a->wgpuTextureCreateView(tex, nullptr);
    // WebGPU requires the bytes per row of a texture copy to be a multiple of 256. A 40 pixel row
    // is 160 bytes and takes 256.
    const u32 row = (w * 4 + 255) / 256 * 256;
    WGPUBufferDescriptor bd{};
    bd.usage = kBufferCopySrc | kBufferCopyDst;
    bd.size = u64{row} * h;
    WGPUBuffer out = a->wgpuDeviceCreateBuffer(d.device, &bd);

    WGPUCommandEncoder enc = a->wgpuDeviceCreateCommandEncoder(d.device, nullptr);
    gpu_blit_record(*a, enc, view, blit, vp);
    WGPUTexelCopyTextureInfo src{tex, 0, {0, 0, 0}, 0};
    WGPUTexelCopyBufferInfo dst{{0, row, h}, out};
    WGPUExtent3D extent{w, h, 1};
    a->wgpuCommandEncoderCopyTextureToBuffer(enc, &src, &dst, &extent);
    WGPUCommandBuffer cmd = a->wgpuCommandEncoderFinish(enc, nullptr);
    a->wgpuQueueSubmit(d.queue, 1, &cmd);
    a->wgpuCommandBufferRelease(cmd);
    a->wgpuCommandEncoderRelease(enc);

    // The non-zero fill keeps a buffer that was not filled from passing for black pixels.
    std::vector<u32> raw(size_t{row / 4} * h, 0x12345678u);
    EXPECT_TRUE(gpu_read_buffer_sync(out, bd.size, raw.data(), 0));
    std::vector<u32> px(size_t{w} * h);
    // Drops the row padding: at 40 pixels wide each raw row holds 64 words and the first 40 are
    // kept.
    for (u32 y = 0; y < h; ++y)
      std::memcpy(&px[size_t{y} * w], &raw[size_t{y} * (row / 4)], w * 4);
    a->wgpuBufferRelease(out);
    a->wgpuTextureViewRelease(view);
    a->wgpuTextureDestroy(tex);
    a->wgpuTextureRelease(tex);
    return px;
  }

  // Built with the fixture, before SetUp runs, so messages from gpu_init are caught too.
  testsupport::StderrCapture capture;
  const WebGpuApi* a = nullptr;
  WGPUBuffer source = nullptr;
  GpuBlit blit;
};

// Where an output pixel samples along one axis: the texel it starts from and
// the weight of the next one, as the sharp bilinear rule says.
struct AxisSample {
  int origin;
  double f;
  bool inner;  // well inside the flat half of its texel
};

// Restates the shader's rule in double precision. s is the whole-number scale, d the distance from
// the texel centre and r the half width of the flat part; only the excess beyond r is stretched by
// s into a blend. With 12 texels on 32 pixels, s = 2 and r = 0.25. Pixel 1 has t = 0.5625, d =
// 0.0625, so it is texel 0 exactly. Pixel 0 has t = 0.1875, d = -0.3125, so q = -0.125: origin -1
// with weight 0.875 for texel 0.
AxisSample axis_sample(double u, u32 size, u32 out) {
  const double s = std::max(std::floor(static_cast<double>(out) / size), 1.0);
  const double t = u * size;
  const double d = t - std::floor(t) - 0.5;
  const double r = 0.5 - 0.5 / s;
  const double q = std::floor(t) + (d - std::clamp(d, -r, r)) * s;
  // The 0.01 margin keeps pixels near the border of the flat part out of the exact comparison,
  // where the shader's float rounding could fall on the other side.
  return {static_cast<int>(std::floor(q)), q - std::floor(q), std::abs(d) < r - 0.01};
}

TEST_F(BlitRender, SharpBilinearKeepsTexelInsidesExact) {
  // A 12 x 9 picture in a 32 x 24 viewport (surface 40 x 24): scale (2, 2).
  constexpr u32 W = 12, H = 9;
  // Coordinates are clamped because axis_sample may return origin -1, and origin + 1 may be W or
  // H; the edge texel repeats there. Red and green stay below 256 (at most 227 and 211), and blue
  // is masked to a byte.
  auto colour = [](int x, int y) {
    x = std::clamp(x, 0, int{W} - 1), y = std::clamp(y, 0, int{H} - 1);
    return rgb(20 * x + 7, 25 * y + 11, (x * y * 13) & 0xFF);
  };
  std::vector<u32> pic(W * H);
  for (u32 y = 0; y < H; ++y)
    for (u32 x = 0; x < W; ++x) pic[y * W + x] = colour(int(x), int(y));
  write(0, pic);
  const std::vector<u32> px = render(W, H, 40, 24, false, 0, 0);
  int exact = 0, mixed = 0;
  for (u32 y = 0; y < 24; ++y)
    for (u32 x = 0; x < 40; ++x) {
      const u32 got = px[y * 40 + x];
      // The 4:3 picture in 40 x 24 is 32 wide, leaving (40 - 32) / 2 = 4 columns on each side.
      if (x < 4 || x >= 36) {
        EXPECT_EQ(got, kOpaqueBlack) << x << "," << y;  // pillarbox margins
        continue;
      }
      // The 0.5 samples at the pixel centre, and the 4 takes off the left margin.
      const AxisSample sx = axis_sample((x - 4 + 0.5) / 32.0, W, 32);
      const AxisSample sy = axis_sample((y + 0.5) / 24.0, H, 24);
      if (sx.inner && sy.inner) {
        ++exact;
        EXPECT_EQ(got, colour(sx.origin, sy.origin)) << x << "," << y;
        continue;
      }
      ++mixed;
      for (int k = 0; k < 3; ++k) {
        const double c00 = channel(colour(sx.origin, sy.origin), k), c10 = channel(colour(sx.origin + 1, sy.origin), k);
        const double c01 = channel(colour(sx.origin, sy.origin + 1), k);
        const double c11 = channel(colour(sx.origin + 1, sy.origin + 1), k);
        const double top = c00 + (c10 - c00) * sx.f, bottom = c01 + (c11 - c01) * sx.f;
        const double want = top + (bottom - top) * sy.f;
        // The tolerance covers the shader's float precision and the rounding to 8 bits.
        EXPECT_NEAR(double(channel(got, k)), want, 1.5) << x << "," << y << " channel " << k;
      }
      EXPECT_EQ(got >> 24, 0xFFu);
    }
  // Guards against a rule that sends nearly all pixels down one branch. Half the 32 columns and
  // half the 24 rows are inner, so 16 * 12 = 192 pixels compare exactly and the other 576 of 768
  // are mixed.
  EXPECT_GT(exact, 150);
  EXPECT_GT(mixed, 300);
}

// Flat pictures take the scaling out of the result, leaving the plain mean: (200 + 100) / 2 = 150,
// (100 + 50) / 2 = 75, (40 + 240) / 2 = 140. The 8 x 6 target is exactly 4:3, so there are no
// margins to skip. With blend at 0 the second picture must have no effect at all.
TEST_F(BlitRender, BlendAveragesTheSlots) {
  constexpr u32 W = 4, H = 3;
  write(0, std::vector<u32>(W * H, rgb(200, 100, 40)));
  write(kPrevious, std::vector<u32>(W * H, rgb(100, 50, 240)));
  for (u32 c : render(W, H, 8, 6, false, 1, 0)) {
    EXPECT_NEAR(double(channel(c, 0)), 150, 1);
    EXPECT_NEAR(double(channel(c, 1)), 75, 1);
    EXPECT_NEAR(double(channel(c, 2)), 140, 1);
    EXPECT_EQ(c >> 24, 0xFFu);
  }
  for (u32 c : render(W, H, 8, 6, false, 0, 0)) EXPECT_EQ(c, rgb(200, 100, 40));
}

TEST_F(BlitRender, WideLetterboxLeavesBlackBands) {
  // 40 x 30 at 16:9: a 40 x 22.5 viewport from y = 3.75.
  constexpr u32 W = 16, H = 9;
  write(0, std::vector<u32>(W * H, rgb(10, 220, 130)));
  const std::vector<u32> px = render(W, H, 40, 30, true, 0, 0);
  // A row is drawn when its centre lies in the viewport, which runs from 3.75 to 26.25. Row 3
  // (centre 3.5) is out, row 4 (4.5) is in, row 25 (25.5) is in and row 26 (26.5) is out.
  for (u32 y = 0; y < 30; ++y)
    for (u32 x = 0; x < 40; ++x)
      EXPECT_EQ(px[y * 40 + x], y < 4 || y >= 26 ? kOpaqueBlack : rgb(10, 220, 130)) << x << "," << y;
}

TEST_F(BlitRender, EdgeSmoothingSoftensOnlyEdges) {
  // One picture pixel per output pixel; a diagonal step edge.
  constexpr u32 W = 16, H = 12;
  std::vector<u32> pic(W * H);
  for (u32 y = 0; y < H; ++y)
    for (u32 x = 0; x < W; ++x) pic[y * W + x] = x > y ? rgb(255, 255, 255) : rgb(0, 0, 0);
  write(0, pic);
  const std::vector<u32> plain = render(W, H, W, H, false, 0, 0);
  const std::vector<u32> smooth = render(W, H, W, H, false, 0, 1);
  // At scale 1 each pixel centre falls on a texel centre, so without smoothing the picture must
  // come back bit for bit. That also makes any change in smooth the work of the option.
  EXPECT_EQ(plain, pic);
  int softened = 0;
  for (u32 y = 0; y < H; ++y)
    for (u32 x = 0; x < W; ++x) {
      const u32 c = smooth[y * W + x];
      const int dist = int(x) - int(y);
      // The step lies between dist 0 and dist 1; pixels more than two away from the diagonal must
      // keep their exact value.
      if (dist > 2 || dist < -2) {
        EXPECT_EQ(c, pic[y * W + x]) << x << "," << y;  // flat areas untouched
      }
      if (channel(c, 0) != 0 && channel(c, 0) != 255) ++softened;
      EXPECT_EQ(channel(c, 0), channel(c, 1));  // grey stays grey
      EXPECT_EQ(c >> 24, 0xFFu);
    }
  // Without this the test would also pass if the option did nothing.
  EXPECT_GT(softened, 4);
}

}  // namespace
