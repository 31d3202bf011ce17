#pragma once
// The fast path of native VU0 FMAC steps for hosts with AVX-512 (F, VL, DQ,
// BW), in line for functions compiled for it (VU0N_AVX512): the same steps,
// masks and fallbacks as vu0_native_fast.h, with the product and the sum
// rounded toward zero by the instruction's own rounding operand, so no error
// term is needed. Only the programs' wide builds (VU0N_WIDE) use it, behind
// vu0_native_path().
//
// Rounded toward zero, the host's product of two words and its sum of two
// aligned words are the console's truncated ones wherever the result is a
// zero or has an exponent of 1-253. The steps run with denormal operands
// read as zeros and tiny results flushed to zeros (MXCSR DAZ and FTZ, set
// by Vu0WideFpScope around every wide run): both are the console's signed
// zeros, so no lane needs a test for them. A lane whose host result reaches
// 2^127 (an overflow, which stops at 0x7F7FFFFF, or an exponent-255
// operand, which the host takes for an infinity or a NaN, zeros times it
// included) hands the whole step to the exact path.
#include "vu/native/vu0_native_fast.h"
#include "vu/native/vu0_native_q.h"

#ifdef VU0N_X86

#if defined(_MSC_VER) && !defined(__clang__)
#define VU0N_AVX512
#else
#define VU0N_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,avx512bw")))
#endif

