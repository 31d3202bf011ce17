#pragma once
// COP1 arithmetic as the console computes it: no infinities, NaNs or
// denormals, exponent 255 is an ordinary number, overflow clamps to the
// largest magnitude, underflow flushes to a signed zero, and every operation
// but division truncates. Values travel as 32-bit patterns so translated code
// can keep FPU registers as integers.

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "runtime/ee_context.h"
#include "runtime/types.h"

namespace fpu_detail {

inline constexpr u32 kSign = 0x80000000u;
inline constexpr u32 kMag = 0x7FFFFFFFu;
inline constexpr u32 kFrac = 0x007FFFFFu;

inline constexpr u32 exp_of(u32 v) { return (v >> 23) & 0xFFu; }
inline constexpr u32 sig_of(u32 v) { return (v & kFrac) | 0x00800000u; }
// Exponent 0 is zero whatever the fraction holds.
inline constexpr u32 flush(u32 v) { return exp_of(v) == 0 ? (v & kSign) : v; }

inline float as_float(u32 v) { return std::bit_cast<float>(v); }

// Both exponents 1-254: the host reads the patterns as the same numbers.
inline bool host_normal(u32 ea, u32 eb) { return (ea - 1u < 254u) & (eb - 1u < 254u); }

// The pattern of a double up to exponent 255 as a single, fraction
// truncated; below exponent 1 the sign alone. Chosen by a mask, not a
// branch: which case applies depends on the data.
inline u32 pattern_of(double d) {
  const u64 bits = std::bit_cast<u64>(d);
  const u32 e = static_cast<u32>(bits >> 52) & 0x7FFu;
  const u32 mag = static_cast<u32>(((bits & 0x7FFFFFFFFFFFFFFFull) >> 29) - (u64{896} << 23));
  return (static_cast<u32>(bits >> 32) & kSign) | (mag & (static_cast<u32>(e < 0x381u) - 1u));
}

// The integer forms: any operands, including exponent 255 and zero-exponent
// patterns. The public helpers take them only off the common path.
inline u32 mul_any(u32 a, u32 b) {
  const u32 sign = (a ^ b) & kSign;
  const u32 ea = exp_of(a), eb = exp_of(b);
  if (ea == 0 || eb == 0) return sign;
  const u64 p = static_cast<u64>(sig_of(a)) * sig_of(b);
  u32 m;
  int e;
  if (p >> 47) {
    m = static_cast<u32>(p >> 24);
    e = static_cast<int>(ea + eb) - 126;
  } else {
    m = static_cast<u32>(p >> 23);
    e = static_cast<int>(ea + eb) - 127;
  }
  if (e >= 256) return sign | kMag;
  if (e <= 0) return sign;
  return sign | (static_cast<u32>(e) << 23) | (m & kFrac);
}

inline u32 add_any(u32 a, u32 b) {
  a = flush(a);
  b = flush(b);
  if ((b & kMag) == 0) return (a & kMag) != 0 ? a : (a & b);
  if ((a & kMag) == 0) return b;
  // Ties keep a as the larger, which decides the sign of an underflow.
  const bool a_large = (a & kMag) >= (b & kMag);
  const u32 l = a_large ? a : b;
  const u32 s = a_large ? b : a;
  const u32 sign = l & kSign;
  const u32 el = exp_of(l), es = exp_of(s);
  const u32 d = el - es;
  const u32 ml = ((l & kFrac) << 1) | 0x1000000u;
  // Bits of the smaller operand below the one guard bit are gone before the sum.
  const u32 ms = d >= 26 ? 0u : ((((s & kFrac) << 1) | 0x1000000u) >> d);
  int e = static_cast<int>(el);
  u32 m;
  if (((l ^ s) & kSign) == 0) {
    m = ml + ms;
    if (m >= 0x2000000u) {
      m >>= 1;
      if (++e >= 256) return sign | kMag;
    }
  } else {
    m = ml - ms;
    if (m == 0) return 0;
    const int n = std::countl_zero(m) - 7;
    m <<= n;
    e -= n;
  }
  if (e <= 0) return sign;
  return sign | (static_cast<u32>(e) << 23) | ((m >> 1) & kFrac);
}

// Quotient and remainder of the significands in integers, rounded to nearest.
inline void div_any(EeContext& c, u32 fd, u32 a, u32 b) {
  u32& out = c.fpr[fd & 31];
  a = flush(a);
  b = flush(b);
  if ((b & kMag) == 0) {
    out = (a ^ b) | kMag;
    c.fcr31 |= 0x00030000u;
    return;
  }
  const u32 sign = (a ^ b) & kSign;
  if ((a & kMag) == 0) {
    out = sign;
    return;
  }
  const u64 num = static_cast<u64>(sig_of(a)) << 25;
  const u64 den = sig_of(b);
  const u64 q = num / den;
  const u64 rho = num % den;
  const int lambda = q < (u64{1} << 25) ? 1 : 0;
  int e = static_cast<int>(exp_of(a)) - static_cast<int>(exp_of(b)) + 127 - lambda;
  if (e >= 256) {
    out = sign | kMag;
    return;
  }
  if (e <= 0) {
    out = sign;
    return;
  }
  // Round to nearest, ties to even; the remainder breaks apparent ties.
  const int cut = 2 - lambda;
  u64 m = q >> cut;
  const u64 r = q & ((u64{1} << cut) - 1);
  const u64 h = u64{1} << (cut - 1);
  if (r > h || (r == h && (rho != 0 || (m & 1)))) ++m;
  if (m == (u64{1} << 24)) {
    if (e == 255) {
      out = sign | kMag;
      return;
    }
    ++e;
    m = u64{1} << 23;
  }
  out = sign | (static_cast<u32>(e) << 23) | (static_cast<u32>(m) & kFrac);
}


// Per exponent difference ea - eb + 255: the bits of a (low half) and of b
// (high half) that survive the alignment. The smaller-exponent operand keeps
// all but its lowest max(d, 1) - 1 bits; from 25 apart only its sign.
struct AlignMasks {
  u64 m[511];
};
inline constexpr AlignMasks kAlignMasks = [] {
  AlignMasks t{};
  for (int i = 0; i < 511; ++i) {
    const int d = i - 255;
    const int ad = d < 0 ? -d : d;
    const u32 keep = ad > 24 ? kSign : ~0u << (ad == 0 ? 0 : ad - 1);
    t.m[i] = d < 0 ? (u64{~0u} << 32) | keep : (u64{keep} << 32) | ~0u;
  }
  return t;
}();

// The exact double sum or product of two patterns the host reads as the
// same numbers, truncated to 24 significant bits and converted back, which is
// exact for exponents 1-254.
template <bool Product>
inline u32 truncated(u32 a, u32 b) {
#if defined(__SSE2__) || defined(_M_X64)
  // All in vector registers: no round trip through the integer ones.
  const __m128 fa = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(a)));
  const __m128 fb = _mm_castsi128_ps(_mm_cvtsi32_si128(static_cast<int>(b)));
  const __m128d da = _mm_cvtss_sd(_mm_castps_pd(fa), fa), db = _mm_cvtss_sd(_mm_castps_pd(fb), fb);
  const __m128d x = Product ? _mm_mul_sd(da, db) : _mm_add_sd(da, db);
  const __m128d t = _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(~std::int64_t{0x1FFFFFFF})));
  return static_cast<u32>(_mm_cvtsi128_si32(_mm_castps_si128(_mm_cvtsd_ss(_mm_castpd_ps(t), t))));
