#pragma once
// The VU arithmetic every native VU1 program computes with. Values travel as
// 32-bit patterns; each function gives the word the table-driven interpreter
// leaves for the same instruction. Scalar forms work on one field, the
// four-lane forms (suffix _v) on a whole register and give the same words.
//
// Field masks use the instruction encoding: x 8, y 4, z 2, w 1.
// Timing stays with each program: which flag value a test sees and when a
// quotient reaches Q follow that program's microcode; the kit gives values.
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/types.h"
#include "vu/vu_efu.h"
#include "vu/vu_regs.h"

// VU1K_PORTABLE builds the plain lane-by-lane forms on any host.
#if !defined(VU1K_PORTABLE) && (defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2))
#include <emmintrin.h>
#define VU1K_SSE2 1
#else
#define VU1K_SSE2 0
#endif

// Where the native VU1 programs' runtime calls go. By default the plain
// runtime functions; a test points them at recorders.
struct Vu1NativeCalls {
  void (*kick)(u32 vu, u32 qaddr);
  u32 (*xtop)(u32 vu);
  void (*start_deferred)(u32 vu, u64 entry);
};
extern Vu1NativeCalls vu1_native_io;

namespace vu1k {

inline constexpr u32 kSign = 0x80000000u;
inline constexpr u32 kMag = 0x7FFFFFFFu;
inline constexpr u32 kFltMax = 0x7F7FFFFFu;
inline constexpr u32 kOne = 0x3F800000u;
// ERLENG (and the other reciprocals) of a zero length.
inline constexpr u32 kEfuHuge = 0x7F7FC99Eu;
// Status bits: I (invalid) 4, D (divide by zero) 5.
inline constexpr u32 kStatusI = 0x10u;
inline constexpr u32 kStatusD = 0x20u;

inline float f(u32 v) { return std::bit_cast<float>(v); }
inline u32 u(float x) { return std::bit_cast<u32>(x); }

// ---- operand and result condition -------------------------------------------------

// Exponent 255 reads as the largest magnitude, exponent 0 as a signed zero.
inline constexpr u32 cond(u32 v) {
  const u32 m = v & kMag;
  const u32 s = v & kSign;
  if (m >= 0x7F800000u) return s | kFltMax;
  if (m < 0x00800000u) return s;
  return v;
}
// Exponent 0 as a signed zero, exponent 255 kept (DIV's operands).
inline constexpr u32 flush(u32 v) { return (v & 0x7F800000u) == 0 ? (v & kSign) : v; }

// ---- arithmetic --------------------------------------------------------------------

inline u32 add(u32 a, u32 b) { return cond(u(f(cond(a)) + f(cond(b)))); }
inline u32 sub(u32 a, u32 b) { return cond(u(f(cond(a)) - f(cond(b)))); }
inline u32 mul(u32 a, u32 b) { return cond(u(f(cond(a)) * f(cond(b)))); }
// acc + a * b and acc - a * b, the product conditioned first.
inline u32 madd(u32 acc, u32 a, u32 b) { return add(acc, mul(a, b)); }
inline u32 msub(u32 acc, u32 a, u32 b) { return sub(acc, mul(a, b)); }

// ---- conversions -------------------------------------------------------------------

// Truncating, 0x7FFFFFFF at 2^31 or more, 0x80000000 below -2^31.
template <u32 Shift>
inline constexpr u32 ftoi(u32 v) {
  const u32 c = cond(v);
  const u32 e = (c >> 23) & 0xFFu;
  if (e == 0 || e + Shift < 127) return 0;
  if (e + Shift >= 158) return (c & kSign) ? 0x80000000u : 0x7FFFFFFFu;
  const u32 m = (c & 0x7FFFFFu) | 0x800000u;
  const u32 es = e + Shift;
  const u32 r = es >= 150 ? (m << (es - 150)) : (m >> (150 - es));
  return (c & kSign) ? 0u - r : r;
}
inline constexpr u32 ftoi0(u32 v) { return ftoi<0>(v); }
inline constexpr u32 ftoi4(u32 v) { return ftoi<4>(v); }
inline constexpr u32 ftoi12(u32 v) { return ftoi<12>(v); }
inline constexpr u32 ftoi15(u32 v) { return ftoi<15>(v); }

// The nearest float toward zero, then scaled by 2^-Shift exactly.
template <u32 Shift>
inline u32 itof(u32 v) {
  const i32 i = static_cast<i32>(v);
  const u32 a = i < 0 ? 0u - v : v;
  if (a == 0) return 0;
  // Keep the top 24 significant bits of the magnitude: truncation.
  const int width = 32 - std::countl_zero(a);
  const u32 t = width > 24 ? a & ~((1u << (width - 24)) - 1u) : a;
  float r = static_cast<float>(t);  // exact
  if constexpr (Shift != 0) r *= 1.0f / static_cast<float>(1u << Shift);
  return u(r) | (i < 0 ? kSign : 0u);
}
inline u32 itof0(u32 v) { return itof<0>(v); }
inline u32 itof4(u32 v) { return itof<4>(v); }
inline u32 itof12(u32 v) { return itof<12>(v); }
inline u32 itof15(u32 v) { return itof<15>(v); }

// ---- division ----------------------------------------------------------------------

// Exact widening: exponent 255 is an ordinary exponent.
inline double widen(u32 v) {
  const u32 e = (v >> 23) & 0xFFu;
  const u64 s = static_cast<u64>(v & kSign) << 32;
  if (e == 0) return std::bit_cast<double>(s);
  return std::bit_cast<double>(s | (static_cast<u64>(e + 0x380u) << 52) | (static_cast<u64>(v & 0x7FFFFFu) << 29));
}
// Truncating narrowing: 0x480 and up saturate, below 0x381 a signed zero.
inline u32 narrow(double d) {
  const u64 bits = std::bit_cast<u64>(d);
  const u32 e = static_cast<u32>(bits >> 52) & 0x7FFu;
  const u32 s = static_cast<u32>(bits >> 32) & kSign;
  if (e >= 0x480u) return s | kMag;
  if (e < 0x381u) return s;
  return s | static_cast<u32>(((bits & 0x7FFFFFFFFFFFFFFFull) >> 29) - (u64{0x380} << 23));
}
// a / b for Q; replaces status bits I and D (I clear, D on a zero divisor).
inline u32 div(u32 a, u32 b, u32& status) {
  a = flush(a);
  b = flush(b);
  if ((b & kMag) == 0) {
    status = (status & ~0x30u) | kStatusD;
    return ((a ^ b) & kSign) | kMag;
  }
  status &= ~0x30u;
  if ((a & kMag) == 0) return (a ^ b) & kSign;
  return narrow(widen(a) / widen(b));
}

// ---- comparisons: CLIP, MINI, MAX ------------------------------------------------

// 0 for exponent 0, else the magnitude, negated for a set sign.
inline constexpr i32 key(u32 v) {
  if ((v & 0x7F800000u) == 0) return 0;
  const i32 m = static_cast<i32>(v & kMag);
  return (v & kSign) ? -m : m;
}
inline constexpr u32 mini(u32 a, u32 b) { return key(a) > key(b) ? b : a; }
inline constexpr u32 max(u32 a, u32 b) { return key(a) < key(b) ? b : a; }
// MAX against VF00.x: only a negative field with a non-zero exponent changes.
inline constexpr u32 max0(u32 a) { return key(a) < 0 ? 0u : a; }

// Six judgement bits of x, y, z against |w|: x > +w bit 0, x < -w bit 1, ...
inline constexpr u32 clip_judge(u32 x, u32 y, u32 z, u32 w) {
  const i32 lim = key(w & kMag);
  const i32 kx = key(x), ky = key(y), kz = key(z);
  return static_cast<u32>(kx > lim) | static_cast<u32>(kx < -lim) << 1 | static_cast<u32>(ky > lim) << 2 |
         static_cast<u32>(ky < -lim) << 3 | static_cast<u32>(kz > lim) << 4 | static_cast<u32>(kz < -lim) << 5;
}
inline constexpr u32 clip_next(u32 clip, u32 judge) { return ((clip << 6) & 0xFFFFC0u) | judge; }
inline constexpr u32 clip(u32 old, const u32* v, u32 w) { return clip_next(old, clip_judge(v[0], v[1], v[2], w)); }

// ---- EFU ---------------------------------------------------------------------------

inline u32 erleng(u32 x, u32 y, u32 z) {
  const float fx = f(cond(x)), fy = f(cond(y)), fz = f(cond(z));
  const float s = fz * fz + (fx * fx + fy * fy);
  const float l = std::sqrt(s);
  return l == 0.0f ? kEfuHuge : u(1.0f / l);
}
inline u32 eatanxy(u32 x, u32 y) { return u(vu_efu::atan2(f(cond(y)), f(cond(x)))); }
inline u32 eatanxz(u32 x, u32 z) { return u(vu_efu::atan2(f(cond(z)), f(cond(x)))); }

// ---- MAC and status ----------------------------------------------------------------

// MAC and status after an operation wrote res (conditioned) under mask.
inline void mac_status(VuRegs& r, const u32* res, u32 mask) {
  u32 mac = 0;
  for (u32 i = 0; i < 4; ++i) {
    if (!(mask & (8u >> i))) continue;
    const u32 v = res[i];
    const u32 bit = 3u - i;  // x on the highest bit of each group
    if ((v & 0x7F800000u) == 0) mac |= 1u << bit;
    if (v & kSign) mac |= 1u << (bit + 4);
    if ((v & kMag) == kMag) mac |= 1u << (bit + 12);
  }
  r.mac = mac;
  const u32 nw = ((mac & 0x000Fu) ? 1u : 0u) | ((mac & 0x00F0u) ? 2u : 0u) | ((mac & 0xF000u) ? 8u : 0u);
  r.status = (r.status & 0xFF0u) | nw | (nw << 6);
}

// ---- field masks and whole registers -------------------------------------------

inline void write_masked(u32* dst, const u32* src, u32 mask) {
  for (u32 i = 0; i < 4; ++i)
    if (mask & (8u >> i)) dst[i] = src[i];
}
inline void copy4(u32* dst, const u32* src) { std::memcpy(dst, src, 16); }

// ---- integer registers and data memory --------------------------------------

inline constexpr u16 vi_add(u16 a, u16 b) { return static_cast<u16>(a + b); }
inline constexpr u16 vi_sub(u16 a, u16 b) { return static_cast<u16>(a - b); }
inline constexpr u16 vi_addi(u16 a, i32 imm) { return static_cast<u16>(a + static_cast<u32>(imm)); }
inline constexpr u16 vi_and(u16 a, u16 b) { return static_cast<u16>(a & b); }
inline constexpr u16 vi_or(u16 a, u16 b) { return static_cast<u16>(a | b); }

// Byte address of a quadword access: wraps inside the 16 KB.
inline constexpr u32 addr(u32 vi, i32 off) { return (vi * 16u + static_cast<u32>(off) * 16u) & 0x3FF0u; }
inline u32* qw(u8* data, u32 vi, i32 off) { return reinterpret_cast<u32*>(data + addr(vi, off)); }
inline const u32* qw(const u8* data, u32 vi, i32 off) { return reinterpret_cast<const u32*>(data + addr(vi, off)); }
inline void lq(u32* dst, const u8* data, u32 vi, i32 off, u32 mask = 15) { write_masked(dst, qw(data, vi, off), mask); }
inline void sq(u8* data, u32 vi, i32 off, const u32* src, u32 mask = 15) { write_masked(qw(data, vi, off), src, mask); }
// ILW of field (0 x ... 3 w): the low 16 bits of that word.
inline u16 ilw(const u8* data, u32 vi, i32 off, u32 field) { return static_cast<u16>(qw(data, vi, off)[field & 3]); }
// ISW: the VI value zero-extended into every field of the mask.
inline void isw(u8* data, u32 vi, i32 off, u32 mask, u16 value) {
  u32* q = qw(data, vi, off);
  for (u32 i = 0; i < 4; ++i)
    if (mask & (8u >> i)) q[i] = value;
}
inline u16 mtir(u32 field) { return static_cast<u16>(field); }
inline u32 mfir(u16 vi) { return static_cast<u32>(static_cast<i32>(static_cast<i16>(vi))); }

// ---- runtime calls ---------------------------------------------------------------

inline void kick(u16 vi) { vu1_native_io.kick(1, vi); }
inline u16 xtop() { return static_cast<u16>(vu1_native_io.xtop(1)); }
inline void start_deferred(u64 entry) { vu1_native_io.start_deferred(1, entry); }

// ---- four lanes --------------------------------------------------------------------

#if VU1K_SSE2
using V = __m128i;
inline V load_v(const u32* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void store_v(u32* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline V splat_v(u32 x) { return _mm_set1_epi32(static_cast<int>(x)); }
inline V make_v(u32 x, u32 y, u32 z, u32 w) {
  return _mm_setr_epi32(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z), static_cast<int>(w));
}
inline u32 lane_v(V v, u32 i) {
  alignas(16) u32 t[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(t), v);
  return t[i & 3];
}
// All-ones lanes of a field mask (x 8, y 4, z 2, w 1).
inline V lanes_of_mask(u32 mask) {
  return make_v((mask & 8) ? ~0u : 0u, (mask & 4) ? ~0u : 0u, (mask & 2) ? ~0u : 0u, (mask & 1) ? ~0u : 0u);
}
inline V select_v(V keep_mask, V a, V b) {
  return _mm_or_si128(_mm_and_si128(keep_mask, a), _mm_andnot_si128(keep_mask, b));
}
// New fields under mask, the old ones bit for bit elsewhere.
inline V masked_v(V old, V nw, u32 mask) { return select_v(lanes_of_mask(mask), nw, old); }

// min_ps returns its second operand for a NaN first one, so every exponent
// 255 pattern becomes FLT_MAX; compares see denormals as they are (MXCSR is
// never changed).
inline V cond_v(V v) {
  const V m = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(kMag)));
  const V sign = _mm_xor_si128(v, m);
  const __m128 mf = _mm_castsi128_ps(m);
  const __m128 clamped = _mm_min_ps(mf, _mm_castsi128_ps(_mm_set1_epi32(static_cast<int>(kFltMax))));
  const __m128 tiny = _mm_cmplt_ps(mf, _mm_castsi128_ps(_mm_set1_epi32(0x00800000)));
  return _mm_or_si128(sign, _mm_castps_si128(_mm_andnot_ps(tiny, clamped)));
}
inline __m128 fv(V v) { return _mm_castsi128_ps(v); }
inline V iv(__m128 v) { return _mm_castps_si128(v); }
inline V add_v(V a, V b) { return cond_v(iv(_mm_add_ps(fv(cond_v(a)), fv(cond_v(b))))); }
inline V sub_v(V a, V b) { return cond_v(iv(_mm_sub_ps(fv(cond_v(a)), fv(cond_v(b))))); }
inline V mul_v(V a, V b) { return cond_v(iv(_mm_mul_ps(fv(cond_v(a)), fv(cond_v(b))))); }
inline V madd_v(V acc, V a, V b) { return add_v(acc, mul_v(a, b)); }
inline V msub_v(V acc, V a, V b) { return sub_v(acc, mul_v(a, b)); }
// Operands already conditioned (a result of the kit or a conditioned load)
// skip the operand step; the words are the same.
inline V add_cv(V a, V b) { return cond_v(iv(_mm_add_ps(fv(a), fv(b)))); }
inline V sub_cv(V a, V b) { return cond_v(iv(_mm_sub_ps(fv(a), fv(b)))); }
inline V mul_cv(V a, V b) { return cond_v(iv(_mm_mul_ps(fv(a), fv(b)))); }
inline V madd_cv(V acc, V a, V b) { return add_cv(acc, mul_cv(a, b)); }
inline V msub_cv(V acc, V a, V b) { return sub_cv(acc, mul_cv(a, b)); }
// Broadcast of one field (0 x ... 3 w) to four lanes.
template <int F>
inline V bc_v(V v) {
  return _mm_shuffle_epi32(v, _MM_SHUFFLE(F, F, F, F));
}

