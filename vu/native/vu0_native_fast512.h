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
// zero or has an exponent of 1-253. A lane whose host result reaches 2^127
// (an overflow, which stops at 0x7F7FFFFF, or an exponent-255 operand, which
// the host takes for an infinity or a NaN) hands the whole step to the exact
// path; so does a lane with a denormal operand or result, and a broadcast
// scalar of exponent 255 or a denormal one.
#include "vu/native/vu0_native_fast.h"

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

VU0N_AVX512 inline __mmask8 big(__mmask8 k, __m128i v) {
  return _mm_mask_cmpge_epu32_mask(k, _mm_slli_epi32(v, 1), kw(g_wide.big2));
}
// Lanes of k holding a denormal: a zero-exponent word that is not a zero.
VU0N_AVX512 inline __mmask8 denormal(__mmask8 k, __m128i v) {
  return _mm_mask_fpclass_ps_mask(k, _mm_castsi128_ps(v), 0x20);
}

// Masks ORed and tested in mask registers.
VU0N_AVX512 inline __mmask8 kor(__mmask8 a, __mmask8 b) { return _kor_mask8(a, b); }
VU0N_AVX512 inline bool any(__mmask8 m) { return !_kortestz_mask8_u8(m, m); }

// Returns false when a lane of k needs the exact path. Zeros need nothing:
// the host's signed zeros are the console's. Denormal operands and results
// (the console's zeros) hand over instead of being flushed, so that the
// tests stay off the chain of dependent steps.
VU0N_AVX512 inline bool mul_vec(__m128i& out, __mmask8 k, __m128i a, __m128i b) {
  const __m128i p = mul_rz(a, b);
  if (any(kor(kor(big(k, p), denormal(k, p)), kor(denormal(k, a), denormal(k, b))))) return false;
  out = p;
  return true;
}

VU0N_AVX512 inline bool mul_bc_vec(__m128i& out, __mmask8 k, __m128i a, u32 s) {
  // A zero or an exponent of 1-254.
  if ((s & 0x7FFFFFFFu) != 0 && (s & 0x7F800000u) - 0x00800000u >= 0x7F000000u) [[unlikely]]
    return false;
  const __m128i p = mul_rz(a, k32(s));
  if (any(kor(kor(big(k, p), denormal(k, p)), denormal(k, a)))) return false;
  out = p;
  return true;
}

// The operand of the smaller exponent keeps one guard bit below the
// other's last place: its low d - 1 bits go, all of it from d = 25. A zero
// operand (exponent 0) is the smaller one and leaves the other as stored;
// two zeros give the AND of their signs, as rounding toward zero does.
// `b_checked`: b is a product that already passed the tests.
template <bool b_checked = false>
VU0N_AVX512 inline bool add_vec(__m128i& out, __mmask8 k, __m128i a, __m128i b) {
  const __m128i dd = _mm_sub_epi32(_mm_and_si128(a, kw(g_wide.exp)), _mm_and_si128(b, kw(g_wide.exp)));
  const __m128i d = _mm_srli_epi32(_mm_abs_epi32(dd), 23);
  const __m128i keep = _mm_srai_epi32(_mm_sllv_epi32(kw(g_wide.keep_base), d), 8);
  const __m128i a_small = _mm_srai_epi32(dd, 31);
  // a & (keep | ~a_small), b & (keep | a_small).
  const __m128i a2 = _mm_ternarylogic_epi32(a, keep, a_small, 0xD0);
  const __m128i b2 = _mm_ternarylogic_epi32(b, keep, a_small, 0xE0);
  const __m128i s = add_rz(a2, b2);
  __mmask8 bad = kor(kor(big(k, s), denormal(k, s)), denormal(k, a));
  if constexpr (!b_checked) bad = kor(bad, denormal(k, b));
  if (any(bad)) return false;
  out = s;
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
VU0N_COLD inline void exact_add(u32* d, u32 mask, __m128i va, __m128i vb) {
  alignas(16) u32 ta[4], tb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(ta), va);
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  vu0_native_add_step_exact(d, mask, ta, tb);
}
VU0N_COLD inline void exact_mul(u32* d, u32 mask, const u32* a, __m128i vb) {
  alignas(16) u32 tb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  vu0_native_mul_step_exact(d, mask, a, tb);
}
VU0N_COLD inline void exact_mul_bc(u32* d, u32 mask, const u32* a, u32 s) { vu0_native_mul_bc_exact(d, mask, a, s); }
VU0N_COLD inline void exact_madd_bc(u32* d, u32 mask, const u32* acc, const u32* a, u32 s, bool negate) {
  if (negate) {
    vu0_native_msub_bc_exact(d, mask, acc, a, s);
  } else {
    vu0_native_madd_bc_exact(d, mask, acc, a, s);
  }
}
VU0N_COLD inline void exact_madd(u32* d, u32 mask, const u32* acc, const u32* a, __m128i vb, bool negate) {
  alignas(16) u32 tb[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(tb), vb);
  if (negate) {
    vu0_native_msub_step_exact(d, mask, acc, a, tb);
  } else {
    vu0_native_madd_step_exact(d, mask, acc, a, tb);
  }
}

// Steps as vu0n_fast's: the fast path when every lane of the mask is in
// range, else the whole step on the exact path; `d` may alias a source.
VU0N_AVX512 inline void add_step(u32* d, u32 mask, __m128i va, __m128i vb) {
  __m128i s;
  if (add_vec(s, kKMask[mask & 15u], va, vb)) [[likely]] {
    store(d, mask, s);
    return;
  }
  exact_add(d, mask, va, vb);
}

VU0N_AVX512 inline void mul_step(u32* d, u32 mask, const u32* a, __m128i vb) {
  __m128i p;
  if (mul_vec(p, kKMask[mask & 15u], load(a), vb)) [[likely]] {
    store(d, mask, p);
    return;
  }
  exact_mul(d, mask, a, vb);
}

VU0N_AVX512 inline void mul_bc_step(u32* d, u32 mask, const u32* a, u32 s) {
  __m128i p;
  if (mul_bc_vec(p, kKMask[mask & 15u], load(a), s)) [[likely]] {
    store(d, mask, p);
    return;
  }
  exact_mul_bc(d, mask, a, s);
}

VU0N_AVX512 inline void madd_bc_step(u32* d, u32 mask, const u32* acc, const u32* a, u32 s, bool negate) {
  const __mmask8 k = kKMask[mask & 15u];
  __m128i p, sum;
  if (mul_bc_vec(p, k, load(a), s)) [[likely]] {
    if (negate) p = _mm_xor_si128(p, kw(g_wide.sign));
    if (add_vec<true>(sum, k, load(acc), p)) [[likely]] {
      store(d, mask, sum);
      return;
    }
  }
  exact_madd_bc(d, mask, acc, a, s, negate);
}

VU0N_AVX512 inline void madd_step(u32* d, u32 mask, const u32* acc, const u32* a, __m128i vb, bool negate) {
  const __mmask8 k = kKMask[mask & 15u];
  __m128i p, sum;
  if (mul_vec(p, k, load(a), vb)) [[likely]] {
    if (negate) p = _mm_xor_si128(p, kw(g_wide.sign));
    if (add_vec<true>(sum, k, load(acc), p)) [[likely]] {
      store(d, mask, sum);
      return;
    }
  }
  exact_madd(d, mask, acc, a, vb, negate);
}

}  // namespace vu0n_fast512

#endif
