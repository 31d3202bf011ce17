#pragma once
// VU0 macro-mode arithmetic, fast four-lane forms: a host single-precision
// sum plus a one-ulp correction toward zero turns round to nearest into the
// console's truncation, and a product is exact in double and only needs
// truncating. Operands outside the range where that is exact send the whole
// operation to the exact form, so bits, MAC and status always match it. No
// branch depends on lane values but the one that picks the form.
//
// On hosts with AVX2 and FMA the same operations run through the shorter
// forms of vu0_fast_avx2.h, picked once at start-up by a CPU check; the
// SSE2 forms below stay the fallback and give the same results.

#include <cstdint>

#include "generated/helpers/vu0_macro.h"
#include "runtime/cpu_features.h"

#if defined(__x86_64__) || defined(_M_X64)
#include <emmintrin.h>
#include <xmmintrin.h>
#define TARNVIK_VU0_FAST_SSE 1
#endif

#ifdef TARNVIK_VU0_FAST_SSE

#if defined(__GNUC__)
#define TARNVIK_VU0_LIKELY(x) __builtin_expect(!!(x), 1)
#define TARNVIK_VU0_OUT_OF_LINE __attribute__((noinline))
#else
#define TARNVIK_VU0_LIKELY(x) (x)
#define TARNVIK_VU0_OUT_OF_LINE __declspec(noinline)
#endif

namespace vu0_fast_detail {

// Dest mask (x = 8 … w = 1) to movemask bits (x = bit 0 … w = bit 3).
inline constexpr int kMoveBits[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

inline int enabled(u32 dest) { return kMoveBits[dest & 15u]; }

inline __m128i load(const u32 (&v)[4]) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }
inline __m128i splat(u32 k) { return _mm_set1_epi32(static_cast<int>(k)); }
// Exponent fields, 0-255 in each 32-bit lane (the upper 16 bits stay zero,
// so the 16-bit min and max of SSE2 work on them).
inline __m128i exps(__m128i v) { return _mm_srli_epi32(_mm_slli_epi32(v, 1), 24); }
inline __m128i select(__m128i m, __m128i a, __m128i b) {
  return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
}
inline __m128i sign_mask() { return _mm_set1_epi32(static_cast<int>(0x80000000u)); }
inline int any(__m128i m, int en) { return _mm_movemask_ps(_mm_castsi128_ps(m)) & en; }
// Lanes where x lies outside [lo, lo + span], one compare: the offset turns
// the unsigned range test into a signed one.
inline __m128i outside(__m128i x, int lo, int span) {
  return _mm_cmpgt_epi32(_mm_add_epi32(x, _mm_set1_epi32(static_cast<int>(0x80000000u - static_cast<u32>(lo)))),
                         _mm_set1_epi32(static_cast<int>(0x80000000u + static_cast<u32>(span))));
}

// L is the operand of the larger exponent (a on equal ones): the error term
// below only needs eL >= eS, and equal exponents lose no bits.
struct AddPrep {
  __m128i l, s, el, es;
};
inline AddPrep add_prep(__m128i a, __m128i b) {
  const __m128i ea = exps(a), eb = exps(b);
  const __m128i swap = _mm_and_si128(_mm_xor_si128(a, b), _mm_cmpgt_epi32(eb, ea));
  return AddPrep{_mm_xor_si128(a, swap), _mm_xor_si128(b, swap), _mm_max_epi16(ea, eb), _mm_min_epi16(ea, eb)};
}
// Lanes whose add needs the exact form: eS >= 1 and eL outside 25-253.
inline __m128i add_needs_exact(const AddPrep& p) {
  return _mm_andnot_si128(_mm_cmpeq_epi32(p.es, _mm_setzero_si128()), outside(p.el, 25, 253 - 25));
}

// Rounding error of s = l + s2 (exact for the lanes the test lets through).
inline __m128 add_err(__m128 l, __m128 s2, __m128 s) { return _mm_sub_ps(s2, _mm_sub_ps(s, l)); }

inline __m128i add_lanes(const AddPrep& p) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i d = _mm_sub_epi32(p.el, p.es);
  // The exact alignment loses the lowest max(d, 1) - 1 bits of S: the mask
  // -2^k, converted from the float -2^k since SSE2 has no per-lane shift
  // (0x17F is -1.0's sign and exponent). From d = 25 on nothing of S is left
  // (+0 instead of -0 changes neither sum nor error).
  const __m128i k = _mm_subs_epu16(d, _mm_set1_epi32(1));
  const __m128i neg_pow2 =
      _mm_cvttps_epi32(_mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(k, _mm_set1_epi32(0x17F)), 23)));
  const __m128i keep = _mm_andnot_si128(_mm_cmpgt_epi32(d, _mm_set1_epi32(24)), neg_pow2);
  const __m128 lf = _mm_castsi128_ps(p.l);
  const __m128 s2 = _mm_castsi128_ps(_mm_and_si128(p.s, keep));
  const __m128 s = _mm_add_ps(lf, s2);
  // Rounded away from zero: t non-zero and of the other sign than s. With s's
  // sign folded into t, that is t < 0 (a zero t stays >= 0 either way).
  const __m128 t = _mm_xor_ps(add_err(lf, s2, s), _mm_and_ps(s, _mm_castsi128_ps(sign_mask())));
  const __m128i sum = _mm_add_epi32(_mm_castps_si128(s), _mm_castps_si128(_mm_cmplt_ps(t, _mm_setzero_ps())));
  // eS = 0: L as it is, or for two zero exponents the sign both share.
  const __m128i lz = _mm_and_si128(p.l, _mm_or_si128(_mm_and_si128(p.s, sign_mask()), _mm_cmpgt_epi32(p.el, zero)));
  return select(_mm_cmpeq_epi32(p.es, zero), lz, sum);
}

