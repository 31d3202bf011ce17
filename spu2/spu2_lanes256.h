// The 256-bit lane moves of the wide decoder steps, for files that include
// this inside their AVX2 (or wider) target region. Each file keeps its own
// copy: they build them for different targets, and one shared out-of-line
// copy could be the wider one.
#pragma once

#include <immintrin.h>

#include "spu2/spu2_decode.h"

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

}  // namespace
