#pragma once
// The fast path of native VU0 FMAC steps as inline code, for functions
// compiled for AVX2 and FMA (VU0N_AVX2): the native programs inline it, the
// out-of-line forms of vu0_native_arith.h wrap it. Only code inside such
// functions may use it.
//
// Host single precision rounds to nearest; an exact error term (FMA for the
// product, a two-sum for the add) tells where the rounded result lies above
// the exact one in magnitude, and one step down of the bit pattern then gives
// the truncated result. Lanes outside the ranges where that holds take the
// exact path. The adder feeds zeros to lanes that are masked out or settled
// without the host; the multiplier lets the host see any word and discards
// what it made of lanes the rule settles otherwise (its exceptions stay
// masked, the mode is the default one).
#include <cstring>

#include "vu/native/vu0_native_arith.h"

#if defined(_MSC_VER) && !defined(__clang__)
#define VU0N_AVX2
#else
#define VU0N_AVX2 __attribute__((target("avx2,fma")))
#endif

#if defined(__x86_64__) || defined(_M_X64)
#include <immintrin.h>
#define VU0N_X86 1

namespace vu0n_fast {

// Field mask to lane masks, x in the lowest lane.
alignas(16) inline constexpr u32 kLanes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, ~0u}, {0, 0, ~0u, 0}, {0, 0, ~0u, ~0u},
    {0, ~0u, 0, 0}, {0, ~0u, 0, ~0u}, {0, ~0u, ~0u, 0}, {0, ~0u, ~0u, ~0u},
    {~0u, 0, 0, 0}, {~0u, 0, 0, ~0u}, {~0u, 0, ~0u, 0}, {~0u, 0, ~0u, ~0u},
    {~0u, ~0u, 0, 0}, {~0u, ~0u, 0, ~0u}, {~0u, ~0u, ~0u, 0}, {~0u, ~0u, ~0u, ~0u},
};

VU0N_AVX2 inline __m128i lane_mask(u32 mask) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kLanes[mask & 15u]));
}

// Constants from memory: an operand each, not a build-up in registers. Not
// constexpr, or the compiler folds them and builds each one in registers
// at every out-of-line step. Never written.
alignas(16) inline u32 kExpC[4] = {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u};
alignas(16) inline u32 kSignC[4] = {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u};
alignas(16) inline u32 kMaxBias[4] = {0x01000000u, 0x01000000u, 0x01000000u, 0x01000000u};
alignas(16) inline u32 kMaxLimit[4] = {0x0D000000u, 0x0D000000u, 0x0D000000u, 0x0D000000u};
alignas(16) inline u32 kOnes[4] = {1, 1, 1, 1};
alignas(16) inline u32 kEights[4] = {8, 8, 8, 8};
alignas(16) inline u32 kAll[4] = {~0u, ~0u, ~0u, ~0u};
alignas(16) inline u32 kMagC[4] = {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu};
alignas(16) inline u32 kBelowNormalC[4] = {0x007FFFFFu, 0x007FFFFFu, 0x007FFFFFu, 0x007FFFFFu};
alignas(16) inline u32 kMaxFiniteC[4] = {0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F7FFFFFu, 0x7F7FFFFFu};

VU0N_AVX2 inline __m128i c(const u32 (&v)[4]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); }
VU0N_AVX2 inline __m128i k32(u32 v) { return _mm_set1_epi32(static_cast<int>(v)); }

VU0N_AVX2 inline __m128i blend(__m128i m, __m128i if_clear, __m128i if_set) {
  return _mm_castps_si128(
      _mm_blendv_ps(_mm_castsi128_ps(if_clear), _mm_castsi128_ps(if_set), _mm_castsi128_ps(m)));
}

// One unit toward zero where the error term r is nonzero and of the other
// sign than the rounded result h.
VU0N_AVX2 inline __m128i toward_zero(__m128 h, __m128 r) {
  const __m128i hi = _mm_castps_si128(h);
  const __m128i nonzero = _mm_castps_si128(_mm_cmp_ps(r, _mm_setzero_ps(), _CMP_NEQ_OQ));
  const __m128i other_sign = _mm_srai_epi32(_mm_xor_si128(hi, _mm_castps_si128(r)), 31);
  // Adding all ones subtracts 1.
  return _mm_add_epi32(hi, _mm_and_si128(nonzero, other_sign));
}

