#pragma once
// Steps shared by image A's two shading programs (entries 0x250 and 0x750):
// a run on the live VU0 record whose counters follow the VU address of the
// pair being worked, and the FMAC steps in line on the fast path.
//
// Counting: `at(a)` counts every pair from the last one counted up to and
// including the pair at `a`; a taken branch moves the mark with `jump`. The
// addresses are constants, so the counts fold into a few additions, and the
// run clock is exact wherever a flag is written or read.
#include <cstring>

#include "runtime/ee_context.h"
#include "vu/native/vu0_native.h"
#include "vu/native/vu0_native_arith.h"
#include "vu/native/vu0_native_fast.h"
#include "vu/native/vu0_native_run.h"
#include "vu/native/vu0_native_path.h"
#include "vu/native/vu0_native_wide.h"
#include "vu/vu_memory.h"

// A program's wide build (VU0N_WIDE defined, its own translation unit) gets
// the AVX-512 steps under another namespace, so the two builds never share
// an inline function.
#if defined(VU0N_WIDE) && defined(VU0N_X86)
#include "vu/native/vu0_native_fast512.h"
#define VU0S_NS vu0shade_wide
#define VU0S_KERN vu0n_fast512
#define VU0S_FN VU0N_AVX512 inline
#define VU0S_MEMBER VU0N_AVX512
#elif defined(VU0N_X86)
#define VU0S_NS vu0shade
#define VU0S_KERN vu0n_fast
#define VU0S_FN VU0N_AVX2 inline
#define VU0S_MEMBER
#else
#define VU0S_NS vu0shade
#define VU0S_MEMBER
#define VU0S_FN inline
#endif
// A whole program body: every step folded into one function, so register
// numbers, masks and counts become constants of straight code.
#if defined(__GNUC__)
#define VU0S_BODY VU0S_FN __attribute__((flatten))
#else
#define VU0S_BODY VU0S_FN
#endif

namespace VU0S_NS {

inline constexpr u32 kOne = 0x3F800000u;
inline constexpr u32 kMinusOne = 0xBF800000u;
inline constexpr u32 k128 = 0x43000000u;
// VF00 in one 16-byte store, which later whole loads forward from.
alignas(16) inline constexpr u32 kVf00[4] = {0, 0, 0, kOne};
inline constexpr u32 kZero[4] = {0, 0, 0, 0};
inline constexpr u32 kMinusOnes[4] = {kMinusOne, kMinusOne, kMinusOne, kMinusOne};
inline constexpr u32 X = 8, Y = 4, Z = 2, W = 1, YZ = 6, XYZ = 14, XYZW = 15;

struct Run {
  VuRegs& r;
  Vu0NativeState s;
  u32 pc;  // address of the last pair counted
#ifdef VU0N_X86
  // Since the last gather: lanes of deferred results with a zero exponent
  // (the wide build keeps low_ instead), their words ORed, and lanes of the
  // largest magnitude (the wide build: the largest magnitude itself).
  __m128i zero_ = _mm_setzero_si128(), sign_ = _mm_setzero_si128(), over_ = _mm_setzero_si128();
#endif
#if defined(VU0N_WIDE) && defined(VU0N_X86)
  // The largest magnitude of every result of the run up to the last
  // gather, for the test at its end (vu0n_fast512's unchecked steps).
  __m128i hi_ = _mm_setzero_si128();
  // The lowest magnitude since the last gather, in place of zero_: a zero
  // exponent shows as a magnitude below 2^-126.
  __m128i low_ = _mm_set1_epi32(-1);
#endif

  explicit Run(u32 entry) : r(ps2::live_context.vu0), pc(entry - 8) { vu0_native_begin(s, r); }

  void at(u32 addr, u32 stalls = 0) {
    vu0_native_advance(s, (addr - pc) / 8, stalls);
    pc = addr;
  }
  // After the delay slot of a taken branch.
  void jump(u32 target) { pc = target - 8; }

  // VF00 and VI00 after the first pair; later pairs take them as constants.
  void constants() {
    std::memcpy(r.vf[0], kVf00, 16);
    r.vi[0] = 0;
  }

