/*
 * Draws GS points, lines, triangles and sprites into local memory on the CPU. Each draw unpacks
 * the registers into a set-up, turns the vertices into floats relative to the drawing offset, and
 * uses the flags of the set-up to index a table of pipelines compiled for each mix of texture,
 * filter, depth and blending. Triangles go through a replaceable table pointer, which start-up
 * moves to the widest form the CPU can run. In the SSE build they are shaded four columns at a
 * time, and checks on memory overlap decide whether the four pixels may be finished together or
 * must go in turn. Between draws only that pointer and the span-fill switch persist here.
 */
#include "gs/sw_raster.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <utility>

#include "gs/local_memory.h"
#include "gs/sw_raster_internal.h"
#include "runtime/cost.h"
#include "runtime/cpu_features.h"

namespace ps2::gs::sw {

namespace {

// Extracts n bits from bit lo upwards: bits(0x1234, 4, 8) is 0x23. The 64-bit one keeps n = 32
// valid, which the frame mask needs; n must stay below 64.
constexpr u32 bits(u64 v, int lo, int n) { return static_cast<u32>((v >> lo) & ((1ull << n) - 1)); }

TexKind tex_kind(u32 psm) {
  switch (psm) {
    case PSMCT24:
    case PSMZ24: return kTex24;
    case PSMCT16:
    case PSMCT16S:
    case PSMZ16:
    case PSMZ16S: return kTex16;
    case PSMT8: return kTex8;
    case PSMT8H: return kTex8H;
    case PSMT4: return kTex4;
    case PSMT4HL: return kTex4HL;
    case PSMT4HH: return kTex4HH;
    // Every code not listed, PSMCT32 and PSMZ32 included, lands here, so an odd register value
    // still selects a sampler.
    default: return kTexDirect;
  }
}

SwSetup make_setup(const Regs& r) {
  // Bit 0 of prmodecont decides which register supplies the attribute flags and the context bit.
  // The primitive type comes from prim in either case, in sw_draw_primitive.
  const u64 flags = (r.prmodecont & 1) ? r.prim : r.prmode;
  const Context& c = r.ctx[(flags >> 9) & 1];
  SwSetup s{};
  s.iip = (flags >> 3) & 1;
  s.tme = (flags >> 4) & 1;
  s.fge = (flags >> 5) & 1;
  s.abe = (flags >> 6) & 1;
  s.fst = (flags >> 8) & 1;

  // The frame and depth base fields count in steps 32 times as large as the texture base in tex0,
  // so they are scaled to the unit layout_of receives for all three: field 10 becomes 320.
  const u32 fbp = bits(c.frame, 0, 9) * 32;
  const u32 fbw = bits(c.frame, 16, 6);
  s.fpsm = bits(c.frame, 24, 6);
  s.fbmsk = bits(c.frame, 32, 32);
  s.frame = detail::layout_of(s.fpsm, fbp, fbw);
  switch (s.fpsm) {
    case PSMCT24: s.fkind = kFrame24; break;
    case PSMCT16:
    case PSMCT16S: s.fkind = kFrame16; break;
    case PSMZ24:
    case PSMZ16:
    case PSMZ16S:
    case PSMT8:
    case PSMT4:
    case PSMT8H:
    case PSMT4HL:
    case PSMT4HH: s.fkind = kFrameOther; break;
    default: s.fkind = kFrame32; break;  // PSMCT32, PSMZ32 and unknown codes
  }

  // The register keeps only the low four bits of the depth format. Adding 0x30 restores the full
  // code, so field 1 becomes 0x31 and can be compared with the PSMZ constants.
  s.zpsm = 0x30 | bits(c.zbuf, 24, 4);
  s.zmsk = bits(c.zbuf, 32, 1);
  // Largest depth the format can hold. It also serves as a mask that strips foreign bits from a
  // stored word before the depth test.
  s.zmax = s.zpsm == PSMZ24 ? 0xFFFFFFu : (s.zpsm == PSMZ16 || s.zpsm == PSMZ16S) ? 0xFFFFu : 0xFFFFFFFFu;
  s.zbuf = detail::layout_of(s.zpsm, bits(c.zbuf, 0, 9) * 32, fbw);
  s.zkind = s.zpsm == PSMZ24 ? kDepth24 : (s.zpsm == PSMZ16 || s.zpsm == PSMZ16S) ? kDepth16 : kDepth32;

  s.ate = bits(c.test, 0, 1);
  s.atst = bits(c.test, 1, 3);
  s.aref = bits(c.test, 4, 8);
  s.afail = bits(c.test, 12, 2);
  s.date = bits(c.test, 14, 1);
  s.datm = bits(c.test, 15, 1);
  s.zte = bits(c.test, 16, 1);
  s.ztst = bits(c.test, 17, 2);

  s.blend_a = bits(c.alpha, 0, 2);
  s.blend_b = bits(c.alpha, 2, 2);
  s.blend_c = bits(c.alpha, 4, 2);
  s.blend_d = bits(c.alpha, 6, 2);
  s.fix = bits(c.alpha, 32, 8);
  // Selector 0 takes the source, 1 the destination, and 2 or 3 leave both masks clear, which
  // yields zero without a branch. The third entry is blend_d; blend_c is absent because it chooses
  // the factor, not a colour.
  const u32 sel[3] = {s.blend_a, s.blend_b, s.blend_d};
  for (int i = 0; i < 3; ++i) {
    s.sel_mask[i][0] = sel[i] == 0 ? -1 : 0;
    s.sel_mask[i][1] = sel[i] == 1 ? -1 : 0;
#ifdef TARNVIK_SW_SSE
    s.sel_vec[i][0] = _mm_set1_epi32(s.sel_mask[i][0]);
    s.sel_vec[i][1] = _mm_set1_epi32(s.sel_mask[i][1]);
#endif
  }

  s.pabe = r.pabe & 1;
  s.colclamp = r.colclamp & 1;
  s.fba = c.fba & 1;

  // The scissor bounds are inclusive on both sides and, being 11 bits wide, lie in 0..2047.
  // Clipping to them keeps pixel coordinates from going negative.
  s.scax0 = static_cast<i32>(bits(c.scissor, 0, 11));
  s.scax1 = static_cast<i32>(bits(c.scissor, 16, 11));
  s.scay0 = static_cast<i32>(bits(c.scissor, 32, 11));
  s.scay1 = static_cast<i32>(bits(c.scissor, 48, 11));

  s.ofx = bits(c.xyoffset, 0, 16);
  s.ofy = bits(c.xyoffset, 32, 16);

  s.tpsm = bits(c.tex0, 20, 6);
  // The fields can hold up to 15, but sizes stop at 1024 texels. texture_apart relies on that
  // limit for its bounds.
  s.tw = std::min(bits(c.tex0, 26, 4), 10u);
  s.th = std::min(bits(c.tex0, 30, 4), 10u);
  s.tcc = bits(c.tex0, 34, 1);
  s.tfx = bits(c.tex0, 35, 2);
  s.tkind = tex_kind(s.tpsm);
  s.tex = detail::layout_of(s.tpsm, bits(c.tex0, 0, 14), bits(c.tex0, 14, 6));
  const u32 cpsm = bits(c.tex0, 51, 4);
  const u32 csa = bits(c.tex0, 56, 5);
  s.clut16 = cpsm > 1;
  s.clut = r.clut;
  // Only the low four bits of csa count here, each step being 16 entries: csa 3 starts at entry
  // 48. The set-up points at the palette and does not copy it, so it must not outlive the
  // registers.
  s.clut4 = r.clut + (csa & 15) * 16;

  s.mmag = bits(c.tex1, 5, 1);

  s.wms = bits(c.clamp, 0, 2);
  s.wmt = bits(c.clamp, 2, 2);
  s.minu = bits(c.clamp, 4, 10);
  s.maxu = bits(c.clamp, 14, 10);
  s.minv = bits(c.clamp, 24, 10);
  s.maxv = bits(c.clamp, 34, 10);

  s.ta0 = bits(r.texa, 0, 8);
  s.aem = bits(r.texa, 15, 1);
  s.ta1 = bits(r.texa, 32, 8);

  s.fog_r = bits(r.fogcol, 0, 8);
  s.fog_g = bits(r.fogcol, 8, 8);
  s.fog_b = bits(r.fogcol, 16, 8);
  s.scanmsk = bits(r.scanmsk, 0, 2);

  s.tw_scale = static_cast<float>(1u << s.tw);
  s.th_scale = static_cast<float>(1u << s.th);
  return s;
}

SwVert make_vertex(const SwSetup& su, const Vertex& v) {
  SwVert o;
  // Coordinates carry four fraction bits. Subtracting as integers first keeps the result exact: x
  // 0x8010 with offset 0x8000 gives 16, which becomes 1.0.
  o.x = static_cast<float>(static_cast<i32>(v.x & 0xFFFF) - static_cast<i32>(su.ofx)) / 16.0f;
  o.y = static_cast<float>(static_cast<i32>(v.y & 0xFFFF) - static_cast<i32>(su.ofy)) / 16.0f;
  for (int i = 0; i < 4; ++i) o.at.c[i] = static_cast<float>((v.rgba >> (8 * i)) & 0xFF);
  if (su.fst) {
    // U and V stay in their raw fixed-point unit here; the division by 16 comes at sampling. Q is
    // set to 1 so the field is defined on this path too.
    o.at.stqf[0] = static_cast<float>(v.u);
    o.at.stqf[1] = static_cast<float>(v.v);
    o.at.stqf[2] = 1.0f;
  } else {
    o.at.stqf[0] = std::bit_cast<float>(v.s);
    o.at.stqf[1] = std::bit_cast<float>(v.t);
    o.at.stqf[2] = std::bit_cast<float>(v.q);
  }
  o.at.stqf[3] = static_cast<float>(v.f);
  // A double holds every 32-bit depth exactly, where a float would already turn 16777217 into
  // 16777216.
  o.at.z = static_cast<double>(v.z);
  return o;
}

// Whether flat sprites may be filled span by span (tests compare with the
// per-pixel pipeline).
bool g_span_fill = true;

// The result is the index into the pixel, triangle and sprite tables, so it must stay below
// kPipeVariants. The bilinear bit is set only together with the texture bit.
u32 pipe_flags(const SwSetup& su) {
  u32 f = 0;
  if (su.tme) f |= su.mmag ? kPipeTex | kPipeBilinear : kPipeTex;
  if (su.zte) f |= kPipeZ;
  if (su.abe) f |= kPipeBlend;
  return f;
}

// ---- primitives ----

// Points and lines are few: one out-of-line pipeline serves them.
template <u32 F>
void rasterize_one(const SwSetup& su, i32 px, i32 py, const SwAttr& at) {
  const u32 y = static_cast<u32>(py);
  sw_rasterize<F>(su, px, py, at, row_of(su.frame, y), row_of(su.zbuf, y));
}

using PixelFn = void (*)(const SwSetup&, i32, i32, const SwAttr&);

// The sequence expands in rising order, so entry i is the pipeline compiled for flags i. Indexing
// by pipe_flags depends on this.
template <u32... Fs>
constexpr std::array<PixelFn, kPipeVariants> pixel_table(std::integer_sequence<u32, Fs...>) {
  return {&rasterize_one<Fs>...};
}
constexpr auto kPixelFns = pixel_table(std::make_integer_sequence<u32, kPipeVariants>{});

void draw_point(const SwSetup& su, const SwVert& v0) {
  kPixelFns[pipe_flags(su)](su, to_i32(v0.x), to_i32(v0.y), v0.at);
}

void draw_line(const SwSetup& su, const SwVert& v0, const SwVert& v1) {
  const PixelFn pixel = kPixelFns[pipe_flags(su)];
  const float dx = v1.x - v0.x;
  const float dy = v1.y - v0.y;
  // The longer axis sets the number of steps and the end point is left out. From (0,0) to (4,2), d
  // is 4 and the pixels are (0,0), (1,1), (2,1) and (3,2). A line shorter than two pixels draws
  // just its start, and the test for d == 0 below avoids dividing zero by zero.
  const i32 d = to_i32(std::max(std::fabs(dx), std::fabs(dy)));
  const i32 steps = d >= 2 ? d : 1;
  SwAttr at;
  for (i32 i = 0; i < steps; ++i) {
    const float t = d == 0 ? 0.0f : static_cast<float>(i) / static_cast<float>(d);
    const float u = 1.0f - t;
    const i32 px = static_cast<i32>(std::lroundf(v0.x + t * dx));
    const i32 py = static_cast<i32>(std::lroundf(v0.y + t * dy));
    for (int k = 0; k < 4; ++k) {
      // Without iip the second vertex's colour holds for the whole line; texture coordinates, fog
      // and depth are interpolated regardless.
      at.c[k] = su.iip ? u * v0.at.c[k] + t * v1.at.c[k] : v1.at.c[k];
      at.stqf[k] = u * v0.at.stqf[k] + t * v1.at.stqf[k];
    }
    const double td = static_cast<double>(t);
    at.z = (1.0 - td) * v0.at.z + td * v1.at.z;
    pixel(su, px, py, at);
  }
}

#ifdef TARNVIK_SW_SSE
// The byte range [lo, hi) a buffer can touch in columns 0..x1 of rows y0..y1;
// false when it would wrap at the end of memory.
bool byte_span(const Layout& l, u32 x1, u32 y0, u32 y1, u64& lo, u64& hi) {
  // The range is counted in whole pages, so it may be larger than what is touched but not smaller.
  // Columns start at 0, which is why the lower end depends on the row alone.
  const u64 first = l.base + static_cast<u64>(y0 >> l.ph_log) * l.row_step;
  const u64 last = l.base + static_cast<u64>(y1 >> l.ph_log) * l.row_step +
                   static_cast<u64>(x1 >> l.pw_log) * l.page_step + l.page_step;
  // wrap is the mask applied to addresses, so wrap + 1 is the memory size. An end exactly at that
  // size still fits; the sum is 64-bit so it cannot overflow.
  if (last > static_cast<u64>(l.wrap) + 1) return false;
  lo = first >> l.nibble;
  // The end is exclusive and rounds up where units are half bytes: with nibble 1, an end of 5
  // units becomes 3 bytes.
  hi = (last + l.nibble) >> l.nibble;
  return true;
}
#endif

}  // namespace

#ifdef TARNVIK_SW_SSE
bool texture_apart(const SwSetup& su, u32 flags, i32 x_lo, i32 x_hi, i32 y_lo, i32 y_hi) {
  // The casts to unsigned below need a box that is neither empty nor negative. Answering false
  // costs only speed, since the caller then samples pixel by pixel.
  if (x_lo > x_hi || y_lo > y_hi || x_lo < 0 || y_lo < 0) return false;
  // Wrapped coordinates stay below the texture size, or 1024 for the region modes.
  const u32 umax = su.wms < 2 ? (1u << su.tw) - 1 : 1023;
  const u32 vmax = su.wmt < 2 ? (1u << su.th) - 1 : 1023;
  u64 tlo, thi, lo, hi;
  if (!byte_span(su.tex, umax, 0, vmax, tlo, thi)) return false;
  const u32 x1 = static_cast<u32>(x_hi), y0 = static_cast<u32>(y_lo), y1 = static_cast<u32>(y_hi);
  // Half-open ranges overlap when each begins before the other ends. A texture at [0, 8192) and a
  // frame at [8192, 16384) merely touch and count as apart.
  if (!byte_span(su.frame, x1, y0, y1, lo, hi) || (lo < thi && tlo < hi)) return false;
  if ((flags & kPipeZ) != 0 && (!byte_span(su.zbuf, x1, y0, y1, lo, hi) || (lo < thi && tlo < hi))) return false;
  return true;
}

bool quad_tail_ok(const SwSetup& su, u32 flags, i32 x_lo, i32 x_hi, i32 y_lo, i32 y_hi) {
  // quad_tail has no code for fog, the destination alpha test or other frame formats, and it runs
  // no alpha test, so only atst 1, which passes every pixel, is let through. Extending either
  // function means changing both.
  if (su.fkind != kFrame32 || su.date || (su.ate && su.atst != 1) || su.fge) return false;
  if ((flags & kPipeTex) != 0 && su.tfx != 0) return false;
  if ((flags & kPipeZ) != 0) {
    if (x_lo > x_hi || y_lo > y_hi || x_lo < 0 || y_lo < 0) return false;
    u64 flo, fhi, zlo, zhi;
    const u32 x1 = static_cast<u32>(x_hi), y0 = static_cast<u32>(y_lo), y1 = static_cast<u32>(y_hi);
    if (!byte_span(su.frame, x1, y0, y1, flo, fhi) || !byte_span(su.zbuf, x1, y0, y1, zlo, zhi)) return false;
    // quad_tail reads depth and colour for all four lanes before it writes any. If the two buffers
    // shared bytes, a later lane would miss what an earlier one had stored.
    if (flo < zhi && zlo < fhi) return false;
  }
  return true;
}

#endif

namespace {

// Pixels exactly on an edge belong to the triangle only on its tie edges.
bool tie_edge(float s, const SwVert& a, const SwVert& b) {
  // Multiplying by s makes the answer independent of winding. For (0,0), (4,0), (0,4) the top and
  // left edges own their pixels and the slanted one does not. Two triangles sharing an edge get
  // opposite answers for it, so its pixels are drawn once, with neither gap nor overlap.
  const float dy = s * (a.y - b.y);
  return dy > 0.0f || (dy == 0.0f && s * (b.x - a.x) > 0.0f);
}

}  // namespace

TriangleBox triangle_box(const SwSetup& su, const SwVert& v0, const SwVert& v1, const SwVert& v2) {
  TriangleBox b{};
  b.area = (v1.x - v0.x) * (v2.y - v0.y) - (v1.y - v0.y) * (v2.x - v0.x);
  // The bounds are not computed for a degenerate triangle, so callers must look at the area before
  // they use the box.
  if (b.area == 0.0f) return b;
  b.s = b.area > 0.0f ? 1.0f : -1.0f;
  // First and last pixel centres in the span, leaving out one that lies exactly on the far side:
  // from 1.5 to 4.0 gives columns 2 and 3. Clipping may leave x_lo above x_hi, in which case the
  // drawing loops do not run.
  b.x_lo = std::max(to_i32(std::ceil(std::min({v0.x, v1.x, v2.x}))), su.scax0);
  b.x_hi = std::min(to_i32(std::ceil(std::max({v0.x, v1.x, v2.x}))) - 1, su.scax1);
  b.y_lo = std::max(to_i32(std::ceil(std::min({v0.y, v1.y, v2.y}))), su.scay0);
  b.y_hi = std::min(to_i32(std::ceil(std::max({v0.y, v1.y, v2.y}))) - 1, su.scay1);
  b.tie0 = tie_edge(b.s, v1, v2);
  b.tie1 = tie_edge(b.s, v2, v0);
  b.tie2 = tie_edge(b.s, v0, v1);
  return b;
}

namespace {

#ifdef TARNVIK_SW_SSE
// Picks a where m is set and b elsewhere. It works bit by bit, so it serves the frame write mask
// as well as whole-lane compares.
SW_INLINE __m128i select_si(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}

// wrap_coord per lane.
SW_INLINE __m128i wrap4(__m128i v, u32 size_log, u32 mode, u32 lo, u32 hi) {
  __m128i r;
  switch (mode) {
    case 0:
      r = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>((1u << size_log) - 1)));
      break;
    case 1: {
      const __m128i top = _mm_set1_epi32(static_cast<int>((1u << size_log) - 1));
      // The shift fills negative lanes with ones, and the and-not turns those lanes into 0. With 8
      // texels, -1 becomes 0 and 9 becomes 7 here, while mode 0 would give 7 and 1.
      r = _mm_andnot_si128(_mm_srai_epi32(v, 31), v);
      r = select_si(_mm_cmpgt_epi32(r, top), top, r);
      break;
    }
    case 2: {
      const __m128i l = _mm_set1_epi32(static_cast<int>(lo)), h = _mm_set1_epi32(static_cast<int>(hi));
      r = select_si(_mm_cmpgt_epi32(l, v), l, v);
      r = select_si(_mm_cmpgt_epi32(r, h), h, r);
      break;
    }
    default:
      // In this mode lo is an AND mask and hi an OR value, not bounds: v 13 with lo 7 and hi 16
      // gives 5 | 16 = 21.
      r = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(static_cast<int>(lo))), _mm_set1_epi32(static_cast<int>(hi)));
      break;
  }
  return _mm_and_si128(r, _mm_set1_epi32(0xFFFF));
}