// No condition step: scaling by 2^Shift is exact below overflow, a denormal
// truncates to 0 either way, and cvttps2dq gives 0x80000000 for NaN, for
// infinity and for 2^31 and up. Non-negative lanes there (the unordered
// compare includes NaN) flip to 0x7FFFFFFF.
template <u32 Shift>
inline V ftoi_v(V v) {
  __m128 x = fv(v);
  if constexpr (Shift != 0) x = _mm_mul_ps(x, _mm_set1_ps(static_cast<float>(1u << Shift)));
  const V t = _mm_cvttps_epi32(x);
  const V over = iv(_mm_cmpnlt_ps(x, _mm_set1_ps(2147483648.0f)));
  return _mm_xor_si128(t, _mm_andnot_si128(_mm_srai_epi32(v, 31), over));
}
inline V ftoi0_v(V v) { return ftoi_v<0>(v); }
inline V ftoi4_v(V v) { return ftoi_v<4>(v); }
inline V ftoi12_v(V v) { return ftoi_v<12>(v); }
inline V ftoi15_v(V v) { return ftoi_v<15>(v); }

template <u32 Shift>
inline V itof_v(V i) {
  // cvtdq2ps rounds to nearest; step one pattern back toward zero where it
  // went away from zero. hi + lo == i exactly and f - hi is exact, so r is
  // the exact rounding error i - f.
  const __m128 fl = _mm_cvtepi32_ps(i);
  const V lo_i = _mm_and_si128(i, _mm_set1_epi32(0xFF));
  const __m128 hi = _mm_cvtepi32_ps(_mm_sub_epi32(i, lo_i));
  const __m128 r = _mm_sub_ps(_mm_cvtepi32_ps(lo_i), _mm_sub_ps(fl, hi));
  const V away = iv(_mm_cmplt_ps(_mm_mul_ps(r, fl), _mm_setzero_ps()));
  V bits = _mm_add_epi32(iv(fl), away);
  if constexpr (Shift != 0) bits = iv(_mm_mul_ps(fv(bits), _mm_set1_ps(1.0f / static_cast<float>(1u << Shift))));
  return bits;
}
inline V itof0_v(V v) { return itof_v<0>(v); }
inline V itof4_v(V v) { return itof_v<4>(v); }
inline V itof12_v(V v) { return itof_v<12>(v); }
inline V itof15_v(V v) { return itof_v<15>(v); }

