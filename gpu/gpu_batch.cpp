// Primitive set-up and the draw-time hazards that cut batches: the raster
// dispatch runs a whole batch in parallel per tile, so every ordering
// dependency between a primitive and the batch is resolved here.
#include "gpu/gpu_batch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gpu/gpu.h"
#include "gpu/gpu_device.h"
#include "gpu/gpu_transfer.h"
#include "gs/gs.h"

namespace ps2::gpu {
namespace {

// The pending batch. gpu_draw_prim appends to it, and the hazard helpers below compare new
// primitives against what it already holds.
GpuBatch g_batch;
// Register state packed for the latest primitive, kept between calls so that a run of primitives
// with unchanged state skips build_setup.
GpuCurrentSetup g_cur;
GpuPageTracking g_pages;
GpuFlushStats g_flush_stats;

// A shift by 64 is undefined in C++, so a count of 64 or more takes the full mask instead of
// computing 1 << count.
inline u64 bits(u64 v, u32 lo, u32 count) { return (v >> lo) & ((count >= 64) ? ~0ull : ((1ull << count) - 1)); }
inline u32 fbits(float f) { return std::bit_cast<u32>(f); }
inline float bfloat(u32 w) { return std::bit_cast<float>(w); }

// Float to integer without undefined behaviour; NaN becomes 0.
inline i32 to_i32(double v) {
  // NaN is the one value that differs from itself. It has to be caught first, because it would
  // pass both range tests below and reach the cast.
  if (!(v == v)) return 0;
  if (v < -1073741824.0) return -1073741824;
  if (v > 1073741824.0) return 1073741824;
  return static_cast<i32>(v);
}

// Whole pixels below and above a 12.4 fixed-point position.
inline i32 fx_floor(i32 v) { return v >> 4; }
// Adding 15 before the arithmetic shift rounds up: 17 (1.0625 pixels) gives 32 >> 4 = 2, while 16
// gives 31 >> 4 = 1. Negative values work too, -8 giving 7 >> 4 = 0.
inline i32 fx_ceil(i32 v) { return (v + 15) >> 4; }
inline i32 floor_div(i32 a, i32 d) {
  if (d == 1) return a;
  const i32 q = a / d;
  // C++ division truncates toward zero, so a negative inexact quotient is one too high: -3 / 2 is
  // -1 and becomes -2. The divisor must be positive.
  return (a % d != 0 && a < 0) ? q - 1 : q;
}

// Formats treated as one addressing layout when a texture is compared with the frame buffer. They
// all take the default 64x32 page in page_shifts.
inline bool family32(u32 psm) { return psm == 0x00 || psm == 0x01 || psm == 0x1B || psm == 0x24 || psm == 0x2C; }

// log2 of the page width and height in pixels.
inline void page_shifts(u32 psm, u32& ws, u32& hs) {
  switch (psm) {
    case 0x02: case 0x0A: case 0x32: case 0x3A: ws = 6; hs = 6; return;
    case 0x13: ws = 7; hs = 6; return;
    case 0x14: ws = 7; hs = 7; return;
    default: ws = 6; hs = 5; return;
  }
}

// Packs the registers into the words of g_cur. `prim` is the merged value made by gpu_draw_prim,
// not r.prim, and its bit 9 picks the drawing context. Setups are compared word for word later, so
// equal state must always pack to equal words.
void build_setup(const ps2::gs::Regs& r, u64 prim, u32 clut_slot) {
  const ps2::gs::Context& c = r.ctx[(prim >> 9) & 1];
  u32* w = g_cur.words;
  u32 f = 0;
  if (prim & (1u << 3)) f |= F_IIP;
  if (prim & (1u << 4)) f |= F_TME;
  if (prim & (1u << 5)) f |= F_FGE;
  if (prim & (1u << 6)) f |= F_ABE;
  if (prim & (1u << 8)) f |= F_FST;
  if (bits(c.zbuf, 32, 1)) f |= F_ZMSK;
  if (bits(c.test, 0, 1)) f |= F_ATE;
  if (bits(c.test, 14, 1)) f |= F_DATE;
  if (bits(c.test, 15, 1)) f |= F_DATM;
  if (bits(c.test, 16, 1)) f |= F_ZTE;
  if (bits(r.pabe, 0, 1)) f |= F_PABE;
  if (bits(r.colclamp, 0, 1)) f |= F_COLCLAMP;
  if (bits(c.fba, 0, 1)) f |= F_FBA;
  if (bits(c.tex0, 34, 1)) f |= F_TCC;
  if (bits(c.tex1, 5, 1)) f |= F_BILINEAR;
  if (bits(r.texa, 15, 1)) f |= F_AEM;
  w[S_FLAGS] = f;
  // The register counts in units of 32 blocks, while S_FBP and S_ZBP hold 64-word blocks like the
  // texture base, so the three can be compared directly. A field of 70 becomes block 2240.
  w[S_FBP] = static_cast<u32>(bits(c.frame, 0, 9)) * 32;
  w[S_FBW] = static_cast<u32>(bits(c.frame, 16, 6));
  w[S_FPSM] = static_cast<u32>(bits(c.frame, 24, 6));
  w[S_FBMSK] = static_cast<u32>(bits(c.frame, 32, 32));
  w[S_ZBP] = static_cast<u32>(bits(c.zbuf, 0, 9)) * 32;
  const u32 zfmt = static_cast<u32>(bits(c.zbuf, 24, 4));
  // Restores the upper format bits that the register field leaves out: 1 becomes 0x31 and 10
  // becomes 0x3A, the values page_shifts expects.
  w[S_ZPSM] = zfmt | 0x30;
  // gpu_prim_texel_bounds reads the wrap modes back from bits 24-25 (horizontal) and 26-27
  // (vertical), so this packing and those shifts must agree.
  w[S_MODES] = static_cast<u32>(bits(c.test, 1, 3)) | static_cast<u32>(bits(c.test, 12, 2)) << 4 |
               static_cast<u32>(bits(c.test, 17, 2)) << 8 | static_cast<u32>(bits(c.alpha, 0, 8)) << 12 |
               static_cast<u32>(bits(c.tex0, 35, 2)) << 20 | static_cast<u32>(bits(c.clamp, 0, 4)) << 24 |
               static_cast<u32>(bits(r.scanmsk, 0, 2)) << 28;
  w[S_AREF] = static_cast<u32>(bits(c.test, 4, 8));
  w[S_FIX] = static_cast<u32>(bits(c.alpha, 32, 8));
  w[S_SCAX] = static_cast<u32>(bits(c.scissor, 0, 11)) | static_cast<u32>(bits(c.scissor, 16, 11)) << 16;
  w[S_SCAY] = static_cast<u32>(bits(c.scissor, 32, 11)) | static_cast<u32>(bits(c.scissor, 48, 11)) << 16;
  w[S_TBP] = static_cast<u32>(bits(c.tex0, 0, 14));
  w[S_TBW] = static_cast<u32>(bits(c.tex0, 14, 6));
  w[S_TPSM] = static_cast<u32>(bits(c.tex0, 20, 6));
  // The size exponents are capped at 10, which limits a texture side to 1024 texels and keeps the
  // 1 << tw shifts small.
  w[S_TWTH] = std::min<u32>(static_cast<u32>(bits(c.tex0, 26, 4)), 10) |
              std::min<u32>(static_cast<u32>(bits(c.tex0, 30, 4)), 10) << 8;
  w[S_CPSM] = static_cast<u32>(bits(c.tex0, 51, 4));
  w[S_CSA] = static_cast<u32>(bits(c.tex0, 56, 5));
  w[S_MINMAXU] = static_cast<u32>(bits(c.clamp, 4, 10)) | static_cast<u32>(bits(c.clamp, 14, 10)) << 16;
  w[S_MINMAXV] = static_cast<u32>(bits(c.clamp, 24, 10)) | static_cast<u32>(bits(c.clamp, 34, 10)) << 16;
  w[S_TA] = static_cast<u32>(bits(r.texa, 0, 8)) | static_cast<u32>(bits(r.texa, 32, 8)) << 8;
  w[S_FOGCOL] = static_cast<u32>(bits(r.fogcol, 0, 24));
  w[S_CLUT] = clut_slot;
  w[S_ZMAX] = zfmt == 1 ? 0xFFFFFFu : (zfmt == 2 || zfmt == 10) ? 0xFFFFu : 0xFFFFFFFFu;
  w[S_DEC] = 0xFFFFFFFFu;

  g_cur.target_key = gpu_target_key(w[S_FBP], w[S_FBW], w[S_FPSM], w[S_ZBP], w[S_ZPSM]);
  g_cur.tex_span = {};
  if (f & F_TME) {
    const u32 tw = w[S_TWTH] & 0xFF, th = (w[S_TWTH] >> 8) & 0xFF;
    // The clamp maximum can lie beyond the nominal size, so the span takes the larger extent. With
    // a 64-texel width and a maximum of 99, wext is 100. The wrap mode is ignored, which can only
    // make the span larger.
    const i32 wext = std::max<i32>(1 << tw, static_cast<i32>(w[S_MINMAXU] >> 16) + 1);
    const i32 hext = std::max<i32>(1 << th, static_cast<i32>(w[S_MINMAXV] >> 16) + 1);
    gpu_page_span(g_cur.tex_span.start, g_cur.tex_span.end, w[S_TBP], w[S_TBW], w[S_TPSM], 0, 0, wext - 1,
                  hext - 1);
  }
}

inline i32 sx0(const u32* w) { return static_cast<i32>(w[S_SCAX] & 0xFFFF); }
inline i32 sx1(const u32* w) { return static_cast<i32>(w[S_SCAX] >> 16); }
inline i32 sy0(const u32* w) { return static_cast<i32>(w[S_SCAY] & 0xFFFF); }
inline i32 sy1(const u32* w) { return static_cast<i32>(w[S_SCAY] >> 16); }

// Both corners are inclusive, so rectangles that share a single row or column of pixels do meet.
inline bool rects_meet(const GpuRect& a, const GpuRect& b) {
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}
inline bool spans_meet(const GpuSpan& a, const GpuSpan& b) { return gpu_spans_overlap(a.start, a.end, b.start, b.end); }

// Vertex n owns three consecutive words: 15-17, 18-20 or 21-23.
void put_stq(u32* rec, u32 n, float s, float t, float q) {
  rec[15 + 3 * n] = fbits(s);
  rec[16 + 3 * n] = fbits(t);
  rec[17 + 3 * n] = fbits(q);
}

}  // namespace

GpuBatch& gpu_batch() { return g_batch; }
GpuCurrentSetup& gpu_current_setup() { return g_cur; }
GpuPageTracking& gpu_page_tracking() { return g_pages; }
GpuFlushStats& gpu_flush_stats() { return g_flush_stats; }

// Assigns fresh objects in place, so references handed out by the accessors above stay valid.
// Anything still pending in the batch is discarded, not drawn.
void gpu_batch_reset() {
  g_batch = GpuBatch{};
  g_cur = GpuCurrentSetup{};
  g_pages = GpuPageTracking{};
  g_flush_stats = GpuFlushStats{};
}

// Five fields side by side fill 46 bits (14 + 6 + 6 + 14 + 6). A real key therefore never equals
// ~0, which gpu_draw_prim treats as a batch without a target.
u64 gpu_target_key(u32 fbp, u32 fbw, u32 fpsm, u32 zbp, u32 zpsm) {
  return (u64{fbp} & 0x3FFF) | (u64{fbw} & 0x3F) << 14 | (u64{fpsm} & 0x3F) << 20 | (u64{zbp} & 0x3FFF) << 26 |
         (u64{zpsm} & 0x3F) << 40;
}

void gpu_page_dims(u32 psm, u32& pw, u32& ph) {
  u32 ws, hs;
  page_shifts(psm, ws, hs);
  pw = 1u << ws;
  ph = 1u << hs;
}

u64 gpu_page_offset(u32 bw, u32 psm, i32 x, i32 y) {
  u32 ws, hs;
  page_shifts(psm, ws, hs);
  // Pages per row, at least 1 because a narrow buffer can be less than one page wide: bw 1 with
  // 128-pixel pages gives 64 >> 7 = 0. For bw 10 and format 0x13 it is 5, so pixel (300, 130) lies
  // in page 2 * 5 + 2 = 12.
  const u64 ppr = std::max<u64>(1, (u64{bw} * 64) >> ws);
  const u64 ux = x < 0 ? 0 : static_cast<u64>(x), uy = y < 0 ? 0 : static_cast<u64>(y);
  return ((uy >> hs) * ppr + (ux >> ws)) * kPageBytes;
}

// The span runs from the buffer's base, in 256-byte blocks, to the end of the page holding (x1,
// y1). The low corner is ignored, so the result may cover more than the rectangle touches; that
// costs an extra flush but misses no overlap.
void gpu_page_span(u64& start, u64& end, u32 bp, u32 bw, u32 psm, i32, i32, i32 x1, i32 y1) {
  start = u64{bp} * 256;
  end = start + gpu_page_offset(bw, psm, x1, y1) + kPageBytes;
}

void gpu_update_target_spans() {
  GpuBatch& b = g_batch;
  const bool same = b.spans_box.x0 == b.box.x0 && b.spans_box.y0 == b.box.y0 && b.spans_box.x1 == b.box.x1 &&
                    b.spans_box.y1 == b.box.y1;
  // The cache is checked against the box alone. A change of base or format would go unnoticed,
  // which is why gpu_draw_prim clears spans_valid when it starts a batch.
  if (b.spans_valid && same) return;
  b.spans_valid = true;
  b.spans_box = b.box;
  // An inverted box means nothing has been drawn yet, so both spans are left empty.
  if (b.box.x1 < b.box.x0 || b.box.y1 < b.box.y0) {
    b.frame_span = {};
    b.z_span = {};
    return;
  }
  gpu_page_span(b.frame_span.start, b.frame_span.end, b.fbp, b.fbw, b.fpsm, b.box.x0, b.box.y0, b.box.x1,
                b.box.y1);
  gpu_page_span(b.z_span.start, b.z_span.end, b.zbp, b.fbw, b.zpsm, b.box.x0, b.box.y0, b.box.x1, b.box.y1);
}

// Finds the inclusive texel rectangle a primitive may sample. False means that no bound could be
// found, and the caller must then assume an overlap. It reads the size and wrap modes from g_cur,
// so the setup must already be current.
bool gpu_prim_texel_bounds(const ps2::gs::Vertex* v, u32 n, u32 type, bool uv_mode, GpuRect& r) {
  const u32* w = g_cur.words;
  const u32 tw = w[S_TWTH] & 0xFF, th = (w[S_TWTH] >> 8) & 0xFF;
  const i32 tex_w = 1 << tw, tex_h = 1 << th;
  if (n == 0) return false;
  double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
  const bool sprite = type == 6;
  const float last_q = bfloat(v[n - 1].q);
  if (!uv_mode && sprite && !(bfloat(v[0].q) > 0.0f && last_q > 0.0f)) return false;
  for (u32 i = 0; i < n; ++i) {
    double u, vv;
    if (uv_mode) {
      u = static_cast<double>(v[i].u) / 16.0;
      vv = static_cast<double>(v[i].v) / 16.0;
    } else {
      // A sprite divides both corners by the last vertex's q, whereas other types use each
      // vertex's own. A q that is zero, negative or NaN gives no usable bound.
      const float q = sprite ? last_q : bfloat(v[i].q);
      if (!(q > 0.0f)) return false;
      u = static_cast<double>(bfloat(v[i].s) / q * static_cast<float>(tex_w));
      vv = static_cast<double>(bfloat(v[i].t) / q * static_cast<float>(tex_h));
      if (!std::isfinite(u) || !std::isfinite(vv)) return false;
    }
    umin = std::min(umin, u);
    umax = std::max(umax, u);
    vmin = std::min(vmin, vv);
    vmax = std::max(vmax, vv);
  }
  const u32 modes = w[S_MODES];
  auto axis = [](double lo_f, double hi_f, i32 size, u32 mode, i32 rmin, i32 rmax, i32& lo, i32& hi) {
    // One texel of margin on each side covers neighbours read by filtering. The sums are done in
    // 64 bits before any clamping.
    const i64 a = static_cast<i64>(to_i32(std::floor(lo_f))) - 1;
    const i64 b = static_cast<i64>(to_i32(std::ceil(hi_f))) + 1;
    i64 l = a, h = b;
    switch (mode) {
      case 0:
        // Repeat mode: a range inside the texture stays as it is, but one crossing an edge wraps,
        // so the whole side is taken. At size 64, 10.5 to 20.25 gives 9 to 22, while 60 to 64
        // reaches 65 and becomes 0 to 63.
        if (!(a >= 0 && b < size)) {
          l = 0;
          h = size - 1;
        }
        break;
      case 1:
        l = std::clamp<i64>(a, 0, size - 1);
        h = std::clamp<i64>(b, 0, size - 1);
        break;
      case 2: {
        // std::clamp requires its low limit not to exceed the high one, and the registers may hold
        // a minimum above the maximum.
        const i64 top = std::max(rmin, rmax);
        l = std::clamp<i64>(a, rmin, top);
        h = std::clamp<i64>(b, rmin, top);
        break;
      }
      default:
        return false;
    }
    lo = static_cast<i32>(std::max<i64>(l, 0));
    hi = static_cast<i32>(std::max<i64>(h, 0));
    return true;
  };
  const u32 mu = w[S_MINMAXU], mv = w[S_MINMAXV];
  if (!axis(umin, umax, tex_w, (modes >> 24) & 3, static_cast<i32>(mu & 0xFFFF), static_cast<i32>(mu >> 16),
            r.x0, r.x1))
    return false;
  if (!axis(vmin, vmax, tex_h, (modes >> 26) & 3, static_cast<i32>(mv & 0xFFFF), static_cast<i32>(mv >> 16),
            r.y0, r.y1))
    return false;
  return true;
}

bool gpu_same_buffer_layout() {
  const u32* w = g_cur.words;
  const GpuBatch& b = g_batch;
  if (w[S_TBP] != b.fbp || w[S_TBW] != b.fbw) return false;
  return w[S_TPSM] == b.fpsm || (family32(w[S_TPSM]) && family32(b.fpsm));
}

bool gpu_rect_overlaps_dirty(const GpuRect& r) {
  const GpuBatch& b = g_batch;
  const u32 n = static_cast<u32>(b.boxes.size() / 2);
  // Past 64 primitives the union box stands in for the list, which bounds the cost of each test.
  // It can report an overlap in a gap between boxes, and that merely flushes early.
  if (n > 64) return rects_meet(r, b.box);
  for (u32 i = 0; i < n; ++i) {
    const u32 lo = b.boxes[2 * i], hi = b.boxes[2 * i + 1];
    const GpuRect box{static_cast<i32>(lo & 0xFFFF), static_cast<i32>(lo >> 16), static_cast<i32>(hi & 0xFFFF),
                      static_cast<i32>(hi >> 16)};
    if (rects_meet(r, box)) return true;
  }
  return false;
}

// One kicked primitive into the pending batch.
void gpu_draw_prim(const ps2::gs::Regs& r, const ps2::gs::Vertex* v, u32 n) {
  if (v == nullptr) return;
  // Upload work queues before the primitive that may sample it.
  gpu_commit_staged();
  GpuDevice& dev = gpu_device();
  GpuBatch& b = g_batch;
  // A scale of 0 counts as 1, since the triangle case divides by it.
  const u32 scale = dev.scale == 0 ? 1 : dev.scale;

  // The primitive type always comes from PRIM. The attribute bits come from PRIM or PRMODE,
  // depending on bit 0 of PRMODECONT.
  const u64 prim = (r.prmodecont & 1) ? r.prim : ((r.prmode & ~7ull) | (r.prim & 7));
  const u32 type = static_cast<u32>(r.prim & 7);
  const u32 gen = ps2::gs::state_generation();
  // The packed setup is reused until the register generation, the merged prim or the CLUT slot
  // changes. A rebuild clears in_batch, so the setup must be matched against the list again below.
  if (!g_cur.valid || g_cur.generation != gen || g_cur.prim != prim || g_cur.clut_slot != dev.clut_slot) {
    build_setup(r, prim, dev.clut_slot);
    g_cur.valid = true;
    g_cur.in_batch = false;
    g_cur.generation = gen;
    g_cur.prim = prim;
    g_cur.clut_slot = dev.clut_slot;
  }
  const u32* sw = g_cur.words;
  const u32 flags = sw[S_FLAGS];

  // Positions stay in 12.4 fixed point for the boxes: every position is a
  // multiple of 1/16 below 4096 in magnitude, so the whole-pixel floors and
  // ceilings are exact shifts and equal those of the float positions.
  const ps2::gs::Context& c = r.ctx[(prim >> 9) & 1];
  const i32 ofx = static_cast<i32>(bits(c.xyoffset, 0, 16));
  const i32 ofy = static_cast<i32>(bits(c.xyoffset, 32, 16));
  const u32 count = std::min<u32>(n, 3);
  i32 fx[3] = {}, fy[3] = {};
  float px[3] = {}, py[3] = {}, ps[3] = {}, pt[3] = {}, pq[3] = {};
  for (u32 i = 0; i < count; ++i) {
    fx[i] = static_cast<i32>(v[i].x & 0xFFFF) - ofx;
    fy[i] = static_cast<i32>(v[i].y & 0xFFFF) - ofy;
    px[i] = static_cast<float>(fx[i]) / 16.0f;
    py[i] = static_cast<float>(fy[i]) / 16.0f;
    if (flags & F_FST) {
      ps[i] = static_cast<float>(v[i].u);
      pt[i] = static_cast<float>(v[i].v);
      pq[i] = 1.0f;
    } else {
      ps[i] = bfloat(v[i].s);
      pt[i] = bfloat(v[i].t);
      pq[i] = bfloat(v[i].q);
    }
  }

  // The record is built in place at the end of the primitive list, every
  // word written once (words 0, 2 and 3 when the setup index and the clipped
  // box are known); a flush before the append takes it out and puts it back.
  size_t at = b.prims.size();
  b.prims.resize(at + kPrimWords);
  u32* rec = &b.prims[at];
  auto drop = [&] { b.prims.resize(at); };
  // Both `at` and `rec` are taken again afterwards, because the flush changes the list and the
  // insert may move its storage. Pointers into b.prims must not be held across this call.
  auto flush_keeping = [&] {
    u32 keep[kPrimWords];
    std::memcpy(keep, rec, sizeof(keep));
    b.prims.resize(at);
    gpu_flush();
    at = b.prims.size();
    b.prims.insert(b.prims.end(), keep, keep + kPrimWords);
    rec = &b.prims[at];
  };
  GpuRect box{};
  switch (type) {
    case 0: {
      if (n < 1) { drop(); return; }
      // A position of -0.5 pixels (-8) therefore lands on pixel 0, where a floor would give -1 and
      // fail the scissor test.
      const i32 x = fx[0] / 16, y = fy[0] / 16;  // toward zero
      if (x < sx0(sw) || x > sx1(sw) || y < sy0(sw) || y > sy1(sw)) { drop(); return; }
      rec[1] = kKindPoint;
      rec[4] = static_cast<u32>(x);
      rec[5] = static_cast<u32>(y);
      std::memset(rec + 6, 0, 5 * sizeof(u32));
      rec[11] = v[0].f;
      rec[12] = v[0].rgba;
      rec[13] = rec[14] = 0;
      put_stq(rec, 0, ps[0], pt[0], pq[0]);
      std::memset(rec + 18, 0, 6 * sizeof(u32));
      rec[24] = v[0].z;
      rec[25] = rec[26] = rec[27] = 0;
      box = {x, y, x, y};
      break;
    }
    case 1:
    case 2: {
      if (n < 2) { drop(); return; }
      rec[1] = kKindLine;
      rec[4] = fbits(px[0]);
      rec[5] = fbits(py[0]);
      rec[6] = fbits(px[1]);
      rec[7] = fbits(py[1]);
      // The step count is the longer axis in whole pixels: deltas of 40 and 24 sixteenths give 40
      // >> 4 = 2.
      rec[8] = static_cast<u32>(std::max(std::abs(fx[1] - fx[0]), std::abs(fy[1] - fy[0])) >> 4);
      rec[9] = rec[10] = 0;
      rec[11] = u32{v[0].f} | u32{v[1].f} << 8;
      rec[12] = (flags & F_IIP) ? v[0].rgba : v[1].rgba;
      rec[13] = v[1].rgba;
      rec[14] = 0;
      put_stq(rec, 0, ps[0], pt[0], pq[0]);
      put_stq(rec, 1, ps[1], pt[1], pq[1]);
      rec[21] = rec[22] = rec[23] = 0;
      rec[24] = v[0].z;
      // Depths are unsigned 32-bit values, so the subtraction is done in 64 bits to keep a
      // negative difference.
      rec[25] = fbits(static_cast<float>(static_cast<i64>(v[1].z) - static_cast<i64>(v[0].z)));
      rec[26] = rec[27] = 0;
      // The box is widened by a pixel on each side so that rounding along the line cannot leave
      // it.
      box = {fx_floor(std::min(fx[0], fx[1])) - 1, fx_floor(std::min(fy[0], fy[1])) - 1,
             fx_ceil(std::max(fx[0], fx[1])) + 1, fx_ceil(std::max(fy[0], fy[1])) + 1};
      break;
    }
    case 6: {
      if (n < 2) { drop(); return; }
      rec[1] = kKindSprite;
      rec[4] = fbits(px[0]);
      rec[5] = fbits(py[0]);
      rec[6] = fbits(px[1] - px[0]);
      rec[7] = fbits(py[1] - py[0]);
      rec[8] = rec[9] = rec[10] = 0;
      rec[11] = u32{v[0].f} | u32{v[1].f} << 8;
      rec[12] = v[0].rgba;
      rec[13] = v[1].rgba;
      rec[14] = 0;
      put_stq(rec, 0, ps[0], pt[0], pq[0]);
      put_stq(rec, 1, ps[1], pt[1], pq[1]);
      rec[21] = rec[22] = rec[23] = 0;
      rec[24] = v[1].z;
      rec[25] = rec[26] = rec[27] = 0;
      // Covers pixels from the low edge up to but not including the high edge. From 0.5 to 2.5 (8
      // to 40) gives 1 to 2, and equal corners give an inverted box that is dropped after
      // clipping.
      box = {fx_ceil(std::min(fx[0], fx[1])), fx_ceil(std::min(fy[0], fy[1])), fx_ceil(std::max(fx[0], fx[1])) - 1,
             fx_ceil(std::max(fy[0], fy[1])) - 1};
      break;
    }
    case 3:
    case 4:
    case 5: {
      if (n < 3) { drop(); return; }
      // Twice the signed area, with the sign giving the winding. Zero is dropped because its
      // reciprocal is stored in word 10.
      const float area = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
      if (area == 0.0f) { drop(); return; }
      rec[1] = kKindTriangle;
      for (u32 i = 0; i < 3; ++i) {
        rec[4 + 2 * i] = fbits(px[i]);
        rec[5 + 2 * i] = fbits(py[i]);
        put_stq(rec, i, ps[i], pt[i], pq[i]);
      }
      rec[10] = fbits(1.0f / area);
      rec[11] = u32{v[0].f} | u32{v[1].f} << 8 | u32{v[2].f} << 16;
      for (u32 i = 0; i < 3; ++i) rec[12 + i] = (flags & F_IIP) ? v[i].rgba : v[2].rgba;
      rec[24] = v[0].z;
      rec[25] = fbits(static_cast<float>(static_cast<i64>(v[1].z) - static_cast<i64>(v[0].z)));
      rec[26] = fbits(static_cast<float>(static_cast<i64>(v[2].z) - static_cast<i64>(v[0].z)));
      // Top-left rule on the exact fixed-point edges, oriented by the area's sign.
      const i32 sg = area > 0.0f ? 1 : -1;
      static constexpr u32 ea[3] = {1, 2, 0}, eb[3] = {2, 0, 1};
      u32 edges = 0;
      // Edge k lies opposite vertex k, and a set bit marks a top or left edge. For (0,0), (16,0),
      // (0,16) the left edge sets bit 1 and the top edge bit 2, giving 6. Multiplying by sg gives
      // the same edges for the reverse winding.
      for (u32 k = 0; k < 3; ++k) {
        const i32 dy = sg * (fy[ea[k]] - fy[eb[k]]);
        const i32 dx = sg * (fx[eb[k]] - fx[ea[k]]);
        if (dy > 0 || (dy == 0 && dx > 0)) edges |= 1u << k;
      }
      rec[27] = edges;
      // The low corner is the first pixel holding a sample centre at this
      // scale: floor(ceil(min * scale) / scale), exact for scales up to 3.
      const i32 s = static_cast<i32>(scale);
      const i32 mnx = std::min({fx[0], fx[1], fx[2]}), mny = std::min({fy[0], fy[1], fy[2]});
      const i32 mxx = std::max({fx[0], fx[1], fx[2]}), mxy = std::max({fy[0], fy[1], fy[2]});
      box = {floor_div(fx_ceil(mnx * s), s), floor_div(fx_ceil(mny * s), s), fx_ceil(mxx) - 1, fx_ceil(mxy) - 1};
      break;
    }
    default:
      { drop(); return; }
  }

  // Clipping to the scissor also makes the low corner non-negative, which the 16-bit packing of
  // words 2 and 3 relies on.
  box.x0 = std::max(box.x0, sx0(sw));
  box.y0 = std::max(box.y0, sy0(sw));
  box.x1 = std::min({box.x1, sx1(sw), 2047});
  box.y1 = std::min({box.y1, sy1(sw), 2047});
  if (box.x0 > box.x1 || box.y0 > box.y1) { drop(); return; }

  // A batch draws to one frame and depth target, so a new target ends the pending one. The flush
  // leaves this primitive's record in the list for the next batch.
  if (b.key != ~0ull && b.key != g_cur.target_key) flush_keeping();

  // The cheap whole-texture span test comes first, and texel bounds are worked out only when it
  // hits. The first primitive of a batch has no earlier writes to depend on, so it skips all this.
  if ((flags & F_TME) && at != 0) {
    gpu_update_target_spans();
    const bool frame_meet = spans_meet(g_cur.tex_span, b.frame_span);
    const bool z_meet = b.writes_z && spans_meet(g_cur.tex_span, b.z_span);
    if (frame_meet || z_meet) {
      GpuRect tr{};
      if (!gpu_prim_texel_bounds(v, n, type, (flags & F_FST) != 0, tr)) {
        flush_keeping();
      } else {
        GpuSpan p;
        gpu_page_span(p.start, p.end, sw[S_TBP], sw[S_TBW], sw[S_TPSM], tr.x0, tr.y0, tr.x1, tr.y1);
        bool flushed = false;
        const bool same = gpu_same_buffer_layout();
        // The bounds are inclusive, so a difference of 63 means at most 64 texels a side.
        const bool small = tr.x1 - tr.x0 <= 63 && tr.y1 - tr.y0 <= 63;
        if (small && dev.texflush_count == b.texflush_mark && same) {
          // Reads its own target at the same addressing: the snapshot has
          // the pre-batch contents.
        } else if (same) {
          if (gpu_rect_overlaps_dirty(tr)) {
            flush_keeping();
            flushed = true;
          }
        } else if (spans_meet(p, b.frame_span)) {
          flush_keeping();
          flushed = true;
        }
        if (!flushed && b.writes_z && spans_meet(p, b.z_span)) flush_keeping();
      }
    }
  }

  // The first record fixes the target for the whole batch. This must follow the flushes above,
  // since they can turn a later primitive into the first.
  if (at == 0) {
    b.texflush_mark = dev.texflush_count;
    b.key = g_cur.target_key;
    b.fbp = sw[S_FBP];
    b.fbw = sw[S_FBW];
    b.fpsm = sw[S_FPSM];
    b.zbp = sw[S_ZBP];
    b.zpsm = sw[S_ZPSM];
    b.spans_valid = false;
    b.tests_z = false;
    b.writes_z = false;
  }
  if (flags & F_ZTE) {
    b.tests_z = true;
    if (!(flags & F_ZMSK)) b.writes_z = true;
  }

  const size_t ns = b.setups.size();
  u32 setup_index;
  if (g_cur.in_batch && size_t{g_cur.setup_index + 1} * kSetupWords == ns) {
    // Unchanged since it was last appended as the list's last entry.
    setup_index = g_cur.setup_index;
  } else if (ns >= kSetupWords && std::memcmp(&b.setups[ns - kSetupWords], sw, sizeof(u32) * kSetupWords) == 0) {
    // Registers rewritten with the same values end up here: the words match the last entry, so its
    // index is shared instead of adding a copy.
    setup_index = static_cast<u32>(ns / kSetupWords) - 1;
  } else {
    setup_index = static_cast<u32>(ns / kSetupWords);
    b.setups.insert(b.setups.end(), sw, sw + kSetupWords);
  }
  g_cur.in_batch = true;
  g_cur.setup_index = setup_index;

  if (flags & F_TME) {
    const GpuSpan& t = g_cur.tex_span;
    bool known = !b.tex_spans.empty() && b.tex_spans.back().start == t.start && b.tex_spans.back().end == t.end;
    // A span inside one already listed adds nothing. The last entry is tried first because
    // consecutive primitives often share a texture.
    for (size_t i = 0; !known && i < b.tex_spans.size(); ++i)
      known = b.tex_spans[i].start <= t.start && t.end <= b.tex_spans[i].end;
    if (!known) b.tex_spans.push_back(t);
  }

  rec[0] = setup_index;
  rec[2] = static_cast<u32>(box.x0) | static_cast<u32>(box.y0) << 16;
  rec[3] = static_cast<u32>(box.x1) | static_cast<u32>(box.y1) << 16;
  // Two packed corners per primitive, the layout gpu_rect_overlaps_dirty unpacks. They are added
  // after the hazard tests, so a primitive is not tested against itself.
  b.boxes.push_back(rec[2]);
  b.boxes.push_back(rec[3]);
  b.box.x0 = std::min(b.box.x0, box.x0);
  b.box.y0 = std::min(b.box.y0, box.y0);
  b.box.x1 = std::max(b.box.x1, box.x1);
  b.box.y1 = std::max(b.box.y1, box.y1);

  // Flushing as soon as the limit is reached keeps the list from growing past kMaxBatchPrims
  // records.
  if (b.prims.size() >= size_t{kMaxBatchPrims} * kPrimWords) gpu_flush();
}

}  // namespace ps2::gpu
