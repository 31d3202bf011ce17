#pragma once
// Internals of the software rasteriser shared by its SSE2 form (sw_raster.cpp)
// and its AVX2 form (sw_raster_avx2.cpp): the decoded set-up, the per-pixel
// pipeline and the texel reads. The types have one definition; the functions
// are internal to each file, so each form compiles its own copies for its own
// instruction set and none can stand in for another at link time.

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "gs/local_memory.h"

// SSE2 is part of every x86-64 target; TARNVIK_SW_SCALAR builds the portable
// forms there too, so both can be checked against each other.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(TARNVIK_SW_SCALAR)
#include <emmintrin.h>
#define TARNVIK_SW_SSE 1
#endif

#if defined(__GNUC__) || defined(__clang__)
#define SW_INLINE inline __attribute__((always_inline))
#define SW_LAMBDA_INLINE __attribute__((always_inline))
#elif defined(_MSC_VER)
#define SW_INLINE __forceinline
#define SW_LAMBDA_INLINE
#else
#define SW_INLINE inline
#define SW_LAMBDA_INLINE
#endif

// The reference renderer. The GPU renderer is compared with it word for word,
// so the order of every floating-point operation below is part of the
// contract: no reassociation, no fused multiply-add. The four- and eight-lane
// forms do per lane exactly what the scalar forms do.