  void lq(u32* vf, u16 vi, u32 off) const {
    std::memcpy(vf, vu0_data + (((static_cast<u32>(vi) + off) * 16u) & 0xFF0u), 16);
  }
  void lq_w(u32* vf, u16 vi, u32 off) const {
    std::memcpy(vf + 3, vu0_data + (((static_cast<u32>(vi) + off) * 16u) & 0xFF0u) + 12, 4);
  }

#if defined(VU0N_WIDE) && defined(VU0N_X86)
  // A result's magnitude into hi_, over the lanes of k.
  VU0S_MEMBER void note(__m128i val, __mmask8 k) {
    const __m128i m = _mm_and_si128(val, vu0n_fast512::kw(vu0n_fast512::g_wide.mag));
    hi_ = k == 0xF ? _mm_max_epu32(hi_, m) : _mm_mask_max_epu32(hi_, k, hi_, m);
  }
  // Whether every result stayed below 2^127.
  VU0S_MEMBER bool in_range() const { return vu0n_fast512::below_big(hi_); }
#else
  bool in_range() const { return true; }
#endif

  // Deferred flags of a flag-setting result: the record of
  // vu0_native_defer_flags, with the sticky conditions gathered lane-wise
  // and moved into the aggregates only where they are used (`gather`).
  VU0S_MEMBER void defer(const u32* v, u32 mask) {
#if defined(VU0N_WIDE) && defined(VU0N_X86)
    const __m128i val = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __mmask8 k = vu0n_fast512::kKMask[mask & 15u];
    const __m128i mag = vu0n_fast512::kw(vu0n_fast512::g_wide.mag);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.flags.value), val);
    // Here over_ keeps the largest magnitude itself (gather tells the
    // overflow from it, and the end-of-run test takes it too), and low_ the
    // lowest one.
    const __m128i m = _mm_and_si128(val, mag);
    if (k == 0xF) {  // no mask register for a full mask
      low_ = _mm_min_epu32(low_, m);
      sign_ = _mm_or_si128(sign_, val);
      over_ = _mm_max_epu32(over_, m);
    } else {
      low_ = _mm_mask_min_epu32(low_, k, low_, m);
      sign_ = _mm_mask_or_epi32(sign_, k, sign_, val);
      over_ = _mm_mask_max_epu32(over_, k, over_, m);
    }
#elif defined(VU0N_X86)
    const __m128i val = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v));
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(vu0n_fast::kLanes[mask & 15u]));
    const __m128i mag = _mm_set1_epi32(0x7FFFFFFF);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(s.flags.value), val);
    zero_ = _mm_or_si128(
        zero_, _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(val, _mm_set1_epi32(0x7F800000)), _mm_setzero_si128()),
                             lanes));
    sign_ = _mm_or_si128(sign_, _mm_and_si128(val, lanes));
    over_ = _mm_or_si128(over_, _mm_and_si128(_mm_cmpeq_epi32(_mm_and_si128(val, mag), mag), lanes));
#else
    for (u32 k = 0; k < 4; ++k) {
      s.flags.value[k] = v[k];
      if ((mask & (8u >> k)) == 0) continue;
      const u32 e = (v[k] >> 23) & 0xFFu;
      const u32 m = v[k] & 0x7FFFFFFFu;
      s.sticky.min_exp = e < s.sticky.min_exp ? e : s.sticky.min_exp;
      s.sticky.bits_or |= v[k];
      s.sticky.max_mag = m > s.sticky.max_mag ? m : s.sticky.max_mag;
    }