#else
  const double da = static_cast<double>(as_float(a)), db = static_cast<double>(as_float(b));
  const double x = Product ? da * db : da + db;
  return std::bit_cast<u32>(static_cast<float>(std::bit_cast<double>(std::bit_cast<u64>(x) & ~u64{0x1FFFFFFF})));
#endif
}

}  // namespace fpu_detail

// The one narrowing of a double to a single pattern, shared with VU0:
// truncates the fraction, clamps above exponent 255, flushes at 0 or below.
inline u32 fpu_narrow_double(double d) {
  const u64 bits = std::bit_cast<u64>(d);
  const u32 e = static_cast<u32>(bits >> 52) & 0x7FFu;
  if (e >= 0x480u) return (static_cast<u32>(bits >> 32) & fpu_detail::kSign) | fpu_detail::kMag;
  return fpu_detail::pattern_of(d);
}

// Both significands have 24 bits, so the double product is exact and
// truncating it is the whole rounding. With both exponents 1-254 and a sum of
// 128-380 the product's exponent is 1-254: no clamp, no flush.
inline u32 fpu_mul(u32 a, u32 b) {
  using namespace fpu_detail;
  const u32 ea = exp_of(a), eb = exp_of(b);
  if ((ea - 1u >= 254u) | (eb - 1u >= 254u) | (ea + eb - 128u >= 253u)) [[unlikely]]
    return mul_any(a, b);
  return truncated<true>(a, b);
}

