#include "ipu/ipu_idct_wide.h"

#if TARNVIK_IPU_WIDE
#include <immintrin.h>

#include <bit>

// Out of line: the callers are built for plain x86-64. Loads and stores are
// the unaligned forms: GCC for 64-bit Windows does not align the stack past
// 16 bytes, whatever a local asks for.
#define TARNVIK_IPU_AVX2 __attribute__((target("avx2")))
#define TARNVIK_IPU_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq")))

namespace ps2::ipu::wide {

namespace {

// The second pass over `Used` rows of t (the used rows of F in order), row
// k's column of M at mcol[k]: unrolled for each count so that no term pays
// for a loop or an index.
template <int Used>
TARNVIK_IPU_AVX2 inline void idct_avx2_columns(const double* const mcol[8], const double (*t)[8], i16* out,
                                               int stride) {
  const __m256d half = _mm256_set1_pd(0.5);
  for (int y = 0; y < 8; ++y) {
    __m256d a0, a1;
    if constexpr (Used == 0) {
      a0 = a1 = _mm256_setzero_pd();
    } else {
      // The first product stands for 0 + product: they differ at most in
      // the sign of a zero, which no later sum and no rounding below sees.
      const __m256d c = _mm256_broadcast_sd(mcol[0] + y);
      a0 = _mm256_mul_pd(c, _mm256_loadu_pd(t[0] + 0));
      a1 = _mm256_mul_pd(c, _mm256_loadu_pd(t[0] + 4));
#pragma GCC unroll 8
      for (int k = 1; k < Used; ++k) {
        const __m256d ck = _mm256_broadcast_sd(mcol[k] + y);
        a0 = _mm256_add_pd(a0, _mm256_mul_pd(ck, _mm256_loadu_pd(t[k] + 0)));
        a1 = _mm256_add_pd(a1, _mm256_mul_pd(ck, _mm256_loadu_pd(t[k] + 4)));
      }
    }
    const __m128i s0 = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(a0, half)));
    const __m128i s1 = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(a1, half)));
    __m128i v16 = _mm_packs_epi32(s0, s1);
    v16 = _mm_max_epi16(_mm_min_epi16(v16, _mm_set1_epi16(255)), _mm_set1_epi16(-256));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * stride), v16);
  }
}

// A row of F as doubles into d; whether it holds a coefficient.
TARNVIK_IPU_AVX2 inline bool row_to_doubles(__m256i r, double d[8]) {
  _mm256_storeu_pd(d + 0, _mm256_cvtepi32_pd(_mm256_castsi256_si128(r)));
  _mm256_storeu_pd(d + 4, _mm256_cvtepi32_pd(_mm256_extracti128_si256(r, 1)));
  return !_mm256_testz_si256(r, r);
}

// Both passes over the used rows rows[0..used) of F, given as doubles (each
// then broadcast from memory). The second pass reads M's columns as the rows
// of mt. floor(s + 0.5) as floor then truncation: the same integer as the
// SSE2 form's truncate-and-correct while |s| < 2^31, which the sums stay far
// below.
TARNVIK_IPU_AVX2 inline void idct_avx2_rows(const double (*fd)[8], const int rows[8], int used,
                                            const double (*mt)[8], i16* out, int stride) {
  double t[8][8];  // the first pass of used row k at t[k]
  const double* mcol[8];
  for (int k = 0; k < used; ++k) {
    const int v = rows[k];
    mcol[k] = mt[v];
    const double* d = fd[v];
    __m256d c = _mm256_broadcast_sd(d);
    __m256d a0 = _mm256_mul_pd(_mm256_loadu_pd(mt[0] + 0), c);  // for 0 + product, as below
    __m256d a1 = _mm256_mul_pd(_mm256_loadu_pd(mt[0] + 4), c);
#pragma GCC unroll 8
    for (int u = 1; u < 8; ++u) {
      c = _mm256_broadcast_sd(d + u);
      a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_loadu_pd(mt[u] + 0), c));
      a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_loadu_pd(mt[u] + 4), c));
    }
    _mm256_storeu_pd(t[k] + 0, a0);
    _mm256_storeu_pd(t[k] + 4, a1);
  }
  switch (used) {
    case 0: idct_avx2_columns<0>(mcol, t, out, stride); break;
    case 1: idct_avx2_columns<1>(mcol, t, out, stride); break;
    case 2: idct_avx2_columns<2>(mcol, t, out, stride); break;
    case 3: idct_avx2_columns<3>(mcol, t, out, stride); break;
    case 4: idct_avx2_columns<4>(mcol, t, out, stride); break;
    case 5: idct_avx2_columns<5>(mcol, t, out, stride); break;
    case 6: idct_avx2_columns<6>(mcol, t, out, stride); break;
    case 7: idct_avx2_columns<7>(mcol, t, out, stride); break;
    default: idct_avx2_columns<8>(mcol, t, out, stride); break;
  }
}

}  // namespace