// Low 32 bits of a * b per lane.
SW_INLINE __m128i mul32(__m128i a, __m128i b) {
  // SSE2 multiplies only lanes 0 and 2 in this form, so a second product on inputs shifted down by
  // one lane covers 1 and 3. The shuffles then gather the low halves and interleave them back into
  // order.
  const __m128i even = _mm_mul_epu32(a, b);
  const __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
  return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// bilinear_taps per lane: page parts and table indices of the four texels
// (00, 10, 01, 11), as in row_of and at_column.
SW_INLINE void quad_taps(const SwSetup& su, __m128i iu, __m128i iv, u32 (*page)[4], u32 (*index)[4]) {
  const __m128i one = _mm_set1_epi32(1);
  // Each neighbour is wrapped on its own after the step by one, so in repeat mode the texel right
  // of the last column is column 0.
  const __m128i u0 = wrap4(iu, su.tw, su.wms, su.minu, su.maxu);
  const __m128i u1 = wrap4(_mm_add_epi32(iu, one), su.tw, su.wms, su.minu, su.maxu);
  const __m128i v0 = wrap4(iv, su.th, su.wmt, su.minv, su.maxv);
  const __m128i v1 = wrap4(_mm_add_epi32(iv, one), su.th, su.wmt, su.minv, su.maxv);
  const Layout& l = su.tex;
  const __m128i ph = _mm_cvtsi32_si128(static_cast<int>(l.ph_log)), pw = _mm_cvtsi32_si128(static_cast<int>(l.pw_log));
  const __m128i base = _mm_set1_epi32(static_cast<int>(l.base)), row_step = _mm_set1_epi32(static_cast<int>(l.row_step));
  const __m128i page_step = _mm_set1_epi32(static_cast<int>(l.page_step));
  const __m128i ph_mask = _mm_set1_epi32(static_cast<int>(l.ph_mask)), pw_mask = _mm_set1_epi32(static_cast<int>(l.pw_mask));
  // An address is a page start plus a table entry found by the position inside the page. For pages
  // of 64 by 32, u 70 and v 40 fall in page column 1 and page row 1, at index 8 * 64 + 6 = 518.
  // The table lookup itself is left to quad_texels.
  auto row_page = [&](__m128i v) { return _mm_add_epi32(base, mul32(_mm_srl_epi32(v, ph), row_step)); };
  auto row_index = [&](__m128i v) { return _mm_sll_epi32(_mm_and_si128(v, ph_mask), pw); };
  auto col_page = [&](__m128i u) { return mul32(_mm_srl_epi32(u, pw), page_step); };
  const __m128i p0 = row_page(v0), p1 = row_page(v1), i0 = row_index(v0), i1 = row_index(v1);
  const __m128i c0 = col_page(u0), c1 = col_page(u1), j0 = _mm_and_si128(u0, pw_mask), j1 = _mm_and_si128(u1, pw_mask);
  // The aligned store requires page and index to start on 16-byte boundaries, as the arrays in
  // bilinear_quad do.
  auto put = [](u32* d, __m128i x) { _mm_store_si128(reinterpret_cast<__m128i*>(d), x); };
  put(page[0], _mm_add_epi32(p0, c0));
  put(page[1], _mm_add_epi32(p0, c1));
  put(page[2], _mm_add_epi32(p1, c0));
  put(page[3], _mm_add_epi32(p1, c1));
  put(index[0], _mm_add_epi32(i0, j0));
  put(index[1], _mm_add_epi32(i0, j1));
  put(index[2], _mm_add_epi32(i1, j0));
  put(index[3], _mm_add_epi32(i1, j1));
}

template <TexKind K>
SW_INLINE void quad_texels(const SwSetup& su, int mask, const u32 (*page)[4], const u32 (*index)[4], u32 (*t)[4]) {
  const Layout& l = su.tex;
  for (int k = 0; k < 4; ++k) {
    // Lanes outside the mask are not read from memory; their taps keep the zeros the caller put
    // there.
    if (!(mask & (1 << k))) continue;
    for (int j = 0; j < 4; ++j) t[j][k] = texel_of<K>(su, (page[j][k] + l.table[index[j][k]]) & l.wrap);
  }
}

// sample_texture<true> for the lanes in `mask`, four at a time; false (and
// nothing done) when a coordinate is too large for the short floor.
SW_INLINE bool bilinear_quad(const SwSetup& su, int mask, __m128 s, __m128 t, u32* out) {
  const __m128 half = _mm_set1_ps(0.5f);
  // Texel centres lie at half positions. A coordinate of 10.5 becomes 10.0, whose fraction of 0
  // returns texel 10 unmixed.
  const __m128 u = _mm_sub_ps(s, half), v = _mm_sub_ps(t, half);
  const __m128 limit = _mm_set1_ps(8388608.0f);
  const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
  // Below 2^23 the trip to integer and back is exact. A NaN fails the compare as well, so it also
  // sends the quad to the pixel-by-pixel path, but only when its lane is covered.
  const int small = _mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(u, abs_mask), limit),
                                                _mm_cmplt_ps(_mm_and_ps(v, abs_mask), limit)));
  if ((small & mask) != mask) return false;
  // floor: truncate, step down where that rounded up
  auto floor4 = [](__m128 x, __m128i& i) {
    i = _mm_cvttps_epi32(x);
    // A true compare reads as the integer -1, so adding it is the step down: -1.25 truncates to
    // -1, becomes -2, and leaves a fraction of 0.75.
    const __m128i up = _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(i), x));
    i = _mm_add_epi32(i, up);
    return _mm_cvtepi32_ps(i);
  };
  __m128i iuv, ivv;
  const __m128 fu = _mm_sub_ps(u, floor4(u, iuv));
  const __m128 fv = _mm_sub_ps(v, floor4(v, ivv));
  alignas(16) u32 page[4][4], index[4][4];
  quad_taps(su, iuv, ivv, page, index);
  alignas(16) u32 tap[4][4] = {};
  switch (su.tkind) {
    case kTex24: quad_texels<kTex24>(su, mask, page, index, tap); break;
    case kTex16: quad_texels<kTex16>(su, mask, page, index, tap); break;
    case kTex8: quad_texels<kTex8>(su, mask, page, index, tap); break;
    case kTex8H: quad_texels<kTex8H>(su, mask, page, index, tap); break;
    case kTex4: quad_texels<kTex4>(su, mask, page, index, tap); break;
    case kTex4HL: quad_texels<kTex4HL>(su, mask, page, index, tap); break;
    case kTex4HH: quad_texels<kTex4HH>(su, mask, page, index, tap); break;
    default: quad_texels<kTexDirect>(su, mask, page, index, tap); break;
  }
  const __m128i t00 = _mm_load_si128(reinterpret_cast<const __m128i*>(tap[0]));
  const __m128i t10 = _mm_load_si128(reinterpret_cast<const __m128i*>(tap[1]));
  const __m128i t01 = _mm_load_si128(reinterpret_cast<const __m128i*>(tap[2]));
  const __m128i t11 = _mm_load_si128(reinterpret_cast<const __m128i*>(tap[3]));
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i result = _mm_setzero_si128();
  for (int c = 0; c < 4; ++c) {
    const __m128i sh = _mm_cvtsi32_si128(8 * c);
    auto lane = [&](__m128i x) { return _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(x, sh), byte)); };
    const __m128 c00 = lane(t00), c10 = lane(t10), c01 = lane(t01), c11 = lane(t11);
    const __m128 top = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), fu));
    const __m128 bottom = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), fu));
    // The added half turns the later truncation into rounding: midway between 0 and 255 is 127.5,
    // which becomes 128. Since 255 would become 255.5, the clamp follows the addition.
    __m128 val = _mm_add_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), fv)), half);
    val = _mm_min_ps(_mm_max_ps(val, _mm_setzero_ps()), _mm_set1_ps(255.0f));
    result = _mm_or_si128(result, _mm_sll_epi32(_mm_cvttps_epi32(val), sh));
  }
  _mm_store_si128(reinterpret_cast<__m128i*>(out), result);
  return true;
}
#endif