// Returns false, storing nothing, when a lane of `lanes` is out of range.
//
// On magnitudes the error term r = |a||b| - p is negative exactly where the
// rounded product p lies above the exact one; its sign bit stays right even
// when r is denormal or rounds to -0, and an exact product leaves +0. So the
// truncated product is p minus r's sign bit for every finite p, and only a
// non-finite p (an exponent 255 operand, or a product at or past 2^128)
// needs the exact path. A lane with a zero-exponent operand, or whose
// truncated product has a zero exponent, is the signed zero whatever the
// host made of it; host exceptions stay masked.
VU0N_AVX2 inline bool mul_vec(__m128i& out, __m128i lanes, __m128i a, __m128i b) {
  const __m128i mag = c(kMagC);
  const __m128i small = c(kBelowNormalC);
  const __m128i fa = _mm_and_si128(a, mag);
  const __m128i fb = _mm_and_si128(b, mag);
  const __m128i m = _mm_min_epu32(fa, fb);
  const __m128 p = _mm_mul_ps(_mm_castsi128_ps(fa), _mm_castsi128_ps(fb));
  const __m128i r = _mm_castps_si128(_mm_fmsub_ps(_mm_castsi128_ps(fa), _mm_castsi128_ps(fb), p));
  const __m128i t = _mm_add_epi32(_mm_castps_si128(p), _mm_srai_epi32(r, 31));
  const __m128i keep = _mm_cmpgt_epi32(_mm_min_epu32(m, t), small);
  // Where both exponents are nonzero p is positive, a NaN included (the host
  // passes on an operand's NaN), and a non-finite p leaves t and so `keep`
  // set: a huge p among the kept lanes is an exponent 255 or an overflow.
  const __m128i huge = _mm_cmpgt_epi32(_mm_castps_si128(p), c(kMaxFiniteC));
  if (!_mm_testz_si128(huge, _mm_and_si128(keep, lanes))) return false;
  out = _mm_or_si128(_mm_and_si128(t, keep), _mm_andnot_si128(mag, _mm_xor_si128(a, b)));
  return true;
}

// The same with b a broadcast scalar k, whose exponent is tested once: a
// zero exponent gives signed zeros without the host, and exponent 255 hands
// over when a lane's own exponent is nonzero.
VU0N_AVX2 inline bool mul_bc_vec(__m128i& out, __m128i lanes, __m128i a, u32 k) {
  const __m128i mag = c(kMagC);
  const __m128i small = c(kBelowNormalC);
  const __m128i kv = k32(k);
  const __m128i sign = _mm_andnot_si128(mag, _mm_xor_si128(a, kv));
  const __m128i fa = _mm_and_si128(a, mag);
  // Exponent 1-254 in one unsigned compare.
  if ((k & 0x7F800000u) - 0x00800000u >= 0x7F000000u) [[unlikely]] {
    if ((k & 0x7F800000u) != 0 && !_mm_testz_si128(_mm_cmpgt_epi32(fa, small), lanes)) return false;
    out = sign;
    return true;
  }
  const __m128 fb = _mm_castsi128_ps(_mm_and_si128(kv, mag));
  const __m128 p = _mm_mul_ps(_mm_castsi128_ps(fa), fb);
  const __m128i r = _mm_castps_si128(_mm_fmsub_ps(_mm_castsi128_ps(fa), fb, p));
  const __m128i t = _mm_add_epi32(_mm_castps_si128(p), _mm_srai_epi32(r, 31));
  const __m128i keep = _mm_cmpgt_epi32(_mm_min_epu32(fa, t), small);
  const __m128i huge = _mm_cmpgt_epi32(_mm_castps_si128(p), c(kMaxFiniteC));
  if (!_mm_testz_si128(huge, _mm_and_si128(keep, lanes))) return false;
  out = _mm_or_si128(_mm_and_si128(t, keep), sign);
  return true;
}

