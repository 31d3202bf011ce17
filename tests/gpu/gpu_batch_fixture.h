/*
 * Builds GS register values and vertices by hand and feeds them to the batch code, so that a test
 * can inspect the recorded words. The free functions pack fields into 64-bit registers and floats
 * into fixed point. BatchTest owns one register set: reset puts it and the shared batch and device
 * lists into a known state, draw submits primitives, and the accessors read the result. A test
 * that edits regs itself calls bump before drawing, as draw does not.
 */
#pragma once
// GS register state and vertices for the set-up and flush tests, which run
// without a device: they read the batch and the arenas directly.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "gpu/gpu_batch.h"
#include "gpu/gpu_device.h"
#include "gs/counters.h"
#include "gs/regs.h"

namespace gpu_test {

using ps2::gs::Context;
using ps2::gs::Regs;
using ps2::gs::Vertex;

inline u64 frame_reg(u32 fbp, u32 fbw, u32 psm, u32 fbmsk = 0) {
  return u64{fbp} | u64{fbw} << 16 | u64{psm} << 24 | u64{fbmsk} << 32;
}
inline u64 zbuf_reg(u32 zbp, u32 psm, bool zmsk) { return u64{zbp} | u64{psm} << 24 | u64{zmsk} << 32; }
inline u64 scissor_reg(u32 x0, u32 x1, u32 y0, u32 y1) {
  return u64{x0} | u64{x1} << 16 | u64{y0} << 32 | u64{y1} << 48;
}
inline u64 tex0_reg(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th) {
  return u64{tbp} | u64{tbw} << 14 | u64{psm} << 20 | u64{tw} << 26 | u64{th} << 30;
}
inline u64 clamp_reg(u32 wms, u32 wmt, u32 minu = 0, u32 maxu = 0, u32 minv = 0, u32 maxv = 0) {
  return u64{wms} | u64{wmt} << 2 | u64{minu} << 4 | u64{maxu} << 14 | u64{minv} << 24 | u64{maxv} << 34;
}

// PRIM bits.
constexpr u64 kIIP = 1 << 3, kTME = 1 << 4, kFST = 1 << 8;

// A vertex at pixel (x, y) with offset 0 (12.4 positions).
inline Vertex vtx(float x, float y, u32 rgba = 0x80808080, u32 z = 0) {
  // Positions go through i32 first because converting a negative float straight to unsigned is
  // undefined; x = 1.5 gives 24 and x = -1 gives 0xFFFFFFF0.
  Vertex v{};
  v.x = static_cast<u32>(static_cast<i32>(x * 16.0f));
  v.y = static_cast<u32>(static_cast<i32>(y * 16.0f));
  v.z = z;
  v.rgba = rgba;
  v.q = std::bit_cast<u32>(1.0f);
  return v;
}
inline Vertex uv(Vertex v, float u, float vv) {
  // Texel coordinates are converted straight to unsigned, so they must not be negative. The draw
  // needs kFST in its flags for them to be used in place of s, t and q.
  v.u = static_cast<u32>(u * 16.0f);
  v.v = static_cast<u32>(vv * 16.0f);
  return v;
}
inline Vertex stq(Vertex v, float s, float t, float q) {
  v.s = std::bit_cast<u32>(s);
  v.t = std::bit_cast<u32>(t);
  v.q = std::bit_cast<u32>(q);
  return v;
}

inline float f32(u32 w) { return std::bit_cast<float>(w); }

// Fresh batch, arenas and a 640 x 448 CT32 target at block 0 without depth.
class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(1); }

  // Can be called again within a test to start over at another scale. The batch and device are
  // shared between tests, so whatever is not cleared here would carry over.
  void reset(u32 scale) {
    ps2::gpu::gpu_batch_reset();
    ps2::gpu::GpuDevice& d = ps2::gpu::gpu_device();
    d.scale = scale;
    d.data_words.clear();
    d.params_list.clear();
    d.dispatch_list.clear();
    d.ops.clear();
    d.profile_records.clear();
    d.tile_count.clear();
    d.tile_cursor.clear();
    d.texflush_count = 0;
    d.clut_slot = 0;
    std::memset(&regs, 0, sizeof(regs));
    // With PRMODECONT at 1 the drawing attributes come from PRIM, the one register draw sets.
    regs.prmodecont = 1;
    regs.ctx[0].frame = frame_reg(0, 10, 0x00);
    regs.ctx[0].zbuf = zbuf_reg(0x100, 0, true);
    regs.ctx[0].scissor = scissor_reg(0, 2047, 0, 2047);
    bump();
  }

  // Register writes advance the state generation.
  void bump() { ++ps2::gs::detail::generation; }

  void draw(u64 prim, std::vector<Vertex> v) {
    regs.prim = prim;
    ps2::gpu::gpu_draw_prim(regs, v.data(), static_cast<u32>(v.size()));
  }
  void sprite(float x0, float y0, float x1, float y1, u64 flags = 0) {
    draw(6 | flags, {vtx(x0, y0), vtx(x1, y1)});
  }

  ps2::gpu::GpuBatch& batch() { return ps2::gpu::gpu_batch(); }
  ps2::gpu::GpuDevice& dev() { return ps2::gpu::gpu_device(); }
  u32 prims() { return batch().prim_count(); }
  const u32* rec(u32 i) { return &batch().prims[size_t{i} * ps2::gpu::kPrimWords]; }
  ps2::gpu::GpuRect box(u32 i) {
    // Each corner is one word, x in the low half and y in the high half: 0x000A0005 is (5, 10).
    const u32* r = rec(i);
    return {static_cast<i32>(r[2] & 0xFFFF), static_cast<i32>(r[2] >> 16), static_cast<i32>(r[3] & 0xFFFF),
            static_cast<i32>(r[3] >> 16)};
  }
  u32 raster_dispatches() {
    u32 c = 0;
    for (const auto& d : dev().dispatch_list) c += d.pipeline == ps2::gpu::kPipeRaster;
    return c;
  }

  Regs regs{};
};

}  // namespace gpu_test