#ifdef TARNVIK_SW_SSE
// sw_pixel_tail for the lanes of `mask` under quad_tail_ok: colour channels
// per lane in col, texels in tex, depths already clamped in z.
template <u32 F>
SW_INLINE void quad_tail(const SwSetup& su, u32 x, int mask, const RowAddr& frow, const RowAddr& zrow, const u32* z,
                         const i32 (*col)[4], const u32* tex) {
  // Only the lanes of the mask are read back, which GCC cannot follow
  // through the mask's updates: every lane starts at zero.
  alignas(16) u32 fa[4] = {0, 0, 0, 0}, za[4] = {0, 0, 0, 0}, dst[4] = {0, 0, 0, 0};
  // The old pixel matters only to blending and to a partial write mask; otherwise the frame is
  // written without being read.
  const bool need_dst = (F & kPipeBlend) != 0 || su.fbmsk != 0;
  if constexpr ((F & kPipeZ) != 0) {
    // Depth test 0 rejects every pixel, so neither buffer is touched.
    if (su.ztst == 0) return;
  }
  for (int k = 0; k < 4; ++k) {
    if (!(mask & (1 << k))) continue;
    if constexpr ((F & kPipeZ) != 0) {
      za[k] = at_column(su.zbuf, zrow, x + k);
      // Test 1 passes without reading the stored depth. The address taken above is still needed
      // for the write at the end.
      if (su.ztst >= 2) {
        const u32 stored = su.zkind == kDepth16 ? detail::load16(za[k]) : detail::load32(za[k]);
        const u32 zbuf = stored & su.zmax;
        // Unsigned compare against the stored value: at equal depth, test 2 passes and test 3
        // fails. A failing lane leaves the mask at once, so its frame word is neither read nor
        // written.
        if (su.ztst == 2 ? !(zbuf <= z[k]) : !(zbuf < z[k])) {
          mask &= ~(1 << k);
          continue;
        }
      }
    }
    fa[k] = at_column(su.frame, frow, x + k);
    if (need_dst) dst[k] = detail::load32(fa[k]);
  }
  if (mask == 0) return;
  const __m128i byte = _mm_set1_epi32(0xFF);
  __m128i r = _mm_load_si128(reinterpret_cast<const __m128i*>(col[0]));
  __m128i g = _mm_load_si128(reinterpret_cast<const __m128i*>(col[1]));
  __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(col[2]));
  __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(col[3]));
  if constexpr ((F & kPipeTex) != 0) {
    // MODULATE: products of 0..255 fit 16 bits, the lanes' high halves are 0
    const __m128i t = _mm_load_si128(reinterpret_cast<const __m128i*>(tex));
    auto modulate = [&](__m128i c, int sh) {
      const __m128i tc = _mm_and_si128(_mm_srli_epi32(t, sh), byte);
      // A colour of 128 stands for a factor of one: texel 200 times 128, shifted by 7, is 200
      // again. With colour 255 the result is 398, which the select below limits to 255.
      const __m128i p = _mm_srli_epi32(_mm_mullo_epi16(tc, c), 7);
      return select_si(_mm_cmpgt_epi32(p, byte), byte, p);
    };
    r = modulate(r, 0);
    g = modulate(g, 8);
    b = modulate(b, 16);
    // Without tcc the texture carries no alpha, and the vertex alpha passes through unchanged.
    if (su.tcc) a = modulate(a, 24);
  }
  __m128i rgb = _mm_or_si128(_mm_or_si128(r, _mm_slli_epi32(g, 8)), _mm_slli_epi32(b, 16));
  const __m128i d = _mm_load_si128(reinterpret_cast<const __m128i*>(dst));
  if constexpr ((F & kPipeBlend) != 0) {
    __m128i cc;
    // The factor is the source alpha after texturing, the alpha stored in the frame, or the
    // constant from the register.
    if (su.blend_c == 0)
      cc = a;
    else if (su.blend_c == 1)
      cc = _mm_srli_epi32(d, 24);
    else
      cc = _mm_set1_epi32(static_cast<int>(su.fix));
    auto blend = [&](__m128i cs, int sh) {
      const __m128i cd = _mm_and_si128(_mm_srli_epi32(d, sh), byte);
      auto pick = [&](int i) {
        return _mm_or_si128(_mm_and_si128(cs, su.sel_vec[i][0]), _mm_and_si128(cd, su.sel_vec[i][1]));
      };
      // Differences lie in -255..255 and the factor in 0..255, so both fit signed 16 bits. The
      // factor's upper half is 0, which cancels the sign half of a negative difference and leaves
      // the full product. For source 100, destination 200 and factor 64 this is -6400, shifted to
      // -50, and adding the destination gives 150.
      const __m128i prod = _mm_madd_epi16(_mm_sub_epi32(pick(0), pick(1)), cc);
      __m128i v = _mm_add_epi32(_mm_srai_epi32(prod, 7), pick(2));
      // With clamping a sum of 300 ends as 255; without it only the low eight bits remain, which
      // gives 44.
      if (su.colclamp) {
        v = _mm_andnot_si128(_mm_cmplt_epi32(v, _mm_setzero_si128()), v);
        v = select_si(_mm_cmpgt_epi32(v, byte), byte, v);
      } else {
        v = _mm_and_si128(v, byte);
      }
      return v;
    };
    const __m128i blended =
        _mm_or_si128(_mm_or_si128(blend(r, 0), _mm_slli_epi32(blend(g, 8), 8)), _mm_slli_epi32(blend(b, 16), 16));
    __m128i use = _mm_set1_epi32(-1);
    if (su.pabe) use = _mm_cmpgt_epi32(a, _mm_set1_epi32(0x7F));  // alpha bit 7 (a is 0..255)
    rgb = select_si(use, blended, rgb);
  }
  // The forced top bit is merged after blending, so it changes the stored alpha but not the factor
  // or the pabe test. An alpha of 0x40 is written as 0xC0.
  __m128i value = _mm_or_si128(_mm_or_si128(_mm_set1_epi32(static_cast<int>(su.fba << 31)), _mm_slli_epi32(a, 24)), rgb);
  // Set bits of fbmsk keep the old pixel. need_dst has made sure that pixel was loaded.
  if (su.fbmsk != 0) value = select_si(_mm_set1_epi32(static_cast<int>(su.fbmsk)), d, value);
  alignas(16) u32 out[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(out), value);
  for (int k = 0; k < 4; ++k) {
    if (!(mask & (1 << k))) continue;
    detail::store32(fa[k], out[k]);
    if constexpr ((F & kPipeZ) != 0) {
      if (!su.zmsk) {
        switch (su.zkind) {
          case kDepth32: detail::store32(za[k], z[k]); break;
          // The depth was clamped to 24 bits beforehand, so the OR cannot disturb the upper byte
          // kept from the old word.
          case kDepth24: detail::store32(za[k], (detail::load32(za[k]) & 0xFF000000u) | z[k]); break;
          case kDepth16: detail::store16(za[k], z[k]); break;
        }
      }
    }
  }
}
#endif