TARNVIK_IPU_AVX2 void idct_avx2([[maybe_unused]] const double (*m)[8], const double (*mt)[8], const i32 F[64],
                                i16 out[64]) {
  double fd[8][8];
  int rows[8];
  int used = 0;  // the rows that hold a coefficient, a row a test
  for (int v = 0; v < 8; ++v) {
    rows[used] = v;
    used += row_to_doubles(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(F + v * 8)), fd[v]);
  }
  idct_avx2_rows(fd, rows, used, mt, out, 8);
}

namespace {

// The masked forms with every lane set: GCC 12 warns on the plain ones,
// which start from an undefined register. The conversion rounds down itself.
TARNVIK_IPU_AVX512 inline __m256i floor_to_i32(__m512d h) {
  return _mm512_maskz_cvt_roundpd_epi32(0xFF, h, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
}

// Both passes over rows 0..Rows-1 of F, as doubles in fd; the rows past
// them hold no coefficient. Rows between that hold none are summed all the
// same: their terms are zeros, and from the first product on a sum only
// changes the sign of a zero by them, which the rounding below never sees.
// The first pass reads M's columns as the rows of mt, the second broadcasts
// M[y][v]. floor(s + 0.5) in the conversion's own rounding: the same integer
// as the SSE2 form's truncate-and-correct while |s| < 2^31.
template <int Rows>
TARNVIK_IPU_AVX512 inline void idct_avx512_rows(const double (*fd)[8], const double (*m)[8], const double (*mt)[8],
                                                i16* out, int stride) {
  __m512d t[Rows > 0 ? Rows : 1];
#pragma GCC unroll 8
  for (int v = 0; v < Rows; ++v) {
    __m512d a = _mm512_mul_pd(_mm512_loadu_pd(mt[0]), _mm512_set1_pd(fd[v][0]));
#pragma GCC unroll 8
    for (int u = 1; u < 8; ++u) a = _mm512_add_pd(a, _mm512_mul_pd(_mm512_loadu_pd(mt[u]), _mm512_set1_pd(fd[v][u])));
    t[v] = a;
  }
  const __m512d half = _mm512_set1_pd(0.5);
#pragma GCC unroll 4
  for (int y = 0; y < 8; y += 2) {
    __m512d a0 = _mm512_setzero_pd(), a1 = a0;
    if constexpr (Rows > 0) {
      a0 = _mm512_mul_pd(_mm512_set1_pd(m[y][0]), t[0]);
      a1 = _mm512_mul_pd(_mm512_set1_pd(m[y + 1][0]), t[0]);
#pragma GCC unroll 8
      for (int v = 1; v < Rows; ++v) {
        a0 = _mm512_add_pd(a0, _mm512_mul_pd(_mm512_set1_pd(m[y][v]), t[v]));
        a1 = _mm512_add_pd(a1, _mm512_mul_pd(_mm512_set1_pd(m[y + 1][v]), t[v]));
      }
    }
    const __m256i s0 = floor_to_i32(_mm512_add_pd(a0, half));
    const __m256i s1 = floor_to_i32(_mm512_add_pd(a1, half));
    // The pack interleaves the halves of the two rows; the permute puts row
    // y in the low lane and row y + 1 in the high one.
    __m256i r16 = _mm256_permute4x64_epi64(_mm256_packs_epi32(s0, s1), _MM_SHUFFLE(3, 1, 2, 0));
    r16 = _mm256_max_epi16(_mm256_min_epi16(r16, _mm256_set1_epi16(255)), _mm256_set1_epi16(-256));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * stride), _mm256_castsi256_si128(r16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (y + 1) * stride), _mm256_extracti128_si256(r16, 1));
  }
}