namespace ps2::gs::sw {

using detail::Layout;

// How a texel's raw value becomes RGBA.
enum TexKind : u32 { kTexDirect, kTex24, kTex16, kTex8, kTex8H, kTex4, kTex4HL, kTex4HH };

// How the frame and the Z buffer are read and written.
enum FrameKind : u32 { kFrame32, kFrame24, kFrame16, kFrameOther };
enum DepthKind : u32 { kDepth32, kDepth24, kDepth16 };

// Everything the pixel pipeline needs, decoded once per primitive.
struct SwSetup {
  bool iip, tme, fge, abe, fst;
  u32 fpsm, fbmsk;
  FrameKind fkind;
  Layout frame;
  u32 zpsm;
  DepthKind zkind;
  bool zmsk;
  u32 zmax;
  Layout zbuf;  // with the frame's FBW
  bool ate;
  u32 atst, aref, afail;
  bool date;
  u32 datm;
  bool zte;
  u32 ztst;
  u32 blend_a, blend_b, blend_c, blend_d, fix;
  i32 sel_mask[3][2];  // A, B, D: all ones where the operand is Cs, Cd
#ifdef TARNVIK_SW_SSE
  __m128i sel_vec[3][2];
#endif
  bool pabe, colclamp;
  u32 fba;
  i32 scax0, scax1, scay0, scay1;
  u32 ofx, ofy;
  u32 tpsm, tw, th;
  bool tcc;
  u32 tfx;
  TexKind tkind;
  Layout tex;
  bool mmag;
  u32 wms, wmt, minu, maxu, minv, maxv;
  u32 ta0;
  bool aem;
  u32 ta1;
  bool clut16;          // CPSM other than 0 and 1: 16-bit entries
  const u32* clut;      // for 8-bit indices
  const u32* clut4;     // for 4-bit indices: CLUT + (CSA & 15) * 16
  u32 fog_r, fog_g, fog_b;
  u32 scanmsk;
  float tw_scale, th_scale;
};

// Per-pixel attributes: colour 0..255 (R, G, B, A), texture coordinates and
// fog (S, T, Q, F; U, V and 1.0 with FST), depth in double.
struct SwAttr {
  alignas(16) float c[4];
  alignas(16) float stqf[4];
  double z;
};

// A vertex in screen space with its attributes.
struct SwVert {
  float x, y;
  SwAttr at;
};

// A buffer address splits into a row part and a column part; drawing loops
// take the row part once per row.
struct RowAddr {
  u32 page;
  const u32* tab;
};

// The flags that shape the pipeline most, fixed per instantiation so the
// common paths carry no tests for the stages they skip.
enum PipeFlags : u32 { kPipeTex = 1, kPipeBilinear = 2, kPipeZ = 4, kPipeBlend = 8, kPipeVariants = 16 };

// Whether the texture lies apart from the frame and Z bytes a box can write.
bool texture_apart(const SwSetup& su, u32 flags, i32 x_lo, i32 x_hi, i32 y_lo, i32 y_hi);
// Whether the pixel tail of several pixels can be done lane-parallel: a
// 32-bit frame, no alpha or destination alpha test that can fail, no fog,
// MODULATE, and a Z buffer apart from the frame (all loads come before the
// stores).
bool quad_tail_ok(const SwSetup& su, u32 flags, i32 x_lo, i32 x_hi, i32 y_lo, i32 y_hi);
// What a triangle's drawing loops start from: twice its signed area (0:
// nothing to draw) and its sign, the box of pixels it may cover inside the
// scissor, and which edges own the pixels exactly on them.
struct TriangleBox {
  float area, s;
  i32 x_lo, x_hi, y_lo, y_hi;
  bool tie0, tie1, tie2;
};
TriangleBox triangle_box(const SwSetup& su, const SwVert& v0, const SwVert& v1, const SwVert& v2);

using TriangleFn = void (*)(const SwSetup&, const SwVert&, const SwVert&, const SwVert&);
// The eight-column forms' triangles by pipe flags (sw_raster_wide.inc); null
// where a form is not built. Only for hosts that can run its target.
const TriangleFn* avx2_triangle_fns();
const TriangleFn* avx512_triangle_fns();

namespace {

// Float to integer by truncation, saturating; NaN gives 0. Register contents
// are arbitrary, so no conversion may be undefined.
SW_INLINE i32 to_i32(float f) {
  if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
  if (f >= 2147483648.0f) return INT32_MAX;
  return static_cast<i32>(f);
}

// Truncated channel value, kept in 0..255 so that no channel can spill into
// its neighbour when interpolation overshoots on degenerate triangles.
SW_INLINE i32 channel(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 255.0f) return 255;
  return static_cast<i32>(f);
}

// to_i32(floor(f)) without the library floor: truncate, then step down when
// that rounded up.
SW_INLINE i32 floor_to_i32(float f) {
  const i32 i = to_i32(f);
  return (static_cast<float>(i) > f && i != INT32_MIN) ? i - 1 : i;
}

// floor(f) as a float and as an integer (to_i32 of it).
SW_INLINE float floor_split(float f, i32& i) {
  if (!(std::fabs(f) < 8388608.0f)) {  // already an integer, or inf, or NaN
    i = to_i32(f);
    return f;
  }
  i = floor_to_i32(f);
  return static_cast<float>(i);
}

SW_INLINE i32 clamp255(i32 v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

// ---- texels ----

SW_INLINE u32 expand16(const SwSetup& su, u32 c) {
  const u32 rgb = ((c & 0x1F) << 3) | (((c >> 5) & 0x1F) << 11) | (((c >> 10) & 0x1F) << 19);
  u32 a;
  if (c & 0x8000)
    a = su.ta1;
  else if (!su.aem || (c & 0x7FFF) != 0)
    a = su.ta0;
  else
    a = 0;
  return rgb | (a << 24);
}

SW_INLINE u32 wrap_coord(i32 v, u32 size_log, u32 mode, u32 lo, u32 hi) {
  u32 r;
  switch (mode) {
    case 0:
      r = static_cast<u32>(v) & ((1u << size_log) - 1);
      break;
    case 1: {
      const i32 top = static_cast<i32>((1u << size_log) - 1);
      r = static_cast<u32>(v < 0 ? 0 : (v > top ? top : v));
      break;
    }
    case 2: {
      i32 w = std::max(v, static_cast<i32>(lo));
      w = std::min(w, static_cast<i32>(hi));
      r = static_cast<u32>(w);
      break;
    }
    default:
      r = (static_cast<u32>(v) & lo) | hi;
      break;
  }
  return r & 0xFFFF;
}

// wrap_coord of v and of v + 1 (the bilinear neighbour) with one dispatch.
SW_INLINE void wrap_pair(i32 v, u32 size_log, u32 mode, u32 lo, u32 hi, u32& w0, u32& w1) {
  const i32 v1 = static_cast<i32>(static_cast<u32>(v) + 1);
  switch (mode) {
    case 0: {
      const u32 m = (1u << size_log) - 1;
      w0 = static_cast<u32>(v) & m;
      w1 = static_cast<u32>(v1) & m;
      break;
    }
    case 1: {
      const i32 top = static_cast<i32>((1u << size_log) - 1);
      w0 = static_cast<u32>(v < 0 ? 0 : (v > top ? top : v));
      w1 = static_cast<u32>(v1 < 0 ? 0 : (v1 > top ? top : v1));
      break;
    }
    case 2:
      w0 = static_cast<u32>(std::min(std::max(v, static_cast<i32>(lo)), static_cast<i32>(hi)));
      w1 = static_cast<u32>(std::min(std::max(v1, static_cast<i32>(lo)), static_cast<i32>(hi)));
      break;
    default:
      w0 = (static_cast<u32>(v) & lo) | hi;
      w1 = (static_cast<u32>(v1) & lo) | hi;
      break;
  }
  w0 &= 0xFFFF;
  w1 &= 0xFFFF;
}

SW_INLINE u32 wrap_u(const SwSetup& su, i32 u) { return wrap_coord(u, su.tw, su.wms, su.minu, su.maxu); }
SW_INLINE u32 wrap_v(const SwSetup& su, i32 v) { return wrap_coord(v, su.th, su.wmt, su.minv, su.maxv); }

SW_INLINE u32 clut_entry(const SwSetup& su, const u32* clut, u32 index) {
  const u32 e = clut[index];
  return su.clut16 ? expand16(su, e & 0xFFFF) : e;
}

// The texel at an address of the texture, expanded to 32-bit RGBA.
template <TexKind K>
SW_INLINE u32 texel_of(const SwSetup& su, u32 a) {
  if constexpr (K == kTex24) {
    const u32 raw = detail::load32(a) & 0xFFFFFF;
    return (raw != 0 || !su.aem) ? (su.ta0 << 24) | raw : 0;
  } else if constexpr (K == kTex16) {
    return expand16(su, detail::load16(a));
  } else if constexpr (K == kTex8) {
    return clut_entry(su, su.clut, LocalMemory[a]);
  } else if constexpr (K == kTex8H) {
    return clut_entry(su, su.clut, LocalMemory[a + 3]);
  } else if constexpr (K == kTex4) {
    return clut_entry(su, su.clut4, (LocalMemory[a >> 1] >> ((a & 1) * 4)) & 0xF);
  } else if constexpr (K == kTex4HL) {
    return clut_entry(su, su.clut4, LocalMemory[a + 3] & 0xF);
  } else if constexpr (K == kTex4HH) {
    return clut_entry(su, su.clut4, LocalMemory[a + 3] >> 4);
  } else {
    return detail::load32(a);
  }
}

SW_INLINE u32 texel_in(const SwSetup& su, u32 a) {
  switch (su.tkind) {
    case kTex24: return texel_of<kTex24>(su, a);
    case kTex16: return texel_of<kTex16>(su, a);
    case kTex8: return texel_of<kTex8>(su, a);
    case kTex8H: return texel_of<kTex8H>(su, a);
    case kTex4: return texel_of<kTex4>(su, a);
    case kTex4HL: return texel_of<kTex4HL>(su, a);
    case kTex4HH: return texel_of<kTex4HH>(su, a);
    default: return texel_of<kTexDirect>(su, a);
  }
}

// The texel at integer coordinates, wrapped.
SW_INLINE u32 sw_fetch_texel(const SwSetup& su, i32 iu, i32 iv) {
  return texel_in(su, detail::address(su.tex, wrap_u(su, iu), wrap_v(su, iv)));
}

SW_INLINE u32 channel_of(u32 c, int i) { return (c >> (8 * i)) & 0xFF; }

// Per channel: top = c00 + (c10 - c00) fu, bottom likewise, value = top +
// (bottom - top) fv + 0.5, clamped to 0..255 and truncated.
SW_INLINE u32 bilinear(u32 t00, u32 t10, u32 t01, u32 t11, float fu, float fv) {
#ifdef TARNVIK_SW_SSE
  const __m128i zero = _mm_setzero_si128();
  auto lanes = [&](u32 t) {
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(t)), zero), zero));
  };
  const __m128 c00 = lanes(t00), c10 = lanes(t10), c01 = lanes(t01), c11 = lanes(t11);
  const __m128 u = _mm_set1_ps(fu), v = _mm_set1_ps(fv);
  const __m128 top = _mm_add_ps(c00, _mm_mul_ps(_mm_sub_ps(c10, c00), u));
  const __m128 bottom = _mm_add_ps(c01, _mm_mul_ps(_mm_sub_ps(c11, c01), u));
  __m128 val = _mm_add_ps(_mm_add_ps(top, _mm_mul_ps(_mm_sub_ps(bottom, top), v)), _mm_set1_ps(0.5f));
  // max with zero second: a NaN lane becomes 0, as in channel()
  val = _mm_min_ps(_mm_max_ps(val, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  const __m128i i = _mm_cvttps_epi32(val);
  return static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, zero), zero)));