#ifndef TARNVIK_SW_SSE
// The one-column loop's helpers; the SSE loop has its own four-lane forms.
// E(a, b, p): twice the signed area of (a, b, p).
SW_INLINE float edge(float xa, float ya, float xb, float yb, float px, float py) {
  return (xa - px) * (yb - py) - (xb - px) * (ya - py);
}

// Multiplying by s makes inside positive for either winding. An edge value of exactly zero counts
// only on a tie edge.
SW_INLINE bool covers(float s, float e, bool tie) {
  const float se = s * e;
  return se > 0.0f || (se == 0.0f && tie);
}

// w0 a0 + w1 a1 + w2 a2, left to right, per lane.
SW_INLINE void weigh(float* out, const float* a0, const float* a1, const float* a2, float w0, float w1, float w2) {
  for (int k = 0; k < 4; ++k) out[k] = w0 * a0[k] + w1 * a1[k] + w2 * a2[k];
}
#endif

// The drawing loops work on local copies: stores into local memory (bytes)
// could otherwise alias the set-up, and every field would be reloaded.
template <u32 F>
void draw_triangle(const SwSetup& setup, const SwVert& p0, const SwVert& p1, const SwVert& p2) {
  const SwSetup su = setup;
  const SwVert v0 = p0, v1 = p1, v2 = p2;
  const TriangleBox box = triangle_box(su, v0, v1, v2);
  // The edge values are divided by the area to form weights, so a degenerate triangle must stop
  // here.
  if (box.area == 0.0f) return;
  const float area = box.area, s = box.s;
  const i32 x_lo = box.x_lo, x_hi = box.x_hi, y_lo = box.y_lo, y_hi = box.y_hi;
  const bool tie0 = box.tie0, tie1 = box.tie1, tie2 = box.tie2;

#ifdef TARNVIK_SW_SSE
  // Four columns at a time: the same operations per lane as one column.
  const __m128 sv = _mm_set1_ps(s), zero = _mm_setzero_ps(), areav = _mm_set1_ps(area);
  const __m128 tie0v = _mm_castsi128_ps(_mm_set1_epi32(tie0 ? -1 : 0));
  const __m128 tie1v = _mm_castsi128_ps(_mm_set1_epi32(tie1 ? -1 : 0));
  const __m128 tie2v = _mm_castsi128_ps(_mm_set1_epi32(tie2 ? -1 : 0));
  const __m128i lanes = _mm_setr_epi32(0, 1, 2, 3);
  auto cover = [&](__m128 e, __m128 tie) {
    const __m128 se = _mm_mul_ps(sv, e);
    return _mm_or_ps(_mm_cmpgt_ps(se, zero), _mm_and_ps(_mm_cmpeq_ps(se, zero), tie));
  };
  // Texels of four pixels are read before the first of them is written, which
  // is safe only when the texture cannot overlap what the triangle writes.
  bool early_texels = false;
  if constexpr ((F & kPipeBilinear) != 0) early_texels = texture_apart(su, F, x_lo, x_hi, y_lo, y_hi);
  const bool fast_tail = quad_tail_ok(su, F, x_lo, x_hi, y_lo, y_hi);
  __m128 attr[8][3];
  for (int k = 0; k < 4; ++k) {
    attr[k][0] = _mm_set1_ps(v0.at.c[k]);
    attr[k][1] = _mm_set1_ps(v1.at.c[k]);
    attr[k][2] = _mm_set1_ps(v2.at.c[k]);
    attr[k + 4][0] = _mm_set1_ps(v0.at.stqf[k]);
    attr[k + 4][1] = _mm_set1_ps(v1.at.stqf[k]);
    attr[k + 4][2] = _mm_set1_ps(v2.at.stqf[k]);
  }
  // Four covered-or-not pixels at once: attributes, texture coordinates and
  // (when safe) the filtered texels per lane, then the rest pixel by pixel.
  auto shade_quad = [&](i32 px, int mask, __m128 w0, __m128 w1, const RowAddr& frow,
                        const RowAddr& zrow) SW_LAMBDA_INLINE {
    // The third weight is derived from the other two, so it needs no division of its own. The
    // one-column loop uses the same expression in the same order, which keeps the rounding alike.
    const __m128 w2 = _mm_sub_ps(_mm_sub_ps(_mm_set1_ps(1.0f), w0), w1);
    // attribute i (R, G, B, A, S, T, Q, F) for the four lanes
    auto weigh4 = [&](int i) {
      return _mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, attr[i][0]), _mm_mul_ps(w1, attr[i][1])), _mm_mul_ps(w2, attr[i][2]));
    };
    alignas(16) i32 col[4][4];  // channel, lane
    for (int k = 0; k < 4; ++k) {
      // A flat triangle takes the colour of its third vertex.
      const __m128 c = su.iip ? weigh4(k) : attr[k][2];
      _mm_store_si128(reinterpret_cast<__m128i*>(col[k]),
                      _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(c, _mm_setzero_ps()), _mm_set1_ps(255.0f))));
    }
    alignas(16) float fog[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (su.fge) _mm_store_ps(fog, weigh4(7));
    alignas(16) double zd[4] = {0.0, 0.0, 0.0, 0.0};
    if constexpr ((F & kPipeZ) != 0) {
      const __m128d z0 = _mm_set1_pd(v0.at.z), z1 = _mm_set1_pd(v1.at.z), z2 = _mm_set1_pd(v2.at.z);
      auto half = [&](__m128 a, __m128 b, __m128 c) {
        return _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(a), z0), _mm_mul_pd(_mm_cvtps_pd(b), z1)),
                          _mm_mul_pd(_mm_cvtps_pd(c), z2));
      };
      _mm_store_pd(zd, half(w0, w1, w2));
      // The conversion to double reads only the lower two lanes, so lanes 2 and 3 are moved down
      // for the second half.
      _mm_store_pd(zd + 2, half(_mm_movehl_ps(w0, w0), _mm_movehl_ps(w1, w1), _mm_movehl_ps(w2, w2)));
    }
    alignas(16) float ss[4], ts[4];
    alignas(16) u32 tex[4] = {0, 0, 0, 0};
    bool have_tex = false;
    if constexpr ((F & kPipeTex) != 0) {
      __m128 sv = weigh4(4);
      __m128 tv = weigh4(5);
      if (su.fst) {
        // Raw U and V have four fraction bits: 168 * 0.0625 is 10.5 texels.
        sv = _mm_mul_ps(sv, _mm_set1_ps(0.0625f));
        tv = _mm_mul_ps(tv, _mm_set1_ps(0.0625f));
      } else {
        __m128 q = weigh4(6);
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 qz = _mm_cmpeq_ps(q, _mm_setzero_ps());
        // A zero Q is replaced by one so that the division stays defined. Otherwise S 0.25 over Q
        // 0.5, with a width of 256, gives texel coordinate 128.
        q = _mm_or_ps(_mm_and_ps(qz, one), _mm_andnot_ps(qz, q));
        sv = _mm_mul_ps(_mm_div_ps(sv, q), _mm_set1_ps(su.tw_scale));
        tv = _mm_mul_ps(_mm_div_ps(tv, q), _mm_set1_ps(su.th_scale));
      }
      _mm_store_ps(ss, sv);
      _mm_store_ps(ts, tv);
      if constexpr ((F & kPipeBilinear) != 0) {
        // A refusal for large coordinates leaves have_tex false, and the texels are then sampled
        // pixel by pixel.
        if (early_texels) have_tex = bilinear_quad(su, mask, sv, tv, tex);
      }
    }
    // A textured quad takes the fast tail only with its texels already in hand. Unfiltered
    // textures do not set have_tex, so they always take the slower call below.
    if (fast_tail && ((F & kPipeTex) == 0 || have_tex)) {
      alignas(16) u32 zs[4] = {0, 0, 0, 0};
      if constexpr ((F & kPipeZ) != 0) {
        for (int k = 0; k < 4; ++k) zs[k] = depth_of(su, zd[k]);
      }
      quad_tail<F>(su, static_cast<u32>(px), mask, frow, zrow, zs, col, tex);
      return;
    }
    pixels_in_turn<F, 4>(su, px, mask, frow, zrow, zd, col, fog, tex, have_tex, ss, ts);
  };
  for (i32 py = y_lo; py <= y_hi; ++py) {
    // A scanmsk of 2 skips even rows and 3 skips odd ones: row 5 gives 1 | 2 = 3. Values 0 and 1
    // match no row.
    if (((static_cast<u32>(py) & 1) | 2) == su.scanmsk) continue;
    const float fy = static_cast<float>(py);
    const RowAddr frow = row_of(su.frame, static_cast<u32>(py));
    const RowAddr zrow = row_of(su.zbuf, static_cast<u32>(py));
    // E(a, b, p) = (xa - px)(yb - py) - (xb - px)(ya - py)
    const __m128 y2r = _mm_set1_ps(v2.y - fy), y1r = _mm_set1_ps(v1.y - fy), y0r = _mm_set1_ps(v0.y - fy);
    const __m128 x0 = _mm_set1_ps(v0.x), x1 = _mm_set1_ps(v1.x), x2 = _mm_set1_ps(v2.x);
    for (i32 px = x_lo; px <= x_hi; px += 4) {
      const __m128 fx = _mm_cvtepi32_ps(_mm_add_epi32(_mm_set1_epi32(px), lanes));
      const __m128 d0 = _mm_sub_ps(x0, fx), d1 = _mm_sub_ps(x1, fx), d2 = _mm_sub_ps(x2, fx);
      // Each edge value belongs to the vertex opposite that edge. For (0,0), (4,0), (0,4) and
      // pixel (1,1) they are 8, 4 and 4, which over the area value of 16 gives weights 0.5, 0.25
      // and 0.25.
      const __m128 e0 = _mm_sub_ps(_mm_mul_ps(d1, y2r), _mm_mul_ps(d2, y1r));
      const __m128 e1 = _mm_sub_ps(_mm_mul_ps(d2, y0r), _mm_mul_ps(d0, y2r));
      const __m128 e2 = _mm_sub_ps(_mm_mul_ps(d0, y1r), _mm_mul_ps(d1, y0r));
      int mask = _mm_movemask_ps(_mm_and_ps(_mm_and_ps(cover(e0, tie0v), cover(e1, tie1v)), cover(e2, tie2v)));
      // The last quad may reach past the box. With one column left after px the mask is (1 << 2) -
      // 1 = 3, which keeps lanes 0 and 1.
      if (x_hi - px < 3) mask &= (1 << (x_hi - px + 1)) - 1;
      if (mask == 0) continue;
      shade_quad(px, mask, _mm_div_ps(e0, areav), _mm_div_ps(e1, areav), frow, zrow);
    }
  }