inline __m128i mul_needs_exact(__m128i a, __m128i b) {
  const __m128i ea = exps(a), eb = exps(b);
  const __m128i any0 = _mm_cmpeq_epi32(_mm_min_epi16(ea, eb), _mm_setzero_si128());
  const __m128i out = _mm_or_si128(_mm_cmpeq_epi32(_mm_max_epi16(ea, eb), _mm_set1_epi32(255)),
                                   outside(_mm_add_epi32(ea, eb), 152, 380 - 152));
  return _mm_andnot_si128(any0, out);
}

// The truncated product of lanes the test lets through (both exponents
// 1-254, product exponent 25-254): a x b is exact in double (24 x 24 bits),
// so its top 23 fraction bits are the console's. Sign not included.
template <bool SplatB = false>
inline __m128i mul_trunc_mag(__m128 a, __m128 b) {
  const __m128d bl = _mm_cvtps_pd(b);
  // A broadcast scalar converts once for both halves.
  const __m128d bh = SplatB ? bl : _mm_cvtps_pd(_mm_movehl_ps(b, b));
  const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(a), bl);
  const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), bh);
  const __m128i l = _mm_srli_epi64(_mm_castpd_si128(lo), 29), h = _mm_srli_epi64(_mm_castpd_si128(hi), 29);
  // Low dwords: the double exponent's low nine bits above the fraction; the
  // rebias leaves the 8-bit single exponent with bit 31 clear.
  const __m128i packed = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(l), _mm_castsi128_ps(h), _MM_SHUFFLE(2, 0, 2, 0)));
  return _mm_sub_epi32(packed, _mm_set1_epi32(static_cast<int>((1023u - 127u) << 23)));
}

struct Product {
  __m128i value, zero;  // zero: lanes with a zero-exponent operand
};
template <bool SplatB = false>
inline Product mul_lanes(__m128i a, __m128i b) {
  const __m128i zero = _mm_cmpeq_epi32(_mm_min_epi16(exps(a), exps(b)), _mm_setzero_si128());
  const __m128i sign = _mm_and_si128(_mm_xor_si128(a, b), sign_mask());
  const __m128i mag = mul_trunc_mag<SplatB>(_mm_castsi128_ps(a), _mm_castsi128_ps(b));
  return Product{_mm_or_si128(_mm_andnot_si128(zero, mag), sign), zero};
}

