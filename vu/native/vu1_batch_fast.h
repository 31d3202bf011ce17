#pragma once
// Faster four-lane forms of the kit's condition and arithmetic for the
// vertex batch loops. Same words as cond_v, mul_cv, add_cv and madd_cv.
#include "runtime/cpu_features.h"
#include "vu/native/vu1_kit.h"

#if VU1K_SSE2 && (defined(__x86_64__) || defined(_M_X64))
#include <immintrin.h>
#define VU1K_HAS_WIDE 1
#else
#define VU1K_HAS_WIDE 0
#endif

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

// ---- operation sets ---------------------------------------------------------------------
// The hot loops are templates on one of these: Sse2Ops on every host (the
// lane-by-lane forms where there is no SSE2), WideOps
// (AVX-512 F, VL, DQ) where the CPU and the OS have it, chosen at run time by
// wide_enabled(). Both give the same words. A loop instantiated with WideOps
// runs only inside a VU1K_WIDE_ENTRY function, which inlines all of it.

struct Sse2Ops {
  static V cond(V v) { return cond_fast(v); }
  static V itof0(V v) { return itof0_v(v); }
  // c[0]·s[0] + ... + c[N-1]·s[N-1] as one ACC chain on conditioned
  // operands, each product conditioned before its sum; acc is left with the
  // first N - 1 terms.
  template <int N>
  static V sum(const V* c, const V* s, V& acc) {
    acc = mul_fast(c[0], s[0]);
    for (int k = 1; k < N - 1; ++k) acc = madd_fast(acc, c[k], s[k]);
    return madd_fast(acc, c[N - 1], s[N - 1]);
  }
  static V mul(V a, V b) { return mul_fast(a, b); }
  static V add(V a, V b) { return add_fast(a, b); }
  static V sub(V a, V b) { return sub_fast(a, b); }
  static V madd(V acc, V a, V b) { return add_fast(acc, mul_fast(a, b)); }
};

#if VU1K_HAS_WIDE
#if defined(__GNUC__) || defined(__clang__)
#define VU1K_WIDE __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq")))
#define VU1K_WIDE_ENTRY __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq"), flatten, noinline))
#else
#define VU1K_WIDE
#define VU1K_WIDE_ENTRY __declspec(noinline)
#endif

struct WideOps {
  // Any word: a signed minimum against (sign | FLT_MAX) clamps exponent 255
  // on either sign; a zero exponent keeps only the sign.
  VU1K_WIDE static V cond(V v) {
    const V sign = _mm_set1_epi32(static_cast<int>(kSign));
    const V top = _mm_ternarylogic_epi32(v, sign, _mm_set1_epi32(static_cast<int>(kFltMax)), 0xEA);  // (v & s) | m
    const __mmask8 normal = _mm_test_epi32_mask(v, _mm_set1_epi32(0x7F800000));
    return _mm_mask_min_epi32(_mm_and_si128(v, sign), normal, v, top);
  }
  // A result of conditioned operands is never NaN: RANGEPS takes the smaller
  // magnitude of it and FLT_MAX with its own sign.
  VU1K_WIDE static V result(__m128 r) {
    const V ri = _mm_castps_si128(r);
    const __mmask8 normal = _mm_test_epi32_mask(ri, _mm_set1_epi32(0x7F800000));
    const __m128 zero = _mm_castsi128_ps(_mm_and_si128(ri, _mm_set1_epi32(static_cast<int>(kSign))));
    return _mm_castps_si128(
        _mm_mask_range_ps(zero, normal, r, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kFltMax))), 0x2));
  }
  VU1K_WIDE static V mul(V a, V b) { return result(_mm_mul_ps(fv(a), fv(b))); }
  VU1K_WIDE static V add(V a, V b) { return result(_mm_add_ps(fv(a), fv(b))); }
  VU1K_WIDE static V sub(V a, V b) { return result(_mm_sub_ps(fv(a), fv(b))); }
  VU1K_WIDE static V madd(V acc, V a, V b) { return add(acc, mul(a, b)); }
  // The chain in plain host arithmetic, each product and sum classified on
  // the side: where none is denormal, infinite or NaN, conditioning would
  // have changed nothing and the host's words are the console's. Otherwise
  // the chain runs again with every step conditioned.
  template <int N>
  VU1K_WIDE static V sum(const V* c, const V* s, V& acc) {
    constexpr int kOdd = 0xB9;  // QNaN, ±infinity, denormal, SNaN
    __m128 a = _mm_mul_ps(fv(c[0]), fv(s[0]));
    __mmask8 odd = _mm_fpclass_ps_mask(a, kOdd);
    __m128 before_last = a;
    for (int k = 1; k < N; ++k) {
      const __m128 t = _mm_mul_ps(fv(c[k]), fv(s[k]));
      if (k == N - 1) before_last = a;
      a = _mm_add_ps(a, t);
      odd = static_cast<__mmask8>(odd | _mm_fpclass_ps_mask(t, kOdd) | _mm_fpclass_ps_mask(a, kOdd));
    }
    if (odd == 0) [[likely]] {
      acc = iv(before_last);
      return iv(a);
    }
    V r = mul(c[0], s[0]);
    for (int k = 1; k < N; ++k) {
      acc = r;
      r = madd(r, c[k], s[k]);
    }
    return r;
  }
  // Conversion toward zero as an operand of the instruction (only the 512-bit
  // form takes one; the upper lanes are discarded).
  VU1K_WIDE static V itof0(V v) {
    const __m512 r = _mm512_maskz_cvt_roundepi32_ps(0x000F, _mm512_zextsi128_si512(v),
                                                    _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return _mm_castps_si128(_mm512_maskz_extractf32x4_ps(0xF, r, 0));
  }
};

