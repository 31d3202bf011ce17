#pragma once
// Faster four-lane forms of the kit's condition and arithmetic for the
// vertex batch loops. Same words as cond_v, mul_cv, add_cv and madd_cv.
#include "vu/native/vu1_kit.h"

namespace vu1k {

#if VU1K_SSE2
// Six operations: MINPS returns its second operand when the first is NaN, so
// exponent-255 patterns and infinities clamp to FLT_MAX in one step; a
// compare with FLT_MIN (exact: no denormals-are-zero) flushes the rest.
inline V cond_fast(V v) {
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kSign)));
  const __m128 f = _mm_castsi128_ps(v);
  __m128 m = _mm_min_ps(_mm_andnot_ps(sign, f), _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kFltMax))));
  m = _mm_and_ps(m, _mm_cmpge_ps(m, _mm_castsi128_ps(_mm_set1_epi32(0x00800000))));
  return _mm_castps_si128(_mm_or_ps(m, _mm_and_ps(sign, f)));
}
// The result of an operation on conditioned operands is never NaN, so the
// clamp and the flush can test the same magnitude side by side (shorter
// latency on the ACC chains).
inline V cond_result(__m128 r) {
  const __m128 sign = _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kSign)));
  const __m128 a = _mm_andnot_ps(sign, r);
  const __m128 m = _mm_and_ps(_mm_min_ps(a, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kFltMax)))),
                              _mm_cmpge_ps(a, _mm_castsi128_ps(_mm_set1_epi32(0x00800000))));
  return _mm_castps_si128(_mm_or_ps(m, _mm_and_ps(sign, r)));
}
// Conditioned operands in, conditioned result out.
inline V mul_fast(V a, V b) { return cond_result(_mm_mul_ps(fv(a), fv(b))); }
inline V add_fast(V a, V b) { return cond_result(_mm_add_ps(fv(a), fv(b))); }
inline V sub_fast(V a, V b) { return cond_result(_mm_sub_ps(fv(a), fv(b))); }
#else
inline V cond_fast(V v) { return cond_v(v); }
inline V mul_fast(V a, V b) { return mul_cv(a, b); }
inline V add_fast(V a, V b) { return add_cv(a, b); }
inline V sub_fast(V a, V b) { return sub_cv(a, b); }
#endif
inline V madd_fast(V acc, V a, V b) { return add_fast(acc, mul_fast(a, b)); }

}  // namespace vu1k
