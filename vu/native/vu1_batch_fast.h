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

// ---- shared blocks of the two-matrix batches -----------------------------------------

// The three judgements of the same operands that open every batch.
inline constexpr u32 clip_next3(u32 clip, u32 judge) {
  return clip_next(clip_next(clip_next(clip, judge), judge), judge);
}

// Header quadwords f + 1 to f + 4 copied to o to o + 3: all four loads
// before the stores, which matters where input and output overlap.
struct BatchHeader4 {
  V q1, q2, q3, q4;
};
inline BatchHeader4 copy_header4(u8* data, u16 f, u16 o) {
  const BatchHeader4 h{lq_v(data, f, 1), lq_v(data, f, 2), lq_v(data, f, 3), lq_v(data, f, 4)};
  store_v(qw(data, o, 0), h.q1);
  store_v(qw(data, o, 1), h.q2);
  store_v(qw(data, o, 2), h.q3);
  store_v(qw(data, o, 3), h.q4);
  return h;
}

// The four columns of a matrix from quadword m.
struct Matrix4 {
  V c0, c1, c2, c3;
};
inline Matrix4 load_matrix(const u8* data, u16 m) {
  return {lq_v(data, m, 0), lq_v(data, m, 1), lq_v(data, m, 2), lq_v(data, m, 3)};
}

// a · p + b · s as one ACC chain (each product conditioned before its sum);
// acc is left with the first seven terms.
inline V two_matrix_sum(const Matrix4& a, V p, const Matrix4& b, V s, V& acc) {
  const V pc = cond_fast(p);
  const V sc = cond_fast(s);
  acc = mul_fast(cond_fast(a.c0), bc_v<0>(pc));
  acc = madd_fast(acc, cond_fast(a.c1), bc_v<1>(pc));
  acc = madd_fast(acc, cond_fast(a.c2), bc_v<2>(pc));
  acc = madd_fast(acc, cond_fast(a.c3), bc_v<3>(pc));
  acc = madd_fast(acc, cond_fast(b.c0), bc_v<0>(sc));
  acc = madd_fast(acc, cond_fast(b.c1), bc_v<1>(sc));
  acc = madd_fast(acc, cond_fast(b.c2), bc_v<2>(sc));
  return madd_fast(acc, cond_fast(b.c3), bc_v<3>(sc));
}

}  // namespace vu1k
