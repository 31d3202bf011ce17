#pragma once
// Fused forms of the VU0 macro sequences the vector library repeats: the
// row-vector-times-matrix chain MULAx / MADDAy / MADDAz / MADDw, and VADD as
// one call. On AVX-512 hosts (when vu0_fast.h selected that path) one
// out-of-line call runs every operation in host registers, ORs the
// operations' hand-over tests together, and writes ACC, the destination,
// MAC and status once at the end, as the operations run one after another
// would leave them. When an enabled lane of any operation needs the exact
// form nothing has been written yet, and the operations run again one at a
// time from the same registers. On other hosts the per-operation helpers are
// the path: on AVX2/FMA, without a rounding-mode operand, neither the fused
// arithmetic nor the operations' own bodies in one call measured faster
// than the calls. Registers and flags end as the per-operation helpers
// leave them.

#include <cstdint>

#include "generated/helpers/vu0_fast.h"

#if defined(__GNUC__)
#define TARNVIK_CHAIN_OUT_OF_LINE __attribute__((noinline))
#else
#define TARNVIK_CHAIN_OUT_OF_LINE __declspec(noinline)
#endif

// The chain one operation at a time: rows VF[fs] … VF[fs + 3], scalars the
// fields x, y, z, w of VF[ft], result in VF[fd] (and ACC). The scalar of
// each operation is read as it starts; only ACC changes before the last.
TARNVIK_CHAIN_OUT_OF_LINE inline void vu0_transform4_steps(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  const u32(&k)[4] = r.vf[ft & 31];
  vu0_mula_bc(r, dest, fs, k[0]);
  vu0_madda_bc(r, dest, fs + 1, k[1]);
  vu0_madda_bc(r, dest, fs + 2, k[2]);
  vu0_madd_bc(r, dest, fd, fs + 3, k[3]);
}

TARNVIK_CHAIN_OUT_OF_LINE inline void vu0_add_exact_at(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  vu0_add_exact(r, dest, fd, Vu0VecOperands{r, fs, ft});
}

#ifdef TARNVIK_VU0_FAST_SSE

#include <immintrin.h>

#if defined(__clang__)
#define TARNVIK_CHAIN_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq"), noinline))
#define TARNVIK_CHAIN_AVX512_INLINE \
  __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq"), always_inline)) inline
#elif defined(__GNUC__)
#define TARNVIK_CHAIN_AVX512 __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,tune=intel"), noinline))
#define TARNVIK_CHAIN_AVX512_INLINE \
  __attribute__((target("avx2,fma,avx512f,avx512vl,avx512dq,tune=intel"), always_inline)) inline
#else
#define TARNVIK_CHAIN_AVX512 __declspec(noinline)
#define TARNVIK_CHAIN_AVX512_INLINE __forceinline
#endif