#else
  u32 out = 0;
  for (int i = 0; i < 4; ++i) {
    const float c00 = static_cast<float>(channel_of(t00, i));
    const float c10 = static_cast<float>(channel_of(t10, i));
    const float c01 = static_cast<float>(channel_of(t01, i));
    const float c11 = static_cast<float>(channel_of(t11, i));
    const float top = c00 + (c10 - c00) * fu;
    const float bottom = c01 + (c11 - c01) * fu;
    out |= static_cast<u32>(channel(top + (bottom - top) * fv + 0.5f)) << (8 * i);
  }
  return out;
#endif
}

SW_INLINE RowAddr row_of(const Layout& l, u32 y) {
  return {l.base + (y >> l.ph_log) * l.row_step, l.table + ((y & l.ph_mask) << l.pw_log)};
}

SW_INLINE u32 at_column(const Layout& l, const RowAddr& r, u32 x) {
  return (r.page + (x >> l.pw_log) * l.page_step + r.tab[x & l.pw_mask]) & l.wrap;
}

// The four texels of the bilinear footprint, with one dispatch on the kind.
template <TexKind K>
SW_INLINE u32 bilinear_of(const SwSetup& su, u32 a00, u32 a10, u32 a01, u32 a11, float fu, float fv) {
  return bilinear(texel_of<K>(su, a00), texel_of<K>(su, a10), texel_of<K>(su, a01), texel_of<K>(su, a11), fu, fv);
}

