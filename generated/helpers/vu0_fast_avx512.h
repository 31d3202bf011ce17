#pragma once
// The products (mul, mul_bc, mula_bc) and the broadcast multiply-adds
// (madd, msub, madda) for hosts with AVX-512 (F, VL, DQ), chosen at run
// time like the AVX2/FMA forms (see vu0_fast.h). Rounding toward zero is an
// operand of the instruction here, not a mode: the host's product and sum,
// each rounded toward zero, are the console's truncated ones wherever the
// result is a normal host number, so no error term is needed. Both are
// 512-bit instructions (only they take a rounding operand) on 128-bit
// values zero-extended; everything else is 128- or 256-bit.
//
// The hand-over tests look at the operands only, so they run beside the
// arithmetic instead of after it, and the lanes they let through need no
// flushing: every operand the host sees is a zero or a normal number whose
// results stay normal. On Zen 5 the vector side is the limit (most simple
// vector operations take two cycles there), so each instruction saved
// counts. Same bits, MAC and status as the exact forms.
//
// Included by vu0_fast.h after vu0_fast_avx2.h, whose tables it reuses.

#include <immintrin.h>

#include "runtime/cpu_features.h"

#if defined(__clang__)
#define TARNVIK_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq"), noinline))
#define TARNVIK_AVX512_INLINE __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq"), always_inline)) inline
#elif defined(__GNUC__)
#define TARNVIK_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,tune=intel"), noinline))
#define TARNVIK_AVX512_INLINE \
  __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,tune=intel"), always_inline)) inline
#else
#define TARNVIK_AVX512 __declspec(noinline)
#define TARNVIK_AVX512_INLINE __forceinline
#endif

