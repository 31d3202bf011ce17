#include "gpu/gpu.h"
#include "gs/capture.h"
#include "gs/counters.h"
#include "gs/gs.h"
#include "gs/sw_raster.h"

namespace ps2::gs {

namespace {

// Vertices per PRIM type: point, line, line strip, triangle, strip, fan,
// sprite, and the reserved type, which kicks at every vertex.
constexpr u8 kVerticesNeeded[8] = {1, 2, 2, 3, 3, 3, 2, 1};

enum PrimType : u32 { kLineStrip = 2, kTriStrip = 4, kTriFan = 5 };

PrimitiveObserver observer = nullptr;

}  // namespace

u64 primitive_count() { return detail::primitives; }

void set_primitive_observer(PrimitiveObserver o) { observer = o; }

void push_vertex(u32 x, u32 y, u32 z, u8 fog, bool kick) {
  // A count from a save state is not trusted to index the queue.
  const i32 count = regs.vertex_count;
  const i32 slot = count < 0 ? 0 : (count > 2 ? 2 : count);
  regs.vertex_count = slot + 1;
  Vertex& v = regs.vq[slot];
  v.x = x;
  v.y = y;
  v.z = z;
  v.f = fog;
  v.rgba = static_cast<u32>(regs.rgbaq);
  v.q = static_cast<u32>(regs.rgbaq >> 32);
  v.s = static_cast<u32>(regs.st);
  v.t = static_cast<u32>(regs.st >> 32);
  v.u = static_cast<u32>(regs.uv & 0x3FFF);
  v.v = static_cast<u32>((regs.uv >> 16) & 0x3FFF);
  assemble_primitive(kick);
}

void assemble_primitive(bool kick) {
  const u32 type = static_cast<u32>(regs.prim & 7);
  const u32 n = kVerticesNeeded[type];
  if (regs.vertex_count < static_cast<i32>(n)) return;

  if (kick) {
    const u32 mode = gpu_mode();
    if (mode != 2) sw_draw_primitive(regs, regs.vq, static_cast<int>(n));
    if (mode != 0) gpu_draw(regs, regs.vq, n);
    capture_draw(regs, n);
    if (observer) observer(regs, regs.vq, n);
    ++detail::primitives;
  }

  switch (type) {
    case kTriFan:
      regs.vq[1] = regs.vq[2];  // vertex 0 is the fan's centre
      regs.vertex_count = 2;
      break;
    case kTriStrip:
      regs.vq[0] = regs.vq[1];
      regs.vq[1] = regs.vq[2];
      regs.vertex_count = 2;
      break;
    case kLineStrip:
      regs.vq[0] = regs.vq[1];
      regs.vertex_count = 1;
      break;
    default:
      regs.vertex_count = 0;
      break;
  }
}

}  // namespace ps2::gs
