#pragma once
// Arithmetic steps and sticky-flag folding shared by the native VU0 programs
// at 0x000 and 0xC30 (in line on AVX2 hosts, the out-of-line forms
// elsewhere), and the skinning head the two programs share.
// A program's wide build (VU0N_WIDE defined, its own translation unit) gets
// the AVX-512 steps under another namespace, so the two builds never share
// an inline function.
#include <cstring>

#include "vu/native/vu0_native.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_fast.h"
#include "vu/native/vu0_native_flags.h"
#include "vu/native/vu0_native_run.h"
#include "vu/vu_memory.h"

#if defined(VU0N_WIDE) && defined(VU0N_X86)
#include "vu/native/vu0_native_fast512.h"
#define VU0N_PROG_NS vu0n_prog_wide
#define VU0N_KERN vu0n_fast512
#define VU0N_TARGET VU0N_AVX512
#else
#define VU0N_PROG_NS vu0n_prog
#define VU0N_KERN vu0n_fast
#define VU0N_TARGET VU0N_AVX2
#endif

namespace VU0N_PROG_NS {

// AVX2 hosts are the only ones that run native programs; elsewhere the file
// still builds.
#ifdef VU0N_X86
#define PROG_FN VU0N_TARGET inline
// A whole program body in one function: its steps' state stays in registers.
#if defined(__GNUC__)
#define PROG_BODY VU0N_TARGET __attribute__((flatten))
#else
#define PROG_BODY VU0N_TARGET
#endif
// C false: no test per step (the wide build's first attempt at a run,
// vu0n_fast512); the AVX2/FMA build always tests.
#ifdef VU0N_WIDE
#define VU0N_STEP(name) VU0N_KERN::name<C>
#else
#define VU0N_STEP(name) VU0N_KERN::name
#endif
template <bool C = true>
PROG_FN void mul_bc(u32* d, u32 m, const u32* a, u32 k) {
  VU0N_STEP(mul_bc_step)(d, m, a, k);
}
template <bool C = true>
PROG_FN void madd_bc(u32* d, u32 m, const u32* acc, const u32* a, u32 k) {
  VU0N_STEP(madd_bc_step)(d, m, acc, a, k, false);
}
template <bool C = true>
PROG_FN void msub_bc(u32* d, u32 m, const u32* acc, const u32* a, u32 k) {
  VU0N_STEP(madd_bc_step)(d, m, acc, a, k, true);
}
template <bool C = true>
PROG_FN void add(u32* d, u32 m, const u32* a, const u32* b) {
  VU0N_STEP(add_step)(d, m, vu0n_fast::load(a), vu0n_fast::load(b));
}
template <bool C = true>
PROG_FN void add_bc(u32* d, u32 m, const u32* a, u32 k) {
  VU0N_STEP(add_step)(d, m, vu0n_fast::load(a), vu0n_fast::k32(k));
}
template <bool C = true>
PROG_FN void mul(u32* d, u32 m, const u32* a, const u32* b) {
  VU0N_STEP(mul_step)(d, m, a, vu0n_fast::load(b));
}
template <bool C = true>
PROG_FN void madd(u32* d, u32 m, const u32* acc, const u32* a, const u32* b) {
  VU0N_STEP(madd_step)(d, m, acc, a, vu0n_fast::load(b), false);
}
// The sign of b flips before the add, as SUB does it.
template <bool C = true>
PROG_FN void sub(u32* d, u32 m, const u32* a, const u32* b) {
  VU0N_STEP(add_step)(d, m, vu0n_fast::load(a), _mm_xor_si128(vu0n_fast::load(b), vu0n_fast::c(vu0n_fast::kSignC)));
}
#ifdef VU0N_WIDE
// A broadcast operand already in a vector register: lane<L>(v) of a register
// the run has just written stays in host registers, where its word would go
// through memory.
template <bool C = true>
PROG_FN void mul_bc(u32* d, u32 m, const u32* a, __m128i k) {
  VU0N_KERN::mul_step<C>(d, m, a, k);
}
template <bool C = true>
PROG_FN void madd_bc(u32* d, u32 m, const u32* acc, const u32* a, __m128i k) {
  VU0N_KERN::madd_step<C>(d, m, acc, a, k, false);
}
template <bool C = true>
PROG_FN void msub_bc(u32* d, u32 m, const u32* acc, const u32* a, __m128i k) {
  VU0N_KERN::madd_step<C>(d, m, acc, a, k, true);
}
template <bool C = true>
PROG_FN void add_bc(u32* d, u32 m, const u32* a, __m128i k) {
  VU0N_KERN::add_step<C>(d, m, vu0n_fast::load(a), k);
}
template <int L>
PROG_FN __m128i lane(const u32* v) {
  return _mm_shuffle_epi32(vu0n_fast::load(v), L * 0x55);
}
#else
template <int L>
PROG_FN u32 lane(const u32* v) {
  return v[L];
}
#endif
#undef VU0N_STEP
// Sticky aggregates of the masked lanes in vector registers: the lowest
// exponent field (the wide build: the lowest magnitude), the OR of the
// words, the highest magnitude.
struct Sticky {
  __m128i min_e, ors, max_m;
};
PROG_FN void sticky_init(Sticky& g) {
  g.min_e = _mm_set1_epi32(-1);
  g.ors = _mm_setzero_si128();
  g.max_m = _mm_setzero_si128();
}
#ifdef VU0N_WIDE
PROG_FN void fold(Sticky& g, const u32* v, u32 m) {
  const __mmask8 k = vu0n_fast512::kKMask[m & 15u];
  const __m128i x = vu0n_fast::load(v);
  using vu0n_fast512::g_wide;
  using vu0n_fast512::kw;
  // The lowest magnitude in place of the lowest exponent field: its top bits
  // are that field, so sticky_done reads the same from it.
  const __m128i mag = _mm_and_si128(x, kw(g_wide.mag));
  if (k == 0xF) {  // no mask register for a full mask
    g.min_e = _mm_min_epu32(g.min_e, mag);
    g.ors = _mm_or_si128(g.ors, x);
    g.max_m = _mm_max_epu32(g.max_m, mag);
    return;
  }
  g.min_e = _mm_mask_min_epu32(g.min_e, k, g.min_e, mag);
  g.ors = _mm_mask_or_epi32(g.ors, k, g.ors, x);
  g.max_m = _mm_mask_max_epu32(g.max_m, k, g.max_m, mag);
}
#else
PROG_FN void fold(Sticky& g, const u32* v, u32 m) {
  const __m128i lanes = vu0n_fast::lane_mask(m);
  const __m128i x = vu0n_fast::load(v);
  const __m128i e = _mm_or_si128(_mm_and_si128(x, _mm_set1_epi32(0x7F800000)), _mm_andnot_si128(lanes, _mm_set1_epi32(-1)));
  g.min_e = _mm_min_epu32(g.min_e, e);
  g.ors = _mm_or_si128(g.ors, _mm_and_si128(x, lanes));
  g.max_m = _mm_max_epu32(g.max_m, _mm_and_si128(_mm_and_si128(x, _mm_set1_epi32(0x7FFFFFFF)), lanes));
}
#endif
// Whether every result the aggregates saw stayed below 2^127.
#ifdef VU0N_WIDE
PROG_FN bool sticky_in_range(const Sticky& g) { return vu0n_fast512::below_big(g.max_m); }
#endif
// Into the run's aggregates, where the exit commit finds them.
PROG_FN void sticky_done(const Sticky& g, VuFlagAggregates& a) {
  alignas(16) u32 e[4], o[4], m[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(e), g.min_e);
  _mm_store_si128(reinterpret_cast<__m128i*>(o), g.ors);
  _mm_store_si128(reinterpret_cast<__m128i*>(m), g.max_m);
  for (u32 k = 0; k < 4; ++k) {
    const u32 ef = e[k] == 0xFFFFFFFFu ? 0xFFFFFFFFu : e[k] >> 23;
    if (ef < a.min_exp) a.min_exp = ef;
    a.bits_or |= o[k];
    if (m[k] > a.max_mag) a.max_mag = m[k];
  }
}
#else
#define PROG_FN inline
#define PROG_BODY
template <bool C = true>
inline void mul_bc(u32* d, u32 m, const u32* a, u32 k) { vu0_native_mul_bc(d, m, a, k); }
template <bool C = true>
inline void madd_bc(u32* d, u32 m, const u32* acc, const u32* a, u32 k) { vu0_native_madd_bc(d, m, acc, a, k); }
template <bool C = true>
inline void msub_bc(u32* d, u32 m, const u32* acc, const u32* a, u32 k) { vu0_native_msub_bc(d, m, acc, a, k); }
template <bool C = true>
inline void add(u32* d, u32 m, const u32* a, const u32* b) { vu0_native_add(d, m, a, b); }
template <bool C = true>
inline void add_bc(u32* d, u32 m, const u32* a, u32 k) { vu0_native_add_bc(d, m, a, k); }
template <bool C = true>
inline void mul(u32* d, u32 m, const u32* a, const u32* b) { vu0_native_mul(d, m, a, b); }
template <bool C = true>
inline void sub(u32* d, u32 m, const u32* a, const u32* b) { vu0_native_sub(d, m, a, b); }
template <bool C = true>
inline void madd(u32* d, u32 m, const u32* acc, const u32* a, const u32* b) { vu0_native_madd(d, m, acc, a, b); }
template <int L>
inline u32 lane(const u32* v) {
  return v[L];
}
struct Sticky {
  VuFlagAggregates a;
};
inline void sticky_init(Sticky& g) { g.a = VuFlagAggregates{}; }
inline void fold(Sticky& g, const u32* v, u32 m) {
  VuPendingFlags scratch{};
  vu0_native_defer_flags(scratch, g.a, v, m);
}
inline void sticky_done(const Sticky& g, VuFlagAggregates& a) {
  a.min_exp = g.a.min_exp < a.min_exp ? g.a.min_exp : a.min_exp;
  a.bits_or |= g.a.bits_or;
  a.max_mag = g.a.max_mag > a.max_mag ? g.a.max_mag : a.max_mag;
}
#endif

// DIV of 1.0 by d, with its pending-Q bookkeeping.
#if defined(VU0N_WIDE) && defined(VU0N_X86)
PROG_FN void div_one(VuRegs& r, VuPendingQ& q, u32 d) { vu0_native_issue_q(r, q, vu0n_fast512::div_one(d)); }
#else
PROG_FN void div_one(VuRegs& r, VuPendingQ& q, u32 d) { vu0_native_div(r, q, 0x3F800000u, d); }
#endif

using vu0n_fast::put_lane;
using vu0n_fast::put_xyz;

inline constexpr u32 kOne = 0x3F800000u;
inline constexpr u32 kMinusOne = 0xBF800000u;
inline constexpr u32 k128 = 0x43000000u;
inline constexpr u32 X = 8, Z = 2, W = 1, XY = 12, YZ = 6, XYZ = 14, XYZW = 15;

// VF00 in one 16-byte store, which later whole loads forward from.
alignas(16) inline constexpr u32 kVf00[4] = {0, 0, 0, 0x3F800000u};

// LQ of the quadword VI + `off` of data memory.
inline void lq(u32* vf, u16 vi, u32 off) {
  std::memcpy(vf, vu0_data + (((static_cast<u32>(vi) + off) * 16u) & 0xFF0u), 16);
}

// A word of data memory.
inline u32 load_word(const u8* p) {
  u32 v;
  std::memcpy(&v, p, 4);
  return v;
}

// Lane rules without flags, in line: integer code on any host.
#ifdef VU0N_X86
PROG_FN void max_bc(u32* d, u32 m, const u32* a, u32 k) { vu0n_fast::max_bc(d, m, a, k); }
PROG_FN void mini_bc(u32* d, u32 m, const u32* a, u32 k) { vu0n_fast::mini_bc(d, m, a, k); }
PROG_FN void ftoi0(u32* d, u32 m) { vu0n_fast::ftoi<0>(d, m); }
PROG_FN void ftoi4(u32* d, u32 m) { vu0n_fast::ftoi<4>(d, m); }
#else
inline void max_bc(u32* d, u32 m, const u32* a, u32 k) {
  for (u32 i = 0; i < 4; ++i)
    if (m & (8u >> i)) d[i] = vu0n::max(a[i], k);
}
inline void mini_bc(u32* d, u32 m, const u32* a, u32 k) {
  for (u32 i = 0; i < 4; ++i)
    if (m & (8u >> i)) d[i] = vu0n::mini(a[i], k);
}
inline void ftoi0(u32* d, u32 m) {
  for (u32 i = 0; i < 4; ++i)
    if (m & (8u >> i)) d[i] = vu0n::ftoi0(d[i]);
}
inline void ftoi4(u32* d, u32 m) {
  for (u32 i = 0; i < 4; ++i)
    if (m & (8u >> i)) d[i] = vu0n::ftoi4(d[i]);
}
#endif

// A bone's normal product into `d` (MULAx, MADDAy, MADDz with VF12-VF14).
template <bool C>
PROG_FN void normal_product(Sticky& g, VuRegs& r, u32* d, const u32* v) {
  mul_bc<C>(r.acc, XYZW, r.vf[12], lane<0>(v));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[13], lane<1>(v));
  fold(g, r.acc, XYZW);
  madd_bc<C>(d, XYZW, r.acc, r.vf[14], lane<2>(v));
  fold(g, d, XYZW);
}