#else
  // Attributes no stage reads are not interpolated.
  const bool need_stqf = (F & kPipeTex) != 0 || su.fge;
  SwAttr at{};
  for (int k = 0; k < 4; ++k) at.c[k] = v2.at.c[k];  // flat: the last vertex's colour
  // One covered pixel with its two edge values.
  auto shade = [&](i32 px, i32 py, float w0, float w1, const RowAddr& frow, const RowAddr& zrow) {
    const float w2 = 1.0f - w0 - w1;
    if (su.iip) weigh(at.c, v0.at.c, v1.at.c, v2.at.c, w0, w1, w2);
    if (need_stqf) weigh(at.stqf, v0.at.stqf, v1.at.stqf, v2.at.stqf, w0, w1, w2);
    if constexpr ((F & kPipeZ) != 0)
      at.z = static_cast<double>(w0) * v0.at.z + static_cast<double>(w1) * v1.at.z + static_cast<double>(w2) * v2.at.z;
    sw_rasterize<F, true>(su, px, py, at, frow, zrow);
  };
  for (i32 py = y_lo; py <= y_hi; ++py) {
    const float fy = static_cast<float>(py);
    const RowAddr frow = row_of(su.frame, static_cast<u32>(py));
    const RowAddr zrow = row_of(su.zbuf, static_cast<u32>(py));
    for (i32 px = x_lo; px <= x_hi; ++px) {
      const float fx = static_cast<float>(px);
      const float e0 = edge(v1.x, v1.y, v2.x, v2.y, fx, fy);
      // A pixel outside one edge skips the remaining edge functions.
      if (!covers(s, e0, tie0)) continue;
      const float e1 = edge(v2.x, v2.y, v0.x, v0.y, fx, fy);
      if (!covers(s, e1, tie1)) continue;
      const float e2 = edge(v0.x, v0.y, v1.x, v1.y, fx, fy);
      if (!covers(s, e2, tie2)) continue;
      // The third edge value only decides coverage; shade derives the last weight from the first
      // two.
      shade(px, py, e0 / area, e1 / area, frow, zrow);
    }
  }