#endif
    s.flags.field_mask = mask;
    s.flags.pending = 1;
  }

  // The gathered conditions into the aggregates: only whether a zero
  // exponent, a sign and the largest magnitude occurred counts there.
  VU0S_MEMBER void gather() {
#ifdef VU0N_X86
    if (_mm_movemask_epi8(zero_) != 0) s.sticky.min_exp = 0;
    if (_mm_movemask_ps(_mm_castsi128_ps(sign_)) != 0) s.sticky.bits_or |= 0x80000000u;
#if defined(VU0N_WIDE)
    const __m128i mag = vu0n_fast512::kw(vu0n_fast512::g_wide.mag);
    if (_mm_cmplt_epu32_mask(low_, vu0n_fast::k32(0x00800000u)) != 0) s.sticky.min_exp = 0;
    if (_mm_cmpeq_epi32_mask(over_, mag) != 0) s.sticky.max_mag = 0x7FFFFFFFu;
    hi_ = _mm_max_epu32(hi_, over_);
    low_ = _mm_set1_epi32(-1);
#else
    if (_mm_movemask_epi8(over_) != 0) s.sticky.max_mag = 0x7FFFFFFFu;
#endif
    zero_ = sign_ = over_ = _mm_setzero_si128();
#endif
  }

  // A result an FMAND reads: the pending result of the pair before is
  // committed first, then this one is entered in the MAC ring at its t.
  VU0S_MEMBER void eager(const u32* v, u32 mask) {
#if defined(VU0N_WIDE) && defined(VU0N_X86)
    note(vu0n_fast::load(v), vu0n_fast512::kKMask[mask & 15u]);
#endif
    gather();
    vu0_native_fold_sticky(s.flags, s.sticky);
    vu0_native_commit_flags(&r, &s.flags);
    vu0_native_flags_eager(r, s.mac, s.t, v, mask);
  }

  // The counted squaring loop of both programs (it feeds the aggregates).
  VU0S_MEMBER void square_loop(u16 vi09) {
    gather();
    vu0_native_square_loop(s, r, vi09);
  }

  u16 fmand(u16 vi_is) const { return vu0_native_fmand(s.mac, s.t, vi_is); }
  void clip(const u32* fs) { vu0_native_clip(r, s.clip, s.t, s.stalls, fs, kOne); }
  u16 fcand() const { return vu0_native_fcand(s.clip, vu0_native_clip_time(s), 0x3FFFFu); }

#if defined(VU0N_WIDE) && defined(VU0N_X86)
  VU0S_MEMBER void div_w(u32 d) { vu0_native_issue_q(r, s.q, vu0n_fast512::div_one(d)); }
#else
  void div_w(u32 d) { vu0_native_div(r, s.q, kOne, d); }
#endif
  void rsqrt(u32 radicand) { vu0_native_rsqrt(r, s.q, kOne, radicand); }
  u32 q_newest() { return vu0_native_q_newest(r, s.q); }
  u32 q_committed() const { return vu0_native_q_committed(r); }

  // The E pair at `e_addr` and its delay slot end the run.
  VU0S_MEMBER void end(VuRunResult& out, u32 e_addr) {
    gather();
    at(e_addr + 8);
    vu0_native_exit(s, r, out, e_addr, 0);
  }
};

// ---- FMAC steps: fast path in line, exact where an operand needs it ------------

// C false: no test per step (the wide build's first attempt at a run,
// vu0n_fast512); the other builds always test.
#if defined(VU0N_WIDE) && defined(VU0N_X86)
#define VU0S_STEP(name) VU0S_KERN::name<C>
#else
#define VU0S_STEP(name) VU0S_KERN::name
#endif
template <bool C = true>
VU0S_FN void mul_bc(u32* d, u32 mask, const u32* a, u32 k) {
#ifdef VU0N_X86
  VU0S_STEP(mul_bc_step)(d, mask, a, k);
#else
  vu0_native_mul_bc(d, mask, a, k);
#endif
}

template <bool C = true>
VU0S_FN void mul(u32* d, u32 mask, const u32* a, const u32* b) {
#ifdef VU0N_X86
  VU0S_STEP(mul_step)(d, mask, a, vu0n_fast::load(b));
#else
  vu0_native_mul(d, mask, a, b);
#endif
}

template <bool C = true>
VU0S_FN void madd_bc(u32* d, u32 mask, const u32* acc, const u32* a, u32 k) {
#ifdef VU0N_X86
  VU0S_STEP(madd_bc_step)(d, mask, acc, a, k, false);
#else
  vu0_native_madd_bc(d, mask, acc, a, k);
#endif
}

template <bool C = true>
VU0S_FN void madd(u32* d, u32 mask, const u32* acc, const u32* a, const u32* b) {
#ifdef VU0N_X86
  VU0S_STEP(madd_step)(d, mask, acc, a, vu0n_fast::load(b), false);
#else
  vu0_native_madd(d, mask, acc, a, b);
#endif
}

template <bool C = true>
VU0S_FN void add(u32* d, u32 mask, const u32* a, const u32* b) {
#ifdef VU0N_X86
  VU0S_STEP(add_step)(d, mask, vu0n_fast::load(a), vu0n_fast::load(b));
#else
  vu0_native_add(d, mask, a, b);
#endif
}

template <bool C = true>
VU0S_FN void add_bc(u32* d, u32 mask, const u32* a, u32 k) {
#ifdef VU0N_X86
  VU0S_STEP(add_step)(d, mask, vu0n_fast::load(a), vu0n_fast::k32(k));
#else
  vu0_native_add_bc(d, mask, a, k);
#endif
}