// Addresses of the four texels around integer coordinates (iu, iv), wrapped.
SW_INLINE void bilinear_taps(const SwSetup& su, i32 iu, i32 iv, u32& a00, u32& a10, u32& a01, u32& a11) {
  u32 u0, u1, v0, v1;
  wrap_pair(iu, su.tw, su.wms, su.minu, su.maxu, u0, u1);
  wrap_pair(iv, su.th, su.wmt, su.minv, su.maxv, v0, v1);
  // The address splits into a column and a row part (page and table index).
  const Layout& l = su.tex;
  const RowAddr r0 = row_of(l, v0), r1 = row_of(l, v1);
  const u32 cp0 = (u0 >> l.pw_log) * l.page_step, ci0 = u0 & l.pw_mask;
  const u32 cp1 = (u1 >> l.pw_log) * l.page_step, ci1 = u1 & l.pw_mask;
  a00 = (r0.page + cp0 + r0.tab[ci0]) & l.wrap;
  a10 = (r0.page + cp1 + r0.tab[ci1]) & l.wrap;
  a01 = (r1.page + cp0 + r1.tab[ci0]) & l.wrap;
  a11 = (r1.page + cp1 + r1.tab[ci1]) & l.wrap;
}

template <bool kBilinear>
SW_INLINE u32 sample_texture(const SwSetup& su, float s, float t) {
  if constexpr (!kBilinear) {
    return sw_fetch_texel(su, floor_to_i32(s), floor_to_i32(t));
  } else {
    const float u = s - 0.5f;
    const float v = t - 0.5f;
    i32 iu, iv;
    const float fu = u - floor_split(u, iu);
    const float fv = v - floor_split(v, iv);
    u32 a00, a10, a01, a11;
    bilinear_taps(su, iu, iv, a00, a10, a01, a11);
    switch (su.tkind) {
      case kTex24: return bilinear_of<kTex24>(su, a00, a10, a01, a11, fu, fv);
      case kTex16: return bilinear_of<kTex16>(su, a00, a10, a01, a11, fu, fv);
      case kTex8: return bilinear_of<kTex8>(su, a00, a10, a01, a11, fu, fv);
      case kTex8H: return bilinear_of<kTex8H>(su, a00, a10, a01, a11, fu, fv);
      case kTex4: return bilinear_of<kTex4>(su, a00, a10, a01, a11, fu, fv);
      case kTex4HL: return bilinear_of<kTex4HL>(su, a00, a10, a01, a11, fu, fv);
      case kTex4HH: return bilinear_of<kTex4HH>(su, a00, a10, a01, a11, fu, fv);
      default: return bilinear_of<kTexDirect>(su, a00, a10, a01, a11, fu, fv);
    }
  }
}

