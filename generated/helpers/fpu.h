#pragma once
// COP1 arithmetic as the console computes it: no infinities, NaNs or
// denormals, exponent 255 is an ordinary number, overflow clamps to the
// largest magnitude, underflow flushes to a signed zero, and every operation
// but division truncates. Values travel as 32-bit patterns so translated code
// can keep FPU registers as integers.

#include <bit>
#include <cmath>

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

}  // namespace fpu_detail

// The one narrowing of a double to a single pattern, shared with VU0:
// truncates the fraction, clamps above exponent 255, flushes at 0 or below.
inline u32 fpu_narrow_double(double d) {
  const u64 bits = std::bit_cast<u64>(d);
  const u32 sign = static_cast<u32>(bits >> 63) << 31;
  const u32 e = static_cast<u32>(bits >> 52) & 0x7FFu;
  if (e == 0) return sign;
  if (e >= 0x480u) return sign | fpu_detail::kMag;
  if (e < 0x381u) return sign;
  return sign | ((e - 896u) << 23) | static_cast<u32>((bits & 0x000FFFFFFFFFFFFFull) >> 29);
}

inline u32 fpu_mul(u32 a, u32 b) {
  using namespace fpu_detail;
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

inline u32 fpu_add(u32 a, u32 b) {
  using namespace fpu_detail;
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

inline u32 fpu_sub(u32 a, u32 b) { return fpu_add(a, b ^ fpu_detail::kSign); }

// The only helper with side effects: it stores into fd itself and, on a zero
// divisor, sets FCR31 bits 16 and 17 (never clears them).
inline void fpu_div(EeContext& c, u32 fd, u32 a, u32 b) {
  using namespace fpu_detail;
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