// The sign of b flips before the add, as SUB does it.
template <bool C = true>
VU0S_FN void sub(u32* d, u32 mask, const u32* a, const u32* b) {
#ifdef VU0N_X86
  VU0S_STEP(add_step)(d, mask, vu0n_fast::load(a),
                      _mm_xor_si128(vu0n_fast::load(b), vu0n_fast::c(vu0n_fast::kSignC)));
#else
  vu0_native_sub(d, mask, a, b);
#endif
}

#if defined(VU0N_WIDE) && defined(VU0N_X86)
// A broadcast operand already in a vector register: lane<L>(v) of a register
// the run has just written stays in host registers, where its word would go
// through memory.
template <bool C = true>
VU0S_FN void mul_bc(u32* d, u32 mask, const u32* a, __m128i k) {
  VU0S_KERN::mul_step<C>(d, mask, a, k);
}
template <bool C = true>
VU0S_FN void madd_bc(u32* d, u32 mask, const u32* acc, const u32* a, __m128i k) {
  VU0S_KERN::madd_step<C>(d, mask, acc, a, k, false);
}
template <bool C = true>
VU0S_FN void add_bc(u32* d, u32 mask, const u32* a, __m128i k) {
  VU0S_KERN::add_step<C>(d, mask, vu0n_fast::load(a), k);
}
using Bc = __m128i;
template <int L>
VU0S_FN __m128i lane(const u32* v) {
  return _mm_shuffle_epi32(vu0n_fast::load(v), L * 0x55);
}
#else
using Bc = u32;
template <int L>
VU0S_FN u32 lane(const u32* v) {
  return v[L];
}
#endif
#undef VU0S_STEP

using vu0n_fast::put_lane;
using vu0n_fast::put_xyz;

// Lane rules: no flags, integer code.
#ifdef VU0N_X86
VU0S_FN void max_bc(u32* d, u32 mask, const u32* a, u32 k) { vu0n_fast::max_bc(d, mask, a, k); }
VU0S_FN void mini_bc(u32* d, u32 mask, const u32* a, u32 k) { vu0n_fast::mini_bc(d, mask, a, k); }
VU0S_FN void ftoi0(u32* d) { vu0n_fast::ftoi<0>(d, 15); }
VU0S_FN void ftoi4(u32* d) { vu0n_fast::ftoi<4>(d, 15); }
#else
inline void max_bc(u32* d, u32 mask, const u32* a, u32 k) {
  for (u32 i = 0; i < 4; ++i)
    if (mask & (8u >> i)) d[i] = vu0n::max(a[i], k);
}
inline void mini_bc(u32* d, u32 mask, const u32* a, u32 k) {
  for (u32 i = 0; i < 4; ++i)
    if (mask & (8u >> i)) d[i] = vu0n::mini(a[i], k);
}
inline void ftoi0(u32* d) {
  for (u32 i = 0; i < 4; ++i) d[i] = vu0n::ftoi0(d[i]);
}
inline void ftoi4(u32* d) {
  for (u32 i = 0; i < 4; ++i) d[i] = vu0n::ftoi4(d[i]);
}
#endif

// ---- the code both programs share ----------------------------------------------

// The normal product of one bone: ((VF12 x v.x) + VF13 x v.y) + VF14 x v.z.
template <bool C>
VU0S_FN void normal_product(Run& p, u32* d, const u32* v) {
  VuRegs& r = p.r;
  mul_bc<C>(r.acc, XYZW, r.vf[12], lane<0>(v));
  p.defer(r.acc, XYZW);
  madd_bc<C>(r.acc, XYZW, r.acc, r.vf[13], lane<1>(v));
  p.defer(r.acc, XYZW);
  madd_bc<C>(d, XYZW, r.acc, r.vf[14], lane<2>(v));
  p.defer(d, XYZW);
}

// ACC := the first three terms of the position product with VF15-VF17.
template <bool C>
VU0S_FN void acc_term(Run& p, const u32* src, Bc k, bool first) {
  VuRegs& r = p.r;
  if (first) {
    mul_bc<C>(r.acc, XYZW, src, k);
  } else {
    madd_bc<C>(r.acc, XYZW, r.acc, src, k);
  }
  p.defer(r.acc, XYZW);
}