// ---- frame ----

// The frame pixel at an address as 32-bit RGBA: PSMCT24 reads with alpha
// 0x80, 16-bit formats widen to 8 bits per channel with alpha 0x80 or 0.
SW_INLINE u32 sw_read_frame_pixel(const SwSetup& su, u32 fa) {
  switch (su.fkind) {
    case kFrame32:
      return detail::load32(fa);
    case kFrame24:
      return (detail::load32(fa) & 0xFFFFFF) | 0x80000000u;
    case kFrame16: {
      const u32 c = detail::load16(fa);
      return ((c & 0x1F) << 3) | (((c >> 5) & 0x1F) << 11) | (((c >> 10) & 0x1F) << 19) |
             ((c & 0x8000) ? 0x80000000u : 0u);
    }
    default:
      return detail::load_at(su.fpsm, fa);
  }
}

SW_INLINE u32 pack16(u32 v) {
  return ((v >> 3) & 0x1F) | (((v >> 11) & 0x1F) << 5) | (((v >> 19) & 0x1F) << 10) | ((v >> 16) & 0x8000);
}

// ((A - B) C >> 7) + D per channel of Cs (r, g, b) and Cd; clamped to 0..255
// with COLCLAMP, else taken modulo 256. Returns R | G << 8 | B << 16.
SW_INLINE u32 blend_rgb(const SwSetup& su, i32 r, i32 g, i32 b, u32 dst, i32 cc) {
#ifdef TARNVIK_SW_SSE
  const __m128i zero = _mm_setzero_si128();
  const __m128i cs = _mm_setr_epi32(r, g, b, 0);
  const __m128i cd =
      _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(dst & 0xFFFFFF)), zero), zero);
  auto pick = [&](int i) {
    return _mm_or_si128(_mm_and_si128(cs, su.sel_vec[i][0]), _mm_and_si128(cd, su.sel_vec[i][1]));
  };
  // The difference fits 16 bits and C is 0..255: madd gives the exact product.
  const __m128i prod = _mm_madd_epi16(_mm_sub_epi32(pick(0), pick(1)), _mm_set1_epi32(cc));
  __m128i res = _mm_add_epi32(_mm_srai_epi32(prod, 7), pick(2));
  if (!su.colclamp) res = _mm_and_si128(res, _mm_set1_epi32(0xFF));
  return static_cast<u32>(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(res, zero), zero)));