namespace vu0_chain_detail {

// MAC and status entries by zero lanes (bits 0-3, x = bit 0) and sign lanes
// (bits 4-7): the MAC word with x on the highest bit of each group, and the
// new status bits with their sticky copies six places up.
struct Flags {
  u16 mac[256];
  u16 status[256];
};
inline constexpr Flags kFlags = [] {
  Flags t{};
  auto rev = [](u32 n) { return ((n & 1) << 3) | ((n & 2) << 1) | ((n & 4) >> 1) | ((n & 8) >> 3); };
  for (u32 m = 0; m < 256; ++m) {
    const u32 nw = ((m & 15) ? 1u : 0u) | ((m >> 4) ? 2u : 0u);
    t.mac[m] = static_cast<u16>(rev(m & 15) | (rev(m >> 4) << 4));
    t.status[m] = static_cast<u16>(nw | (nw << 6));
  }
  return t;
}();
inline constexpr u32 kStickyBits = 0xFC0u;

// Lanes of a dest mask as vector masks, and as movemask bits.
struct alignas(16) LaneMasks {
  u32 m[16][4];
};
inline constexpr LaneMasks kLanes = [] {
  LaneMasks t{};
  for (u32 d = 0; d < 16; ++d)
    for (u32 l = 0; l < 4; ++l) t.m[d][l] = (d & (8u >> l)) ? ~0u : 0u;
  return t;
}();
inline constexpr u8 kMoveBits[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

// Loaded rather than built (see vu0_fast_avx2.h): not const. Never written.
struct alignas(16) Constants {
  u32 exp[4], keep_base[4], big[4];
};
inline Constants g_k = {
    {0x7F800000u, 0x7F800000u, 0x7F800000u, 0x7F800000u},
    {0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u, 0xFFFFFF80u},
    {0xFE000000u, 0xFE000000u, 0xFE000000u, 0xFE000000u},  // 2^127, doubled
};

inline u32 enabled(u32 dest) { return kMoveBits[dest & 15u]; }

// ---- AVX-512: both roundings toward zero by the instruction ---------------
//
// The host's product and sum rounded toward zero are the console's truncated
// ones wherever operands and result are normal host numbers or zeros, once
// the smaller-exponent operand of a sum has lost the bits the console's
// alignment drops (as in vu0_fast_avx512.h). Nothing is flushed on the way:
// an enabled lane that meets a denormal or exponent-255 operand (infinity or
// NaN to the host), or a product or sum that underflows into a denormal or
// reaches 2^127 in magnitude, hands the whole chain over. Zeros pass, and
// the tests sit off the arithmetic's dependency chain.

#define TARNVIK_CK(name) _mm_load_si128(reinterpret_cast<const __m128i*>(g_k.name))

TARNVIK_CHAIN_AVX512_INLINE __m128i mul_rz(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm512_castps512_ps128(_mm512_mul_round_ps(
      _mm512_zextps128_ps512(_mm_castsi128_ps(a)), _mm512_zextps128_ps512(_mm_castsi128_ps(b)),
      _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)));
}
TARNVIK_CHAIN_AVX512_INLINE __m128i add_rz(__m128i a, __m128i b) {
  return _mm_castps_si128(_mm512_castps512_ps128(_mm512_add_round_ps(
      _mm512_zextps128_ps512(_mm_castsi128_ps(a)), _mm512_zextps128_ps512(_mm_castsi128_ps(b)),
      _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC)));
}

// Lanes the host does not read as the console's number: denormal, infinity,
// NaN; and results that underflowed.
inline constexpr int kNotConsoleNumber = 0x01 | 0x08 | 0x10 | 0x20 | 0x80;
inline constexpr int kDenormal = 0x20;
TARNVIK_CHAIN_AVX512_INLINE __mmask8 odd_input(__m128i v) { return _mm_fpclass_ps_mask(_mm_castsi128_ps(v), kNotConsoleNumber); }
TARNVIK_CHAIN_AVX512_INLINE __mmask8 underflow(__m128i v) { return _mm_fpclass_ps_mask(_mm_castsi128_ps(v), kDenormal); }

// a + b of operands that are normal numbers or zeros.
TARNVIK_CHAIN_AVX512_INLINE __m128i sum(__m128i expv, __m128i keep_base, __m128i a, __m128i b) {
  const __m128i dd = _mm_sub_epi32(_mm_and_si128(a, expv), _mm_and_si128(b, expv));
  const __m128i d = _mm_srli_epi32(_mm_abs_epi32(dd), 23);
  const __m128i keep = _mm_srai_epi32(_mm_sllv_epi32(keep_base, d), 8);
  const __m128i a_small = _mm_srai_epi32(dd, 31);
  // a & (keep | ~a_small), b & (keep | a_small).
  const __m128i a2 = _mm_ternarylogic_epi32(a, keep, a_small, 0xD0);
  const __m128i b2 = _mm_ternarylogic_epi32(b, keep, a_small, 0xE0);
  return add_rz(a2, b2);
}

TARNVIK_CHAIN_AVX512_INLINE __m128i load(const u32* v) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v)); }
TARNVIK_CHAIN_AVX512_INLINE u32 signs(__m128i v) { return static_cast<u32>(_mm_movemask_ps(_mm_castsi128_ps(v))); }
TARNVIK_CHAIN_AVX512_INLINE __mmask8 zeros(__m128i v, __m128i expv) { return _mm_testn_epi32_mask(v, expv); }
// Magnitude doubled (the sign shifted out): 2^127 and up is 0xFE000000 and up.
TARNVIK_CHAIN_AVX512_INLINE __m128i mag2(__m128i v) { return _mm_slli_epi32(v, 1); }

