// Triangles eight columns at a time, for hosts with AVX2: per lane the same
// operations, in the same order, as the four-lane SSE2 form in sw_raster.cpp
// (the reference). Texels, swizzle-table entries and buffer words are read
// lane by lane; a gather is left only for the table entries of a group that
// crosses a page column. The target adds AVX2 only: without FMA no product
// and sum can be fused.
#include <array>
#include <cstring>
#include <utility>

#include "gs/local_memory.h"
#include "gs/sw_raster_internal.h"
#include "runtime/cpu_features.h"

#if defined(TARNVIK_SW_SSE) && (defined(__GNUC__) || defined(__clang__))
#define TARNVIK_SW_AVX2 1
#endif

#ifdef TARNVIK_SW_AVX2

// Everything defined from here to the matching pop may use AVX2, lambdas
// included (a function attribute would not reach them). The shared pipeline
// above stays plain x86-64 and is inlined into it.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace ps2::gs::sw {

namespace {

// Bit by bit: the frame mask selects single bits.
SW_INLINE __m256i select8(__m256i m, __m256i a, __m256i b) {
  return _mm256_or_si256(_mm256_and_si256(m, a), _mm256_andnot_si256(m, b));
}
SW_INLINE __m256i splat(u32 v) { return _mm256_set1_epi32(static_cast<int>(v)); }
SW_INLINE int lanes_of(__m256i m) { return _mm256_movemask_ps(_mm256_castsi256_ps(m)); }
SW_INLINE void put(void* dst, __m256i x) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), x); }
SW_INLINE __m256i get(const void* src) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src)); }

// The 32-bit words at eight 4-byte aligned addresses of local memory, one
// load each: on this CPU a gather costs about what its loads do one by one
// and holds up what follows it longer.
SW_INLINE __m256i load32_8(__m256i a) {
  u32 ad[8], w[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(ad), a);
  for (int k = 0; k < 8; ++k) w[k] = detail::load32(ad[k]);
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w));
}

// at_column for columns x to x + 7. Inside one page column their entries
// lie side by side in the row's table and share the page part.
SW_INLINE __m256i column8(const Layout& l, const RowAddr& r, u32 x) {
  const u32 j = x & l.pw_mask;
  if (j + 7 <= l.pw_mask) {
    const __m256i entry = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.tab + j));
    return _mm256_and_si256(_mm256_add_epi32(splat(r.page + (x >> l.pw_log) * l.page_step), entry), splat(l.wrap));
  }
  const __m256i xs = _mm256_add_epi32(splat(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  const __m256i page = _mm256_mullo_epi32(_mm256_srl_epi32(xs, _mm_cvtsi32_si128(static_cast<int>(l.pw_log))), splat(l.page_step));
  const __m256i entry =
      _mm256_i32gather_epi32(reinterpret_cast<const int*>(r.tab), _mm256_and_si256(xs, splat(l.pw_mask)), 4);
  return _mm256_and_si256(_mm256_add_epi32(_mm256_add_epi32(splat(r.page), page), entry), splat(l.wrap));
}

// wrap_coord per lane.
SW_INLINE __m256i wrap8(__m256i v, u32 size_log, u32 mode, u32 lo, u32 hi) {
  __m256i r;
  switch (mode) {
    case 0: r = _mm256_and_si256(v, splat((1u << size_log) - 1)); break;
    case 1: r = _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), splat((1u << size_log) - 1)); break;
    case 2: r = _mm256_min_epi32(_mm256_max_epi32(v, splat(lo)), splat(hi)); break;
    default: r = _mm256_or_si256(_mm256_and_si256(v, splat(lo)), splat(hi)); break;
  }
  return _mm256_and_si256(r, splat(0xFFFF));
}

// The texels at (page part + table entry) & wrap, one lane at a time: each
// read of the table, the texel and the CLUT waits on the one before, and on
// this CPU a gather costs about what its loads do one by one, so a chain of
// three gathers mostly waits.
template <TexKind K, int N = 32>
SW_INLINE void texels_by_lane(const SwSetup& su, const u32* page, const u32* index, u32* out) {
  const u32* table = su.tex.table;
  const u32 wrap = su.tex.wrap;
  for (int i = 0; i < N; ++i) out[i] = texel_of<K>(su, (page[i] + table[index[i]]) & wrap);
}