// MAC bits and status from a 16-bit lane mask (bits 0-3 zero, 4-7 sign,
// 12-15 overflow, lane x first). Each entry holds the MAC bits (nibbles
// reversed so x sits highest) and, from bit 16, the new status bits with
// their sticky copies six places up; the overflow nibble has its own table.
struct FlagTables {
  u32 lo[256];
  u32 hi[16];
};
inline constexpr FlagTables kFlagTables = [] {
  FlagTables t{};
  auto rev = [](u32 n) { return ((n & 1) << 3) | ((n & 2) << 1) | ((n & 4) >> 1) | ((n & 8) >> 3); };
  for (u32 m = 0; m < 256; ++m) {
    const u32 nw = ((m & 15) ? 1u : 0u) | ((m >> 4) ? 2u : 0u);
    t.lo[m] = rev(m & 15) | (rev(m >> 4) << 4) | ((nw | (nw << 6)) << 16);
  }
  for (u32 m = 0; m < 16; ++m) t.hi[m] = (rev(m) << 12) | (m ? (8u | (8u << 6)) << 16 : 0u);
  return t;
}();

// The same MAC and status as vu0_update_flags, from lane masks. Overflow is
// only possible where the add passes an eS = 0 operand through unchanged.
template <bool Overflow>
inline void set_flags(VuRegs& r, int en, __m128i zero, __m128i sign, __m128i over) {
  const __m128i zs = _mm_packs_epi32(zero, sign);  // signed saturation keeps each sign bit
  const __m128i bytes = Overflow ? _mm_packs_epi16(zs, _mm_packs_epi32(over, over)) : _mm_packs_epi16(zs, zs);
  const u32 m = static_cast<u32>(_mm_movemask_epi8(bytes)) & (static_cast<u32>(en) * 0x1111u);
  u32 e = kFlagTables.lo[m & 0xFFu];
  if constexpr (Overflow) e |= kFlagTables.hi[m >> 12];
  r.mac = e & 0xFFFFu;
  r.status = (r.status & 0xFF0u) | (e >> 16);
}

// Lanes of the dest mask as a vector mask.
inline __m128i dest_lanes(u32 dest) {
  const __m128i bits = _mm_set_epi32(1, 2, 4, 8);
  return _mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(static_cast<int>(dest)), bits), bits);
}

// Completion: disabled lanes keep the old destination; flags were set from
// the enabled lanes only.
inline void store_lanes(u32 dest, u32 (&to)[4], bool write, __m128i res) {
  if (!write) return;
  if ((dest & 15u) != 15u) res = select(dest_lanes(dest), res, load(to));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), res);
}

inline void add_finish(VuRegs& r, u32 dest, u32 (&to)[4], bool write, const AddPrep& p) {
  const __m128i res = add_lanes(p);
  const __m128i mag = _mm_and_si128(res, _mm_set1_epi32(0x7FFFFFFF));
  const __m128i zero = _mm_cmpgt_epi32(_mm_set1_epi32(0x00800000), mag);  // exponent 0
  const __m128i over = _mm_cmpeq_epi32(mag, _mm_set1_epi32(0x7FFFFFFF));
  set_flags<true>(r, enabled(dest), zero, res, over);
  store_lanes(dest, to, write, res);
}

// Returns false when an enabled lane needs the exact form.
inline bool add_fast(VuRegs& r, u32 dest, u32 (&to)[4], bool write, __m128i a, __m128i b) {
  const AddPrep p = add_prep(a, b);
  if (any(add_needs_exact(p), enabled(dest))) return false;
  add_finish(r, dest, to, write, p);
  return true;
}

template <bool SplatB = false>
inline bool mul_fast(VuRegs& r, u32 dest, u32 (&to)[4], bool write, __m128i a, __m128i b) {
  if (any(mul_needs_exact(a, b), enabled(dest))) return false;
  // In range, a product is never the largest magnitude and only zero-exponent operands give zero.
  const Product p = mul_lanes<SplatB>(a, b);
  set_flags<false>(r, enabled(dest), p.zero, p.value, _mm_setzero_si128());
  store_lanes(dest, to, write, p.value);
  return true;
}

