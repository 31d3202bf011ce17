// The batch flush: queued operations become upload and CLUT-load runs, the
// pending primitives are binned into 16 x 16-sample tiles and become one
// raster dispatch, preceded by the snapshot of memory the batch reads and
// writes.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gpu/gpu_batch.h"
#include "gpu/gpu_clut.h"
#include "gpu/gpu_decode.h"
#include "gpu/gpu_device.h"

namespace ps2::gpu {
namespace {

// Holds one tile row of one primitive, with both end columns included. gpu_flush counts tiles from
// these spans and later fills the lists from the same spans, so the two passes agree.
struct TileSpan {
  u16 row, first, last;
};

// Working state kept between flushes so that it is not reallocated.
std::vector<u32> g_touched;
std::vector<TileSpan> g_spans;
std::vector<u32> g_span_start;

constexpr u64 kGsBytes = 4u << 20;

inline float bfloat(u32 w) { return std::bit_cast<float>(w); }
inline bool family32(u32 psm) { return psm == 0x00 || psm == 0x01 || psm == 0x1B || psm == 0x24 || psm == 0x2C; }

// bw counts units of 64 pixels. With pages 128 pixels wide, bw 1 gives 64 / 128 = 0, which is
// raised to 1 so that the page stride is not zero.
inline u32 pages_per_row(u32 bw, u32 psm) {
  u32 pw, ph;
  gpu_page_dims(psm, pw, ph);
  return std::max<u32>(1, bw * 64 / pw);
}

// Workgroups of 64 for `items`: x = min(g, 1024), y = ceil(g / 1024).
GpuDispatch shape64(i32 pipe, u64 items, u32 slot) {
  // 100000 items make 1563 groups and the shape 1024 x 2. That is 2048 groups, more than needed,
  // so the params carry the exact item count too. Callers skip zero items, which would give 0 x 0.
  const u64 g = (items + 63) / 64;
  return GpuDispatch{pipe, static_cast<u32>(std::min<u64>(g, 1024)), static_cast<u32>((g + 1023) / 1024), slot, 1};
}

// Two operations with the same nonzero transfer id do not conflict. Otherwise the byte spans must
// overlap first, and the inclusive rectangles decide when the first three words agree. When those
// words differ the rectangles cannot be compared, so overlapping spans alone count as a conflict.
bool ops_conflict(const GpuOp& a, const GpuOp& b) {
  if (a.transfer_id != 0 && a.transfer_id == b.transfer_id) return false;
  if (!gpu_spans_overlap(a.start, a.end, b.start, b.end)) return false;
  if (a.w[0] != b.w[0] || a.w[1] != b.w[1] || a.w[2] != b.w[2]) return true;
  return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1;
}

// Keeps the queue order between runs. An operation of kind 0 joins the run while it conflicts with
// none of its members, so one dispatch can cover them in no particular order. The other kinds are
// grouped without that test.
void flush_ops(GpuDevice& dev) {
  std::vector<GpuOp>& ops = dev.ops;
  size_t i = 0;
  while (i < ops.size()) {
    size_t j = i + 1;
    if (ops[i].kind == 0) {
      while (j < ops.size() && ops[j].kind == 0) {
        bool clash = false;
        for (size_t m = i; m < j && !clash; ++m) clash = ops_conflict(ops[m], ops[j]);
        if (clash) break;
        ++j;
      }
    } else {
      while (j < ops.size() && ops[j].kind != 0) ++j;
    }
    GpuParams p{};
    // Taken before the records are appended, so it is the word offset of the run's first 12-word
    // record.
    p.w[0] = static_cast<u32>(dev.data_words.size());
    p.w[1] = static_cast<u32>(j - i);
    u64 total = 0;
    for (size_t m = i; m < j; ++m) {
      dev.data_words.insert(dev.data_words.end(), ops[m].w, ops[m].w + 11);
      if (ops[i].kind == 0) {
        // The running sum is the upload's start in the combined item range: uploads of 100 and 50
        // items get 0 and 100, and the total of 150 becomes 3 groups.
        dev.data_words.push_back(static_cast<u32>(total));
        total += ops[m].w[7];
      } else {
        dev.data_words.push_back(0);
      }
    }
    if (ops[i].kind == 0) {
      p.w[2] = static_cast<u32>(total);
      const u32 slot = gpu_push_params(p);
      if (total != 0) gpu_push_dispatch(shape64(kPipeUpload, total, slot));
    } else {
      const u32 slot = gpu_push_params(p);
      gpu_push_dispatch(GpuDispatch{kPipeLoadClut, 1, 1, slot, 1});
    }
    i = j;
  }
  ops.clear();
}

// Per-row column bounds of a triangle; false when its edge functions are not
// finite and the whole box must be used.
bool triangle_rows(const u32* rec, u32 scale, u32 c0, u32 c1, u32 r0, u32 r1) {
  // The weights are linear in x and y, so within a tile row a weight with a nonzero x factor
  // limits x on one side. The three limits together give the columns. A false return comes before
  // a span is pushed.
  const double x0 = bfloat(rec[4]), y0 = bfloat(rec[5]), x1 = bfloat(rec[6]), y1 = bfloat(rec[7]);
  const double x2 = bfloat(rec[8]), y2 = bfloat(rec[9]), inv = bfloat(rec[10]);
  // wk(px, py) = A px + B py + C, the raster's weights with 1/area folded in.
  const double a[3] = {(y1 - y2) * inv, (y2 - y0) * inv, (y0 - y1) * inv};
  const double b[3] = {(x2 - x1) * inv, (x0 - x2) * inv, (x1 - x0) * inv};
  const double c[3] = {(x1 * y2 - x2 * y1) * inv, (x2 * y0 - x0 * y2) * inv, (x0 * y1 - x1 * y0) * inv};
  for (int k = 0; k < 3; ++k)
    if (!std::isfinite(a[k]) || !std::isfinite(b[k]) || !std::isfinite(c[k])) return false;
  const double s = static_cast<double>(scale);
  const double tile_px = 16.0 / s;
  for (u32 row = r0; row <= r1; ++row) {
    // The pixel strip of the tile row, widened by one pixel on both sides. At scale 2, row 3 gives
    // 48 / 2 - 1 = 23 to 64 / 2 + 1 = 33.
    const double ya = 16.0 * row / s - 1.0, yb = 16.0 * (row + 1) / s + 1.0;
    double lo = -1e30, hi = 1e30;
    bool empty = false;
    for (int k = 0; k < 3 && !empty; ++k) {
      // A weight that grows with x is nonnegative to the right of its zero, so it bounds x from
      // below. That zero moves linearly with y, so its extremes lie at ya and yb, and the smaller
      // one holds for the whole strip.
      if (a[k] > 0.0) {
        lo = std::max(lo, std::min((-b[k] * ya - c[k]) / a[k], (-b[k] * yb - c[k]) / a[k]));
      } else if (a[k] < 0.0) {
        hi = std::min(hi, std::max((-b[k] * ya - c[k]) / a[k], (-b[k] * yb - c[k]) / a[k]));
      } else if (b[k] * ya + c[k] < 0.0 && b[k] * yb + c[k] < 0.0) {
        empty = true;
      }
    }
    if (empty) continue;
    // The clamp must come before the cast: a side without a bound still holds 1e30, which does not
    // fit an i64.
    lo = std::clamp(lo - 1.0, -1.0, 4096.0);
    hi = std::clamp(hi + 1.0, -1.0, 4096.0);
    const i64 first = std::max<i64>(static_cast<i64>(std::floor(lo / tile_px)), c0);
    const i64 last = std::min<i64>(static_cast<i64>(std::floor(hi / tile_px)), c1);
    if (first > last) continue;
    g_spans.push_back({static_cast<u16>(row), static_cast<u16>(first), static_cast<u16>(last)});
  }
  return true;
}

// Positions and lengths count 32-bit words of memory at scale 1: rows of run words start stride
// words apart from lo, and hi is exclusive. items includes the factor scale squared, and 0 means
// no snapshot.
struct Window {
  u32 lo = 0, hi = 0, stride = 0, run = 0;
  u64 items = 0;
};

inline u64 overlap_start(const GpuSpan& a, const GpuSpan& b) { return std::max(a.start, b.start); }
inline u64 overlap_end(const GpuSpan& a, const GpuSpan& b) { return std::min(a.end, b.end); }

// Whether a textured sprite writes exactly the texels it reads, one to one.
bool copy_sprite(const u32* rec, const u32* st, const GpuBatch& b) {
  // Sprites that pass are left out of the snapshot, because a pixel then reads the texel at its
  // own position. Besides matching memory layouts, this needs a unit step and both ends of the box
  // mapping to themselves.
  if (rec[1] != kKindSprite) return false;
  if (!(st[S_FLAGS] & F_FST) || (st[S_FLAGS] & F_BILINEAR)) return false;
  if (st[S_TBP] != b.fbp || st[S_TBW] != b.fbw) return false;
  if (!(st[S_TPSM] == b.fpsm || (family32(st[S_TPSM]) && family32(b.fpsm)))) return false;
  const float x0 = bfloat(rec[4]), y0 = bfloat(rec[5]), dx = bfloat(rec[6]), dy = bfloat(rec[7]);
  if (dx == 0.0f || dy == 0.0f) return false;
  const float s0 = bfloat(rec[15]), t0 = bfloat(rec[16]), s1 = bfloat(rec[18]), t1 = bfloat(rec[19]);
  // The comparison is negated so that a NaN fails too.
  if (!(std::fabs((s1 - s0) / 16.0f - dx) <= 0.0005f * std::fabs(dx))) return false;
  if (!(std::fabs((t1 - t0) / 16.0f - dy) <= 0.0005f * std::fabs(dy))) return false;
  const i32 bx0 = static_cast<i32>(rec[2] & 0xFFFF), by0 = static_cast<i32>(rec[2] >> 16);
  const i32 bx1 = static_cast<i32>(rec[3] & 0xFFFF), by1 = static_cast<i32>(rec[3] >> 16);
  auto texel = [](float a, float d, float p0, float len, i32 at) {
    // With p0 100, len 64, a 1608 and d 1024, pixel 100 gives 1608 / 16 = 100.5 and pixel 163
    // gives 2616 / 16 = 163.5, so both floor to their own position.
    const float t = (static_cast<float>(at) - p0) / len;
    return static_cast<i64>(std::floor((a + d * t) / 16.0f));
  };
  return texel(t0, t1 - t0, y0, dy, by0) == by0 && texel(t0, t1 - t0, y0, dy, by1) == by1 &&
         texel(s0, s1 - s0, x0, dx, bx0) == bx0 && texel(s0, s1 - s0, x0, dx, bx1) == bx1;
}

// The texel rectangle a textured primitive may read, for the snapshot.
GpuRect snapshot_texels(const u32* rec, const u32* st) {
  const u32 tw = st[S_TWTH] & 0xFF, th = (st[S_TWTH] >> 8) & 0xFF;
  const i32 wext = std::max<i32>(1 << tw, static_cast<i32>(st[S_MINMAXU] >> 16) + 1);
  const i32 hext = std::max<i32>(1 << th, static_cast<i32>(st[S_MINMAXV] >> 16) + 1);
  const GpuRect whole{0, 0, wext - 1, hext - 1};
  if (rec[1] != kKindSprite || !(st[S_FLAGS] & F_FST)) return whole;
  const u32 modes = st[S_MODES];
  // U/V of the two vertices are stored as raw 12.4 values in the s and t words.
  auto narrow = [](float a, float b, i32 ext, bool clamp_mode, i32& lo, i32& hi) {
    // One texel of margin is added to the rounded range. U from 160 to 1024 gives 10 to 64, then 9
    // to 65, which is used as it stands when the extent is 256.
    const double mn = std::floor(std::min(a, b) / 16.0), mx = std::ceil(std::max(a, b) / 16.0);
    const double wl = mn - 1.0, wh = mx + 1.0;
    if (wl >= 0.0 && wh <= ext - 1) {
      lo = static_cast<i32>(wl);
      hi = static_cast<i32>(wh);
      return true;
    }
    // With clamping the margin may be cut at the border: 0 to 640 in an extent of 64 gives 0 to
    // 40, then 0 to 41. In other modes such a range could reach texels elsewhere, so the caller
    // takes the whole texture.
    if (clamp_mode && mn >= 0.0 && mx <= ext - 1) {
      lo = static_cast<i32>(std::max(wl, 0.0));
      hi = static_cast<i32>(std::min<double>(wh, ext - 1));
      return true;
    }
    return false;
  };
  GpuRect r{};
  if (!narrow(bfloat(rec[15]), bfloat(rec[18]), wext, ((modes >> 24) & 3) == 1, r.x0, r.x1)) return whole;
  if (!narrow(bfloat(rec[16]), bfloat(rec[19]), hext, ((modes >> 26) & 3) == 1, r.y0, r.y1)) return whole;
  return r;
}

// A cheap test of whole page ranges comes first and often settles the matter without a look at the
// primitives. After that a rectangle of frame pages is preferred, and one linear range is used
// when the rectangle cannot describe the overlap.
Window snapshot_window(const GpuBatch& b, u32 scale) {
  Window win;
  if (b.tex_spans.empty()) return win;
  GpuSpan f, z;
  f.start = u64{b.fbp} * 256 + gpu_page_offset(b.fbw, b.fpsm, b.box.x0, b.box.y0);
  f.end = u64{b.fbp} * 256 + gpu_page_offset(b.fbw, b.fpsm, b.box.x1, b.box.y1) + kPageBytes;
  z.start = u64{b.zbp} * 256 + gpu_page_offset(b.fbw, b.zpsm, b.box.x0, b.box.y0);
  z.end = u64{b.zbp} * 256 + gpu_page_offset(b.fbw, b.zpsm, b.box.x1, b.box.y1) + kPageBytes;
  bool needed = false;
  for (const GpuSpan& t : b.tex_spans)
    if (gpu_spans_overlap(t.start, t.end, f.start, f.end) ||
        (b.writes_z && gpu_spans_overlap(t.start, t.end, z.start, z.end)))
      needed = true;
  if (!needed) return win;

  u32 fpw, fph;
  gpu_page_dims(b.fpsm, fpw, fph);
  const u32 ppr = pages_per_row(b.fbw, b.fpsm);
  const i64 bc0 = b.box.x0 / fpw, bc1 = b.box.x1 / fpw, br0 = b.box.y0 / fph, br1 = b.box.y1 / fph;

  u64 rs = ~0ull, re = 0;  // range, empty while rs >= re
  bool rect_possible = true, rect_any = false;
  i64 pc0 = 0, pc1 = -1, pr0 = 0, pr1 = -1;
  auto grow = [&](u64 s, u64 e) {
    rs = std::min(rs, s);
    re = std::max(re, e);
  };
  const u32 n = b.prim_count();
  for (u32 i = 0; i < n; ++i) {
    const u32* rec = &b.prims[size_t{i} * kPrimWords];
    const u32* st = &b.setups[size_t{rec[0]} * kSetupWords];
    if (!(st[S_FLAGS] & F_TME)) continue;
    if (copy_sprite(rec, st, b)) continue;
    const GpuRect r = snapshot_texels(rec, st);
    GpuSpan p;
    gpu_page_span(p.start, p.end, st[S_TBP], st[S_TBW], st[S_TPSM], r.x0, r.y0, r.x1, r.y1);
    if (b.writes_z && gpu_spans_overlap(p.start, p.end, z.start, z.end)) {
      rect_possible = false;
      grow(overlap_start(p, z), overlap_end(p, z));
    }
    if (gpu_spans_overlap(p.start, p.end, f.start, f.end)) {
      grow(overlap_start(p, f), overlap_end(p, f));
      u32 tpw, tph;
      gpu_page_dims(st[S_TPSM], tpw, tph);
      const i64 tc0 = r.x0 / tpw, tc1 = r.x1 / tpw, tr0 = r.y0 / tph, tr1 = r.y1 / tph;
      // Page columns and rows of texture and frame can be compared directly when base, width and
      // page size are equal. A column at or past ppr would fall into the next row of pages, so it
      // rules the rectangle out.
      if (st[S_TBP] == b.fbp && st[S_TBW] == b.fbw && tpw == fpw && tph == fph && tc1 < ppr && bc1 < ppr) {
        const i64 c0 = std::max(tc0, bc0), c1 = std::min(tc1, bc1);
        const i64 r0 = std::max(tr0, br0), r1 = std::min(tr1, br1);
        if (c0 <= c1 && r0 <= r1) {
          if (!rect_any) {
            pc0 = c0; pc1 = c1; pr0 = r0; pr1 = r1;
            rect_any = true;
          } else {
            pc0 = std::min(pc0, c0); pc1 = std::max(pc1, c1);
            pr0 = std::min(pr0, r0); pr1 = std::max(pr1, r1);
          }
        }
      } else {
        rect_possible = false;
      }
    }
  }
  if (rs >= re) return win;
  const u64 s2 = u64{scale} * scale;
  if (rect_possible && rect_any) {
    // With fbp 0, ppr 10, page columns 2 to 4 and page rows 1 to 2, the first page is 12. That
    // gives lo 24576, run 6144, stride 20480 and hi 51200; at scale 2, items is 4 x 2 x 6144 =
    // 49152.
    const u64 first_byte = u64{b.fbp} * 256 + (u64{ppr} * pr0 + pc0) * kPageBytes;
    const u64 cols = pc1 - pc0 + 1, rows = pr1 - pr0 + 1;
    const u64 stride = u64{ppr} * 2048;
    const u64 hi = first_byte / 4 + (cols - 1) * 2048 + (rows - 1) * stride + 2048;
    if (hi <= kGsBytes / 4) {
      win.lo = static_cast<u32>(first_byte / 4);
      win.run = static_cast<u32>(cols * 2048);
      win.stride = static_cast<u32>(stride);
      win.hi = static_cast<u32>(hi);
      win.items = s2 * rows * win.run;
      return win;
    }
  }
  const u64 lo = std::min(rs, kGsBytes) / 4, hi = std::min(re, kGsBytes) / 4;
  if (hi <= lo) return win;
  win.lo = static_cast<u32>(lo);
  win.hi = static_cast<u32>(hi);
  win.stride = win.run = static_cast<u32>(hi - lo);
  win.items = s2 * (hi - lo);
  return win;
}

// Pages of [start, end), at most all 512, as first page and count.
bool page_range(u64 start, u64 end, u64& first, u64& count) {
  // end is exclusive: the range 8191 to 8193 touches pages 0 and 1, so count is 2.
  if (end <= start) return false;
  first = start >> 13;
  count = std::min<u64>(((end - 1) >> 13) - first + 1, kPageCount);
  return true;
}

// Stamps and marks the pages a batch drew into.
void track_pages(u64 start, u64 end) {
  if (gpu_stamp_pages(start, end)) ++gpu_page_tracking().touches;
  gpu_mark_pages(start, end);
}

}  // namespace

// Gives the whole range one new stamp that no page held before. Returns false, with nothing
// stamped, when the model is off or the range is empty.
bool gpu_stamp_pages(u64 start, u64 end) {
  GpuPageTracking& t = gpu_page_tracking();
  u64 first, count;
  if (!t.model_on || !page_range(start, end, first, count)) return false;
  const u64 stamp = ++t.stamp_counter;
  for (u64 i = 0; i < count; ++i) t.stamps[(first + i) % kPageCount] = stamp;
  // Switching the model off at the largest value keeps the counter from wrapping and handing out
  // old stamps again.
  if (t.stamp_counter == ~0ull) t.model_on = false;
  return true;
}

void gpu_mark_pages(u64 start, u64 end) {
  GpuPageTracking& t = gpu_page_tracking();
  u64 first, count;
  if (!page_range(start, end, first, count)) return;
  for (u64 i = 0; i < count; ++i) t.rendered[(first + i) % kPageCount] = 1;
}

// The box includes its last pixel. At scale 2, x from 10 to 20 covers samples 20 to 41, which are
// tile columns 1 to 2. Coordinates must not be negative, since they are cast to unsigned.
void gpu_box_tiles(const GpuRect& box, u32 scale, u32& c0, u32& c1, u32& r0, u32& r1) {
  c0 = scale * static_cast<u32>(box.x0) / 16;
  c1 = (scale * static_cast<u32>(box.x1 + 1) - 1) / 16;
  r0 = scale * static_cast<u32>(box.y0) / 16;
  r1 = (scale * static_cast<u32>(box.y1 + 1) - 1) / 16;
}

// Queued operations go out first, so the batch sees memory after them. Binning then counts entries
// per tile, the counts become offsets, and a second pass fills the lists. The batch is cleared
// last, because the audit and the page tracking still read it.
void gpu_flush() {
  GpuDevice& dev = gpu_device();
  GpuBatch& b = gpu_batch();
  if (!dev.ops.empty()) flush_ops(dev);
  if (b.empty()) {
    b.key = ~0ull;
    return;
  }
  const u32 scale = dev.scale == 0 ? 1 : dev.scale;
  const u32 tps = (scale * 2048 + 15) / 16;
  const size_t tiles_total = size_t{tps} * tps;
  // tile_count must be all zero when binning starts; the last loop over g_touched restores that
  // without sweeping the grid. tile_cursor needs no reset, since a touched tile's cursor is set
  // before use.
  if (dev.tile_count.size() != tiles_total) dev.tile_count.assign(tiles_total, 0);
  if (dev.tile_cursor.size() != tiles_total) dev.tile_cursor.assign(tiles_total, 0);
  u32* count = dev.tile_count.data();
  u32* cursor = dev.tile_cursor.data();

  // Binning.
  const u32 n = b.prim_count();
  g_touched.clear();
  g_spans.clear();
  g_span_start.resize(size_t{n} + 1);
  u32 textured = 0;
  for (u32 i = 0; i < n; ++i) {
    const u32* rec = &b.prims[size_t{i} * kPrimWords];
    const size_t begin = g_spans.size();
    g_span_start[i] = static_cast<u32>(begin);
    if (b.setups[size_t{rec[0]} * kSetupWords + S_FLAGS] & F_TME) ++textured;
    const GpuRect box{static_cast<i32>(rec[2] & 0xFFFF), static_cast<i32>(rec[2] >> 16),
                      static_cast<i32>(rec[3] & 0xFFFF), static_cast<i32>(rec[3] >> 16)};
    u32 c0, c1, r0, r1;
    gpu_box_tiles(box, scale, c0, c1, r0, r1);
    c1 = std::min(c1, tps - 1);
    r1 = std::min(r1, tps - 1);
    bool done = false;
    if (rec[1] == kKindTriangle && c1 - c0 + 1 > 2) {
      done = triangle_rows(rec, scale, c0, c1, r0, r1);
      if (!done) g_spans.resize(begin);
    }
    if (!done)
      for (u32 row = r0; row <= r1; ++row)
        g_spans.push_back({static_cast<u16>(row), static_cast<u16>(c0), static_cast<u16>(c1)});
    for (size_t k = begin; k < g_spans.size(); ++k) {
      const TileSpan& sp = g_spans[k];
      u32* cnt = count + size_t{sp.row} * tps;
      for (u32 col = sp.first; col <= sp.last; ++col)
        if (cnt[col]++ == 0) g_touched.push_back(sp.row * tps + col);
    }
  }
  g_span_start[n] = static_cast<u32>(g_spans.size());
  gpu_decode_choose(b);

  // Records.
  std::vector<u32>& data = dev.data_words;
  const u32 p0 = static_cast<u32>(data.size());
  data.insert(data.end(), b.prims.begin(), b.prims.end());
  data.push_back(0);
  const u32 s0 = static_cast<u32>(data.size());
  data.insert(data.end(), b.setups.begin(), b.setups.end());
  data.push_back(0);
  gpu_decode_emit(s0);

  // Tile table with its closing pair, then the u16 lists.
  const u32 t0 = static_cast<u32>(data.size());
  const u32 tiles = static_cast<u32>(g_touched.size());
  u32 total = 0;
  data.reserve(data.size() + 2 * size_t{tiles} + 2);
  for (u32 t : g_touched) {
    // Column in the low half and row in the high half, followed by the start of the tile's list.
    // Two tiles with 3 and 5 entries get starts 0 and 3, and the closing pair holds 8, so the next
    // start ends a list.
    data.push_back((t % tps) | (t / tps) << 16);
    data.push_back(total);
    cursor[t] = total;
    total += count[t];
  }
  data.push_back(0);
  data.push_back(total);
  const u32 l0 = static_cast<u32>(data.size());
  // Two entries share a word, so 5 entries take 3 words. The zero fill is needed because entries
  // are merged in with OR.
  data.resize(data.size() + (size_t{total} + 1) / 2, 0);
  u32* lists = data.data() + l0;
  for (u32 i = 0; i < n; ++i) {
    for (u32 k = g_span_start[i]; k < g_span_start[i + 1]; ++k) {
      const TileSpan& sp = g_spans[k];
      u32* cur = cursor + size_t{sp.row} * tps;
      for (u32 col = sp.first; col <= sp.last; ++col) {
        // Entry 7 goes to the high half of word 3. Primitives are visited in ascending order, so a
        // tile's list keeps the drawing order. An index must fit 16 bits, or it would spill into
        // the neighbouring entry.
        const u32 e = cur[col]++;
        lists[e >> 1] |= i << ((e & 1) * 16);
      }
    }
  }
  for (u32 t : g_touched) count[t] = 0;

  // Snapshot of what the batch reads as texture and also writes.
  const Window win = snapshot_window(b, scale);
  // Recorded ahead of the raster dispatch, so the copy is made before the batch overwrites what it
  // reads.
  if (win.items != 0) {
    GpuParams sp{};
    sp.w[0] = win.lo;
    sp.w[1] = static_cast<u32>(win.items);
    sp.w[2] = win.stride;
    sp.w[3] = win.run;
    const u32 slot = gpu_push_params(sp);
    gpu_push_dispatch(shape64(kPipeSnapshot, win.items, slot));
  }

  // Raster.
  GpuParams rp{};
  rp.w[0] = t0;
  rp.w[1] = p0;
  rp.w[2] = s0;
  rp.w[3] = tiles;
  rp.w[4] = l0;
  if (win.items != 0) {
    rp.w[5] = win.lo;
    rp.w[6] = win.hi;
    rp.w[7] = win.stride;
    rp.w[8] = win.run;
  }
  const u32 raster_index = static_cast<u32>(dev.dispatch_list.size());
  const u32 slot = gpu_push_params(rp);
  if (tiles != 0) gpu_push_dispatch(GpuDispatch{kPipeRaster, std::min(tiles, 1024u), (tiles + 1023) / 1024, slot, 1});

  if (dev.profile_file != nullptr && tiles != 0) {
    const u32* st = &b.setups[0];
    dev.profile_records.push_back(
        {raster_index,
         {n, tiles, total, static_cast<u32>(win.items), b.prims[1], st[S_TPSM] << 8 | st[S_FPSM] | st[S_ZPSM] << 16,
          st[S_FLAGS], textured}});
  }

  gpu_clut_audit_collect(b);

  GpuFlushStats& fs = gpu_flush_stats();
  ++fs.flushes;
  fs.prims += n;
  fs.tiles += tiles;
  fs.tile_entries += total;
  if (win.items != 0) ++fs.snapshots;

  // Pages drawn into.
  const u64 fb = u64{b.fbp} * 256;
  track_pages(fb + gpu_page_offset(b.fbw, b.fpsm, b.box.x0, b.box.y0),
              fb + gpu_page_offset(b.fbw, b.fpsm, b.box.x1, b.box.y1) + kPageBytes);
  if (b.writes_z) {
    const u64 zb = u64{b.zbp} * 256;
    track_pages(zb + gpu_page_offset(b.fbw, b.zpsm, b.box.x0, b.box.y0),
                zb + gpu_page_offset(b.fbw, b.zpsm, b.box.x1, b.box.y1) + kPageBytes);
  }

  b.prims.clear();
  b.setups.clear();
  b.boxes.clear();
  b.tex_spans.clear();
  b.key = ~0ull;
  b.box = GpuRect{0x40000000, 0x40000000, -1, -1};
  b.spans_valid = false;
}

// Does nothing while the model is off. The rendered marks are left as they are; the stamps alone
// are renewed.
void gpu_reset_page_tracking() {
  GpuPageTracking& t = gpu_page_tracking();
  if (!t.model_on) return;
  // Fresh identities and empty classes, then one fresh stamp on every page:
  // nothing cached before can match what memory holds now.
  gpu_clut_model_reset();
  const u64 stamp = ++t.stamp_counter;
  t.stamps.fill(stamp);
  ++t.resets;
}

}  // namespace ps2::gpu