// The texels at wrapped coordinates of eight lanes: address() split as
// row_of and at_column, then texel_of, by texels_by_lane.
SW_INLINE __m256i texels8(const SwSetup& su, __m256i u, __m256i v) {
  const Layout& l = su.tex;
  const __m128i ph = _mm_cvtsi32_si128(static_cast<int>(l.ph_log)), pw = _mm_cvtsi32_si128(static_cast<int>(l.pw_log));
  const __m256i page = _mm256_add_epi32(_mm256_add_epi32(splat(l.base), _mm256_mullo_epi32(_mm256_srl_epi32(v, ph), splat(l.row_step))),
                                        _mm256_mullo_epi32(_mm256_srl_epi32(u, pw), splat(l.page_step)));
  const __m256i index =
      _mm256_add_epi32(_mm256_sll_epi32(_mm256_and_si256(v, splat(l.ph_mask)), pw), _mm256_and_si256(u, splat(l.pw_mask)));
  u32 pages[8], indices[8], out[8];
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(pages), page);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(indices), index);
  switch (su.tkind) {
    case kTex24: texels_by_lane<kTex24, 8>(su, pages, indices, out); break;
    case kTex16: texels_by_lane<kTex16, 8>(su, pages, indices, out); break;
    case kTex8: texels_by_lane<kTex8, 8>(su, pages, indices, out); break;
    case kTex8H: texels_by_lane<kTex8H, 8>(su, pages, indices, out); break;
    case kTex4: texels_by_lane<kTex4, 8>(su, pages, indices, out); break;
    case kTex4HL: texels_by_lane<kTex4HL, 8>(su, pages, indices, out); break;
    case kTex4HH: texels_by_lane<kTex4HH, 8>(su, pages, indices, out); break;
    default: texels_by_lane<kTexDirect, 8>(su, pages, indices, out); break;
  }
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out));
}

// texels_by_lane where each right-hand tap shares its page part with the
// left one and takes the next table entry: per lane and row one read of both
// entries, texels stored in pairs. `at` holds index | page << 32 per lane
// and row.
template <TexKind K>
SW_INLINE void texel_pairs_by_lane(const SwSetup& su, const u64* at, u64* out) {
  const u32* table = su.tex.table;
  const u32 wrap = su.tex.wrap;
  for (int i = 0; i < 16; ++i) {
    const u32 index = static_cast<u32>(at[i]), page = static_cast<u32>(at[i] >> 32);
    u64 entries;
    std::memcpy(&entries, table + index, 8);
    const u32 left = texel_of<K>(su, (page + static_cast<u32>(entries)) & wrap);
    const u32 right = texel_of<K>(su, (page + static_cast<u32>(entries >> 32)) & wrap);
    out[i] = left | static_cast<u64>(right) << 32;
  }
}

