/*
 * Turns one macroblock of YCbCr samples into 256 RGB pixels with integer weights scaled by 128,
 * then derives alpha from the largest colour component of each pixel. convert_colour takes the
 * thresholds from the shared state, converts into a stack buffer and appends the result to the
 * output FIFO. The conversion itself goes to the AVX2 form, to SSE2 in two eight-pixel halves per
 * row, or to plain loops, depending on the build and the selected IDCT path. The SSE2 and plain
 * forms use the same weights, rounding and clamping, so a change to one must be made in the other.
 */
#include "ipu/ipu_csc.h"

#include <algorithm>

#include "ipu/ipu_decode.h"
#include "ipu/ipu_idct_wide.h"
#include "ipu/ipu_state.h"

// TARNVIK_IPU_NO_SIMD builds the plain loops, which other targets use.
#if !defined(TARNVIK_IPU_NO_SIMD) && \
    (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define TARNVIK_IPU_SSE2 1
#endif

namespace ps2::ipu {

namespace {

#if defined(TARNVIK_IPU_SSE2)

// Eight pixels of one row: y holds 8 luma bytes, cb/cr 4 chroma bytes each.
// Every term fits pmaddwd's 16-bit operands and 32-bit sums exactly.
inline void convert8(const u8* y, const u8* cb, const u8* cr, bool ofm, __m128i th0,
                     __m128i th1, u8* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i yv = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), zero);
  // Luma below 16 is raised to 16 first, so the difference is never negative and such pixels count
  // as black.
  yv = _mm_sub_epi16(_mm_max_epi16(yv, _mm_set1_epi16(16)), _mm_set1_epi16(16));
  // Loads exactly four bytes: for the right half of the last Cr row these are the final bytes of
  // the macroblock, and an eight-byte load would run past it.
  auto chroma = [&](const u8* p) {
    const __m128i c = _mm_cvtsi32_si128(static_cast<int>(p[0] | p[1] << 8 | p[2] << 16 |
                                                         static_cast<u32>(p[3]) << 24));
    const __m128i twice = _mm_unpacklo_epi8(c, c);  // each sample for two columns
    return _mm_sub_epi16(_mm_unpacklo_epi8(twice, zero), _mm_set1_epi16(128));
  };
  const __m128i cbv = chroma(cb);
  const __m128i crv = chroma(cr);
  // Paired with Cr, this lets one multiply-add give -104 * Cr + 64, so green gets its rounding
  // term without a separate add.
  const __m128i one = _mm_set1_epi16(1);

  const __m128i k_r = _mm_setr_epi16(149, 204, 149, 204, 149, 204, 149, 204);
  const __m128i k_gb = _mm_setr_epi16(149, -50, 149, -50, 149, -50, 149, -50);
  const __m128i k_gr = _mm_setr_epi16(-104, 64, -104, 64, -104, 64, -104, 64);
  const __m128i k_b = _mm_setr_epi16(149, 258, 149, 258, 149, 258, 149, 258);
  const __m128i round = _mm_set1_epi32(64);

  // Interleaving puts luma and chroma of one pixel side by side, so each 32-bit sum belongs to one
  // pixel: lo holds pixels 0-3, hi pixels 4-7, and the pack in finish restores their order.
  const __m128i ycr_lo = _mm_unpacklo_epi16(yv, crv), ycr_hi = _mm_unpackhi_epi16(yv, crv);
  const __m128i ycb_lo = _mm_unpacklo_epi16(yv, cbv), ycb_hi = _mm_unpackhi_epi16(yv, cbv);
  const __m128i cr1_lo = _mm_unpacklo_epi16(crv, one), cr1_hi = _mm_unpackhi_epi16(crv, one);

  auto finish = [&](__m128i lo, __m128i hi) {
    const __m128i v = _mm_packs_epi32(_mm_srai_epi32(lo, 7), _mm_srai_epi32(hi, 7));
    return _mm_min_epi16(_mm_max_epi16(v, zero), _mm_set1_epi16(255));
  };
  const __m128i r = finish(_mm_add_epi32(_mm_madd_epi16(ycr_lo, k_r), round),
                           _mm_add_epi32(_mm_madd_epi16(ycr_hi, k_r), round));
  const __m128i g = finish(_mm_add_epi32(_mm_madd_epi16(ycb_lo, k_gb), _mm_madd_epi16(cr1_lo, k_gr)),
                           _mm_add_epi32(_mm_madd_epi16(ycb_hi, k_gb), _mm_madd_epi16(cr1_hi, k_gr)));
  const __m128i b = finish(_mm_add_epi32(_mm_madd_epi16(ycb_lo, k_b), round),
                           _mm_add_epi32(_mm_madd_epi16(ycb_hi, k_b), round));

  // The masks are all ones where the largest component is under the threshold. With th0 = 10 and
  // th1 = 50, a maximum of 5 gives alpha 0, 30 gives 0x40 and 50 gives 0x80; below0 is applied
  // last, so th0 wins even if it exceeds th1.
  const __m128i m = _mm_max_epi16(r, _mm_max_epi16(g, b));
  const __m128i below0 = _mm_cmplt_epi16(m, th0);
  const __m128i below1 = _mm_cmplt_epi16(m, th1);
  if (!ofm) {
    const __m128i half = _mm_and_si128(below1, _mm_set1_epi16(0x40));
    const __m128i full = _mm_andnot_si128(below1, _mm_set1_epi16(0x80));
    const __m128i a = _mm_andnot_si128(below0, _mm_or_si128(half, full));
    // Red and blue take the low bytes, green and alpha the high ones, so interleaving the 16-bit
    // halves leaves R, G, B, A in memory order.
    const __m128i rg = _mm_or_si128(r, _mm_slli_epi16(g, 8));
    const __m128i ba = _mm_or_si128(b, _mm_slli_epi16(a, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(rg, ba));
  } else {
    // Only bit 15 is available for alpha here, so the middle range between the thresholds becomes
    // 0 like the lowest one.
    const __m128i opaque = _mm_andnot_si128(_mm_or_si128(below0, below1), _mm_set1_epi16(-0x8000));
    // Each component drops its low three bits: 255, 128, 8 become 31, 16, 1 and pack to 0x061F, or
    // 0x861F with the alpha bit.
    __m128i w = _mm_srli_epi16(r, 3);
    w = _mm_or_si128(w, _mm_slli_epi16(_mm_srli_epi16(g, 3), 5));
    w = _mm_or_si128(w, _mm_slli_epi16(_mm_srli_epi16(b, 3), 10));
    w = _mm_or_si128(w, opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), w);
  }
}

#else

inline i32 clamp_byte(i32 v) { return std::min(std::max(v, 0), 255); }

#endif

}  // namespace