#endif
}

template <u32 F>
void draw_sprite(const SwSetup& setup, const SwVert& p0, const SwVert& p1) {
  const SwSetup su = setup;
  const SwVert v0 = p0, v1 = p1;
  // The corners may come in any order. The span follows the triangle rule, so 2.0 to 5.0 fills
  // columns 2, 3 and 4, and adjoining sprites do not overlap.
  const i32 x_lo = std::max(to_i32(std::ceil(std::min(v0.x, v1.x))), su.scax0);
  const i32 x_hi = std::min(to_i32(std::ceil(std::max(v0.x, v1.x))) - 1, su.scax1);
  const i32 y_lo = std::max(to_i32(std::ceil(std::min(v0.y, v1.y))), su.scay0);
  const i32 y_hi = std::min(to_i32(std::ceil(std::max(v0.y, v1.y))) - 1, su.scay1);
  if (x_lo > x_hi || y_lo > y_hi) return;

  if constexpr (F == 0) {
    // Without texture, depth, blending and destination alpha test every
    // pixel of a sprite writes the same word under the same mask: the
    // pipeline runs once and the rows are filled.
    if (g_span_fill && !su.date) {
      i32 r, g, b, a;
      colour_of(v1.at, r, g, b, a);
      bool write_frame, write_z, write_alpha;
      // The test runs once for the whole sprite, on the second vertex's colour and fog. This
      // variant has no depth stage, so a result that spares only depth leaves nothing to do.
      if (!fog_and_alpha_test(su, r, g, b, a, v1.at.stqf[3], write_frame, write_z, write_alpha) || !write_frame)
        return;
      const u32 value = (su.fba << 31) | (static_cast<u32>(a) << 24) | unblended_rgb(su, r, g, b);
      // Set bits protect the old pixel, so a test result that withholds alpha simply adds the top
      // byte to the mask.
      const u32 mask = su.fbmsk | (write_alpha ? 0u : 0xFF000000u);
      for (i32 py = y_lo; py <= y_hi; ++py) {
        if (((static_cast<u32>(py) & 1) | 2) == su.scanmsk) continue;
        const RowAddr frow = row_of(su.frame, static_cast<u32>(py));
        for (i32 px = x_lo; px <= x_hi; ++px) store_frame(su, at_column(su.frame, frow, static_cast<u32>(px)), value, mask);
      }
      return;
    }
  }

  const float dx = v1.x - v0.x;
  const float dy = v1.y - v0.y;
  // The differences keep their signs, so a sprite given right to left is mirrored correctly: with
  // x from 8 to 0 and S from 0 to 128, column 2 gets -6 / -8 * 128 = 96.
  const float ds = v1.at.stqf[0] - v0.at.stqf[0];
  const float dt = v1.at.stqf[1] - v0.at.stqf[1];
  // S depends on the column only: one value per column, reused on every row.
  float column_s[2048];
  // The 11-bit scissor keeps both ends within 0..2047, so a clipped row has at most 2048 columns
  // and fits the array.
  if constexpr ((F & kPipeTex) != 0) {
    for (i32 px = x_lo; px <= x_hi; ++px)
      column_s[px - x_lo] = dx == 0.0f ? v0.at.stqf[0] : v0.at.stqf[0] + (static_cast<float>(px) - v0.x) / dx * ds;
  }
  SwAttr at = v1.at;  // colour, Q, F and Z of the second vertex
  for (i32 py = y_lo; py <= y_hi; ++py) {
    at.stqf[1] = dy == 0.0f ? v0.at.stqf[1] : v0.at.stqf[1] + (static_cast<float>(py) - v0.y) / dy * dt;
    const RowAddr frow = row_of(su.frame, static_cast<u32>(py));
    const RowAddr zrow = row_of(su.zbuf, static_cast<u32>(py));
    for (i32 px = x_lo; px <= x_hi; ++px) {
      if constexpr ((F & kPipeTex) != 0) at.stqf[0] = column_s[px - x_lo];
      sw_rasterize<F, true>(su, px, py, at, frow, zrow);
    }
  }
}