inline V key_v(V v) {
  const V m = _mm_and_si128(v, _mm_set1_epi32(static_cast<int>(kMag)));
  const V neg = _mm_srai_epi32(v, 31);
  const V k = _mm_sub_epi32(_mm_xor_si128(m, neg), neg);
  return _mm_and_si128(k, _mm_cmpgt_epi32(m, _mm_set1_epi32(0x007FFFFF)));
}
inline V mini_v(V a, V b) { return select_v(_mm_cmpgt_epi32(key_v(a), key_v(b)), b, a); }
inline V max_v(V a, V b) { return select_v(_mm_cmplt_epi32(key_v(a), key_v(b)), b, a); }
// Only a set sign with a non-zero exponent loses.
inline V max0_v(V a) {
  const V zero_exp = _mm_cmpeq_epi32(_mm_and_si128(a, _mm_set1_epi32(0x7F800000)), _mm_setzero_si128());
  return _mm_andnot_si128(_mm_andnot_si128(zero_exp, _mm_srai_epi32(a, 31)), a);
}
inline V abs_v(V a) { return _mm_and_si128(a, _mm_set1_epi32(static_cast<int>(kMag))); }
inline V and_v(V a, V b) { return _mm_and_si128(a, b); }

// Judgement bits of lanes x, y, z against |w| of the reference.
inline u32 clip_judge_v(V v, u32 w) {
  const V lim = splat_v(static_cast<u32>(key(w & kMag)));
  const V k = key_v(v);
  const u32 gt = static_cast<u32>(_mm_movemask_ps(fv(_mm_cmpgt_epi32(k, lim)))) & 7u;
  const u32 lt =
      static_cast<u32>(_mm_movemask_ps(fv(_mm_cmplt_epi32(k, _mm_sub_epi32(_mm_setzero_si128(), lim))))) & 7u;
  const auto spread = [](u32 b) { return (b & 1u) | ((b & 2u) << 1) | ((b & 4u) << 2); };
  return spread(gt) | (spread(lt) << 1);
}
#else
// Portable four lanes: the scalar rules lane by lane.
struct V {
  u32 l[4];
};
inline V load_v(const u32* p) {
  V v;
  std::memcpy(v.l, p, 16);
  return v;
}
inline void store_v(u32* p, V v) { std::memcpy(p, v.l, 16); }
inline V splat_v(u32 x) { return V{{x, x, x, x}}; }
inline V make_v(u32 x, u32 y, u32 z, u32 w) { return V{{x, y, z, w}}; }
inline u32 lane_v(V v, u32 i) { return v.l[i & 3]; }
inline V masked_v(V old, V nw, u32 mask) {
  for (u32 i = 0; i < 4; ++i)
    if (mask & (8u >> i)) old.l[i] = nw.l[i];
  return old;
}
#define VU1K_LANES1(name, fn)      \
  inline V name(V a) {             \
    for (u32 & x : a.l) x = fn(x); \
    return a;                      \
  }