inline bool madd_fast(VuRegs& r, u32 dest, u32 (&to)[4], bool write, __m128i acc, __m128i s, __m128i k,
                      bool negate) {
  // Both tests, one branch: a lane failing the first makes the second's
  // verdict irrelevant.
  const __m128i mul_exact = mul_needs_exact(s, k);
  __m128i prod = mul_lanes<true>(s, k).value;
  if (negate) prod = _mm_xor_si128(prod, sign_mask());
  const AddPrep p = add_prep(acc, prod);
  if (any(_mm_or_si128(mul_exact, add_needs_exact(p)), enabled(dest))) return false;
  add_finish(r, dest, to, write, p);
  return true;
}

// The exact forms on register addresses, out of line, for the AVX2/FMA
// entries that complete an operation themselves.
inline u32 vf_number(const VuRegs& r, const u32* v) {
  return static_cast<u32>((reinterpret_cast<std::uintptr_t>(v) - reinterpret_cast<std::uintptr_t>(r.vf)) / 16);
}
TARNVIK_VU0_OUT_OF_LINE inline void mul_exact_at(VuRegs& r, u32 dest, u32* to, const u32* a, const u32* b) {
  const u32 fs = vf_number(r, a), ft = vf_number(r, b);
  vu0_mul_exact(r, dest, vf_number(r, to), Vu0VecOperands{r, fs, ft});
}
TARNVIK_VU0_OUT_OF_LINE inline void madd_bc_exact_at(VuRegs& r, u32 dest, u32* to, const u32* s, u32 k) {
  const u32 fs = vf_number(r, s);
  vu0_madd_bc_exact(r, dest, vf_number(r, to), Vu0BcOperands{r, fs, k});
}

}  // namespace vu0_fast_detail

#include "generated/helpers/vu0_fast_avx2.h"
#include "generated/helpers/vu0_fast_avx512.h"

// Avx512: the AVX2/FMA forms, and the AVX-512 products and broadcast
// multiply-adds.
enum class Vu0FastPath { Sse2, Avx2Fma, Avx512 };