using SpriteFn = void (*)(const SwSetup&, const SwVert&, const SwVert&);

template <u32... Fs>
constexpr std::array<TriangleFn, kPipeVariants> triangle_table(std::integer_sequence<u32, Fs...>) {
  return {&draw_triangle<Fs>...};
}
template <u32... Fs>
constexpr std::array<SpriteFn, kPipeVariants> sprite_table(std::integer_sequence<u32, Fs...>) {
  return {&draw_sprite<Fs>...};
}
// The tables of the wider forms must keep this order too, because the same flags index whichever
// one is active.
constexpr auto kTriangleFns = triangle_table(std::make_integer_sequence<u32, kPipeVariants>{});
constexpr auto kSpriteFns = sprite_table(std::make_integer_sequence<u32, kPipeVariants>{});

// The table of a form, or null where this host or build cannot run it.
const TriangleFn* fns_if_usable(SwPath path) {
  // The CPU check comes before a wide table is handed out, since running its code on a processor
  // without those instructions would fault.
  switch (path) {
    case SwPath::Sse2:
      return kTriangleFns.data();
    case SwPath::Avx2:
      return cpu::has_avx2_fma() ? avx2_triangle_fns() : nullptr;
    case SwPath::Avx512:
      return cpu::has_avx512() ? avx512_triangle_fns() : nullptr;
  }
  return nullptr;
}