// rows: bit v set where row v of F holds a coefficient.
TARNVIK_IPU_AVX512 inline void idct_avx512_used(const double (*fd)[8], u32 rows, const double (*m)[8],
                                                const double (*mt)[8], i16* out, int stride) {
  switch (32 - std::countl_zero(rows)) {
    case 0: idct_avx512_rows<0>(fd, m, mt, out, stride); break;
    case 1: idct_avx512_rows<1>(fd, m, mt, out, stride); break;
    case 2: idct_avx512_rows<2>(fd, m, mt, out, stride); break;
    case 3: idct_avx512_rows<3>(fd, m, mt, out, stride); break;
    case 4: idct_avx512_rows<4>(fd, m, mt, out, stride); break;
    case 5: idct_avx512_rows<5>(fd, m, mt, out, stride); break;
    case 6: idct_avx512_rows<6>(fd, m, mt, out, stride); break;
    case 7: idct_avx512_rows<7>(fd, m, mt, out, stride); break;
    default: idct_avx512_rows<8>(fd, m, mt, out, stride); break;
  }
}

// A row of F as doubles into d; whether it holds a coefficient.
TARNVIK_IPU_AVX512 inline bool row_to_doubles512(__m256i r, double d[8]) {
  _mm512_storeu_pd(d, _mm512_maskz_cvtepi32_pd(0xFF, r));
  return !_mm256_testz_si256(r, r);
}

}  // namespace

TARNVIK_IPU_AVX512 void idct_avx512(const double (*m)[8], const double (*mt)[8], const i32 F[64], i16 out[64]) {
  double fd[8][8];
  u32 rows = 0;
  for (int v = 0; v < 8; ++v)
    rows |= u32{row_to_doubles512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(F + v * 8)), fd[v])} << v;
  idct_avx512_used(fd, rows, m, mt, out, 8);
}

namespace {

// Eight levels at a time, each lane the decoder's own formula: C division
// truncates toward zero, which the bias of 31 on negative products gives
// before the arithmetic shift. Each row of F goes to row(v, values).
template <bool Intra, bool Mp1, class Row>
TARNVIK_IPU_AVX2 inline void dequantise_rows(const i32 q[64], const i32 w[64], i32 dc, Row&& row) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i lo = _mm256_set1_epi32(-2048), hi = _mm256_set1_epi32(2047);
  __m256i sum = zero;
  for (int k = 0; k < 64; k += 8) {
    const __m256i qv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + k));
    const __m256i wv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + k));
    const __m256i sign = _mm256_or_si256(_mm256_srai_epi32(qv, 31), one);  // -1 or 1
    __m256i num;
    if constexpr (Intra) {
      num = _mm256_mullo_epi32(qv, wv);
    } else {
      // 2q + sign(q), 0 where there is no level.
      const __m256i none = _mm256_cmpeq_epi32(qv, zero);
      num = _mm256_mullo_epi32(_mm256_andnot_si256(none, _mm256_add_epi32(_mm256_add_epi32(qv, qv), sign)), wv);
    }
    const __m256i bias = _mm256_srli_epi32(_mm256_srai_epi32(num, 31), 27);
    __m256i val = _mm256_srai_epi32(_mm256_add_epi32(num, bias), 5);
    if constexpr (Mp1) {
      // Even non-zero values step toward zero.
      const __m256i even = _mm256_cmpeq_epi32(_mm256_and_si256(val, one), zero);
      const __m256i odd_out = _mm256_andnot_si256(_mm256_cmpeq_epi32(val, zero), even);
      val = _mm256_sub_epi32(val, _mm256_and_si256(odd_out, sign));
    }
    val = _mm256_min_epi32(_mm256_max_epi32(val, lo), hi);
    if (Intra && k == 0) val = _mm256_blend_epi32(val, _mm256_set1_epi32(dc), 1);
    sum = _mm256_add_epi32(sum, val);
    if (!Mp1 && k == 56) {
      // Mismatch control on F[63] before the last row leaves: an even sum
      // flips its lowest bit.
      __m128i s4 = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
      s4 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, _MM_SHUFFLE(1, 0, 3, 2)));
      s4 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, _MM_SHUFFLE(2, 3, 0, 1)));
      const __m256i flip = _mm256_andnot_si256(_mm256_set1_epi32(_mm_cvtsi128_si32(s4)), one);
      val = _mm256_xor_si256(val, _mm256_blend_epi32(zero, flip, 0x80));
    }
    row(k / 8, val);
  }
}

