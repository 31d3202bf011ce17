// The block decoder's 28 steps in 256-bit vectors for hosts with AVX2: per
// lane the same multiply-adds, shifts and 16-bit packs as the SSE2 form in
// spu2_mixer.cpp (the reference), eight (hist1, hist2) pairs a vector
// instead of four, so each step issues half the multiplies. The shared
// parts (inputs, setup, the stores into the voices' buffers) are the same
// source, built here for AVX2.
#include "spu2/spu2_decode.h"

#if TARNVIK_SPU2_AVX2
#include <immintrin.h>

// Everything defined from here to the matching pop may use AVX2, lambdas
// included. The shared parts are defined above it, plain x86-64, and
// inlined into the AVX2 code.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace {

// The pairs (or coefficients) of lanes lo..lo+3 and hi..hi+3.
inline __m256i two(const i16 (*at)[2], u32 lo, u32 hi) {
  return _mm256_setr_m128i(_mm_load_si128(reinterpret_cast<const __m128i*>(at[lo])),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(at[hi])));
}

inline void put(i16 (*at)[2], u32 lo, u32 hi, __m256i p) {
  _mm_store_si128(reinterpret_cast<__m128i*>(at[lo]), _mm256_castsi256_si128(p));
  _mm_store_si128(reinterpret_cast<__m128i*>(at[hi]), _mm256_extracti128_si256(p, 1));
}

// The low halves of the pairs, sign-extended: the last samples.
inline __m256i low16(__m256i p) { return _mm256_srai_epi32(_mm256_slli_epi32(p, 16), 16); }

// Lanes 0-15 in two pair vectors: p0 holds lanes 0-3 and 8-11, p1 lanes
// 4-7 and 12-15, which is what the 128-bit halves of a 16-bit pack and
// unpack keep apart, so the packed samples come out in lane order. Lanes
// 16-23 (when `Third`) in one vector, 16-19 and 20-23, packed with itself.
// Loads and stores are the unaligned forms: GCC for 64-bit Windows does not
// align the stack past 16 bytes. Without `Third` the group may hold 8
// lanes: lanes 8-15 then run on inputs no one wrote, and their samples and
// pairs go nowhere.
template <bool Third>
void decode_steps_avx2(i16 (*hist)[2], const i16 (*coef)[2], const i16 (*step_in)[kLanes], i16 (*o)[kLanes]) {
  __m256i p0 = two(hist, 0, 8), p1 = two(hist, 4, 12), p2 = two(hist, 16, 20);
  const __m256i c0 = two(coef, 0, 8), c1 = two(coef, 4, 12), c2 = two(coef, 16, 20);
  __m256i last = _mm256_packs_epi32(low16(p0), low16(p1));
  __m256i last2 = _mm256_packs_epi32(low16(p2), low16(p2));
  const __m256i one = _mm256_set1_epi16(1), scale = _mm256_set1_epi32(64 | (32 << 16));
  const __m256i half = _mm256_set1_epi32(32);
  for (u32 k = 0; k < 28; ++k) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&step_in[k][0]));
    const __m256i d0 = _mm256_madd_epi16(_mm256_unpacklo_epi16(in, one), scale);
    const __m256i d1 = _mm256_madd_epi16(_mm256_unpackhi_epi16(in, one), scale);
    const __m256i sum0 = _mm256_add_epi32(_mm256_madd_epi16(p0, c0), d0);
    const __m256i sum1 = _mm256_add_epi32(_mm256_madd_epi16(p1, c1), d1);
    const __m256i x = _mm256_packs_epi32(_mm256_srai_epi32(sum0, 6), _mm256_srai_epi32(sum1, 6));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(&o[k][0]), x);
    p0 = _mm256_unpacklo_epi16(x, last);
    p1 = _mm256_unpackhi_epi16(x, last);
    last = x;
    if (Third) {
      // 64 in + 32 as 32-bit lanes: the same value as the multiply-add.
      const __m256i in2 = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&step_in[k][16])));
      const __m256i d2 = _mm256_add_epi32(_mm256_slli_epi32(in2, 6), half);
      const __m256i sum2 = _mm256_add_epi32(_mm256_madd_epi16(p2, c2), d2);
      const __m256i s2 = _mm256_srai_epi32(sum2, 6);
      const __m256i x2 = _mm256_packs_epi32(s2, s2);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(&o[k][16]),
                       _mm256_castsi256_si128(_mm256_permute4x64_epi64(x2, 0x08)));
      p2 = _mm256_unpacklo_epi16(x2, last2);
      last2 = x2;
    }
  }
  put(hist, 0, 8, p0);
  put(hist, 4, 12, p1);
  if (Third) put(hist, 16, 20, p2);
}

}  // namespace

namespace spu2_detail {

void decode_group_avx2(const DecodeJob* jobs, u32 n) {
  decode_group_with(jobs, n, [](i16 (*hist)[2], const i16 (*coef)[2], const i16 (*step_in)[kLanes], i16 (*o)[kLanes],
                                u32 groups) {
    if (groups > 2) {
      decode_steps_avx2<true>(hist, coef, step_in, o);
    } else {
      decode_steps_avx2<false>(hist, coef, step_in, o);
    }
  });
}

}  // namespace spu2_detail

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Plain x86-64: asked before the CPU is.
bool spu2_detail::avx2_built() { return true; }

#else

namespace spu2_detail {

void decode_group_avx2(const DecodeJob*, u32) {}
bool avx2_built() { return false; }

}  // namespace spu2_detail

#endif