// quad_texels8 for one texel kind, from the row (r) and column (c) page
// parts and table indices of the wrapped coordinates.
template <TexKind K>
SW_INLINE void quad_texels_of8(const SwSetup& su, __m256i rp0, __m256i rp1, __m256i cp0, __m256i cp1, __m256i ri0,
                               __m256i ri1, __m256i ci0, __m256i ci1, __m256i& t00, __m256i& t10, __m256i& t01,
                               __m256i& t11) {
  const int paired = lanes_of(_mm256_and_si256(_mm256_cmpeq_epi32(cp1, cp0),
                                               _mm256_cmpeq_epi32(ci1, _mm256_add_epi32(ci0, splat(1)))));
  if (paired == 0xFF) {
    // The unpacks hold lanes 0, 1, 4, 5 then 2, 3, 6, 7; the shuffles that
    // split the pairs put them back in order.
    u64 at[16], out[16];
    const __m256i p0 = _mm256_add_epi32(rp0, cp0), p1 = _mm256_add_epi32(rp1, cp0);
    const __m256i i0 = _mm256_add_epi32(ri0, ci0), i1 = _mm256_add_epi32(ri1, ci0);
    put(at, _mm256_unpacklo_epi32(i0, p0));
    put(at + 4, _mm256_unpackhi_epi32(i0, p0));
    put(at + 8, _mm256_unpacklo_epi32(i1, p1));
    put(at + 12, _mm256_unpackhi_epi32(i1, p1));
    texel_pairs_by_lane<K>(su, at, out);
    const __m256 a = _mm256_castsi256_ps(get(out)), b = _mm256_castsi256_ps(get(out + 4));
    const __m256 c = _mm256_castsi256_ps(get(out + 8)), d = _mm256_castsi256_ps(get(out + 12));
    t00 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88));
    t10 = _mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD));
    t01 = _mm256_castps_si256(_mm256_shuffle_ps(c, d, 0x88));
    t11 = _mm256_castps_si256(_mm256_shuffle_ps(c, d, 0xDD));
    return;
  }
  u32 page[32], index[32], out[32];
  put(page, _mm256_add_epi32(rp0, cp0));
  put(page + 8, _mm256_add_epi32(rp0, cp1));
  put(page + 16, _mm256_add_epi32(rp1, cp0));
  put(page + 24, _mm256_add_epi32(rp1, cp1));
  put(index, _mm256_add_epi32(ri0, ci0));
  put(index + 8, _mm256_add_epi32(ri0, ci1));
  put(index + 16, _mm256_add_epi32(ri1, ci0));
  put(index + 24, _mm256_add_epi32(ri1, ci1));
  texels_by_lane<K>(su, page, index, out);
  t00 = get(out);
  t10 = get(out + 8);
  t01 = get(out + 16);
  t11 = get(out + 24);
}

// The four bilinear taps of eight lanes at wrapped coordinates: texels8 of
// (u0, v0), (u1, v0), (u0, v1) and (u1, v1), the row and column parts each
// worked out once.
SW_INLINE void quad_texels8(const SwSetup& su, __m256i u0, __m256i u1, __m256i v0, __m256i v1, __m256i& t00,
                            __m256i& t10, __m256i& t01, __m256i& t11) {
  const Layout& l = su.tex;
  const __m128i ph = _mm_cvtsi32_si128(static_cast<int>(l.ph_log)), pw = _mm_cvtsi32_si128(static_cast<int>(l.pw_log));
  auto row_page = [&](__m256i v) {
    return _mm256_add_epi32(splat(l.base), _mm256_mullo_epi32(_mm256_srl_epi32(v, ph), splat(l.row_step)));
  };
  auto col_page = [&](__m256i u) { return _mm256_mullo_epi32(_mm256_srl_epi32(u, pw), splat(l.page_step)); };
  auto row_index = [&](__m256i v) { return _mm256_sll_epi32(_mm256_and_si256(v, splat(l.ph_mask)), pw); };
  auto col_index = [&](__m256i u) { return _mm256_and_si256(u, splat(l.pw_mask)); };
  const __m256i rp0 = row_page(v0), rp1 = row_page(v1), cp0 = col_page(u0), cp1 = col_page(u1);
  const __m256i ri0 = row_index(v0), ri1 = row_index(v1), ci0 = col_index(u0), ci1 = col_index(u1);
  switch (su.tkind) {
#define SW_QUAD(k) quad_texels_of8<k>(su, rp0, rp1, cp0, cp1, ri0, ri1, ci0, ci1, t00, t10, t01, t11); break
    case kTex24: SW_QUAD(kTex24);
    case kTex16: SW_QUAD(kTex16);
    case kTex8: SW_QUAD(kTex8);
    case kTex8H: SW_QUAD(kTex8H);
    case kTex4: SW_QUAD(kTex4);
    case kTex4HL: SW_QUAD(kTex4HL);
    case kTex4HH: SW_QUAD(kTex4HH);
    default: SW_QUAD(kTexDirect);
#undef SW_QUAD
  }
}