// The SSE2 form from the start (constant-initialised, so a draw during static
// initialisation finds it), the widest one once the CPU check has run.
const TriangleFn* g_triangle_fns = kTriangleFns.data();
[[maybe_unused]] const bool g_wide_picked = [] {
  // Widest first, stopping at the first that can run. If neither can, the pointer keeps the SSE2
  // table.
  for (SwPath p : {SwPath::Avx512, SwPath::Avx2}) {
    if (const TriangleFn* wide = fns_if_usable(p)) {
      g_triangle_fns = wide;
      break;
    }
  }
  return true;
}();

}  // namespace

}  // namespace ps2::gs::sw

namespace ps2::gs {

void sw_draw_primitive(const Regs& r, const Vertex* v, int n) {
  CostScope scope(kCostSwRaster);
  // The reserved type draws nothing: no set-up for it.
  if (v == nullptr || (r.prim & 7) == 7) return;
  using namespace sw;
  const SwSetup su = make_setup(r);
  // The vertices are those of a single primitive, so strips and fans share the path of separate
  // lines and triangles. Too few vertices draw nothing, and extra ones are ignored.
  switch (r.prim & 7) {
    case 0:
      if (n >= 1) draw_point(su, make_vertex(su, v[0]));
      break;
    case 1:
    case 2:
      if (n >= 2) draw_line(su, make_vertex(su, v[0]), make_vertex(su, v[1]));
      break;
    case 3:
    case 4:
    case 5:
      if (n >= 3)
        g_triangle_fns[pipe_flags(su)](su, make_vertex(su, v[0]), make_vertex(su, v[1]), make_vertex(su, v[2]));
      break;
    case 6:
      if (n >= 2) kSpriteFns[pipe_flags(su)](su, make_vertex(su, v[0]), make_vertex(su, v[1]));
      break;
    default:  // 7 draws nothing
      break;
  }
}

// Nothing to clear: the set-up is rebuilt from the registers at every draw, and the chosen path
// and fill switch stay as they are.
void sw_reset() {}

void sw_set_span_fill(bool on) { sw::g_span_fill = on; }

bool sw_select_path(SwPath path) {
  const sw::TriangleFn* fns = sw::fns_if_usable(path);
  // A form that cannot run leaves the current choice in force, and the caller learns of it from
  // the result.
  if (fns == nullptr) return false;
  sw::g_triangle_fns = fns;
  return true;
}

SwPath sw_path() {
  // The active pointer is never null, so a form that is unavailable here, and therefore yields
  // null, cannot match by accident.
  for (SwPath p : {SwPath::Avx512, SwPath::Avx2})
    if (sw::g_triangle_fns == sw::fns_if_usable(p)) return p;
  return SwPath::Sse2;
}

}  // namespace ps2::gs