template <bool Full>
TARNVIK_CHAIN_AVX512_INLINE void put(u32 dest, u32* to, __m128i v) {
  if constexpr (!Full)
    v = _mm_blendv_epi8(load(to), v, _mm_load_si128(reinterpret_cast<const __m128i*>(kLanes.m[dest & 15u])));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v);
}

// MAC from the last operation's lanes; status from its new bits and the
// sticky bits of all (no lane here has the largest magnitude).
TARNVIK_CHAIN_AVX512_INLINE void put_flags(VuRegs& r, u32 en, u32 last, u32 any) {
  const u32 m = en * 0x11u;
  last &= m, any &= m;
  r.mac = kFlags.mac[last];
  r.status = (r.status & 0xFF0u) | kFlags.status[last] | (kFlags.status[any] & kStickyBits);
}

// The four operations in registers: ACC after the third, the result, the
// lanes that hand over (`k_odd`: a scalar does, whatever the mask) and the
// zero and sign lanes of the first three for the sticky bits.
struct Chain {
  __m128i acc, v;
  __mmask8 out;
  bool k_odd;
  u32 any;
};
TARNVIK_CHAIN_AVX512_INLINE Chain chain4(const VuRegs& r, u32 fs, u32 ft, __m128i expv, __m128i keep_base) {
  const __m128i kv = load(r.vf[ft & 31]);
  const __m128i s0 = load(r.vf[fs & 31]), s1 = load(r.vf[(fs + 1) & 31]);
  const __m128i s2 = load(r.vf[(fs + 2) & 31]), s3 = load(r.vf[(fs + 3) & 31]);
  const __m128i p0 = mul_rz(s0, _mm_shuffle_epi32(kv, 0x00));
  const __m128i p1 = mul_rz(s1, _mm_shuffle_epi32(kv, 0x55));
  const __m128i p2 = mul_rz(s2, _mm_shuffle_epi32(kv, 0xAA));
  const __m128i p3 = mul_rz(s3, _mm_shuffle_epi32(kv, 0xFF));
  const __m128i a1 = sum(expv, keep_base, p0, p1);
  const __m128i a2 = sum(expv, keep_base, a1, p2);
  const __m128i v = sum(expv, keep_base, a2, p3);
  const __mmask8 in = odd_input(s0) | odd_input(s1) | odd_input(s2) | odd_input(s3);
  const __mmask8 under = underflow(p0) | underflow(p1) | underflow(p2) | underflow(p3) | underflow(a1) |
                         underflow(a2) | underflow(v);
  const __m128i big = _mm_max_epu32(_mm_max_epu32(_mm_max_epu32(mag2(p0), mag2(p1)), _mm_max_epu32(mag2(p2), mag2(p3))),
                                    _mm_max_epu32(_mm_max_epu32(mag2(a1), mag2(a2)), mag2(v)));
  const __mmask8 out = _mm_cmpge_epu32_mask(big, TARNVIK_CK(big)) | in | under;
  const u32 any = static_cast<u32>(zeros(p0, expv) | zeros(a1, expv) | zeros(a2, expv)) |
                  (signs(_mm_or_si128(_mm_or_si128(p0, a1), a2)) << 4);
  return Chain{a2, v, out, odd_input(kv) != 0, any};
}

template <bool Full, bool Write>
TARNVIK_CHAIN_AVX512 void transform4_avx512(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  const __m128i expv = TARNVIK_CK(exp);
  const Chain c = chain4(r, fs, ft, expv, TARNVIK_CK(keep_base));
  const u32 en = Full ? 15u : enabled(dest);
  if (c.k_odd || (c.out & en) != 0 || (!Full && en == 0)) [[unlikely]] {
    vu0_transform4_steps(r, dest, fd, fs, ft);
    return;
  }
  put_flags(r, en, static_cast<u32>(zeros(c.v, expv)) | (signs(c.v) << 4), c.any);
  put<Full>(dest, r.acc, c.acc);
  if constexpr (Write) put<Full>(dest, r.vf[fd & 31], c.v);
}