void convert_macroblock(const u8 mb[384], bool ofm, u32 th0, u32 th1, u8* out) {
#if TARNVIK_IPU_WIDE
  // The AVX-512 path also takes the AVX2 conversion.
  if (idct_path() != IdctPath::Sse2) {
    wide::convert_macroblock_avx2(mb, ofm, th0, th1, out);
    return;
  }
#endif
  const u8* ys = mb;
  const u8* cbs = mb + 256;
  const u8* crs = mb + 320;
  const std::size_t bpp = ofm ? 2 : 4;
#if defined(TARNVIK_IPU_SSE2)
  // Components are 0-255, so thresholds past 256 act as 256 in 16-bit compares.
  const __m128i t0 = _mm_set1_epi16(static_cast<i16>(std::min<u32>(th0, 256)));
  const __m128i t1 = _mm_set1_epi16(static_cast<i16>(std::min<u32>(th1, 256)));
  for (int r = 0; r < 16; ++r) {
    // One chroma row serves two luma rows, hence r >> 1.
    const u8* cb = cbs + (r >> 1) * 8;
    const u8* cr = crs + (r >> 1) * 8;
    u8* o = out + r * 16 * bpp;
    convert8(ys + r * 16, cb, cr, ofm, t0, t1, o);
    // The right half starts eight luma but only four chroma samples in, as each chroma sample
    // covers two columns.
    convert8(ys + r * 16 + 8, cb + 4, cr + 4, ofm, t0, t1, o + 8 * bpp);
  }
#else
  static constexpr u8 kAlpha32[3] = {0x00, 0x40, 0x80};
  for (int r = 0; r < 16; ++r) {
    for (int c = 0; c < 16; ++c) {
      const i32 cb = cbs[(r >> 1) * 8 + (c >> 1)] - 128;
      const i32 cr = crs[(r >> 1) * 8 + (c >> 1)] - 128;
      const i32 y = 149 * (std::max<i32>(ys[r * 16 + c], 16) - 16);
      // Adding 64 before the shift by 7 rounds to nearest. Luma 235 with neutral chroma gives (149
      // * 219 + 64) >> 7 = 255; luma 16 with a stored Cr of 0 gives -204, which clamps to 0.
      const u32 R = static_cast<u32>(clamp_byte((y + 204 * cr + 64) >> 7));
      const u32 G = static_cast<u32>(clamp_byte((y - 50 * cb - 104 * cr + 64) >> 7));
      const u32 B = static_cast<u32>(clamp_byte((y + 258 * cb + 64) >> 7));
      const u32 m = std::max(R, std::max(G, B));
      const u32 a = m < th0 ? 0 : (m < th1 ? 1 : 2);
      u8* o = out + (r * 16 + c) * bpp;
      if (!ofm) {
        o[0] = static_cast<u8>(R);
        o[1] = static_cast<u8>(G);
        o[2] = static_cast<u8>(B);
        o[3] = kAlpha32[a];
      } else {
        const u32 w = (R >> 3) | ((G >> 3) << 5) | ((B >> 3) << 10) | ((a == 2 ? 1u : 0u) << 15);
        // Written byte by byte, low byte first, so the layout doesn't depend on the host's byte
        // order.
        o[0] = static_cast<u8>(w);
        o[1] = static_cast<u8>(w >> 8);
      }
    }
  }
#endif
}

void convert_colour(const u8 mb[384], bool ofm) {
  State& s = state();
  // Sized for the larger RGB32 form; for RGB16 only the first 512 bytes are written and appended.
  u8 buf[kRgb32MacroblockBytes];
  const std::size_t n = ofm ? kRgb16MacroblockBytes : kRgb32MacroblockBytes;
  convert_macroblock(mb, ofm, s.th0, s.th1, buf);
  s.out_fifo.insert(s.out_fifo.end(), buf, buf + n);
}

}  // namespace ps2::ipu