template <class Row>
TARNVIK_IPU_AVX2 inline void dequantise_rows_as(const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc,
                                                Row&& row) {
  if (intra) {
    if (mp1)
      dequantise_rows<true, true>(q, w, dc, row);
    else
      dequantise_rows<true, false>(q, w, dc, row);
  } else if (mp1) {
    dequantise_rows<false, true>(q, w, dc, row);
  } else {
    dequantise_rows<false, false>(q, w, dc, row);
  }
}

}  // namespace

TARNVIK_IPU_AVX2 void dequantise_avx2(const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc, i32 F[64]) {
  // One store a row, as the IDCT loads them.
  dequantise_rows_as(q, w, intra, mp1, dc, [&](int v, __m256i r) TARNVIK_IPU_AVX2 {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(F + 8 * v), r);
  });
}

TARNVIK_IPU_AVX2 void dequantise_idct_avx2(const double (*mt)[8], const i32 q[64], const i32 w[64], bool intra,
                                           bool mp1, i32 dc, i16* out, int stride) {
  double fd[8][8];
  int rows[8];
  int used = 0;
  dequantise_rows_as(q, w, intra, mp1, dc, [&](int v, __m256i r) TARNVIK_IPU_AVX2 {
    rows[used] = v;
    used += row_to_doubles(r, fd[v]);
  });
  idct_avx2_rows(fd, rows, used, mt, out, stride);
}

namespace {

// The masked forms with every lane set, for GCC 12 as above.
TARNVIK_IPU_AVX512 inline __m512i srai32(__m512i v, unsigned n) { return _mm512_maskz_srai_epi32(0xFFFF, v, n); }
TARNVIK_IPU_AVX512 inline __m512i srli32(__m512i v, unsigned n) { return _mm512_maskz_srli_epi32(0xFFFF, v, n); }

// dequantise_rows two rows a step, lane for lane the same formulas; each
// pair of rows of F goes to rows(v, values), v the first of them.
template <bool Intra, bool Mp1, class Rows>
TARNVIK_IPU_AVX512 inline void dequantise_rows512(const i32 q[64], const i32 w[64], i32 dc, Rows&& rows) {
  const __m512i one = _mm512_set1_epi32(1);
  const __m512i lo = _mm512_set1_epi32(-2048), hi = _mm512_set1_epi32(2047);
  __m512i sum = _mm512_setzero_si512();
  for (int k = 0; k < 64; k += 16) {
    const __m512i qv = _mm512_loadu_si512(q + k);
    const __m512i wv = _mm512_loadu_si512(w + k);
    const __m512i sign = _mm512_or_si512(srai32(qv, 31), one);  // -1 or 1
    __m512i num;
    if constexpr (Intra) {
      num = _mm512_mullo_epi32(qv, wv);
    } else {
      // 2q + sign(q), 0 where there is no level.
      num = _mm512_maskz_mullo_epi32(_mm512_test_epi32_mask(qv, qv), _mm512_add_epi32(_mm512_add_epi32(qv, qv), sign), wv);
    }
    const __m512i bias = srli32(srai32(num, 31), 27);
    __m512i val = srai32(_mm512_add_epi32(num, bias), 5);
    if constexpr (Mp1) {
      // Even non-zero values step toward zero.
      const __mmask16 odd_out = _mm512_test_epi32_mask(val, val) & ~_mm512_test_epi32_mask(val, one);
      val = _mm512_mask_sub_epi32(val, odd_out, val, sign);
    }
    val = _mm512_maskz_min_epi32(0xFFFF, _mm512_maskz_max_epi32(0xFFFF, val, lo), hi);
    if (Intra && k == 0) val = _mm512_mask_blend_epi32(1, val, _mm512_set1_epi32(dc));
    if (!Mp1) sum = _mm512_add_epi32(sum, val);
    if (!Mp1 && k == 48) {
      // Mismatch control on F[63]: an even sum flips its lowest bit.
      __m256i s8 = _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xF, sum, 0), _mm512_maskz_extracti64x4_epi64(0xF, sum, 1));
      __m128i s4 = _mm_add_epi32(_mm256_castsi256_si128(s8), _mm256_extracti128_si256(s8, 1));
      s4 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, _MM_SHUFFLE(1, 0, 3, 2)));
      s4 = _mm_add_epi32(s4, _mm_shuffle_epi32(s4, _MM_SHUFFLE(2, 3, 0, 1)));
      const __mmask16 flip = (_mm_cvtsi128_si32(s4) & 1) ? 0 : 0x8000;
      val = _mm512_mask_xor_epi32(val, flip, val, one);
    }
    rows(k / 8, val);
  }
}