// Lanes of `mask` whose coordinates all lie within the short floor's range.
SW_INLINE bool floors_short(int mask, __m256 u, __m256 v) {
  const __m256 limit = _mm256_set1_ps(8388608.0f);
  const __m256 abs_mask = _mm256_castsi256_ps(splat(0x7FFFFFFF));
  const int small = _mm256_movemask_ps(_mm256_and_ps(_mm256_cmp_ps(_mm256_and_ps(u, abs_mask), limit, _CMP_LT_OS),
                                                     _mm256_cmp_ps(_mm256_and_ps(v, abs_mask), limit, _CMP_LT_OS)));
  return (small & mask) == mask;
}

// floor: truncate, step down where that rounded up.
SW_INLINE __m256 floor8(__m256 x, __m256i& i) {
  i = _mm256_cvttps_epi32(x);
  i = _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(_mm256_cvtepi32_ps(i), x, _CMP_GT_OS)));
  return _mm256_cvtepi32_ps(i);
}

// sample_texture<false> for eight lanes; false (nothing done) when a lane of
// `mask` is out of the short floor's range.
SW_INLINE bool nearest8(const SwSetup& su, int mask, __m256 s, __m256 t, __m256i& out) {
  if (!floors_short(mask, s, t)) return false;
  __m256i iu, iv;
  floor8(s, iu);
  floor8(t, iv);
  const __m256i u = wrap8(iu, su.tw, su.wms, su.minu, su.maxu);
  const __m256i v = wrap8(iv, su.th, su.wmt, su.minv, su.maxv);
  out = texels8(su, u, v);
  return true;
}

// sample_texture<true> for eight lanes, as bilinear_quad.
SW_INLINE bool bilinear8(const SwSetup& su, int mask, __m256 s, __m256 t, __m256i& out) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 u = _mm256_sub_ps(s, half), v = _mm256_sub_ps(t, half);
  if (!floors_short(mask, u, v)) return false;
  __m256i iu, iv;
  const __m256 fu = _mm256_sub_ps(u, floor8(u, iu));
  const __m256 fv = _mm256_sub_ps(v, floor8(v, iv));
  const __m256i one = splat(1);
  const __m256i u0 = wrap8(iu, su.tw, su.wms, su.minu, su.maxu);
  const __m256i u1 = wrap8(_mm256_add_epi32(iu, one), su.tw, su.wms, su.minu, su.maxu);
  const __m256i v0 = wrap8(iv, su.th, su.wmt, su.minv, su.maxv);
  const __m256i v1 = wrap8(_mm256_add_epi32(iv, one), su.th, su.wmt, su.minv, su.maxv);
  __m256i t00, t10, t01, t11;
  quad_texels8(su, u0, u1, v0, v1, t00, t10, t01, t11);
  const __m256i byte = splat(0xFF);
  __m256i result = _mm256_setzero_si256();
  for (int c = 0; c < 4; ++c) {
    const __m128i sh = _mm_cvtsi32_si128(8 * c);
    auto lane = [&](__m256i x) { return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(x, sh), byte)); };
    const __m256 c00 = lane(t00), c10 = lane(t10), c01 = lane(t01), c11 = lane(t11);
    const __m256 top = _mm256_add_ps(c00, _mm256_mul_ps(_mm256_sub_ps(c10, c00), fu));
    const __m256 bottom = _mm256_add_ps(c01, _mm256_mul_ps(_mm256_sub_ps(c11, c01), fu));
    __m256 val = _mm256_add_ps(_mm256_add_ps(top, _mm256_mul_ps(_mm256_sub_ps(bottom, top), fv)), half);
    // max with zero second: a NaN lane becomes 0
    val = _mm256_min_ps(_mm256_max_ps(val, _mm256_setzero_ps()), _mm256_set1_ps(255.0f));
    result = _mm256_or_si256(result, _mm256_sll_epi32(_mm256_cvttps_epi32(val), sh));
  }
  out = result;
  return true;
}