namespace vu0_fast_avx512 {

inline bool usable(const ps2::cpu::CpuidWords& w) { return ps2::cpu::avx512_usable(w); }
inline bool has_avx512() {
  static const bool yes = usable(ps2::cpu::read_cpuid());
  return yes;
}

using vu0_fast_avx2::To;

struct alignas(16) Constants {
  u32 exp[4], sign[4], keep_base[4], q_lo[4], q_span[4];
};
// Loaded, not built (see vu0_fast_avx2.h). Never written.
inline Constants g_k = {
    {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u},
    {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u},
    {0xFF800000u, 0xFF800000u, 0xFF800000u, 0xFF800000u},  // minus exponent 1
    {253u << 23, 253u << 23, 253u << 23, 253u << 23},      // exponents 1-253
};
#define TARNVIK_K5(name) _mm_load_si128(reinterpret_cast<const __m128i*>(g_k.name))

// The upper lanes are whatever the registers hold (in practice zeros, as
// 128-bit instructions clear them); exceptions are suppressed and the
// lanes are independent, so only the low four matter.
TARNVIK_AVX512_INLINE __m128 mul_rz(__m128 a, __m128 b) {
  return _mm512_castps512_ps128(_mm512_mul_round_ps(_mm512_castps128_ps512(a), _mm512_castps128_ps512(b),
                                                    _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
TARNVIK_AVX512_INLINE __m128 add_rz(__m128 a, __m128 b) {
  return _mm512_castps512_ps128(_mm512_add_round_ps(_mm512_castps128_ps512(a), _mm512_castps128_ps512(b),
                                                    _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// v with the lanes of m reduced to their sign bit, in place (a masked AND
// would take a copy of v first).
TARNVIK_AVX512_INLINE __m128i sign_only(__m128i v, __mmask8 m, __m128i signv) {
  return _mm_mask_ternarylogic_epi32(v, m, signv, signv, 0xC0);
}

template <bool Full, To T>
TARNVIK_AVX512_INLINE void store(u32 dest, u32* to, __m128i v) {
  if constexpr (T == To::Vf0) return;
  if constexpr (!Full) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
    v = _mm_mask_mov_epi32(old, _cvtu32_mask8(vu0_fast_avx2::enabled<Full>(dest)), v);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// a x b, lane by lane. A lane needs the exact form when both exponents are
// 1-254 and their sum is outside 128-380 (the product's exponent could
// leave 1-254), or when either exponent is 255: the test multiplies the
// exponent fields as floats, 2^(ea-127) x 2^(eb-127), whose exponent field
// is ea + eb - 127 where that is 1-254, 0 below (a denormal or zero) and
// 255 above or for a 255 operand (infinity), so one range check of its
// pattern covers all of them. Lanes with a zero-exponent operand are the
// signed zero of a XOR b; the others the host's product rounded toward
// zero, which is normal there. MAC from the operands: zero exactly in
// those lanes, the sign of a XOR b in every lane, never the overflow bits.
template <bool Full, To T>
TARNVIK_AVX512_INLINE bool mul_body(VuRegs& r, u32 dest, u32* to, __m128i a, __m128i b) {
  const __m128i expv = TARNVIK_K5(exp);
  const __mmask8 nonzero = _mm_mask_test_epi32_mask(_mm_test_epi32_mask(a, expv), b, expv);
  const __m128 q = _mm_mul_ps(_mm_castsi128_ps(_mm_and_si128(a, expv)), _mm_castsi128_ps(_mm_and_si128(b, expv)));
  const __mmask8 out =
      _mm_mask_cmpge_epu32_mask(nonzero, _mm_add_epi32(_mm_castps_si128(q), TARNVIK_K5(q_lo)), TARNVIK_K5(q_span));
  const u32 en = vu0_fast_avx2::enabled<Full>(dest);
  if constexpr (Full) {
    if (!_kortestz_mask8_u8(out, out)) return false;
  } else {
    if ((static_cast<u32>(out) & en) != 0) return false;
  }
  const __m128i sign = _mm_ternarylogic_epi32(a, b, TARNVIK_K5(sign), 0x28);  // (a ^ b) & sign
  const __m128i p = _mm_castps_si128(mul_rz(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
  u32 i = (static_cast<u32>(nonzero) ^ 15u) | (static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(sign))) << 4);
  if constexpr (!Full) i &= en * 0x11u;
  vu0_fast_avx2::write_flag_entry(r, i);
  store<Full, T>(dest, to, _mm_mask_blend_epi32(nonzero, sign, p));
  return true;
}

// The multiply-add's operand bounds by k's exponent field: s and acc lanes
// must be +-0 or have an exponent in [lo, hi), here as bounds on the
// patterns doubled (sign shifted out, so a zero is 0 and the exponent is
// the top byte) with lo less one, so that a zero wraps to the top and
// passes. lo >= 25 and hi <= 254 keep acc and every sum between 2^-102 and
// 2^128 (or zero); 128 - ek <= es < 380 - ek keeps every non-zero product
// a normal number below 2^127. A zero k (after the flush) makes every
// product a zero; k of exponent 255 takes nothing.
struct MaddBound {
  u32 lo_m1, hi;
};
struct MaddBounds {
  MaddBound e[256];
};
inline constexpr MaddBounds kMaddBounds = [] {
  MaddBounds t{};
  for (u32 ek = 0; ek < 256; ++ek) {
    u32 lo = 25, hi = 254;
    if (ek != 0 && ek < 103) lo = 128 - ek;
    if (ek > 126) hi = 380 - ek;
    if (ek == 255) lo = 255, hi = 0;
    t.e[ek] = MaddBound{(lo << 24) - 1, hi << 24};
  }
  return t;
}();

// acc + s x k, k broadcast; msub passes k with its sign inverted.
//
// With the operands inside the bounds above, nothing the host computes is
// a denormal, an infinity or a NaN, and no result leaves the normal range:
// a zero product or acc is an exact +-0 in the sum (two zeros give the AND
// of their signs, as rounding toward zero does), the sum's smaller-exponent
// operand first loses the bits the console's alignment drops (all of them
// from 25 apart), and a non-zero sum is at least 2^-126 (eL >= 25) and below
// 2^128 (eL <= 253). So the lanes need no flush and the zero flag is the sum
// being +-0. s and acc are tested together in one 256-bit compare pair; a
// lane outside the bounds, among the enabled ones, hands the whole
// operation over (that also sends some lanes the fast path could take, as
// products below 2^-126, which the exact form computes just the same).
template <bool Full, To T>
TARNVIK_AVX512_INLINE bool madd_bc_body(VuRegs& r, u32 dest, u32* to, const u32* sp, u32 k) {
  // k of exponent 0 is flushed; of exponent 255 it has no bounds. One test
  // for both.
  u32 kf = k;
  if ((k & 0x7F800000u) - 0x00800000u >= 0x7F000000u) [[unlikely]] {
    if ((k & 0x7F800000u) != 0) return false;
    kf = k & 0x80000000u;
  }
  const MaddBound& bound = kMaddBounds.e[(k >> 23) & 0xFFu];
  const __m128i expv = TARNVIK_K5(exp);
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp));
  const __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.acc));
  // x lane of s in bit 0 ... of acc in bit 4.
  const __m256i both = _mm256_inserti128_si256(_mm256_castsi128_si256(s), acc, 1);
  const __m256i twice = _mm256_add_epi32(both, both);
  __mmask8 in = _mm256_cmpge_epu32_mask(_mm256_add_epi32(twice, _mm256_set1_epi32(-1)),
                                        _mm256_set1_epi32(static_cast<int>(bound.lo_m1)));
  in = _mm256_mask_cmplt_epu32_mask(in, twice, _mm256_set1_epi32(static_cast<int>(bound.hi)));
  const u32 en = vu0_fast_avx2::enabled<Full>(dest);
  if constexpr (Full) {
    if (!_kortestc_mask8_u8(in, in)) return false;
  } else {
    if ((~static_cast<u32>(in) & (en * 0x11u)) != 0) return false;
  }
  const __m128i p = _mm_castps_si128(mul_rz(_mm_castsi128_ps(s), _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kf)))));
  // Exponent difference; negative where the product is the larger.
  const __m128i dd = _mm_sub_epi32(_mm_and_si128(acc, expv), _mm_and_si128(p, expv));
  const __m128i d = _mm_srli_epi32(_mm_abs_epi32(dd), 23);
  const __m128i keep = _mm_srai_epi32(_mm_sllv_epi32(TARNVIK_K5(keep_base), d), 8);
  const __m128i acc_small = _mm_srai_epi32(dd, 31);
  // acc & (keep | ~acc_small), p & (keep | acc_small).
  const __m128i a2 = _mm_ternarylogic_epi32(acc, keep, acc_small, 0xD0);
  const __m128i p2 = _mm_ternarylogic_epi32(p, keep, acc_small, 0xE0);
  const __m128i sum = _mm_castps_si128(add_rz(_mm_castsi128_ps(a2), _mm_castsi128_ps(p2)));
  u32 i = static_cast<u32>(_mm_testn_epi32_mask(sum, expv)) |
          (static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(sum))) << 4);
  if constexpr (!Full) i &= en * 0x11u;
  // No lane here has the largest magnitude: MAC's overflow bits stay clear.
  vu0_fast_avx2::write_flag_entry(r, i);
  store<Full, T>(dest, to, sum);
  return true;
}

