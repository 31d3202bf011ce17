#include "ipu/ipu_idct_wide.h"

#if TARNVIK_IPU_WIDE
#include <immintrin.h>

// Out of line: the callers are built for plain x86-64. Loads and stores are
// the unaligned forms: GCC for 64-bit Windows does not align the stack past
// 16 bytes, whatever a local asks for.
#define TARNVIK_IPU_AVX2 __attribute__((target("avx2")))
#define TARNVIK_IPU_AVX512 __attribute__((target("avx2,avx512f,avx512vl,avx512dq")))

namespace ps2::ipu::wide {

namespace {

// Rows of F that hold a coefficient, in order; `used` of them.
inline int used_rows(const i32 F[64], int rows[8]) {
  int used = 0;
  for (int v = 0; v < 8; ++v) {
    const i32* fr = F + v * 8;
    bool any = false;
    for (int u = 0; u < 8; ++u) any |= fr[u] != 0;
    if (any) rows[used++] = v;
  }
  return used;
}

}  // namespace

// floor(s + 0.5) as floor then truncation: the same integer as the SSE2
// form's truncate-and-correct while |s| < 2^31, which the sums stay far below.
TARNVIK_IPU_AVX2 void idct_avx2(const double (*m)[8], const double (*mt)[8], const i32 F[64], i16 out[64]) {
  double t[8][8];
  int rows[8];
  int used = 0;  // used_rows, a row a test
  for (int v = 0; v < 8; ++v) {
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(F + v * 8));
    rows[used] = v;
    used += !_mm256_testz_si256(r, r);
  }
  for (int k = 0; k < used; ++k) {
    const int v = rows[k];
    const i32* fr = F + v * 8;
    __m256d a0 = _mm256_setzero_pd(), a1 = a0;
    for (int u = 0; u < 8; ++u) {
      const __m256d c = _mm256_set1_pd(static_cast<double>(fr[u]));
      a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_loadu_pd(mt[u] + 0), c));
      a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_loadu_pd(mt[u] + 4), c));
    }
    _mm256_storeu_pd(t[v] + 0, a0);
    _mm256_storeu_pd(t[v] + 4, a1);
  }
  const __m256d half = _mm256_set1_pd(0.5);
  for (int y = 0; y < 8; ++y) {
    __m256d a0 = _mm256_setzero_pd(), a1 = a0;
    for (int k = 0; k < used; ++k) {
      const int v = rows[k];
      const __m256d c = _mm256_set1_pd(m[y][v]);
      a0 = _mm256_add_pd(a0, _mm256_mul_pd(c, _mm256_loadu_pd(t[v] + 0)));
      a1 = _mm256_add_pd(a1, _mm256_mul_pd(c, _mm256_loadu_pd(t[v] + 4)));
    }
    const __m128i s0 = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(a0, half)));
    const __m128i s1 = _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(a1, half)));
    __m128i v16 = _mm_packs_epi32(s0, s1);
    v16 = _mm_max_epi16(_mm_min_epi16(v16, _mm_set1_epi16(255)), _mm_set1_epi16(-256));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8), v16);
  }
}

namespace {

// The masked forms with every lane set: GCC 12 warns on the plain ones,
// which start from an undefined register.
TARNVIK_IPU_AVX512 inline __m256i floor_to_i32(__m512d h) {
  const __m512d f = _mm512_mask_roundscale_pd(_mm512_setzero_pd(), 0xFF, h, _MM_FROUND_TO_NEG_INF);
  return _mm512_mask_cvttpd_epi32(_mm256_setzero_si256(), 0xFF, f);
}

}  // namespace

TARNVIK_IPU_AVX512 void idct_avx512(const double (*m)[8], const double (*mt)[8], const i32 F[64], i16 out[64]) {
  double t[8][8];
  int rows[8];
  const int used = used_rows(F, rows);
  for (int k = 0; k < used; ++k) {
    const int v = rows[k];
    const i32* fr = F + v * 8;
    __m512d a = _mm512_setzero_pd();
    for (int u = 0; u < 8; ++u)
      a = _mm512_add_pd(a, _mm512_mul_pd(_mm512_loadu_pd(mt[u]), _mm512_set1_pd(static_cast<double>(fr[u]))));
    _mm512_storeu_pd(t[v], a);
  }
  const __m512d half = _mm512_set1_pd(0.5);
  for (int y = 0; y < 8; y += 2) {
    // Two output rows a step: their sums are independent chains.
    __m512d a0 = _mm512_setzero_pd(), a1 = a0;
    for (int k = 0; k < used; ++k) {
      const int v = rows[k];
      const __m512d tv = _mm512_loadu_pd(t[v]);
      a0 = _mm512_add_pd(a0, _mm512_mul_pd(_mm512_set1_pd(m[y][v]), tv));
      a1 = _mm512_add_pd(a1, _mm512_mul_pd(_mm512_set1_pd(m[y + 1][v]), tv));
    }
    const __m256i s0 = floor_to_i32(_mm512_add_pd(a0, half));
    const __m256i s1 = floor_to_i32(_mm512_add_pd(a1, half));
    __m128i r0 = _mm_packs_epi32(_mm256_castsi256_si128(s0), _mm256_extracti128_si256(s0, 1));
    __m128i r1 = _mm_packs_epi32(_mm256_castsi256_si128(s1), _mm256_extracti128_si256(s1, 1));
    r0 = _mm_max_epi16(_mm_min_epi16(r0, _mm_set1_epi16(255)), _mm_set1_epi16(-256));
    r1 = _mm_max_epi16(_mm_min_epi16(r1, _mm_set1_epi16(255)), _mm_set1_epi16(-256));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8), r0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + y * 8 + 8), r1);
  }
}

}  // namespace ps2::ipu::wide

#endif