// depth_of for four depths.
// Depths of 2^31 and up are truncated after taking 2^31 off (exact there).
SW_INLINE __m128i depth4(__m256d z, double zmax) {
  z = _mm256_min_pd(_mm256_max_pd(z, _mm256_setzero_pd()), _mm256_set1_pd(zmax));
  const __m256d big = _mm256_cmp_pd(z, _mm256_set1_pd(2147483648.0), _CMP_GE_OQ);
  const __m256d off = _mm256_and_pd(big, _mm256_set1_pd(2147483648.0));
  const __m128i i = _mm256_cvttpd_epi32(_mm256_sub_pd(z, off));
  const __m128i top = _mm_slli_epi32(_mm256_cvtpd_epi32(_mm256_and_pd(big, _mm256_set1_pd(1.0))), 31);
  return _mm_or_si128(i, top);
}

// quad_tail for eight lanes: colour channels in col, texels in tex, depths
// already clamped in z.
template <u32 F>
SW_INLINE void tail8(const SwSetup& su, u32 x, int mask, const RowAddr& frow, const RowAddr& zrow, __m256i z,
                     const __m256i* col, __m256i t) {
  __m256i za = _mm256_setzero_si256();
  if constexpr ((F & kPipeZ) != 0) {
    if (su.ztst == 0) return;
    za = column8(su.zbuf, zrow, x);
    if (su.ztst >= 2) {
      __m256i stored;
      if (su.zkind == kDepth16) {
        const __m256i word = load32_8(_mm256_andnot_si256(splat(3), za));
        stored = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_slli_epi32(_mm256_and_si256(za, splat(2)), 3)),
                                  splat(0xFFFF));
      } else {
        stored = load32_8(za);
      }
      const __m256i zbuf = _mm256_and_si256(stored, splat(su.zmax));
      // GEQUAL passes where zbuf <= z, GREATER where not z <= zbuf
      const __m256i pass = su.ztst == 2 ? _mm256_cmpeq_epi32(_mm256_max_epu32(zbuf, z), z)
                                        : _mm256_xor_si256(_mm256_cmpeq_epi32(_mm256_max_epu32(z, zbuf), zbuf), splat(~0u));
      mask &= lanes_of(pass);
      if (mask == 0) return;
    }
  }
  const __m256i fa = column8(su.frame, frow, x);
  const bool need_dst = (F & kPipeBlend) != 0 || su.fbmsk != 0;
  const __m256i d = need_dst ? load32_8(fa) : _mm256_setzero_si256();
  const __m256i byte = splat(0xFF);
  __m256i r = col[0], g = col[1], b = col[2], a = col[3];
  if constexpr ((F & kPipeTex) != 0) {
    // MODULATE: products of 0..255 fit 16 bits, the lanes' high halves are 0
    auto modulate = [&](__m256i c, int sh) {
      const __m256i tc = _mm256_and_si256(_mm256_srl_epi32(t, _mm_cvtsi32_si128(sh)), byte);
      return _mm256_min_epi32(_mm256_srli_epi32(_mm256_mullo_epi16(tc, c), 7), byte);
    };
    r = modulate(r, 0);
    g = modulate(g, 8);
    b = modulate(b, 16);
    if (su.tcc) a = modulate(a, 24);
  }
  __m256i rgb = _mm256_or_si256(_mm256_or_si256(r, _mm256_slli_epi32(g, 8)), _mm256_slli_epi32(b, 16));
  if constexpr ((F & kPipeBlend) != 0) {
    __m256i cc;
    if (su.blend_c == 0)
      cc = a;
    else if (su.blend_c == 1)
      cc = _mm256_srli_epi32(d, 24);
    else
      cc = splat(su.fix);
    const __m256i sel[3][2] = {{splat(static_cast<u32>(su.sel_mask[0][0])), splat(static_cast<u32>(su.sel_mask[0][1]))},
                               {splat(static_cast<u32>(su.sel_mask[1][0])), splat(static_cast<u32>(su.sel_mask[1][1]))},
                               {splat(static_cast<u32>(su.sel_mask[2][0])), splat(static_cast<u32>(su.sel_mask[2][1]))}};
    auto blend = [&](__m256i cs, int sh) {
      const __m256i cd = _mm256_and_si256(_mm256_srl_epi32(d, _mm_cvtsi32_si128(sh)), byte);
      auto pick = [&](int i) {
        return _mm256_or_si256(_mm256_and_si256(cs, sel[i][0]), _mm256_and_si256(cd, sel[i][1]));
      };
      // The difference fits 16 bits and C is 0..255: madd gives the exact product.
      const __m256i prod = _mm256_madd_epi16(_mm256_sub_epi32(pick(0), pick(1)), cc);
      const __m256i v = _mm256_add_epi32(_mm256_srai_epi32(prod, 7), pick(2));
      return su.colclamp ? _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), byte) : _mm256_and_si256(v, byte);
    };
    const __m256i blended = _mm256_or_si256(_mm256_or_si256(blend(r, 0), _mm256_slli_epi32(blend(g, 8), 8)),
                                            _mm256_slli_epi32(blend(b, 16), 16));
    // PABE: only where alpha bit 7 is set (a is 0..255)
    rgb = su.pabe ? select8(_mm256_cmpgt_epi32(a, splat(0x7F)), blended, rgb) : blended;
  }
  __m256i value = _mm256_or_si256(_mm256_or_si256(splat(su.fba << 31), _mm256_slli_epi32(a, 24)), rgb);
  if (su.fbmsk != 0) value = select8(splat(su.fbmsk), d, value);
  alignas(32) u32 out[8], fad[8], zad[8], zs[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(out), value);
  _mm256_store_si256(reinterpret_cast<__m256i*>(fad), fa);
  _mm256_store_si256(reinterpret_cast<__m256i*>(zad), za);
  _mm256_store_si256(reinterpret_cast<__m256i*>(zs), z);
  for (int k = 0; k < 8; ++k) {
    if (!(mask & (1 << k))) continue;
    detail::store32(fad[k], out[k]);
    if constexpr ((F & kPipeZ) != 0) {
      if (!su.zmsk) {
        switch (su.zkind) {
          case kDepth32: detail::store32(zad[k], zs[k]); break;
          case kDepth24: detail::store32(zad[k], (detail::load32(zad[k]) & 0xFF000000u) | zs[k]); break;
          case kDepth16: detail::store16(zad[k], zs[k]); break;
        }
      }
    }
  }
}