VU0N_AVX2 inline bool add_vec(__m128i& out, __m128i lanes, __m128i a, __m128i b) {
  const __m128i exp = c(kExpC);
  const __m128i sign = c(kSignC);
  const __m128i ea = _mm_and_si128(a, exp);
  const __m128i eb = _mm_and_si128(b, exp);
  const __m128i emin = _mm_min_epu32(ea, eb);
  const __m128i emax = _mm_max_epu32(ea, eb);
  const __m128i zero_lane = _mm_cmpeq_epi32(emin, _mm_setzero_si128());
  // e_max 25-253 in one signed compare.
  const __m128i max_ok = _mm_cmpgt_epi32(_mm_add_epi32(emax, c(kMaxBias)), c(kMaxLimit));
  if (!_mm_testc_si128(max_ok, _mm_andnot_si128(zero_lane, lanes))) return false;
  // L by exponent alone, a on equal exponents.
  const __m128i b_large = _mm_cmpgt_epi32(eb, ea);
  const __m128i l = blend(b_large, a, b);
  const __m128i s = blend(b_large, b, a);
  // The smaller operand keeps one guard bit below L's last place: its low
  // d - 1 bits go, all of it from d = 25 (the shift count reaches 32).
  const __m128i d = _mm_srli_epi32(_mm_sub_epi32(emax, emin), 23);
  const __m128i count = _mm_add_epi32(_mm_subs_epu16(d, c(kOnes)), c(kEights));
  const __m128i live = _mm_or_si128(_mm_andnot_si128(zero_lane, lanes), sign);
  const __m128i s_keep = _mm_and_si128(_mm_srai_epi32(_mm_sllv_epi32(c(kAll), count), 8), live);
  const __m128 fl = _mm_castsi128_ps(_mm_and_si128(l, live));
  const __m128 fs = _mm_castsi128_ps(_mm_and_si128(s, _mm_or_si128(s_keep, sign)));
  const __m128 sum = _mm_add_ps(fl, fs);
  const __m128i host = toward_zero(sum, _mm_sub_ps(fs, _mm_sub_ps(sum, fl)));
  // A zero operand beside a nonzero one: L as stored (exponent 255
  // included). Two zeros: the host sum of the signed zeros, the AND of
  // their signs.
  const __m128i pass = _mm_andnot_si128(_mm_cmpeq_epi32(emax, _mm_setzero_si128()), zero_lane);
  out = blend(pass, host, l);
  return true;
}

VU0N_AVX2 inline __m128i load(const u32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// A full mask stores without reading the old lanes.
VU0N_AVX2 inline void store(u32* d, u32 mask, __m128i lanes, __m128i v) {
  if (mask != 0xF) v = blend(lanes, load(d), v);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}

VU0N_AVX2 inline __m128i mul_vec_or_exact(__m128i lanes, u32 mask, __m128i va, __m128i vb) {
  __m128i p;
  if (mul_vec(p, lanes, va, vb)) return p;
  alignas(16) u32 ta[4], tb[4], t[4] = {0, 0, 0, 0};
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  vu0_native_mul_step_exact(t, mask, ta, tb);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
}

// Steps as the out-of-line forms take them: the fast path when every lane
// of the mask is in range, else the exact path; `d` may alias a source.
VU0N_AVX2 inline void add_step(u32* d, u32 mask, __m128i va, __m128i vb) {
  const __m128i lanes = lane_mask(mask);
  __m128i s;
  if (add_vec(s, lanes, va, vb)) {
    store(d, mask, lanes, s);
    return;
  }
  alignas(16) u32 ta[4], tb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  vu0_native_add_step_exact(d, mask, ta, tb);
}

VU0N_AVX2 inline __m128i mul_bc_or_exact(__m128i lanes, u32 mask, __m128i va, u32 k) {
  __m128i p;
  if (mul_bc_vec(p, lanes, va, k)) return p;
  alignas(16) u32 ta[4], t[4] = {0, 0, 0, 0};
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  vu0_native_mul_bc_exact(t, mask, ta, k);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(t));
}

VU0N_AVX2 inline void madd_bc_step(u32* d, u32 mask, const u32* acc, const u32* a, u32 k, bool negate) {
  const __m128i vacc = load(acc);
  __m128i p = mul_bc_or_exact(lane_mask(mask), mask, load(a), k);
  if (negate) p = _mm_xor_si128(p, c(kSignC));
  add_step(d, mask, vacc, p);
}

VU0N_AVX2 inline void madd_step(u32* d, u32 mask, const u32* acc, const u32* a, __m128i vb, bool negate) {
  const __m128i vacc = load(acc);
  __m128i p = mul_vec_or_exact(lane_mask(mask), mask, load(a), vb);
  if (negate) p = _mm_xor_si128(p, c(kSignC));
  add_step(d, mask, vacc, p);
}

VU0N_AVX2 inline void mul_step(u32* d, u32 mask, const u32* a, __m128i vb) {
  const __m128i lanes = lane_mask(mask);
  __m128i p;
  if (mul_vec(p, lanes, load(a), vb)) {
    store(d, mask, lanes, p);
    return;
  }
  alignas(16) u32 tb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  vu0_native_mul_step_exact(d, mask, a, tb);
}