#define VU1K_LANES2(name, fn)                                \
  inline V name(V a, V b) {                                  \
    for (u32 i = 0; i < 4; ++i) a.l[i] = fn(a.l[i], b.l[i]); \
    return a;                                                \
  }
VU1K_LANES1(cond_v, cond)
VU1K_LANES2(add_v, add)
VU1K_LANES2(sub_v, sub)
VU1K_LANES2(mul_v, mul)
VU1K_LANES2(add_cv, add)
VU1K_LANES2(sub_cv, sub)
VU1K_LANES2(mul_cv, mul)
VU1K_LANES2(mini_v, mini)
VU1K_LANES2(max_v, max)
VU1K_LANES1(max0_v, max0)
VU1K_LANES1(ftoi0_v, ftoi0)
VU1K_LANES1(ftoi4_v, ftoi4)
VU1K_LANES1(ftoi12_v, ftoi12)
VU1K_LANES1(ftoi15_v, ftoi15)
VU1K_LANES1(itof0_v, itof0)
VU1K_LANES1(itof4_v, itof4)
VU1K_LANES1(itof12_v, itof12)
VU1K_LANES1(itof15_v, itof15)
#undef VU1K_LANES1
#undef VU1K_LANES2
inline V madd_v(V acc, V a, V b) { return add_v(acc, mul_v(a, b)); }
inline V msub_v(V acc, V a, V b) { return sub_v(acc, mul_v(a, b)); }
inline V madd_cv(V acc, V a, V b) { return add_v(acc, mul_v(a, b)); }
inline V msub_cv(V acc, V a, V b) { return sub_v(acc, mul_v(a, b)); }
inline V abs_v(V a) {
  for (u32& x : a.l) x &= kMag;
  return a;
}
inline V and_v(V a, V b) {
  for (u32 i = 0; i < 4; ++i) a.l[i] &= b.l[i];
  return a;
}
template <int F>
inline V bc_v(V v) {
  return splat_v(v.l[F]);
}
inline u32 clip_judge_v(V v, u32 w) { return clip_judge(v.l[0], v.l[1], v.l[2], w); }
inline V key_v(V v) {
  for (u32& x : v.l) x = static_cast<u32>(key(x));
  return v;
}
#endif

// Whole-register helpers over VuRegs fields.
inline V vf_v(const VuRegs& r, u32 n) { return load_v(r.vf[n]); }
inline void set_vf_v(VuRegs& r, u32 n, V v, u32 mask = 15) { store_v(r.vf[n], masked_v(load_v(r.vf[n]), v, mask)); }
inline V lq_v(const u8* data, u32 vi, i32 off) { return load_v(qw(data, vi, off)); }
inline void sq_v(u8* data, u32 vi, i32 off, V v, u32 mask = 15) {
  u32* q = qw(data, vi, off);
  store_v(q, masked_v(load_v(q), v, mask));
}

}  // namespace vu1k