#else
  const i32 dr = static_cast<i32>(dst & 0xFF), dg = static_cast<i32>((dst >> 8) & 0xFF),
            db = static_cast<i32>((dst >> 16) & 0xFF);
  const i32 cs[3] = {r, g, b};
  const i32 cd[3] = {dr, dg, db};
  u32 out = 0;
  for (int i = 0; i < 3; ++i) {
    auto pick = [&](int k) { return (cs[i] & su.sel_mask[k][0]) | (cd[i] & su.sel_mask[k][1]); };
    i32 v = (((pick(0) - pick(1)) * cc) >> 7) + pick(2);
    v = su.colclamp ? clamp255(v) : (v & 0xFF);
    out |= static_cast<u32>(v) << (8 * i);
  }
  return out;
#endif
}

SW_INLINE bool alpha_test(u32 atst, u32 a, u32 aref) {
  switch (atst) {
    case 0: return false;
    case 1: return true;
    case 2: return a < aref;
    case 3: return a <= aref;
    case 4: return a == aref;
    case 5: return a >= aref;
    case 6: return a > aref;
    default: return a != aref;
  }
}

// Steps 6 (fog) and 7 (alpha test) for a pixel's colour; false when the
// pixel is dropped, else what it may still write.
SW_INLINE bool fog_and_alpha_test(const SwSetup& su, i32& r, i32& g, i32& b, i32 a, float fog, bool& write_frame,
                                  bool& write_z, bool& write_alpha) {
  // 6: fog
  if (su.fge) {
    const i32 f = channel(fog);
    r = (r * f + static_cast<i32>(su.fog_r) * (255 - f)) >> 8;
    g = (g * f + static_cast<i32>(su.fog_g) * (255 - f)) >> 8;
    b = (b * f + static_cast<i32>(su.fog_b) * (255 - f)) >> 8;
  }

  // 7: alpha test
  write_frame = true;
  write_z = true;
  write_alpha = true;
  if (su.ate && !alpha_test(su.atst, static_cast<u32>(a), su.aref)) {
    switch (su.afail) {
      case 0: return false;
      case 1: write_z = false; break;
      case 2: write_frame = false; break;
      default: write_z = false; write_alpha = false; break;
    }
  }
  return true;
}

// The colour without blending: kept to 8 bits a channel unless COLCLAMP.
SW_INLINE u32 unblended_rgb(const SwSetup& su, i32 r, i32 g, i32 b) {
  if (!su.colclamp)
    return static_cast<u32>(r & 0xFF) | (static_cast<u32>(g & 0xFF) << 8) | (static_cast<u32>(b & 0xFF) << 16);
  return static_cast<u32>(r) | (static_cast<u32>(g) << 8) | (static_cast<u32>(b) << 16);
}

// Step 13: the frame word at fa, the bits of `mask` kept.
SW_INLINE void store_frame(const SwSetup& su, u32 fa, u32 value, u32 mask) {
  switch (su.fkind) {
    case kFrame32:
      detail::store32(fa, mask ? (value & ~mask) | (detail::load32(fa) & mask) : value);
      break;
    case kFrame24: {
      const u32 keep = mask | 0xFF000000u;
      detail::store32(fa, (value & ~keep) | (detail::load32(fa) & keep));
      break;
    }
    case kFrame16: {
      const u32 keep = pack16(mask);
      u32 out = pack16(value);
      if (keep) out = (out & ~keep) | (detail::load16(fa) & keep);
      detail::store16(fa, out);
      break;
    }
    default: {
      u32 out = value;
      if (mask) out = (out & ~mask) | (detail::load_at(su.fpsm, fa) & mask);
      detail::store_at(su.fpsm, fa, out);
      break;
    }
  }
}