namespace vu0n_fast512 {

using vu0n_fast::c;
using vu0n_fast::k32;
using vu0n_fast::kExpC;
using vu0n_fast::kLanes;
using vu0n_fast::kSignC;
using vu0n_fast::lane_mask;
using vu0n_fast::load;

// Field mask to opmask, x in bit 0.
inline constexpr u8 kKMask[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Loaded as operands, not built in registers at every step: the compiler
// cannot see their values. Never written.
struct alignas(16) WideConstants {
  u32 exp[4], sign[4], mag[4], keep_base[4], big2[4];
};
inline WideConstants g_wide = {
    {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u},
    {0x80000000u, 0x80000000u, 0x80000000u, 0x80000000u},
    {0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu, 0x7FFFFFFFu},
    {0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u},
    {0xFE000000u, 0xFE000000u, 0xFE000000u, 0xFE000000u},  // 2^127 doubled: from there on, the exact path
};
VU0N_AVX512 inline __m128i kw(const u32 (&v)[4]) { return _mm_load_si128(reinterpret_cast<const __m128i*>(v)); }

// 512-bit forms on 128-bit values: only they take a rounding operand. The
// upper lanes are whatever the registers hold; they are independent, their
// exceptions suppressed and their results dropped.
VU0N_AVX512 inline __m128i low128(__m512 v) {
#if defined(__GNUC__)
  return _mm_castps_si128(__builtin_shufflevector(v, v, 0, 1, 2, 3));
#else
  return _mm_castps_si128(_mm512_castps512_ps128(v));
#endif
}
VU0N_AVX512 inline __m128i mul_rz(__m128i a, __m128i b) {
  const __m512 a5 = _mm512_castps128_ps512(_mm_castsi128_ps(a));
  const __m512 b5 = _mm512_castps128_ps512(_mm_castsi128_ps(b));
  return low128(_mm512_maskz_mul_round_ps(static_cast<__mmask16>(0xFFFF), a5, b5,
                                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}
VU0N_AVX512 inline __m128i add_rz(__m128i a, __m128i b) {
  const __m512 a5 = _mm512_castps128_ps512(_mm_castsi128_ps(a));
  const __m512 b5 = _mm512_castps128_ps512(_mm_castsi128_ps(b));
  return low128(_mm512_maskz_add_round_ps(static_cast<__mmask16>(0xFFFF), a5, b5,
                                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
}

// Lanes of k at or past 2^127 in magnitude. A full mask needs no mask
// register (k is a constant wherever a step is in line).
VU0N_AVX512 inline __mmask8 big(__mmask8 k, __m128i v) {
  if (k == 0xF) return _mm_cmpge_epu32_mask(_mm_slli_epi32(v, 1), kw(g_wide.big2));
  return _mm_mask_cmpge_epu32_mask(k, _mm_slli_epi32(v, 1), kw(g_wide.big2));
}
// Masks tested in mask registers.
VU0N_AVX512 inline bool any(__mmask8 m) { return !_kortestz_mask8_u8(m, m); }

// Returns false when a lane of k needs the exact path.
VU0N_AVX512 inline bool mul_vec(__m128i& out, __mmask8 k, __m128i a, __m128i b) {
  const __m128i p = mul_rz(a, b);
  if (any(big(k, p))) return false;
  out = p;
  return true;
}

VU0N_AVX512 inline bool mul_bc_vec(__m128i& out, __mmask8 k, __m128i a, u32 s) {
  return mul_vec(out, k, a, k32(s));
}

// The operand of the smaller exponent keeps one guard bit below the
// other's last place: its low d - 1 bits go, all of it from d = 25. A zero
// operand (exponent 0) is the smaller one and leaves the other as stored;
// two zeros give the AND of their signs, as rounding toward zero does.
VU0N_AVX512 inline __m128i add_aligned(__m128i a, __m128i b) {
  const __m128i dd = _mm_sub_epi32(_mm_and_si128(a, kw(g_wide.exp)), _mm_and_si128(b, kw(g_wide.exp)));
  const __m128i d = _mm_srli_epi32(_mm_abs_epi32(dd), 23);
  const __m128i keep = _mm_srai_epi32(_mm_sllv_epi32(kw(g_wide.keep_base), d), 8);
  const __m128i a_small = _mm_srai_epi32(dd, 31);
  // a & (keep | ~a_small), b & (keep | a_small).
  const __m128i a2 = _mm_ternarylogic_epi32(a, keep, a_small, 0xD0);
  const __m128i b2 = _mm_ternarylogic_epi32(b, keep, a_small, 0xE0);
  return add_rz(a2, b2);
}

VU0N_AVX512 inline bool add_vec(__m128i& out, __mmask8 k, __m128i a, __m128i b) {
  const __m128i s = add_aligned(a, b);
  if (any(big(k, s))) return false;
  out = s;
  return true;
}

// ACC +- a x b with one test for both results: a product that reached 2^127
// hands over even where the sum would hide it.
VU0N_AVX512 inline bool madd_vec(__m128i& out, __mmask8 k, __m128i acc, __m128i a, __m128i b, bool negate) {
  __m128i p = mul_rz(a, b);
  if (negate) p = _mm_xor_si128(p, kw(g_wide.sign));
  const __m128i sum = add_aligned(acc, p);
  if (any(big(k, _mm_max_epu32(_mm_and_si128(p, kw(g_wide.mag)), _mm_and_si128(sum, kw(g_wide.mag)))))) return false;
  out = sum;
  return true;
}

// Partial masks blend with the old word and store whole, which later whole
// loads can forward from.
VU0N_AVX512 inline void store(u32* d, u32 mask, __m128i v) {
  if (mask != 0xF) {
    v = _mm_mask_blend_epi32(kKMask[mask & 15u], load(d), v);
#if defined(__GNUC__)
    // Kept a blend: the compiler would make it a masked store, which later
    // loads of the word cannot forward from.
    __asm__("" : "+v"(v));
#endif
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
}

// The exact path, out of the way of the straight code that calls it.
#if defined(__GNUC__)
#define VU0N_COLD __attribute__((cold, noinline))
#else
#define VU0N_COLD __declspec(noinline)
#endif
// Values in, the whole new destination word out: the caller's words reach
// the exact path in registers, and no pointer into its record escapes.
VU0N_COLD inline __m128i exact_add(__m128i vd, u32 mask, __m128i va, __m128i vb) {
  alignas(16) u32 td[4], ta[4], tb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(td), vd);
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  vu0_native_add_step_exact(td, mask, ta, tb);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(td));
}
VU0N_COLD inline __m128i exact_mul(__m128i vd, u32 mask, __m128i va, __m128i vb) {
  alignas(16) u32 td[4], ta[4], tb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(td), vd);
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  vu0_native_mul_step_exact(td, mask, ta, tb);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(td));
}
VU0N_COLD inline __m128i exact_mul_bc(__m128i vd, u32 mask, __m128i va, u32 s) {
  alignas(16) u32 td[4], ta[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(td), vd);
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  vu0_native_mul_bc_exact(td, mask, ta, s);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(td));
}
VU0N_COLD inline __m128i exact_madd_bc(__m128i vd, u32 mask, __m128i vacc, __m128i va, u32 s, bool negate) {
  alignas(16) u32 td[4], tacc[4], ta[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(td), vd);
  _mm_store_si128(reinterpret_cast<__m128i*>(tacc), vacc);
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  if (negate) {
    vu0_native_msub_bc_exact(td, mask, tacc, ta, s);
  } else {
    vu0_native_madd_bc_exact(td, mask, tacc, ta, s);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(td));
}
VU0N_COLD inline __m128i exact_madd(__m128i vd, u32 mask, __m128i vacc, __m128i va, __m128i vb, bool negate) {
  alignas(16) u32 td[4], tacc[4], ta[4], tb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(td), vd);
  _mm_store_si128(reinterpret_cast<__m128i*>(tacc), vacc);
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  if (negate) {
    vu0_native_msub_step_exact(td, mask, tacc, ta, tb);
  } else {
    vu0_native_madd_step_exact(td, mask, tacc, ta, tb);
  }
  return _mm_load_si128(reinterpret_cast<const __m128i*>(td));
}
VU0N_AVX512 inline void put_whole(u32* d, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v); }