// draw_triangle of sw_raster.cpp, eight columns at a time.
template <u32 F>
void draw_triangle8(const SwSetup& setup, const SwVert& p0, const SwVert& p1, const SwVert& p2) {
  const SwSetup su = setup;
  const SwVert v0 = p0, v1 = p1, v2 = p2;
  const TriangleBox box = triangle_box(su, v0, v1, v2);
  if (box.area == 0.0f) return;
  const i32 x_lo = box.x_lo, x_hi = box.x_hi, y_lo = box.y_lo, y_hi = box.y_hi;

  const __m256 sv = _mm256_set1_ps(box.s), zero = _mm256_setzero_ps(), areav = _mm256_set1_ps(box.area);
  const __m256 tie0v = _mm256_castsi256_ps(_mm256_set1_epi32(box.tie0 ? -1 : 0));
  const __m256 tie1v = _mm256_castsi256_ps(_mm256_set1_epi32(box.tie1 ? -1 : 0));
  const __m256 tie2v = _mm256_castsi256_ps(_mm256_set1_epi32(box.tie2 ? -1 : 0));
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  auto cover = [&](__m256 e, __m256 tie) {
    const __m256 se = _mm256_mul_ps(sv, e);
    return _mm256_or_ps(_mm256_cmp_ps(se, zero, _CMP_GT_OS), _mm256_and_ps(_mm256_cmp_ps(se, zero, _CMP_EQ_OQ), tie));
  };
  // Texels of eight pixels are read before the first of them is written,
  // which is safe only when the texture cannot overlap what the triangle
  // writes.
  bool early_texels = false;
  if constexpr ((F & kPipeTex) != 0) early_texels = texture_apart(su, F, x_lo, x_hi, y_lo, y_hi);
  const bool fast_tail = quad_tail_ok(su, F, x_lo, x_hi, y_lo, y_hi);
  const double zmax = static_cast<double>(su.zmax);  // for depth4
  __m256 attr[8][3];
  for (int k = 0; k < 4; ++k) {
    attr[k][0] = _mm256_set1_ps(v0.at.c[k]);
    attr[k][1] = _mm256_set1_ps(v1.at.c[k]);
    attr[k][2] = _mm256_set1_ps(v2.at.c[k]);
    attr[k + 4][0] = _mm256_set1_ps(v0.at.stqf[k]);
    attr[k + 4][1] = _mm256_set1_ps(v1.at.stqf[k]);
    attr[k + 4][2] = _mm256_set1_ps(v2.at.stqf[k]);
  }
  auto shade8 = [&](i32 px, int mask, __m256 w0, __m256 w1, const RowAddr& frow, const RowAddr& zrow) SW_LAMBDA_INLINE {
    const __m256 w2 = _mm256_sub_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), w0), w1);
    // attribute i (R, G, B, A, S, T, Q, F) for the eight lanes
    auto weigh8 = [&](int i) {
      return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(w0, attr[i][0]), _mm256_mul_ps(w1, attr[i][1])),
                           _mm256_mul_ps(w2, attr[i][2]));
    };
    __m256i col[4];
    for (int k = 0; k < 4; ++k) {
      const __m256 c = su.iip ? weigh8(k) : attr[k][2];
      col[k] = _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(c, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
    }
    __m256d zlo = _mm256_setzero_pd(), zhi = _mm256_setzero_pd();
    if constexpr ((F & kPipeZ) != 0) {
      const __m256d z0 = _mm256_set1_pd(v0.at.z), z1 = _mm256_set1_pd(v1.at.z), z2 = _mm256_set1_pd(v2.at.z);
      auto half = [&](__m128 a, __m128 b, __m128 c) {
        return _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(a), z0), _mm256_mul_pd(_mm256_cvtps_pd(b), z1)),
                             _mm256_mul_pd(_mm256_cvtps_pd(c), z2));
      };
      zlo = half(_mm256_castps256_ps128(w0), _mm256_castps256_ps128(w1), _mm256_castps256_ps128(w2));
      zhi = half(_mm256_extractf128_ps(w0, 1), _mm256_extractf128_ps(w1, 1), _mm256_extractf128_ps(w2, 1));
    }
    __m256 sv8 = _mm256_setzero_ps(), tv8 = _mm256_setzero_ps();
    __m256i tex = _mm256_setzero_si256();
    bool have_tex = false;
    if constexpr ((F & kPipeTex) != 0) {
      sv8 = weigh8(4);
      tv8 = weigh8(5);
      if (su.fst) {
        sv8 = _mm256_mul_ps(sv8, _mm256_set1_ps(0.0625f));
        tv8 = _mm256_mul_ps(tv8, _mm256_set1_ps(0.0625f));
      } else {
        __m256 q = weigh8(6);
        const __m256 qz = _mm256_cmp_ps(q, _mm256_setzero_ps(), _CMP_EQ_OQ);
        q = _mm256_blendv_ps(q, _mm256_set1_ps(1.0f), qz);
        sv8 = _mm256_mul_ps(_mm256_div_ps(sv8, q), _mm256_set1_ps(su.tw_scale));
        tv8 = _mm256_mul_ps(_mm256_div_ps(tv8, q), _mm256_set1_ps(su.th_scale));
      }
      if (early_texels)
        have_tex = (F & kPipeBilinear) != 0 ? bilinear8(su, mask, sv8, tv8, tex) : nearest8(su, mask, sv8, tv8, tex);
    }
    if (fast_tail && ((F & kPipeTex) == 0 || have_tex)) {
      __m256i z = _mm256_setzero_si256();
      if constexpr ((F & kPipeZ) != 0) z = _mm256_set_m128i(depth4(zhi, zmax), depth4(zlo, zmax));
      tail8<F>(su, static_cast<u32>(px), mask, frow, zrow, z, col, tex);
      return;
    }
    // The rest pixel by pixel, in column order.
    alignas(32) i32 ch[4][8];
    alignas(32) float fog[8] = {}, ss[8], ts[8];
    alignas(32) double zd[8];
    alignas(32) u32 tx[8];
    for (int k = 0; k < 4; ++k) _mm256_store_si256(reinterpret_cast<__m256i*>(ch[k]), col[k]);
    if (su.fge) _mm256_store_ps(fog, weigh8(7));
    _mm256_store_pd(zd, zlo);
    _mm256_store_pd(zd + 4, zhi);
    _mm256_store_ps(ss, sv8);
    _mm256_store_ps(ts, tv8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(tx), tex);
    pixels_in_turn<F, 8>(su, px, mask, frow, zrow, zd, ch, fog, tx, have_tex, ss, ts);
  };
  for (i32 py = y_lo; py <= y_hi; ++py) {
    if (((static_cast<u32>(py) & 1) | 2) == su.scanmsk) continue;
    const float fy = static_cast<float>(py);
    const RowAddr frow = row_of(su.frame, static_cast<u32>(py));
    const RowAddr zrow = row_of(su.zbuf, static_cast<u32>(py));
    // E(a, b, p) = (xa - px)(yb - py) - (xb - px)(ya - py)
    const __m256 y2r = _mm256_set1_ps(v2.y - fy), y1r = _mm256_set1_ps(v1.y - fy), y0r = _mm256_set1_ps(v0.y - fy);
    const __m256 x0 = _mm256_set1_ps(v0.x), x1 = _mm256_set1_ps(v1.x), x2 = _mm256_set1_ps(v2.x);
    for (i32 px = x_lo; px <= x_hi; px += 8) {
      const __m256 fx = _mm256_cvtepi32_ps(_mm256_add_epi32(_mm256_set1_epi32(px), lanes));
      const __m256 d0 = _mm256_sub_ps(x0, fx), d1 = _mm256_sub_ps(x1, fx), d2 = _mm256_sub_ps(x2, fx);
      const __m256 e0 = _mm256_sub_ps(_mm256_mul_ps(d1, y2r), _mm256_mul_ps(d2, y1r));
      const __m256 e1 = _mm256_sub_ps(_mm256_mul_ps(d2, y0r), _mm256_mul_ps(d0, y2r));
      const __m256 e2 = _mm256_sub_ps(_mm256_mul_ps(d0, y1r), _mm256_mul_ps(d1, y0r));
      int mask = _mm256_movemask_ps(_mm256_and_ps(_mm256_and_ps(cover(e0, tie0v), cover(e1, tie1v)), cover(e2, tie2v)));
      if (x_hi - px < 7) mask &= (1 << (x_hi - px + 1)) - 1;
      if (mask == 0) continue;
      if constexpr ((F & (kPipeZ | kPipeBlend)) != 0) {
        // The frame and Z lines four groups on: the swizzled rows step
        // between blocks in a way the hardware prefetcher does not follow.
        // (Nibble addresses of 4-bit frames are masked into the memory.)
        const u32 ahead = static_cast<u32>(px) + 32;
        auto prefetch = [&](u32 a) {
          _mm_prefetch(reinterpret_cast<const char*>(LocalMemory + (a & kLocalMemoryMask)), _MM_HINT_T0);
        };
        prefetch(at_column(su.frame, frow, ahead));
        if constexpr ((F & kPipeZ) != 0) prefetch(at_column(su.zbuf, zrow, ahead));
      }
      shade8(px, mask, _mm256_div_ps(e0, areav), _mm256_div_ps(e1, areav), frow, zrow);
    }
  }
}

template <u32... Fs>
constexpr std::array<TriangleFn, kPipeVariants> wide_table(std::integer_sequence<u32, Fs...>) {
  return {&draw_triangle8<Fs>...};
}
constexpr auto kWideFns = wide_table(std::make_integer_sequence<u32, kPipeVariants>{});

}  // namespace

}  // namespace ps2::gs::sw

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // TARNVIK_SW_AVX2

namespace ps2::gs::sw {

const TriangleFn* avx2_triangle_fns() {
#ifdef TARNVIK_SW_AVX2
  return kWideFns.data();
#else
  return nullptr;
#endif
}

}  // namespace ps2::gs::sw