// Steps 5 (the texture function) to 14 for one pixel whose depth, colour,
// texel and fog value are known.
template <u32 F>
SW_INLINE void sw_pixel_tail(const SwSetup& su, u32 x, const RowAddr& frow, const RowAddr& zrow, u32 z, i32 r, i32 g,
                             i32 b, i32 a, u32 tex, float fog) {
  if constexpr ((F & kPipeTex) != 0) {
    const i32 tr = static_cast<i32>(channel_of(tex, 0));
    const i32 tg = static_cast<i32>(channel_of(tex, 1));
    const i32 tb = static_cast<i32>(channel_of(tex, 2));
    const i32 ta = static_cast<i32>(channel_of(tex, 3));
    switch (su.tfx) {
      case 0:  // MODULATE
        r = std::min((tr * r) >> 7, 255);
        g = std::min((tg * g) >> 7, 255);
        b = std::min((tb * b) >> 7, 255);
        if (su.tcc) a = std::min((ta * a) >> 7, 255);
        break;
      case 1:  // DECAL
        r = tr;
        g = tg;
        b = tb;
        if (su.tcc) a = ta;
        break;
      default:  // 2 HIGHLIGHT, 3 HIGHLIGHT2
        r = std::min(((tr * r) >> 7) + a, 255);
        g = std::min(((tg * g) >> 7) + a, 255);
        b = std::min(((tb * b) >> 7) + a, 255);
        if (su.tcc) a = su.tfx == 2 ? std::min(ta + a, 255) : ta;
        break;
    }
  }

  bool write_frame, write_z, write_alpha;
  if (!fog_and_alpha_test(su, r, g, b, a, fog, write_frame, write_z, write_alpha)) return;

  // 8: destination alpha test
  const u32 fa = at_column(su.frame, frow, x);
  u32 dst = 0;
  bool have_dst = false;
  if (su.date) {
    dst = sw_read_frame_pixel(su, fa);
    have_dst = true;
    if ((dst >> 31) != su.datm) return;
  }

  // 9: depth test
  u32 za = 0;
  if constexpr ((F & kPipeZ) != 0) {
    if (su.ztst == 0) return;
    za = at_column(su.zbuf, zrow, x);
    if (su.ztst >= 2) {
      const u32 stored = su.zkind == kDepth16 ? detail::load16(za) : detail::load32(za);
      const u32 zbuf = stored & su.zmax;
      if (su.ztst == 2 ? !(zbuf <= z) : !(zbuf < z)) return;
    }
  }

  // 10-13: colour
  if (write_frame) {
    u32 rgb;
    if ((F & kPipeBlend) != 0 && !(su.pabe && !(a & 0x80))) {
      if (!have_dst) dst = sw_read_frame_pixel(su, fa);
      // Selector 3 reads as zero for A, B, D and as FIX for C.
      const i32 cc = su.blend_c == 0 ? a : su.blend_c == 1 ? static_cast<i32>(dst >> 24) : static_cast<i32>(su.fix);
      rgb = blend_rgb(su, r, g, b, dst, cc);
    } else {
      rgb = unblended_rgb(su, r, g, b);
    }

    const u32 value = (su.fba << 31) | (static_cast<u32>(a) << 24) | rgb;
    store_frame(su, fa, value, su.fbmsk | (write_alpha ? 0u : 0xFF000000u));
  }

  // 14: depth write
  if constexpr ((F & kPipeZ) != 0) {
    if (write_z && !su.zmsk) {
      switch (su.zkind) {
        case kDepth32: detail::store32(za, z); break;
        case kDepth24: detail::store32(za, (detail::load32(za) & 0xFF000000u) | z); break;
        case kDepth16: detail::store16(za, z); break;
      }
    }
  }
}