namespace vu0_fast_detail {

// Read on every call: one well-predicted branch. Changed only through
// vu0_select_fast_path, while no other thread runs VU0 code.
inline bool g_avx2_fma = ps2::cpu::has_avx2_fma();
inline bool g_avx512 = vu0_fast_avx512::has_avx512();

inline u32* written(u32 (&to)[4], bool write) { return write ? to : nullptr; }

inline bool add_path(VuRegs& r, u32 dest, u32 (&to)[4], bool write, __m128i a, __m128i b) {
  if (g_avx2_fma)
    return (dest & 15u) == 15u ? vu0_fast_avx2::add<true>(r, dest, written(to, write), a, b)
                               : vu0_fast_avx2::add<false>(r, dest, written(to, write), a, b);
  return add_fast(r, dest, to, write, a, b);
}

// The SSE2 forms of the products and multiply-adds on register addresses,
// like the AVX2/FMA entries: loaded on this path only, the operands are
// not live across the AVX2/FMA call (they were spilled to the stack on
// every operation). One instance per full or partial mask and real or VF0
// destination.
inline u32 (&vf_ref(u32* v))[4] { return *reinterpret_cast<u32(*)[4]>(v); }
inline const u32 (&vf_ref(const u32* v))[4] { return *reinterpret_cast<const u32(*)[4]>(v); }
template <bool Full, bool Write>
inline bool mul_sse2(VuRegs& r, u32 dest, u32* to, const u32* a, const u32* b) {
  return mul_fast(r, Full ? 15u : dest, vf_ref(to), Write, load(vf_ref(a)), load(vf_ref(b)));
}
template <bool Full, bool Write>
inline bool mul_bc_sse2(VuRegs& r, u32 dest, u32* to, const u32* a, u32 k) {
  return mul_fast<true>(r, Full ? 15u : dest, vf_ref(to), Write, load(vf_ref(a)), splat(k));
}
template <bool Full, bool Write>
inline bool madd_sse2(VuRegs& r, u32 dest, u32* to, const u32* s, u32 k, bool negate) {
  return madd_fast(r, Full ? 15u : dest, vf_ref(to), Write, load(r.acc), load(vf_ref(s)), splat(k), negate);
}
#define TARNVIK_VU0_SSE2_CALL(fn, ...)                                                                  \
  ((dest & 15u) == 15u ? (write ? fn<true, true>(__VA_ARGS__) : fn<true, false>(__VA_ARGS__))          \
                       : (write ? fn<false, true>(__VA_ARGS__) : fn<false, false>(__VA_ARGS__)))

// The AVX2/FMA entries take register addresses and load the operands
// themselves (a broadcast scalar included), after the one flag test; one
// entry per full or partial mask and real or VF0 destination, all four
// known at a translated call site.
#define TARNVIK_VU0_AVX2_CALL(fn, ...)                                                                   \
  ((dest & 15u) == 15u ? (write ? vu0_fast_avx2::fn<true, vu0_fast_avx2::To::Reg>(__VA_ARGS__)          \
                                : vu0_fast_avx2::fn<true, vu0_fast_avx2::To::Vf0>(__VA_ARGS__))         \
                       : (write ? vu0_fast_avx2::fn<false, vu0_fast_avx2::To::Reg>(__VA_ARGS__)         \
                                : vu0_fast_avx2::fn<false, vu0_fast_avx2::To::Vf0>(__VA_ARGS__)))

#define TARNVIK_VU0_AVX512_CALL(fn, ...)                                                                   \
  ((dest & 15u) == 15u ? (write ? vu0_fast_avx512::fn<true, vu0_fast_avx2::To::Reg>(__VA_ARGS__)          \
                                : vu0_fast_avx512::fn<true, vu0_fast_avx2::To::Vf0>(__VA_ARGS__))         \
                       : (write ? vu0_fast_avx512::fn<false, vu0_fast_avx2::To::Reg>(__VA_ARGS__)         \
                                : vu0_fast_avx512::fn<false, vu0_fast_avx2::To::Vf0>(__VA_ARGS__)))

inline bool mul_path(VuRegs& r, u32 dest, u32 (&to)[4], bool write, const u32* a, const u32* b) {
  if (TARNVIK_VU0_LIKELY(g_avx512)) return TARNVIK_VU0_AVX512_CALL(mul_regs, r, dest, to, a, b);
  if (TARNVIK_VU0_LIKELY(g_avx2_fma)) return TARNVIK_VU0_AVX2_CALL(mul_regs, r, dest, to, a, b);
  return TARNVIK_VU0_SSE2_CALL(mul_sse2, r, dest, to, a, b);
}

inline bool mul_bc_path(VuRegs& r, u32 dest, u32 (&to)[4], bool write, const u32* a, u32 k) {
  if (TARNVIK_VU0_LIKELY(g_avx512)) return TARNVIK_VU0_AVX512_CALL(mul_bc_regs, r, dest, to, a, k);
  if (TARNVIK_VU0_LIKELY(g_avx2_fma)) return TARNVIK_VU0_AVX2_CALL(mul_bc_regs, r, dest, to, a, k);
  return TARNVIK_VU0_SSE2_CALL(mul_bc_sse2, r, dest, to, a, k);
}

// acc + VF[fs] x k (negate: acc - VF[fs] x k), ACC read before `to` is written.
inline bool madd_path(VuRegs& r, u32 dest, u32 (&to)[4], bool write, const u32* s, u32 k, bool negate) {
  const u32 kk = negate ? k ^ 0x80000000u : k;
  if (TARNVIK_VU0_LIKELY(g_avx512)) return TARNVIK_VU0_AVX512_CALL(madd_bc_regs, r, dest, to, s, kk);
  if (TARNVIK_VU0_LIKELY(g_avx2_fma)) return TARNVIK_VU0_AVX2_CALL(madd_bc_regs, r, dest, to, s, kk);
  return TARNVIK_VU0_SSE2_CALL(madd_sse2, r, dest, to, s, k, negate);
}

#define TARNVIK_VU0_AVX512_OR(fn, exact, ...)                                                                    \
  ((dest & 15u) == 15u ? (write ? vu0_fast_avx512::fn<true, vu0_fast_avx2::To::Reg, exact>(__VA_ARGS__)          \
                                : vu0_fast_avx512::fn<true, vu0_fast_avx2::To::Vf0, exact>(__VA_ARGS__))         \
                       : (write ? vu0_fast_avx512::fn<false, vu0_fast_avx2::To::Reg, exact>(__VA_ARGS__)         \
                                : vu0_fast_avx512::fn<false, vu0_fast_avx2::To::Vf0, exact>(__VA_ARGS__)))

#define TARNVIK_VU0_AVX2_OR(fn, exact, ...)                                                                    \
  ((dest & 15u) == 15u ? (write ? vu0_fast_avx2::fn<true, vu0_fast_avx2::To::Reg, exact>(__VA_ARGS__)          \
                                : vu0_fast_avx2::fn<true, vu0_fast_avx2::To::Vf0, exact>(__VA_ARGS__))         \
                       : (write ? vu0_fast_avx2::fn<false, vu0_fast_avx2::To::Reg, exact>(__VA_ARGS__)         \
                                : vu0_fast_avx2::fn<false, vu0_fast_avx2::To::Vf0, exact>(__VA_ARGS__)))

// VF[fd] = VF[fs] x VF[ft] and VF[fd] = acc + VF[fs] x k, whole: on AVX2/FMA
// and AVX-512 one call that does the exact form too where needed.
inline void mul_to_vf(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  const bool write = (fd & 31) != 0;
  if (TARNVIK_VU0_LIKELY(g_avx512))
    return TARNVIK_VU0_AVX512_OR(mul_or, mul_exact_at, r, dest, r.vf[fd & 31], r.vf[fs & 31], r.vf[ft & 31]);
  if (TARNVIK_VU0_LIKELY(g_avx2_fma))
    return TARNVIK_VU0_AVX2_OR(mul_or, mul_exact_at, r, dest, r.vf[fd & 31], r.vf[fs & 31], r.vf[ft & 31]);
  if (!TARNVIK_VU0_SSE2_CALL(mul_sse2, r, dest, r.vf[fd & 31], r.vf[fs & 31], r.vf[ft & 31]))
    vu0_mul_exact(r, dest, fd, Vu0VecOperands{r, fs, ft});
}
inline void madd_bc_to_vf(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) {
  const bool write = (fd & 31) != 0;
  if (TARNVIK_VU0_LIKELY(g_avx512))
    return TARNVIK_VU0_AVX512_OR(madd_bc_or, madd_bc_exact_at, r, dest, r.vf[fd & 31], r.vf[fs & 31], k);
  if (TARNVIK_VU0_LIKELY(g_avx2_fma))
    return TARNVIK_VU0_AVX2_OR(madd_bc_or, madd_bc_exact_at, r, dest, r.vf[fd & 31], r.vf[fs & 31], k);
  if (!TARNVIK_VU0_SSE2_CALL(madd_sse2, r, dest, r.vf[fd & 31], r.vf[fs & 31], k, false))
    vu0_madd_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k});
}