// Steps as vu0n_fast's: the fast path when every lane of the mask is in
// range, else the whole step on the exact path; `d` may alias a source.
//
// kChecked false: the host's words without a test, for a run that tests
// once at its end instead. Such a run passes every result through its
// sticky aggregates, whose largest magnitude then shows whether any step
// reached 2^127; if one did, the run is made again with the tests. A
// multiply-add's product needs no record of its own there: its accumulator
// is a result that passed through the aggregates, below 2^127 unless the
// run is made again anyway, so a product that reached 2^127 leaves a sum
// that does too.
template <bool kChecked = true>
VU0N_AVX512 inline void add_step(u32* d, u32 mask, __m128i va, __m128i vb) {
  if constexpr (!kChecked) {
    store(d, mask, add_aligned(va, vb));
  } else {
    __m128i s;
    if (add_vec(s, kKMask[mask & 15u], va, vb)) [[likely]] {
      store(d, mask, s);
      return;
    }
    put_whole(d, exact_add(load(d), mask, va, vb));
  }
}

template <bool kChecked = true>
VU0N_AVX512 inline void mul_step(u32* d, u32 mask, const u32* a, __m128i vb) {
  if constexpr (!kChecked) {
    store(d, mask, mul_rz(load(a), vb));
  } else {
    __m128i p;
    if (mul_vec(p, kKMask[mask & 15u], load(a), vb)) [[likely]] {
      store(d, mask, p);
      return;
    }
    put_whole(d, exact_mul(load(d), mask, load(a), vb));
  }
}

template <bool kChecked = true>
VU0N_AVX512 inline void mul_bc_step(u32* d, u32 mask, const u32* a, u32 s) {
  if constexpr (!kChecked) {
    store(d, mask, mul_rz(load(a), k32(s)));
  } else {
    __m128i p;
    if (mul_bc_vec(p, kKMask[mask & 15u], load(a), s)) [[likely]] {
      store(d, mask, p);
      return;
    }
    put_whole(d, exact_mul_bc(load(d), mask, load(a), s));
  }
}

template <bool kChecked = true>
VU0N_AVX512 inline void madd_bc_step(u32* d, u32 mask, const u32* acc, const u32* a, u32 s, bool negate) {
  if constexpr (!kChecked) {
    __m128i p = mul_rz(load(a), k32(s));
    if (negate) p = _mm_xor_si128(p, kw(g_wide.sign));
    store(d, mask, add_aligned(load(acc), p));
  } else {
    __m128i sum;
    if (madd_vec(sum, kKMask[mask & 15u], load(acc), load(a), k32(s), negate)) [[likely]] {
      store(d, mask, sum);
      return;
    }
    put_whole(d, exact_madd_bc(load(d), mask, load(acc), load(a), s, negate));
  }
}

template <bool kChecked = true>
VU0N_AVX512 inline void madd_step(u32* d, u32 mask, const u32* acc, const u32* a, __m128i vb, bool negate) {
  if constexpr (!kChecked) {
    __m128i p = mul_rz(load(a), vb);
    if (negate) p = _mm_xor_si128(p, kw(g_wide.sign));
    store(d, mask, add_aligned(load(acc), p));
  } else {
    __m128i sum;
    if (madd_vec(sum, kKMask[mask & 15u], load(acc), load(a), vb, negate)) [[likely]] {
      store(d, mask, sum);
      return;
    }
    put_whole(d, exact_madd(load(d), mask, load(acc), load(a), vb, negate));
  }
}

// Whether the largest magnitude a run's aggregates saw stayed below 2^127.
VU0N_AVX512 inline bool below_big(__m128i max_mag) { return !any(big(0xF, max_mag)); }

// DIV of 1.0 by d. Rounded toward zero, the host's quotient is the
// console's truncated one for a divisor of exponent 1-252, whose quotient is
// a normal number whatever the mode; other divisors take the general form.
VU0N_AVX512 inline VuDivResult div_one(u32 d) {
  if (((d >> 23) & 0xFFu) - 1u < 252u) [[likely]] {
    const __m128 q = _mm_div_round_ss(_mm_set_ss(1.0f), _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(d))),
                                      _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    return {static_cast<u32>(_mm_cvtsi128_si32(_mm_castps_si128(q))), 0};
  }
  return vu0_native_div_result(0x3F800000u, d);
}

}  // namespace vu0n_fast512

#endif