template <bool C>
VU0S_FN void madd_w(Run& p, u32* d, const u32* pos) {
  VuRegs& r = p.r;
  madd_bc<C>(d, XYZW, r.acc, r.vf[18], lane<3>(pos));
  p.defer(d, XYZW);
}

template <bool C>
VU0S_FN void add_into(Run& p, u32* d, const u32* b) {
  add<C>(d, XYZW, d, b);
  p.defer(d, XYZW);
}

// The head of both programs at `base`, up to their join at base + 0x130:
// one vertex blended over one to four bones (matrix addresses in VI2-VI5, a
// zero one ends the blend; weights in VF26-VF29), the normal in VF25, the
// position in VF22 and VF21. VF15 loads quadword `rows` of a bone matrix
// (VF16-VF18 the next three: 0 at 0x250, 4 at 0x750). No flag is read here,
// so the pairs are counted where the code is plainest.
template <bool C>
VU0S_FN void skin(Run& p, u32 base, u32 rows) {
  VuRegs& r = p.r;
  u32(&vf)[32][4] = r.vf;
  u16* vi = r.vi;
  const u32 join = base + 0x130;

  // ---- set-up and bone 1 ----
  p.at(base);  // the one pair that sees VF00 as stored at entry
  mul_bc<C>(vf[1], XYZW, vf[0], lane<0>(vf[0]));
  p.defer(vf[1], XYZW);
  p.lq(vf[12], vi[2], 4);
  p.constants();
  p.at(base + 0x10);
  p.lq(vf[13], vi[2], 5);
  p.lq(vf[14], vi[2], 6);
  p.at(base + 0x18);  // VF00 x VF00.x: four +0
  std::memcpy(vf[21], kZero, 16);
  p.defer(vf[21], XYZW);
  p.lq(vf[15], vi[2], rows);
  p.at(base + 0x30);
  p.lq(vf[16], vi[2], rows + 1);
  p.lq(vf[17], vi[2], rows + 2);
  normal_product<C>(p, vf[25], vf[2]);
  p.lq(vf[18], vi[2], rows + 3);
  p.at(base + 0x48);
  acc_term<C>(p, vf[15], lane<0>(vf[26]), true);
  p.lq(vf[12], vi[3], 4);
  acc_term<C>(p, vf[16], lane<1>(vf[26]), false);
  p.lq(vf[13], vi[3], 5);
  acc_term<C>(p, vf[17], lane<2>(vf[26]), false);
  const bool one = vi[3] == 0;
  p.at(base + 0x50);  // delay slot, both outcomes
  madd_w<C>(p, vf[22], vf[26]);
  p.lq(vf[14], vi[3], 6);
  if (one) {
    p.jump(join);
    return;
  }

  // ---- bone 2 ----
  p.at(base + 0x70);
  p.lq(vf[15], vi[3], rows);
  p.lq(vf[16], vi[3], rows + 1);
  p.lq(vf[17], vi[3], rows + 2);
  normal_product<C>(p, vf[19], vf[3]);
  p.lq(vf[18], vi[3], rows + 3);
  p.at(base + 0x90);
  acc_term<C>(p, vf[15], lane<0>(vf[27]), true);
  p.lq(vf[12], vi[4], 4);
  acc_term<C>(p, vf[16], lane<1>(vf[27]), false);
  p.lq(vf[13], vi[4], 5);
  acc_term<C>(p, vf[17], lane<2>(vf[27]), false);
  p.lq(vf[14], vi[4], 6);
  add_into<C>(p, vf[25], vf[19]);
  {
    const bool two = vi[4] == 0;
    p.at(base + 0x98);
    madd_w<C>(p, vf[21], vf[27]);
    if (two) {
      p.jump(join);
      return;
    }
  }

  // ---- bone 3 ----
  p.at(base + 0xE0);
  normal_product<C>(p, vf[19], vf[4]);
  p.lq(vf[15], vi[4], rows);
  p.lq(vf[16], vi[4], rows + 1);
  p.lq(vf[17], vi[4], rows + 2);
  add_into<C>(p, vf[22], vf[21]);
  p.lq(vf[18], vi[4], rows + 3);
  acc_term<C>(p, vf[15], lane<0>(vf[28]), true);
  p.lq(vf[12], vi[5], 4);
  acc_term<C>(p, vf[16], lane<1>(vf[28]), false);
  p.lq(vf[13], vi[5], 5);
  acc_term<C>(p, vf[17], lane<2>(vf[28]), false);
  p.lq(vf[14], vi[5], 6);
  add_into<C>(p, vf[25], vf[19]);
  {
    const bool three = vi[5] == 0;
    madd_w<C>(p, vf[21], vf[28]);
    if (three) {
      p.jump(join);
      return;
    }
  }

  // ---- bone 4 ----
  p.at(base + 0x128);
  normal_product<C>(p, vf[19], vf[5]);
  p.lq(vf[15], vi[5], rows);
  p.lq(vf[16], vi[5], rows + 1);
  p.lq(vf[17], vi[5], rows + 2);
  add_into<C>(p, vf[22], vf[21]);
  p.lq(vf[18], vi[5], rows + 3);
  acc_term<C>(p, vf[15], lane<0>(vf[29]), true);
  acc_term<C>(p, vf[16], lane<1>(vf[29]), false);
  add_into<C>(p, vf[25], vf[19]);
  acc_term<C>(p, vf[17], lane<2>(vf[29]), false);
  madd_w<C>(p, vf[21], vf[29]);
}