#undef TARNVIK_VU0_AVX2_CALL
#undef TARNVIK_VU0_SSE2_CALL
#undef TARNVIK_VU0_AVX2_OR
#undef TARNVIK_VU0_AVX512_CALL
#undef TARNVIK_VU0_AVX512_OR

}  // namespace vu0_fast_detail

// The fast forms in use, at start-up the widest the host has. Selecting
// AVX2/FMA or AVX-512 fails, changing nothing, on a host without it;
// selecting SSE2 always works (tests use it to run the fallback on any
// host).
inline Vu0FastPath vu0_fast_path() {
  using namespace vu0_fast_detail;
  return g_avx512 ? Vu0FastPath::Avx512 : g_avx2_fma ? Vu0FastPath::Avx2Fma : Vu0FastPath::Sse2;
}
inline bool vu0_select_fast_path(Vu0FastPath p) {
  if (p == Vu0FastPath::Avx2Fma && !ps2::cpu::has_avx2_fma()) return false;
  if (p == Vu0FastPath::Avx512 && !vu0_fast_avx512::has_avx512()) return false;
  vu0_fast_detail::g_avx2_fma = p != Vu0FastPath::Sse2;
  vu0_fast_detail::g_avx512 = p == Vu0FastPath::Avx512;
  return true;
}

