#pragma once
// The broadcast multiply-add (madd, msub, madda) for hosts with AVX-512
// (F, VL, DQ), chosen at run time like the AVX2/FMA forms (see vu0_fast.h).
// Rounding toward zero is an operand of the instruction here, not a mode:
// the host's product and sum, each rounded toward zero, are the console's
// truncated ones wherever the result is a normal host number, so no error
// term is needed. Both are 512-bit instructions (only they take a rounding
// operand) on 128-bit values zero-extended; everything else is 128-bit.
// Same bits, MAC and status as the exact forms.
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

// AVX-512 F, DQ and VL usable: the CPU has them (and AVX2/FMA), and the OS
// saves the opmask and all 512-bit register state.
inline bool usable(const ps2::cpu::CpuidWords& w) {
  constexpr std::uint32_t kFeatures = (1u << 16) | (1u << 17) | (1u << 31);  // F, DQ, VL
  constexpr std::uint64_t kState = 0xE6;  // XMM, YMM, opmask, ZMM 0-15 upper halves, ZMM 16-31
  return ps2::cpu::avx2_fma_usable(w) && w.max_leaf >= 7 && (w.leaf7_ebx & kFeatures) == kFeatures &&
         (w.xcr0 & kState) == kState;
}
inline bool has_avx512() {
  static const bool yes = usable(ps2::cpu::read_cpuid());
  return yes;
}

using vu0_fast_avx2::To;

struct alignas(16) Constants {
  u32 exp[4], sign[4], keep_base[4], big[4];
};
// Loaded, not built (see vu0_fast_avx2.h). Never written.
inline Constants g_k = {
    {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u},
    {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u},
    {0xFE000000u, 0xFE000000u, 0xFE000000u, 0xFE000000u},  // 2^127, doubled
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

// acc + s x k, k broadcast; msub passes k with its sign inverted.
//
// Zero-exponent operands are signed zeros: k is flushed in a general
// register, s's lanes after the product (whatever the host made of them
// has the product's sign, k being finite), acc before the sum. A product or sum whose host
// result has exponent 0 is below the console's range too and becomes the
// signed zero of its sign, which is the console's (an exact cancellation
// gives +0 in both). The sum's smaller-exponent operand first loses the
// bits the console's alignment drops (all of them from 25 apart), as in
// the other forms. Where the host would overflow (the rounded-toward-zero
// result then stops at 0x7F7FFFFF) or meets an exponent-255 s or acc (it
// sees infinity or NaN), the product or the sum has a magnitude of 2^127
// or more, or is a NaN: such a lane, among the enabled ones, hands the
// whole operation over, as does k of exponent 255. That also sends some
// in-range lanes, which the exact form computes just the same.
template <bool Full, To T>
TARNVIK_AVX512_INLINE bool madd_bc_body(VuRegs& r, u32 dest, u32* to, const u32* sp, u32 k) {
  // k of exponent 0 is flushed; of exponent 255 it would make NaNs whose
  // sign is not the product's. One test for both.
  u32 kf = k;
  if ((k & 0x7F800000u) - 0x00800000u >= 0x7F000000u) [[unlikely]] {
    if ((k & 0x7F800000u) != 0) return false;
    kf = k & 0x80000000u;
  }
  const __m128i expv = TARNVIK_K5(exp), signv = TARNVIK_K5(sign);
  const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sp));
  const __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r.acc));
  const __m128 p = mul_rz(_mm_castsi128_ps(s), _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kf))));
  const __m128i pi = _mm_castps_si128(p);
  const __mmask8 pz = _mm_testn_epi32_mask(s, expv) | _mm_testn_epi32_mask(pi, expv);
  const __m128i prod = sign_only(pi, pz, signv);
  const __m128i a = sign_only(acc, _mm_testn_epi32_mask(acc, expv), signv);
  // Exponent difference; negative where the product is the larger.
  const __m128i dd = _mm_sub_epi32(_mm_and_si128(a, expv), _mm_and_si128(prod, expv));
  const __m128i d = _mm_srli_epi32(_mm_abs_epi32(dd), 23);
  const __m128i keep = _mm_srai_epi32(_mm_sllv_epi32(TARNVIK_K5(keep_base), d), 8);
  const __m128i acc_small = _mm_srai_epi32(dd, 31);
  // a & (keep | ~acc_small), prod & (keep | acc_small).
  const __m128i a2 = _mm_ternarylogic_epi32(a, keep, acc_small, 0xD0);
  const __m128i p2 = _mm_ternarylogic_epi32(prod, keep, acc_small, 0xE0);
  const __m128i sum = _mm_castps_si128(add_rz(_mm_castsi128_ps(a2), _mm_castsi128_ps(p2)));
  const __mmask8 zero = _mm_testn_epi32_mask(sum, expv);
  const __m128i value = sign_only(sum, zero, signv);
  // Magnitudes doubled (sign shifted out), of product and sum after the
  // flushes, which only touch small ones: 2^127 doubled is 0xFE000000.
  const __m128i big = _mm_max_epu32(_mm_slli_epi32(prod, 1), _mm_slli_epi32(value, 1));
  const __mmask8 out = _mm_cmpge_epu32_mask(big, TARNVIK_K5(big));
  u32 i = zero | (static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(value))) << 4);
  if constexpr (Full) {
    if (!_kortestz_mask8_u8(out, out)) return false;
  } else {
    const u32 en = vu0_fast_avx2::enabled<Full>(dest);
    if ((out & en) != 0) return false;
    i &= en * 0x11u;
  }
  // No lane here has the largest magnitude: MAC's overflow bits stay clear.
  vu0_fast_avx2::write_flag_entry(r, i);
  if constexpr (T == To::Vf0) return true;
  __m128i v = value;
  if constexpr (!Full) {
    const __m128i en = _mm_load_si128(reinterpret_cast<const __m128i*>(vu0_fast_avx2::kLaneMasks.m[dest & 15u]));
    v = _mm_blendv_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(to)), v, en);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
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

#undef TARNVIK_K5

}  // namespace vu0_fast_avx512
