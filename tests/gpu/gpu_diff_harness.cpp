/*
 * Turns GS state and primitives into the word records of a GPU raster program, and draws the same
 * primitives with the software rasteriser for comparison. After open, upload copies local memory
 * and the CLUT to the GPU, so it belongs before the first draw, whose software half works on that
 * memory. draw and queue collect setup and primitive records; run sorts them into tiles,
 * dispatches them and empties the collection. gpu_words then reads the GPU's result back. Only
 * context 0 of the registers is used.
 */
#include "tests/gpu/gpu_diff_harness.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gs/local_memory.h"
#include "gs/sw_raster.h"

namespace gputest {

using ps2::gs::Regs;
using ps2::gs::Vertex;

namespace {

constexpr int kRaster = 5;
constexpr int kSnapshot = 7;

// Extracts n bits from bit lo up. The mask is built in 64 bits, so a full 32-bit field such as
// FBMSK works too.
u32 bits(u64 v, u32 lo, u32 n) { return static_cast<u32>((v >> lo) & ((n == 32 ? 0x100000000ull : (1ull << n)) - 1)); }
u32 fbits(float f) { return std::bit_cast<u32>(f); }

struct Pt {
  float x, y;
};

// Window position in pixels: the 12.4 coordinate less the context's offset. With x = 0x8018 and an
// offset of 0x8000 the result is 1.5.
Pt pos(const Regs& r, const Vertex& v) {
  const auto& c = r.ctx[0];
  return {static_cast<float>(static_cast<i32>(v.x & 0xFFFF) - static_cast<i32>(bits(c.xyoffset, 0, 16))) / 16.0f,
          static_cast<float>(static_cast<i32>(v.y & 0xFFFF) - static_cast<i32>(bits(c.xyoffset, 32, 16))) / 16.0f};
}

// Top-left rule: tells whether pixels exactly on edge a-b belong to the triangle. The sign s of
// the area makes the answer independent of winding. With y downwards, a left edge gives dy > 0,
// and a top edge is level with the inside below it.
bool tie_edge(float s, Pt a, Pt b) {
  const float dy = s * (a.y - b.y);
  return dy > 0.0f || (dy == 0.0f && s * (b.x - a.x) > 0.0f);
}

u32 pack_box(i32 x, i32 y) { return (static_cast<u32>(x) & 0xFFFF) | (static_cast<u32>(y) << 16); }

}  // namespace

// Packs the state into 25 words. Two setups are compared word for word in queue, so every word
// must be written, including the constant ones.
void encode_setup(const Regs& r, u32 s[25]) {
  const auto& c = r.ctx[0];
  const u64 prim = r.prim;
  u32 f = 0;
  if (bits(prim, 3, 1)) f |= 1;
  if (bits(prim, 4, 1)) f |= 2;
  if (bits(prim, 5, 1)) f |= 4;
  if (bits(prim, 6, 1)) f |= 8;
  // PRIM bit 7 is not carried over, so from here the flag positions no longer follow the PRIM bits
  // in step.
  if (bits(prim, 8, 1)) f |= 16;
  if (bits(c.zbuf, 32, 1)) f |= 32;
  if (bits(c.test, 0, 1)) f |= 64;
  if (bits(c.test, 14, 1)) f |= 128;
  if (bits(c.test, 15, 1)) f |= 256;
  if (bits(c.test, 16, 1)) f |= 512;
  if (bits(r.pabe, 0, 1)) f |= 1024;
  if (bits(r.colclamp, 0, 1)) f |= 2048;
  if (bits(c.fba, 0, 1)) f |= 4096;
  if (bits(c.tex0, 34, 1)) f |= 8192;
  if (bits(c.tex1, 5, 1)) f |= 16384;
  if (bits(r.texa, 15, 1)) f |= 32768;
  s[0] = f;
  // FBP counts units of 2048 words; times 32 it becomes a block address of 64-word blocks, the
  // unit TBP already has. ZBP below is treated the same way.
  s[1] = bits(c.frame, 0, 9) * 32;
  s[2] = bits(c.frame, 16, 6);
  s[3] = bits(c.frame, 24, 6);
  s[4] = bits(c.frame, 32, 32);
  s[5] = bits(c.zbuf, 0, 9) * 32;
  // ZBUF holds just the low four bits of the depth format; 0x30 restores the full code, so 1
  // becomes 0x31.
  s[6] = 0x30 | bits(c.zbuf, 24, 4);
  s[7] = bits(c.test, 1, 3) | bits(c.test, 12, 2) << 4 | bits(c.test, 17, 2) << 8 | bits(c.alpha, 0, 2) << 12 |
         bits(c.alpha, 2, 2) << 14 | bits(c.alpha, 4, 2) << 16 | bits(c.alpha, 6, 2) << 18 |
         bits(c.tex0, 35, 2) << 20 | bits(c.clamp, 0, 2) << 24 | bits(c.clamp, 2, 2) << 26 |
         bits(r.scanmsk, 0, 2) << 28;
  s[8] = bits(c.test, 4, 8);
  s[9] = bits(c.alpha, 32, 8);
  s[10] = bits(c.scissor, 0, 11) | bits(c.scissor, 16, 11) << 16;
  s[11] = bits(c.scissor, 32, 11) | bits(c.scissor, 48, 11) << 16;
  s[12] = bits(c.tex0, 0, 14);
  s[13] = bits(c.tex0, 14, 6);
  s[14] = bits(c.tex0, 20, 6);
  // The sizes are log2 values, capped at 10 for the 1024-texel limit: a field of 12 is stored as
  // 10.
  s[15] = std::min(bits(c.tex0, 26, 4), 10u) | std::min(bits(c.tex0, 30, 4), 10u) << 8;
  s[16] = bits(c.tex0, 51, 4);
  s[17] = bits(c.tex0, 56, 5);
  s[18] = bits(c.clamp, 4, 10) | bits(c.clamp, 14, 10) << 16;
  s[19] = bits(c.clamp, 24, 10) | bits(c.clamp, 34, 10) << 16;
  s[20] = bits(r.texa, 0, 8) | bits(r.texa, 32, 8) << 8;
  s[21] = bits(r.fogcol, 0, 24);
  s[22] = 0;
  const u32 zpsm = s[6];
  // The largest depth the format can hold: 24 bits for 0x31, 16 bits for 0x32 and 0x3A, otherwise
  // 32.
  s[23] = zpsm == 0x31 ? 0xFFFFFFu : (zpsm == 0x32 || zpsm == 0x3A) ? 0xFFFFu : 0xFFFFFFFFu;
  s[24] = 0xFFFFFFFFu;
}

// Fills the 28-word record of one primitive. Returns false when there is nothing to draw, either a
// triangle without area or a box wholly outside the scissor; w is then only partly filled and must
// be dropped.
bool encode_prim(const Regs& r, const DiffPrim& p, u32 setup_index, u32 w[28]) {
  std::memset(w, 0, 28 * 4);
  const auto& c = r.ctx[0];
  const u32 type = bits(p.prim, 0, 3);
  const bool fst = bits(p.prim, 8, 1);
  const bool iip = bits(p.prim, 3, 1);
  const i32 sx0 = static_cast<i32>(bits(c.scissor, 0, 11)), sx1 = static_cast<i32>(bits(c.scissor, 16, 11));
  const i32 sy0 = static_cast<i32>(bits(c.scissor, 32, 11)), sy1 = static_cast<i32>(bits(c.scissor, 48, 11));
  w[0] = setup_index;
  const u32 n = p.n;
  Pt pt[3];
  for (u32 i = 0; i < n; ++i) pt[i] = pos(r, p.v[i]);
  // Stores one vertex's attributes: colour in words 12 to 14, three texture words from 15 on, and
  // fog as one byte per slot in word 11. Fixed texel coordinates get q = 1, so dividing by q
  // leaves them unchanged.
  auto vertex = [&](u32 slot, const Vertex& v, u32 rgba) {
    w[12 + slot] = rgba;
    if (fst) {
      w[15 + 3 * slot] = fbits(static_cast<float>(v.u));
      w[16 + 3 * slot] = fbits(static_cast<float>(v.v));
      w[17 + 3 * slot] = fbits(1.0f);
    } else {
      w[15 + 3 * slot] = v.s, w[16 + 3 * slot] = v.t, w[17 + 3 * slot] = v.q;
    }
    w[11] |= static_cast<u32>(v.f) << (8 * slot);
  };
  i32 bx0, by0, bx1, by1;
  if (type == 3 || type == 4 || type == 5) {
    w[1] = 0;
    // Twice the signed area; the sign gives the winding. It must be tested for zero before its
    // reciprocal is taken below.
    const float area = (pt[1].x - pt[0].x) * (pt[2].y - pt[0].y) - (pt[1].y - pt[0].y) * (pt[2].x - pt[0].x);
    if (area == 0.0f) return false;
    const float s = area > 0 ? 1.0f : -1.0f;
    for (u32 i = 0; i < 3; ++i) {
      w[4 + 2 * i] = fbits(pt[i].x), w[5 + 2 * i] = fbits(pt[i].y);
      // Flat shading takes the colour of the last vertex for all three slots.
      vertex(i, p.v[i], iip ? p.v[i].rgba : p.v[2].rgba);
    }
    w[10] = fbits(1.0f / area);
    w[24] = p.v[0].z;
    // The subtraction is done in double, which holds any 32-bit depth exactly and lets the
    // difference go negative: depths 5 and 3 give -2, where unsigned arithmetic would wrap.
    w[25] = fbits(static_cast<float>(static_cast<double>(p.v[1].z) - p.v[0].z));
    w[26] = fbits(static_cast<float>(static_cast<double>(p.v[2].z) - p.v[0].z));
    // Bit i belongs to the edge opposite vertex i. For (0,0), (1,0), (0,1) the area is 1; the left
    // edge 2-0 and the top edge 0-1 count, so the word is 6.
    w[27] = (tie_edge(s, pt[1], pt[2]) ? 1u : 0u) | (tie_edge(s, pt[2], pt[0]) ? 2u : 0u) |
            (tie_edge(s, pt[0], pt[1]) ? 4u : 0u);
    // The inclusive range of whole pixel coordinates from the minimum up to but not including the
    // maximum: 1.25 to 4.0 covers pixels 2 to 3.
    bx0 = static_cast<i32>(std::ceil(std::min({pt[0].x, pt[1].x, pt[2].x})));
    bx1 = static_cast<i32>(std::ceil(std::max({pt[0].x, pt[1].x, pt[2].x}))) - 1;
    by0 = static_cast<i32>(std::ceil(std::min({pt[0].y, pt[1].y, pt[2].y})));
    by1 = static_cast<i32>(std::ceil(std::max({pt[0].y, pt[1].y, pt[2].y}))) - 1;
  } else if (type == 6) {
    w[1] = 1;
    w[4] = fbits(pt[0].x), w[5] = fbits(pt[0].y);
    // The extent keeps its sign, so it is negative when the second corner lies left of or above
    // the first. The box below sorts the corners itself.
    w[6] = fbits(pt[1].x - pt[0].x), w[7] = fbits(pt[1].y - pt[0].y);
    // A sprite takes its colour and its depth from the second vertex, whatever the shading flag
    // says.
    vertex(0, p.v[0], p.v[1].rgba);
    vertex(1, p.v[1], p.v[1].rgba);
    w[24] = p.v[1].z;
    bx0 = static_cast<i32>(std::ceil(std::min(pt[0].x, pt[1].x)));
    bx1 = static_cast<i32>(std::ceil(std::max(pt[0].x, pt[1].x))) - 1;
    by0 = static_cast<i32>(std::ceil(std::min(pt[0].y, pt[1].y)));
    by1 = static_cast<i32>(std::ceil(std::max(pt[0].y, pt[1].y))) - 1;
  } else if (type == 1 || type == 2) {
    w[1] = 2;
    for (u32 i = 0; i < 2; ++i) {
      w[4 + 2 * i] = fbits(pt[i].x), w[5 + 2 * i] = fbits(pt[i].y);
      vertex(i, p.v[i], iip ? p.v[i].rgba : p.v[1].rgba);
    }
    // The step count of a line is its longer axis, rounded: from (0,0) to (10,4) it is 10. The box
    // is widened by a pixel on each side, since rounding may place pixels just outside the end
    // points.
    const float steps = std::max(std::fabs(pt[1].x - pt[0].x), std::fabs(pt[1].y - pt[0].y));
    w[8] = static_cast<u32>(static_cast<i32>(std::lround(steps)));
    w[24] = p.v[0].z;
    w[25] = fbits(static_cast<float>(static_cast<double>(p.v[1].z) - p.v[0].z));
    bx0 = static_cast<i32>(std::floor(std::min(pt[0].x, pt[1].x))) - 1;
    bx1 = static_cast<i32>(std::ceil(std::max(pt[0].x, pt[1].x))) + 1;
    by0 = static_cast<i32>(std::floor(std::min(pt[0].y, pt[1].y))) - 1;
    by1 = static_cast<i32>(std::ceil(std::max(pt[0].y, pt[1].y))) + 1;
  } else {
    w[1] = 3;
    // A point goes to the nearest pixel, with halves rounded up: 2.5 becomes 3.
    const i32 x = static_cast<i32>(std::floor(pt[0].x + 0.5f)), y = static_cast<i32>(std::floor(pt[0].y + 0.5f));
    w[4] = static_cast<u32>(x), w[5] = static_cast<u32>(y);
    vertex(0, p.v[0], p.v[0].rgba);
    w[24] = p.v[0].z;
    bx0 = bx1 = x, by0 = by1 = y;
  }
  // The scissor bounds are inclusive. Clamping the lower corner to zero and up also keeps negative
  // coordinates out of the 16-bit halves of the packed box.
  bx0 = std::max(bx0, std::max(sx0, 0)), by0 = std::max(by0, std::max(sy0, 0));
  bx1 = std::min(bx1, sx1), by1 = std::min(by1, sy1);
  if (bx0 > bx1 || by0 > by1) return false;
  w[2] = pack_box(bx0, by0);
  w[3] = pack_box(bx1, by1);
  return true;
}

bool DiffHarness::open(u32 scale, std::string& error, u32 column_rows) {
  scale_ = scale;
  if (!rig_.open(error)) return false;
  if (!rig_.build(scale, 1u << 21, column_rows)) return error = "the program did not build", false;
  return true;
}

void DiffHarness::upload(const Regs& r) {
  const u8* mem = ps2::gs::local_memory();
  const u32 words = ps2::gs::kLocalMemorySize / 4;
  const u32 s2 = scale_ * scale_;
  // At scale n each memory word becomes n * n consecutive samples, all with the same value: at
  // scale 2, word 3 fills samples 12 to 15.
  std::vector<u32> v(static_cast<size_t>(words) * s2);
  for (u32 i = 0; i < words; ++i) {
    u32 w;
    std::memcpy(&w, mem + 4 * i, 4);
    for (u32 k = 0; k < s2; ++k) v[static_cast<size_t>(i) * s2 + k] = w;
  }
  rig_.write_vram(0, v);
  rig_.write_clut(std::vector<u32>(r.clut, r.clut + 512));
}

void DiffHarness::draw(Regs& r, const DiffPrim& p) {
  r.prim = p.prim;
  r.prmodecont = 1;
  ps2::gs::sw_draw_primitive(r, p.v, static_cast<int>(p.n));
  queue(r, p);
}

// Adds a primitive for the GPU alone; draw comes through here after the software pass.
void DiffHarness::queue(ps2::gs::Regs& r, const DiffPrim& p) {
  r.prim = p.prim;
  r.prmodecont = 1;
  u32 s[25], rec[28];
  encode_setup(r, s);
  // Consecutive primitives with equal state share one setup record.
  const bool same = setups_.size() >= 25 && std::equal(s, s + 25, setups_.end() - 25);
  // The index is that of the last stored record if it is shared, else of the one about to be
  // appended. With two records stored, that is 1 or 2.
  const u32 index = static_cast<u32>(setups_.size() / 25) - (same ? 1 : 0);
  // A rejected primitive returns before its setup is stored, so no setup record is left without a
  // primitive.
  if (!encode_prim(r, p, index, rec)) return;
  if (!same) setups_.insert(setups_.end(), s, s + 25);
  prims_.insert(prims_.end(), rec, rec + 28);
}

// Lays out one data buffer (primitives, setups, tile table, packed index lists), passes the offset
// of each section to the raster dispatch and leaves the collection empty for the next batch. The
// window is a half-open range of memory words; if it is empty or reversed, the first dispatch is
// skipped.
void DiffHarness::run(u32 width, u32 height, u32 window_lo, u32 window_hi) {
  // Tiles are 16 by 16 scaled pixels, and partial ones count: 640 x 448 at scale 1 makes 40 by 28.
  const u32 cols = (width * scale_ + 15) / 16, rows = (height * scale_ + 15) / 16;
  const u32 n = static_cast<u32>(prims_.size() / 28);
  std::vector<u32> d;
  const u32 prim_off = 0;
  d.insert(d.end(), prims_.begin(), prims_.end());
  d.push_back(0);
  const u32 setup_off = static_cast<u32>(d.size());
  d.insert(d.end(), setups_.begin(), setups_.end());
  d.push_back(0);
  // Each primitive goes to the tiles its box touches, in primitive order.
  const u32 tiles = cols * rows;
  // Primitive indices are kept in 16 bits, so one run must not hold more than 65536 primitives.
  std::vector<std::vector<u16>> per_tile(tiles);
  for (u32 i = 0; i < n; ++i) {
    const u32 lo = prims_[i * 28 + 2], hi = prims_[i * 28 + 3];
    // The box is inclusive in unscaled pixels, so its last scaled pixel is scale * (x + 1) - 1. At
    // scale 2, x from 5 to 8 covers scaled pixels 10 to 17 and so tiles 0 to 1.
    const u32 c0 = scale_ * (lo & 0xFFFF) / 16, c1 = (scale_ * ((hi & 0xFFFF) + 1) - 1) / 16;
    const u32 r0 = scale_ * (lo >> 16) / 16, r1 = (scale_ * ((hi >> 16) + 1) - 1) / 16;
    for (u32 ty = r0; ty <= r1 && ty < rows; ++ty)
      for (u32 tx = c0; tx <= c1 && tx < cols; ++tx) per_tile[ty * cols + tx].push_back(static_cast<u16>(i));
  }
  const u32 table_off = static_cast<u32>(d.size());
  // Touched tiles listed last first: the result must not depend on the
  // order, and later tiles run first, so reads of memory the batch writes
  // show up.
  std::vector<u16> entries;
  u32 touched = 0;
  for (u32 i = 0; i < tiles; ++i) {
    const u32 t = tiles - 1 - i;
    if (per_tile[t].empty()) continue;
    // Each table pair holds the tile's column and row, then where its list starts. The list ends
    // where the next pair's starts; the closing pair after the loop provides that end for the last
    // tile.
    d.push_back((t % cols) | (t / cols) << 16);
    d.push_back(static_cast<u32>(entries.size()));
    entries.insert(entries.end(), per_tile[t].begin(), per_tile[t].end());
    ++touched;
  }
  d.push_back(0);
  d.push_back(static_cast<u32>(entries.size()));
  const u32 list_off = static_cast<u32>(d.size());
  std::vector<u32> list((entries.size() + 1) / 2, 0);
  // Two indices share a word, the even one in the low half: 7 followed by 9 is stored as
  // 0x00090007.
  for (size_t e = 0; e < entries.size(); ++e) list[e / 2] |= static_cast<u32>(entries[e]) << (16 * (e & 1));
  d.insert(d.end(), list.begin(), list.end());
  rig_.write_data(d);
  const u32 span = window_hi > window_lo ? window_hi - window_lo : 0;
  if (span != 0) {
    // Work is cut into groups of 64 samples, at most 1024 groups in x, with the rest in further
    // rows. For 1500 groups this dispatches 1024 by 2, more than needed, so the exact item count
    // is passed along.
    const u32 items = span * scale_ * scale_, groups = (items + 63) / 64;
    rig_.dispatch(kSnapshot, {window_lo, items, span, span}, std::min(groups, 1024u), (groups + 1023) / 1024);
  }
  if (touched != 0)
    rig_.dispatch(kRaster, {table_off, prim_off, setup_off, touched, list_off, window_lo, window_lo + span,
                            std::max(span, 1u), std::max(span, 1u)},
                  std::min(touched, 1024u), (touched + 1023) / 1024);
  // Setup indices count from the start of this list, so both lists have to be emptied together.
  prims_.clear();
  setups_.clear();
}

void DiffHarness::finish() { (void)rig_.read_vram(0, 1); }

// Returns sample k of each word, with k below scale * scale; an empty vector means the read
// failed. At scale 2, word 10 with k = 3 comes from sample 43.
std::vector<u32> DiffHarness::gpu_words(u32 first, u32 count, u32 k) {
  const u32 s2 = scale_ * scale_;
  const auto raw = rig_.read_vram(first * s2, count * s2);
  std::vector<u32> out;
  if (raw.size() != static_cast<size_t>(count) * s2) return out;  // the read failed
  out.resize(count);
  for (u32 i = 0; i < count; ++i) out[i] = raw[static_cast<size_t>(i) * s2 + k];
  return out;
}

u64 frame_reg(u32 fbp, u32 fbw, u32 psm, u32 fbmsk) {
  return u64(fbp) | u64(fbw) << 16 | u64(psm) << 24 | u64(fbmsk) << 32;
}
// Takes the full depth format code and keeps its low four bits: 0x31 is stored as 1, which
// encode_setup expands again.
u64 zbuf_reg(u32 zbp, u32 psm, bool zmsk) { return u64(zbp) | u64(psm & 15) << 24 | u64(zmsk) << 32; }
u64 test_reg(u32 ate, u32 atst, u32 aref, u32 afail, u32 date, u32 datm, u32 zte, u32 ztst) {
  return u64(ate) | u64(atst) << 1 | u64(aref) << 4 | u64(afail) << 12 | u64(date) << 14 | u64(datm) << 15 |
         u64(zte) << 16 | u64(ztst) << 17;
}
u64 alpha_reg(u32 a, u32 b, u32 c, u32 d, u32 fix) {
  return u64(a) | u64(b) << 2 | u64(c) << 4 | u64(d) << 6 | u64(fix) << 32;
}
u64 tex0_reg(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, u32 tcc, u32 tfx, u32 cpsm, u32 csa) {
  return u64(tbp) | u64(tbw) << 14 | u64(psm) << 20 | u64(tw) << 26 | u64(th) << 30 | u64(tcc) << 34 |
         u64(tfx) << 35 | u64(cpsm) << 51 | u64(csa) << 56;
}
u64 clamp_reg(u32 wms, u32 wmt, u32 minu, u32 maxu, u32 minv, u32 maxv) {
  return u64(wms) | u64(wmt) << 2 | u64(minu) << 4 | u64(maxu) << 14 | u64(minv) << 24 | u64(maxv) << 34;
}
u64 scissor_reg(u32 x0, u32 x1, u32 y0, u32 y1) { return u64(x0) | u64(x1) << 16 | u64(y0) << 32 | u64(y1) << 48; }
u64 prim_reg(u32 type, bool iip, bool tme, bool fge, bool abe, bool fst) {
  return u64(type) | u64(iip) << 3 | u64(tme) << 4 | u64(fge) << 5 | u64(abe) << 6 | u64(fst) << 8;
}
Vertex vtx(float x, float y, u32 z, u32 rgba, float s, float t, float q, u32 u, u32 v, u8 f) {
  Vertex o{};
  // The position is given before the window offset is subtracted, and wraps to 16 bits. Unlike s,
  // t and q, the texel coordinates u and v are stored as passed, so the caller supplies them
  // already in fixed point.
  o.x = static_cast<u32>(std::lround(x * 16.0f)) & 0xFFFF;
  o.y = static_cast<u32>(std::lround(y * 16.0f)) & 0xFFFF;
  o.z = z;
  o.rgba = rgba;
  o.s = fbits(s), o.t = fbits(t), o.q = fbits(q);
  o.u = u, o.v = v;
  o.f = f;
  return o;
}

}  // namespace gputest