// Step 3: the depth clamped to 0..ZMAX (NaN gives 0), truncated.
SW_INLINE u32 depth_of(const SwSetup& su, double z) {
  if (!(z > 0.0)) z = 0.0;
  if (z > static_cast<double>(su.zmax)) z = static_cast<double>(su.zmax);
  return static_cast<u32>(z);
}

// Step 4: the interpolated colour as channels.
SW_INLINE void colour_of(const SwAttr& at, i32& r, i32& g, i32& b, i32& a) {
#ifdef TARNVIK_SW_SSE
  // As channel() per lane: max with zero second turns NaN into 0.
  alignas(16) i32 ci[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(ci),
                  _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(_mm_load_ps(at.c), _mm_setzero_ps()), _mm_set1_ps(255.0f))));
  r = ci[0];
  g = ci[1];
  b = ci[2];
  a = ci[3];
#else
  r = channel(at.c[0]);
  g = channel(at.c[1]);
  b = channel(at.c[2]);
  a = channel(at.c[3]);
#endif
}

// The pixel pipeline for one pixel.
// kInBox: the caller's box already lies inside the scissor.
template <u32 F, bool kInBox = false>
SW_INLINE void sw_rasterize(const SwSetup& su, i32 px, i32 py, const SwAttr& at, const RowAddr& frow,
                            const RowAddr& zrow) {
  // 1, 2: scissor (inclusive) and scan mask
  if (!kInBox && (px < su.scax0 || px > su.scax1 || py < su.scay0 || py > su.scay1)) return;
  if (((static_cast<u32>(py) & 1) | 2) == su.scanmsk) return;
  const u32 x = static_cast<u32>(px);

  // 3: depth
  const u32 z = depth_of(su, at.z);

  // 4: colour
  i32 r, g, b, a;
  colour_of(at, r, g, b, a);

  // 5: texture
  u32 tex = 0;
  if constexpr ((F & kPipeTex) != 0) {
    float s, t;
    if (su.fst) {
      s = at.stqf[0] * 0.0625f;  // exactly / 16
      t = at.stqf[1] * 0.0625f;
    } else {
      const float q = at.stqf[2] == 0.0f ? 1.0f : at.stqf[2];
#ifdef TARNVIK_SW_SSE
      alignas(16) float d[4];
      _mm_store_ps(d, _mm_mul_ps(_mm_div_ps(_mm_load_ps(at.stqf), _mm_set1_ps(q)),
                                 _mm_setr_ps(su.tw_scale, su.th_scale, 0.0f, 0.0f)));
      s = d[0];
      t = d[1];
#else
      s = at.stqf[0] / q * su.tw_scale;
      t = at.stqf[1] / q * su.th_scale;
#endif
    }
    tex = sample_texture<(F & kPipeBilinear) != 0>(su, s, t);
  }
  sw_pixel_tail<F>(su, x, frow, zrow, z, r, g, b, a, tex, at.stqf[3]);
}

// The pixels of `mask` among N columns from px, one by one in column order,
// for the lane-parallel forms: depths in zd, channels col[channel][lane], fog
// values, and the texels in tex where have_tex, else sampled at (s, t).
template <u32 F, int N>
SW_INLINE void pixels_in_turn(const SwSetup& su, i32 px, int mask, const RowAddr& frow, const RowAddr& zrow,
                              const double* zd, const i32 (*col)[N], const float* fog, const u32* tex, bool have_tex,
                              const float* s, const float* t) {
  for (int k = 0; k < N; ++k) {
    if (!(mask & (1 << k))) continue;
    u32 texel = tex[k];
    if constexpr ((F & kPipeTex) != 0) {
      if (!have_tex) texel = sample_texture<(F & kPipeBilinear) != 0>(su, s[k], t[k]);
    }
    sw_pixel_tail<F>(su, static_cast<u32>(px + k), frow, zrow, depth_of(su, zd[k]), col[0][k], col[1][k], col[2][k],
                     col[3][k], texel, fog[k]);
  }
}

}  // namespace

}  // namespace ps2::gs::sw