VU0N_AVX2 inline void mul_bc_step(u32* d, u32 mask, const u32* a, u32 k) {
  const __m128i lanes = lane_mask(mask);
  __m128i p;
  if (mul_bc_vec(p, lanes, load(a), k)) {
    store(d, mask, lanes, p);
    return;
  }
  vu0_native_mul_bc_exact(d, mask, a, k);
}

// Lane rules without flags, four lanes at once; `mask` picks the lanes of d
// written, the others keep their words. Results are stored whole.
// Signed integer order of the words, every zero (a zero exponent) equal.
VU0N_AVX2 inline __m128i ordered(__m128i v) {
  const __m128i zexp = _mm_cmpeq_epi32(_mm_and_si128(v, _mm_set1_epi32(0x7F800000)), _mm_setzero_si128());
  const __m128i n = _mm_andnot_si128(_mm_and_si128(zexp, _mm_set1_epi32(0x7FFFFFFF)), v);
  const __m128i m = _mm_and_si128(n, _mm_set1_epi32(0x7FFFFFFF));
  const __m128i neg = _mm_srai_epi32(n, 31);
  return _mm_sub_epi32(_mm_xor_si128(m, neg), neg);
}
VU0N_AVX2 inline void put(u32* d, u32 mask, __m128i v) {
  if (mask != 0xF) v = blend(lane_mask(mask), load(d), v);
#if defined(__GNUC__)
  __asm__("" : "+x"(v));  // a blend, not a masked store: later loads forward
#endif
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}
// fs wins on equality.
VU0N_AVX2 inline void max_bc(u32* d, u32 mask, const u32* a, u32 k) {
  const __m128i fs = load(a), ft = _mm_set1_epi32(static_cast<int>(k));
  put(d, mask, blend(_mm_cmpgt_epi32(ordered(ft), ordered(fs)), fs, ft));
}
VU0N_AVX2 inline void mini_bc(u32* d, u32 mask, const u32* a, u32 k) {
  const __m128i fs = load(a), ft = _mm_set1_epi32(static_cast<int>(k));
  put(d, mask, blend(_mm_cmpgt_epi32(ordered(fs), ordered(ft)), fs, ft));
}
// Truncation toward zero of the value x 2^n: the significand shifted by the
// exponent's distance from 150 - n (a shift count past 31 gives 0, so tiny
// values need no case of their own), saturated from exponent 158 - n on.
template <u32 n>
VU0N_AVX2 inline void ftoi(u32* d, u32 mask) {
  const __m128i v = load(d);
  const __m128i e = _mm_and_si128(_mm_srli_epi32(v, 23), _mm_set1_epi32(0xFF));
  const __m128i sig = _mm_or_si128(_mm_and_si128(v, _mm_set1_epi32(0x7FFFFF)), _mm_set1_epi32(0x800000));
  const __m128i pivot = _mm_set1_epi32(150 - static_cast<int>(n));
  const __m128i m = _mm_or_si128(_mm_sllv_epi32(sig, _mm_sub_epi32(e, pivot)), _mm_srlv_epi32(sig, _mm_sub_epi32(pivot, e)));
  const __m128i neg = _mm_srai_epi32(v, 31);
  const __m128i r = _mm_sub_epi32(_mm_xor_si128(m, neg), neg);
  const __m128i sat = _mm_xor_si128(_mm_set1_epi32(0x7FFFFFFF), neg);
  const __m128i big = _mm_cmpgt_epi32(e, _mm_set1_epi32(157 - static_cast<int>(n)));
  put(d, mask, blend(big, r, sat));
}

}  // namespace vu0n_fast

#endif

namespace vu0n_fast {

// x, y and z of v into d, stored whole (a 12-byte copy would stall the
// 16-byte load of d that follows).
#ifdef VU0N_X86
VU0N_AVX2 inline void put_xyz(u32* d, const u32* v) {
  __m128i x = _mm_blend_epi32(load(d), load(v), 7);
#if defined(__GNUC__)
  __asm__("" : "+x"(x));
#endif
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
}
#else
inline void put_xyz(u32* d, const u32* v) { std::memcpy(d, v, 12); }
#endif

// One word into lane L of d, stored whole for the same reason.
template <int L>
#ifdef VU0N_X86
VU0N_AVX2 inline void put_lane(u32* d, u32 v) {
  __m128i x = _mm_insert_epi32(load(d), static_cast<int>(v), L);
#if defined(__GNUC__)
  __asm__("" : "+x"(x));
#endif
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), x);
}
#else
inline void put_lane(u32* d, u32 v) {
  d[L] = v;
}
#endif

}  // namespace vu0n_fast