// The front path's reflection and clip test, the same in both programs from
// `a` (0x478 at 0x250, 0x980 at 0x750): the reflection of VF26 in VF16, VF22
// by Q, the clip vector VF23 and its judgement, the specular base in VF24.x,
// VI7 := 0xFF and VI9 := the low byte of VI6 less one.
template <bool C>
VU0S_FN void reflect_and_clip(Run& p, u32 a) {
  VuRegs& r = p.r;
  u32(&vf)[32][4] = r.vf;
  u16* vi = r.vi;

  p.at(a + 0x00);
  mul<C>(vf[16], YZ, vf[25], vf[26]);
  p.defer(vf[16], YZ);
  p.at(a + 0x10);
  add<C>(vf[17], XYZ, vf[25], vf[25]);
  p.defer(vf[17], XYZ);
  p.at(a + 0x18);
  mul_bc<C>(r.acc, X, vf[25], lane<0>(vf[26]));
  p.defer(r.acc, X);
  p.div_w(vf[22][3]);  // Q3; the Q before it becomes visible
  p.at(a + 0x20);
  madd_bc<C>(r.acc, X, r.acc, vf[1], lane<1>(vf[16]));
  p.defer(r.acc, X);
  p.at(a + 0x28);
  madd_bc<C>(vf[16], X, r.acc, vf[1], lane<2>(vf[16]));
  p.defer(vf[16], X);
  p.at(a + 0x30);
  put_lane<3>(vf[22], kOne);
  p.at(a + 0x38);
  mul_bc<C>(vf[22], XYZ, vf[22], p.q_committed());  // Q3 still pending
  p.defer(vf[22], XYZ);
  p.at(a + 0x40);
  {
    sub<C>(r.acc, XYZ, vf[0], vf[26]);
    p.defer(r.acc, XYZ);
  }
  p.at(a + 0x48);
  madd_bc<C>(vf[16], XYZ, r.acc, vf[17], lane<0>(vf[16]));
  p.defer(vf[16], XYZ);
  p.at(a + 0x50);
  put_xyz(r.acc, kMinusOnes);
  p.defer(kMinusOnes, XYZ);
  p.at(a + 0x58);
  madd<C>(vf[23], XYZ, r.acc, vf[22], vf[31]);
  p.defer(vf[23], XYZ);
  p.at(a + 0x60);
  mul_bc<C>(vf[22], Z, vf[7], p.q_newest());  // Q3
  p.defer(vf[22], Z);

  p.at(a + 0x68);
  mul_bc<C>(r.acc, X, vf[12], lane<0>(vf[16]));
  p.defer(r.acc, X);
  p.at(a + 0x70);
  madd_bc<C>(r.acc, X, r.acc, vf[13], lane<1>(vf[16]));
  p.defer(r.acc, X);
  vi[7] = 0xFF;
  p.at(a + 0x78);  // read by the FMAND that follows
  madd_bc<C>(vf[24], X, r.acc, vf[14], lane<2>(vf[16]));
  p.eager(vf[24], X);
  vi[9] = static_cast<u16>(vi[6] & 0xFF);
  p.at(a + 0x80);
  p.clip(vf[23]);
  vi[9] = static_cast<u16>(vi[9] - 1);
}

}  // namespace VU0S_NS

#if defined(VU0N_WIDE) && defined(VU0N_X86)
namespace vu0shade = VU0S_NS;
#endif