// The first three terms of a bone's position product into ACC (MULAx,
// MADDAy, MADDAz with VF15-VF17).
template <bool C>
PROG_FN void acc_position(Sticky& g, VuRegs& r, const u32* p) {
  mul_bc<C>(r.acc, XYZW, r.vf[15], lane<0>(p));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[16], lane<1>(p));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[17], lane<2>(p));
  fold(g, r.acc, XYZW);
}

template <bool C>
PROG_FN void madd_w(Sticky& g, VuRegs& r, u32* d, const u32* p) {
  madd_bc<C>(d, XYZW, r.acc, r.vf[18], lane<3>(p));
  fold(g, d, XYZW);
}

template <bool C>
PROG_FN void add_into(Sticky& g, u32* d, const u32* b) {
  add<C>(d, XYZW, d, b);
  fold(g, d, XYZW);
}

// The head of both programs, from their first pair up to the join at their
// address + 0x130: one vertex blended over one to four bones (matrix
// addresses in VI2-VI5, a zero one ends the blend; weights in VF26-VF29).
// The normal gathers in VF`normal` (VF20 at 0x000, VF25 at 0xC30), the
// position in VF22 and VF21. `rows` is the quadword of a bone matrix that
// VF12 loads (VF13 and VF14 the next two; 8 at 0x000, 4 at 0xC30). Returns
// the pairs run before the join.
template <bool C>
PROG_FN u32 skin(Sticky& g, VuRegs& r, u32 normal, u32 rows) {
  u32(&vf)[32][4] = r.vf;
  u16* vi = r.vi;
  u32* n = vf[normal];

  // The first pair, the one that sees VF00 as stored at entry.
  mul_bc<C>(vf[1], XYZW, vf[0], lane<0>(vf[0]));
  fold(g, vf[1], XYZW);
  lq(vf[12], vi[2], rows);
  std::memcpy(vf[0], kVf00, 16);
  vi[0] = 0;
  lq(vf[13], vi[2], rows + 1);
  lq(vf[14], vi[2], rows + 2);
  // +0x018: VF00 x VF00.x is four +0.
  {
    static constexpr u32 kZero[4] = {0, 0, 0, 0};
    std::memcpy(vf[21], kZero, 16);
    fold(g, kZero, XYZW);
  }
  lq(vf[15], vi[2], 0);
  // +0x020-+0x050: bone 1; IBEQ VI03 at +0x048, its delay slot loads VF14
  // through VI03 on both outcomes.
  lq(vf[16], vi[2], 1);
  lq(vf[17], vi[2], 2);
  normal_product<C>(g, r, n, vf[2]);
  lq(vf[18], vi[2], 3);
  acc_position<C>(g, r, vf[26]);
  lq(vf[12], vi[3], rows);
  lq(vf[13], vi[3], rows + 1);
  madd_w<C>(g, r, vf[22], vf[26]);
  lq(vf[14], vi[3], rows + 2);
  if (vi[3] == 0) return 11;

  // Bone 2.
  lq(vf[15], vi[3], 0);
  normal_product<C>(g, r, vf[19], vf[3]);
  lq(vf[16], vi[3], 1);
  lq(vf[17], vi[3], 2);
  lq(vf[18], vi[3], 3);
  acc_position<C>(g, r, vf[27]);
  lq(vf[12], vi[4], rows);
  lq(vf[13], vi[4], rows + 1);
  lq(vf[14], vi[4], rows + 2);
  add_into<C>(g, n, vf[19]);  // +0x090, IBEQ VI04
  madd_w<C>(g, r, vf[21], vf[27]);
  if (vi[4] == 0) return 20;

  // Bone 3.
  normal_product<C>(g, r, vf[19], vf[4]);
  lq(vf[15], vi[4], 0);
  lq(vf[16], vi[4], 1);
  lq(vf[17], vi[4], 2);
  add_into<C>(g, vf[22], vf[21]);
  lq(vf[18], vi[4], 3);
  acc_position<C>(g, r, vf[28]);
  lq(vf[12], vi[5], rows);
  lq(vf[13], vi[5], rows + 1);
  lq(vf[14], vi[5], rows + 2);
  add_into<C>(g, n, vf[19]);  // +0x0D8, IBEQ VI05
  madd_w<C>(g, r, vf[21], vf[28]);
  if (vi[5] == 0) return 29;

  // Bone 4, with the normal sum between the ACC terms.
  normal_product<C>(g, r, vf[19], vf[5]);
  lq(vf[15], vi[5], 0);
  lq(vf[16], vi[5], 1);
  lq(vf[17], vi[5], 2);
  add_into<C>(g, vf[22], vf[21]);
  lq(vf[18], vi[5], 3);
  mul_bc<C>(r.acc, XYZW, vf[15], lane<0>(vf[29]));
  fold(g, r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[16], lane<1>(vf[29]));
  fold(g, r.acc, XYZW);
  add_into<C>(g, n, vf[19]);
  madd_bc<C>(r.acc, XYZW, r.acc, vf[17], lane<2>(vf[29]));
  fold(g, r.acc, XYZW);
  madd_w<C>(g, r, vf[21], vf[29]);
  return 38;
}

}  // namespace VU0N_PROG_NS

#if defined(VU0N_WIDE) && defined(VU0N_X86)
namespace vu0n_prog = VU0N_PROG_NS;
#endif