// VFTOIn of four lanes, the exact form's results: the lane with its exponent
// raised by n, converted toward zero, which gives 0 below 1 (exponent 0
// included: its raised exponent stays below 127); from 2^31 on (raised
// exponent 158, capped there) the host's 0x80000000, inverted for positive
// lanes.
TARNVIK_CHAIN_AVX512_INLINE __m128i ftoi(__m128i v, u32 n, __m128i expv) {
  const __m128i en = _mm_min_epu32(_mm_add_epi32(_mm_and_si128(v, expv), _mm_set1_epi32(static_cast<int>(n << 23))),
                                   _mm_set1_epi32(158 << 23));
  const __m128i x = _mm_or_si128(_mm_andnot_si128(expv, v), en);
  const __m128i sat = _mm_cmpeq_epi32(en, _mm_set1_epi32(158 << 23));
  return _mm_xor_si128(_mm_cvttps_epi32(_mm_castsi128_ps(x)), _mm_andnot_si128(_mm_srai_epi32(v, 31), sat));
}

// The steps of vu0_transform4_project one at a time.
TARNVIK_CHAIN_OUT_OF_LINE inline void project_steps(VuRegs& r, u32 fd, u32 fs, u32 ft, u32 fo) {
  vu0_transform4_steps(r, 15u, fd, fs, ft);
  vu0_div(r, r.vf[0][3], r.vf[fd & 31][3]);
  vu0_mul_bc(r, 14u, fd, fd, r.q);
  vu0_ftoi(r, 15u, fo, Vu0CvtOperands{r, fd, 4u});
}

// fd and fo real registers (not VF0).
inline TARNVIK_CHAIN_AVX512 void project_avx512(VuRegs& r, u32 fd, u32 fs, u32 ft, u32 fo) {
  const __m128i expv = TARNVIK_CK(exp);
  const Chain c = chain4(r, fs, ft, expv, TARNVIK_CK(keep_base));
  // Q = VF0.w / w, both normal and the quotient normal below 2^127: the
  // quotient rounded toward zero is the truncated double one (no quotient of
  // 24-bit significands lies within a double's rounding of a single).
  const __m128 w = _mm_castsi128_ps(_mm_shuffle_epi32(c.v, 0xFF));
  const __m128 one = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(r.vf[0][3])));
  const __m128i q = _mm_castps_si128(_mm_div_round_ss(one, w, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
  const __m128i qv = _mm_shuffle_epi32(q, 0x00);
  // VMULq on x, y, z, w kept.
  const __m128i p = mul_rz(c.v, qv);
  const __m128i v9 = _mm_blend_epi32(c.v, p, 0x7);
  const __m128i eq = _mm_and_si128(qv, expv);
  const bool q_odd = (odd_input(_mm_castps_si128(one)) | odd_input(_mm_castps_si128(w)) | odd_input(qv) |
                      _mm_cmpeq_epi32_mask(eq, _mm_setzero_si128()) | _mm_cmpge_epu32_mask(eq, _mm_set1_epi32(254 << 23))) != 0;
  const __mmask8 pout = underflow(p) | _mm_cmpge_epu32_mask(mag2(p), TARNVIK_CK(big));
  if (c.k_odd || q_odd || (c.out & 15u) != 0 || (pout & 7u) != 0) [[unlikely]] {
    project_steps(r, fd, fs, ft, fo);
    return;
  }
  const u32 zv = static_cast<u32>(zeros(c.v, expv)) | (signs(c.v) << 4);
  const u32 last = (static_cast<u32>(zeros(p, expv)) | (signs(p) << 4)) & 0x77u;  // x, y, z
  r.mac = kFlags.mac[last];
  r.status = (r.status & 0xFC0u) | (kFlags.status[(c.any | zv) & 0xFFu] & kStickyBits) | kFlags.status[last];
  r.q = static_cast<u32>(_mm_cvtsi128_si32(q));
  put<true>(15u, r.acc, c.acc);
  put<true>(15u, r.vf[fd & 31], v9);
  put<true>(15u, r.vf[fo & 31], ftoi(v9, 4, expv));
}

template <bool Full, bool Write>
TARNVIK_CHAIN_AVX512 void add_avx512(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  const __m128i expv = TARNVIK_CK(exp);
  const __m128i a = load(r.vf[fs & 31]), b = load(r.vf[ft & 31]);
  const __m128i v = sum(expv, TARNVIK_CK(keep_base), a, b);
  const __mmask8 out =
      _mm_cmpge_epu32_mask(mag2(v), TARNVIK_CK(big)) | odd_input(a) | odd_input(b) | underflow(v);
  const u32 en = Full ? 15u : enabled(dest);
  if ((out & en) != 0) [[unlikely]] {
    vu0_add_exact_at(r, dest, fd, fs, ft);
    return;
  }
  put_flags(r, en, static_cast<u32>(zeros(v, expv)) | (signs(v) << 4), 0);
  if constexpr (Write) put<Full>(dest, r.vf[fd & 31], v);
}

#undef TARNVIK_CK

// One instance per full or partial mask and real or VF0 destination.
#define TARNVIK_CHAIN_CALL(fn, ...)                                                         \
  ((dest & 15u) == 15u ? ((fd & 31u) != 0 ? fn<true, true>(__VA_ARGS__) : fn<true, false>(__VA_ARGS__)) \
                       : ((fd & 31u) != 0 ? fn<false, true>(__VA_ARGS__) : fn<false, false>(__VA_ARGS__)))

}  // namespace vu0_chain_detail