template <class Rows>
TARNVIK_IPU_AVX512 inline void dequantise_rows512_as(const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc,
                                                     Rows&& rows) {
  if (intra) {
    if (mp1)
      dequantise_rows512<true, true>(q, w, dc, rows);
    else
      dequantise_rows512<true, false>(q, w, dc, rows);
  } else if (mp1) {
    dequantise_rows512<false, true>(q, w, dc, rows);
  } else {
    dequantise_rows512<false, false>(q, w, dc, rows);
  }
}

}  // namespace

TARNVIK_IPU_AVX512 void dequantise_avx512(const i32 q[64], const i32 w[64], bool intra, bool mp1, i32 dc, i32 F[64]) {
  dequantise_rows512_as(q, w, intra, mp1, dc, [&](int v, __m512i r) TARNVIK_IPU_AVX512 {
    _mm512_storeu_si512(F + 8 * v, r);
  });
}

TARNVIK_IPU_AVX512 void dequantise_idct_avx512(const double (*m)[8], const double (*mt)[8], const i32 q[64],
                                             const i32 w[64], bool intra, bool mp1, i32 dc, i16* out, int stride) {
  double fd[8][8];
  u32 rows = 0;
  dequantise_rows512_as(q, w, intra, mp1, dc, [&](int v, __m512i r) TARNVIK_IPU_AVX512 {
    // The two rows' halves as doubles; a row holds a coefficient where its
    // eight bits of the test are not all clear.
    _mm512_storeu_pd(fd[v], _mm512_maskz_cvtepi32_pd(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, r, 0)));
    _mm512_storeu_pd(fd[v + 1], _mm512_maskz_cvtepi32_pd(0xFF, _mm512_maskz_extracti64x4_epi64(0xF, r, 1)));
    const u32 used = _mm512_test_epi32_mask(r, r);
    rows |= (u32{(used & 0xFF) != 0} | u32{(used >> 8) != 0} << 1) << v;
  });
  idct_avx512_used(fd, rows, m, mt, out, stride);
}