// ---- full-vector forms ---------------------------------------------------

inline void vu0_add(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  using namespace vu0_fast_detail;
  if (!add_path(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), load(r.vf[ft & 31])))
    vu0_add_exact(r, dest, fd, Vu0VecOperands{r, fs, ft});
}

inline void vu0_sub(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  using namespace vu0_fast_detail;
  const __m128i b = _mm_xor_si128(load(r.vf[ft & 31]), sign_mask());
  if (!add_path(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), b))
    vu0_sub_exact(r, dest, fd, Vu0VecOperands{r, fs, ft});
}

inline void vu0_mul(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_fast_detail::mul_to_vf(r, dest, fd, fs, ft); }

// ---- broadcast forms writing VF[fd] ----------------------------------------

inline void vu0_add_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!add_path(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), splat(scalar)))
    vu0_add_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_sub_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!add_path(r, dest, r.vf[fd & 31], (fd & 31) != 0, load(r.vf[fs & 31]), splat(scalar ^ 0x80000000u)))
    vu0_sub_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_mul_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!mul_bc_path(r, dest, r.vf[fd & 31], (fd & 31) != 0, r.vf[fs & 31], scalar))
    vu0_mul_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_madd_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  vu0_fast_detail::madd_bc_to_vf(r, dest, fd, fs, scalar);
}

inline void vu0_msub_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!madd_path(r, dest, r.vf[fd & 31], (fd & 31) != 0, r.vf[fs & 31], scalar, true))
    vu0_msub_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, scalar});
}

// ---- broadcast forms writing ACC -------------------------------------------

inline void vu0_adda_bc(VuRegs& r, u32 dest, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!add_path(r, dest, r.acc, true, load(r.vf[fs & 31]), splat(scalar)))
    vu0_adda_bc_exact(r, dest, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_mula_bc(VuRegs& r, u32 dest, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!mul_bc_path(r, dest, r.acc, true, r.vf[fs & 31], scalar))
    vu0_mula_bc_exact(r, dest, Vu0BcOperands{r, fs, scalar});
}

inline void vu0_madda_bc(VuRegs& r, u32 dest, u32 fs, u32 scalar) {
  using namespace vu0_fast_detail;
  if (!madd_path(r, dest, r.acc, true, r.vf[fs & 31], scalar, false))
    vu0_madda_bc_exact(r, dest, Vu0BcOperands{r, fs, scalar});
}

#else  // no SSE: the exact forms are the only path

inline void vu0_add(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_add_exact(r, dest, fd, Vu0VecOperands{r, fs, ft}); }
inline void vu0_sub(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_sub_exact(r, dest, fd, Vu0VecOperands{r, fs, ft}); }
inline void vu0_mul(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_mul_exact(r, dest, fd, Vu0VecOperands{r, fs, ft}); }
inline void vu0_add_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_add_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_sub_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_sub_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_mul_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_mul_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_madd_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_madd_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_msub_bc(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 k) { vu0_msub_bc_exact(r, dest, fd, Vu0BcOperands{r, fs, k}); }
inline void vu0_adda_bc(VuRegs& r, u32 dest, u32 fs, u32 k) { vu0_adda_bc_exact(r, dest, Vu0BcOperands{r, fs, k}); }
inline void vu0_mula_bc(VuRegs& r, u32 dest, u32 fs, u32 k) { vu0_mula_bc_exact(r, dest, Vu0BcOperands{r, fs, k}); }
inline void vu0_madda_bc(VuRegs& r, u32 dest, u32 fs, u32 k) { vu0_madda_bc_exact(r, dest, Vu0BcOperands{r, fs, k}); }

#endif