// ACC = VF[fs] x VF[ft].x, ACC += VF[fs + 1] x VF[ft].y, ACC += VF[fs + 2] x
// VF[ft].z, VF[fd] = ACC + VF[fs + 3] x VF[ft].w, all four with the dest mask.
inline void vu0_transform4(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  using namespace vu0_chain_detail;
  if (vu0_fast_detail::g_avx512) return TARNVIK_CHAIN_CALL(transform4_avx512, r, dest, fd, fs, ft);
  vu0_transform4_steps(r, dest, fd, fs, ft);
}

// VADD in one call, its exact form included.
inline void vu0_add_whole(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) {
  using namespace vu0_chain_detail;
  if (vu0_fast_detail::g_avx512) return TARNVIK_CHAIN_CALL(add_avx512, r, dest, fd, fs, ft);
  vu0_add(r, dest, fd, fs, ft);
}

// The vertex of the vector library: the chain with all four lanes, VDIV Q =
// VF0.w / VF[fd].w, VMULq.xyz VF[fd] by Q, VFTOI4.xyzw VF[fo] from VF[fd].
inline void vu0_transform4_project(VuRegs& r, u32 fd, u32 fs, u32 ft, u32 fo) {
  using namespace vu0_chain_detail;
  if (vu0_fast_detail::g_avx512 && (fd & 31u) != 0 && (fo & 31u) != 0) return project_avx512(r, fd, fs, ft, fo);
  vu0_transform4(r, 15u, fd, fs, ft);
  vu0_div(r, r.vf[0][3], r.vf[fd & 31][3]);
  vu0_mul_bc(r, 14u, fd, fd, r.q);
  vu0_ftoi(r, 15u, fo, Vu0CvtOperands{r, fd, 4u});
}

#undef TARNVIK_CHAIN_CALL

#else  // no SSE: one operation at a time

inline void vu0_transform4(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_transform4_steps(r, dest, fd, fs, ft); }
inline void vu0_add_whole(VuRegs& r, u32 dest, u32 fd, u32 fs, u32 ft) { vu0_add(r, dest, fd, fs, ft); }
inline void vu0_transform4_project(VuRegs& r, u32 fd, u32 fs, u32 ft, u32 fo) {
  vu0_transform4_steps(r, 15u, fd, fs, ft);
  vu0_div(r, r.vf[0][3], r.vf[fd & 31][3]);
  vu0_mul_bc(r, 14u, fd, fd, r.q);
  vu0_ftoi(r, 15u, fo, Vu0CvtOperands{r, fd, 4u});
}

#endif