// Entries as the AVX2/FMA ones: acc + VF[fs] x k on register addresses,
// `to` null for VF0 with To::MaybeVf0.
template <bool Full, To T = To::MaybeVf0>
TARNVIK_AVX512 bool madd_bc_regs(VuRegs& r, u32 dest, u32* to, const u32* s, u32 k) {
  if (T == To::MaybeVf0 && to == nullptr) return madd_bc_body<Full, To::Vf0>(r, dest, nullptr, s, k);
  return madd_bc_body<Full, T == To::Vf0 ? To::Vf0 : To::Reg>(r, dest, to, s, k);
}
template <bool Full, To T, auto Exact>
TARNVIK_AVX512 void madd_bc_or(VuRegs& r, u32 dest, u32* to, const u32* s, u32 k) {
  if (!madd_bc_body<Full, T>(r, dest, to, s, k)) Exact(r, dest, to, s, k);
}

TARNVIK_AVX512_INLINE __m128i load(const u32* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }

template <bool Full, To T = To::MaybeVf0>
TARNVIK_AVX512 bool mul_regs(VuRegs& r, u32 dest, u32* to, const u32* a, const u32* b) {
  if (T == To::MaybeVf0 && to == nullptr) return mul_body<Full, To::Vf0>(r, dest, nullptr, load(a), load(b));
  return mul_body<Full, T == To::Vf0 ? To::Vf0 : To::Reg>(r, dest, to, load(a), load(b));
}
template <bool Full, To T = To::MaybeVf0>
TARNVIK_AVX512 bool mul_bc_regs(VuRegs& r, u32 dest, u32* to, const u32* a, u32 k) {
  const __m128i b = _mm_set1_epi32(static_cast<int>(k));
  if (T == To::MaybeVf0 && to == nullptr) return mul_body<Full, To::Vf0>(r, dest, nullptr, load(a), b);
  return mul_body<Full, T == To::Vf0 ? To::Vf0 : To::Reg>(r, dest, to, load(a), b);
}
template <bool Full, To T, auto Exact>
TARNVIK_AVX512 void mul_or(VuRegs& r, u32 dest, u32* to, const u32* a, const u32* b) {
  if (!mul_body<Full, T>(r, dest, to, load(a), load(b))) Exact(r, dest, to, a, b);
}

#undef TARNVIK_K5

}  // namespace vu0_fast_avx512