// Exponents 24-253: the larger-exponent operand plus the smaller one without
// the bits its alignment loses (all but one guard bit below the larger one's
// last place) is exact in double, so only truncation is left. Over that
// range the sum neither clamps nor flushes (a non-zero sum is a multiple of
// the smaller operand's last place).
inline u32 fpu_add(u32 a, u32 b) {
  using namespace fpu_detail;
  const u32 ea = exp_of(a), eb = exp_of(b);
  if ((ea - 24u >= 230u) | (eb - 24u >= 230u)) [[unlikely]]
    return add_any(a, b);
  const u64 keep = kAlignMasks.m[ea - eb + 255u];
  return truncated<false>(a & static_cast<u32>(keep), b & static_cast<u32>(keep >> 32));
}

inline u32 fpu_sub(u32 a, u32 b) { return fpu_add(a, b ^ fpu_detail::kSign); }

// The only helper with side effects: it stores into fd itself and, on a zero
// divisor, sets FCR31 bits 16 and 17 (never clears them).
inline void fpu_div(EeContext& c, u32 fd, u32 a, u32 b) {
  using namespace fpu_detail;
  const u32 ea = exp_of(a), eb = exp_of(b);
  if (host_normal(ea, eb)) [[likely]] {
    // 53 bits hold twice 24 plus 2, so rounding the double quotient to 24
    // bits gives the nearest (ties to even) of the exact one; no quotient of
    // two 24-bit significands lies close enough to a power of two for the
    // double's exponent to differ from the exact one's.
    const u64 q = std::bit_cast<u64>(static_cast<double>(as_float(a)) / static_cast<double>(as_float(b)));
    const u32 e = static_cast<u32>(q >> 52) & 0x7FFu;
    // Exponent 1-254 before rounding: neither flush nor clamp can apply.
    if (e - 0x381u < 254u) [[likely]] {
      const u64 r = (q & 0x7FFFFFFFFFFFFFFFull) + 0x0FFFFFFFu + ((q >> 29) & 1u);
      c.fpr[fd & 31] = (static_cast<u32>(q >> 32) & kSign) | static_cast<u32>((r >> 29) - (u64{896} << 23));
      return;
    }
  }
  div_any(c, fd, a, b);
}

// Root of the magnitude: a negative operand sets no flag.
inline u32 fpu_sqrt(u32 a) {
  using namespace fpu_detail;
  const u32 ea = exp_of(a);
  if (ea == 0) return 0;
  const u64 bits = (static_cast<u64>(ea + 896u) << 52) | (static_cast<u64>(a & kFrac) << 29);
  return fpu_narrow_double(std::sqrt(std::bit_cast<double>(bits)));
}

// Toward zero, saturating.
inline i32 fpu_cvt_w(u32 a) {
  using namespace fpu_detail;
  const u32 ea = exp_of(a);
  const bool neg = (a & kSign) != 0;
  if (ea < 127) return 0;
  if (ea >= 158) return neg ? static_cast<i32>(0x80000000u) : 0x7FFFFFFF;
  u32 m = sig_of(a);
  m = ea >= 150 ? (m << (ea - 150)) : (m >> (150 - ea));
  return static_cast<i32>(neg ? 0u - m : m);
}

// Exact in double, so the narrowing alone truncates beyond 24 bits.
inline u32 fpu_cvt_s(i32 v) { return fpu_narrow_double(static_cast<double>(v)); }