namespace {

// Sixteen pixels of one row, the SSE2 form's eight-pixel steps side by side:
// the low 128-bit lane holds pixels 0-7, the high one 8-15, so every
// unpack, multiply-add and pack stays inside its lane as there.
TARNVIK_IPU_AVX2 inline void convert16(const u8* y, const u8* cb, const u8* cr, bool ofm, __m256i th0, __m256i th1,
                                       u8* out) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i yv = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)));
  yv = _mm256_sub_epi16(_mm256_max_epi16(yv, _mm256_set1_epi16(16)), _mm256_set1_epi16(16));
  auto chroma = [&](const u8* p) TARNVIK_IPU_AVX2 {
    const __m128i c = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    const __m128i twice = _mm_unpacklo_epi8(c, c);  // each sample for two columns
    return _mm256_sub_epi16(_mm256_cvtepu8_epi16(twice), _mm256_set1_epi16(128));
  };
  const __m256i cbv = chroma(cb);
  const __m256i crv = chroma(cr);
  const __m256i one = _mm256_set1_epi16(1);

  const __m256i k_r = _mm256_setr_epi16(149, 204, 149, 204, 149, 204, 149, 204, 149, 204, 149, 204, 149, 204, 149, 204);
  const __m256i k_gb = _mm256_setr_epi16(149, -50, 149, -50, 149, -50, 149, -50, 149, -50, 149, -50, 149, -50, 149, -50);
  const __m256i k_gr =
      _mm256_setr_epi16(-104, 64, -104, 64, -104, 64, -104, 64, -104, 64, -104, 64, -104, 64, -104, 64);
  const __m256i k_b = _mm256_setr_epi16(149, 258, 149, 258, 149, 258, 149, 258, 149, 258, 149, 258, 149, 258, 149, 258);
  const __m256i round = _mm256_set1_epi32(64);

  const __m256i ycr_lo = _mm256_unpacklo_epi16(yv, crv), ycr_hi = _mm256_unpackhi_epi16(yv, crv);
  const __m256i ycb_lo = _mm256_unpacklo_epi16(yv, cbv), ycb_hi = _mm256_unpackhi_epi16(yv, cbv);
  const __m256i cr1_lo = _mm256_unpacklo_epi16(crv, one), cr1_hi = _mm256_unpackhi_epi16(crv, one);

  auto finish = [&](__m256i lo, __m256i hi) TARNVIK_IPU_AVX2 {
    const __m256i v = _mm256_packs_epi32(_mm256_srai_epi32(lo, 7), _mm256_srai_epi32(hi, 7));
    return _mm256_min_epi16(_mm256_max_epi16(v, zero), _mm256_set1_epi16(255));
  };
  const __m256i r = finish(_mm256_add_epi32(_mm256_madd_epi16(ycr_lo, k_r), round),
                           _mm256_add_epi32(_mm256_madd_epi16(ycr_hi, k_r), round));
  const __m256i g =
      finish(_mm256_add_epi32(_mm256_madd_epi16(ycb_lo, k_gb), _mm256_madd_epi16(cr1_lo, k_gr)),
             _mm256_add_epi32(_mm256_madd_epi16(ycb_hi, k_gb), _mm256_madd_epi16(cr1_hi, k_gr)));
  const __m256i b = finish(_mm256_add_epi32(_mm256_madd_epi16(ycb_lo, k_b), round),
                           _mm256_add_epi32(_mm256_madd_epi16(ycb_hi, k_b), round));

  const __m256i m = _mm256_max_epi16(r, _mm256_max_epi16(g, b));
  const __m256i below0 = _mm256_cmpgt_epi16(th0, m);
  const __m256i below1 = _mm256_cmpgt_epi16(th1, m);
  if (!ofm) {
    const __m256i half = _mm256_and_si256(below1, _mm256_set1_epi16(0x40));
    const __m256i full = _mm256_andnot_si256(below1, _mm256_set1_epi16(0x80));
    const __m256i a = _mm256_andnot_si256(below0, _mm256_or_si256(half, full));
    const __m256i rg = _mm256_or_si256(r, _mm256_slli_epi16(g, 8));
    const __m256i ba = _mm256_or_si256(b, _mm256_slli_epi16(a, 8));
    // Pixels 0-3 | 8-11 and 4-7 | 12-15, put back in order.
    const __m256i lo = _mm256_unpacklo_epi16(rg, ba), hi = _mm256_unpackhi_epi16(rg, ba);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
  } else {
    const __m256i opaque = _mm256_andnot_si256(_mm256_or_si256(below0, below1), _mm256_set1_epi16(-0x8000));
    __m256i w = _mm256_srli_epi16(r, 3);
    w = _mm256_or_si256(w, _mm256_slli_epi16(_mm256_srli_epi16(g, 3), 5));
    w = _mm256_or_si256(w, _mm256_slli_epi16(_mm256_srli_epi16(b, 3), 10));
    w = _mm256_or_si256(w, opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), w);
  }
}

}  // namespace

TARNVIK_IPU_AVX2 void convert_macroblock_avx2(const u8 mb[384], bool ofm, u32 th0, u32 th1, u8* out) {
  // Components are 0-255, so thresholds past 256 act as 256 in 16-bit compares.
  const __m256i t0 = _mm256_set1_epi16(static_cast<i16>(th0 < 256 ? th0 : 256));
  const __m256i t1 = _mm256_set1_epi16(static_cast<i16>(th1 < 256 ? th1 : 256));
  const std::size_t row_bytes = ofm ? 32 : 64;
  for (int r = 0; r < 16; ++r) {
    const int c = (r >> 1) * 8;
    convert16(mb + r * 16, mb + 256 + c, mb + 320 + c, ofm, t0, t1, out + r * row_bytes);
  }
}

}  // namespace ps2::ipu::wide

#endif