// AVX-512 F, DQ and VL with AVX2, and the OS saving the opmask and 512-bit state.
inline bool wide_usable(const ps2::cpu::CpuidWords& w) { return ps2::cpu::avx512_usable(w); }
#else
inline bool wide_usable(const ps2::cpu::CpuidWords&) { return false; }
#endif

// Whether the loops take WideOps: read once from the CPU; a test may clear it
// to run the SSE2 forms.
inline bool& wide_enabled() {
  static bool on = wide_usable(ps2::cpu::read_cpuid());
  return on;
}

// MINI against a fixed operand, its key formed once.
struct MiniWith {
  V b;
#if VU1K_SSE2
  V kb;
  explicit MiniWith(V limit) : b(limit), kb(key_v(limit)) {}
  V operator()(V a) const { return select_v(_mm_cmpgt_epi32(key_v(a), kb), b, a); }
#else
  explicit MiniWith(V limit) : b(limit) {}
  V operator()(V a) const { return mini_v(a, b); }
#endif
};

// DIV of a fixed numerator by a conditioned divisor (no exponent 255, a zero
// exponent only in ±0): the kit's div, with the divisor widened by the host
// (exact for such words) and the numerator widened once.
struct Divider {
  u32 a;
  double ad;
  explicit Divider(u32 numerator) : a(flush(numerator)), ad(widen(flush(numerator))) {}
  u32 operator()(u32 b, u32& status) const {
    if ((b & kMag) == 0) {
      status = (status & ~0x30u) | kStatusD;
      return ((a ^ b) & kSign) | kMag;
    }
    status &= ~0x30u;
    if ((a & kMag) == 0) return (a ^ b) & kSign;
    return narrow(ad / static_cast<double>(f(b)));
  }
};

// N consecutive quadwords from a block address with their conditioned forms.
// They stay valid while the vertices name the same block and no store since
// the load has reached it (neighbouring vertices mostly share matrices).
template <class O, int N>
struct CachedRows {
  V raw[N]{};
  V cnd[N]{};
  u16 at = 0;
  bool valid = false;

  void load(const u8* data, u16 a) {
    if (valid && a == at) return;
    for (int k = 0; k < N; ++k) {
      raw[k] = lq_v(data, a, k);
      cnd[k] = O::cond(raw[k]);
    }
    at = a;
    valid = true;
  }
  // Three quadwords were stored from quadword m (addresses wrap at 1024).
  void stored3(u16 m) {
    if (static_cast<u16>((m - at + 2) & 0x3FF) <= N + 1) valid = false;
  }
};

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
template <class O = Sse2Ops>
inline V two_matrix_sum(const Matrix4& a, V p, const Matrix4& b, V s, V& acc) {
  const V pc = O::cond(p);
  const V sc = O::cond(s);
  acc = O::mul(O::cond(a.c0), bc_v<0>(pc));
  acc = O::madd(acc, O::cond(a.c1), bc_v<1>(pc));
  acc = O::madd(acc, O::cond(a.c2), bc_v<2>(pc));
  acc = O::madd(acc, O::cond(a.c3), bc_v<3>(pc));
  acc = O::madd(acc, O::cond(b.c0), bc_v<0>(sc));
  acc = O::madd(acc, O::cond(b.c1), bc_v<1>(sc));
  acc = O::madd(acc, O::cond(b.c2), bc_v<2>(sc));
  return O::madd(acc, O::cond(b.c3), bc_v<3>(sc));
}

}  // namespace vu1k
