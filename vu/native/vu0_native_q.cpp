#include "vu/native/vu0_native_q.h"

#include <bit>
#include <cmath>

namespace {

constexpr u32 kSign = 0x80000000u;
constexpr u32 kMag = 0x7FFFFFFFu;

inline bool zero_exp(u32 v) { return (v & 0x7F800000u) == 0; }
inline u32 flush(u32 v) { return zero_exp(v) ? (v & kSign) : v; }

// Exact: every VU float, exponent 255 included, is a normal double.
inline double widen(u32 v) {
  const u64 sign = static_cast<u64>(v & kSign) << 32;
  if (zero_exp(v)) return std::bit_cast<double>(sign);
  const u64 e = ((v >> 23) & 0xFFu) + 896u;
  return std::bit_cast<double>(sign | (e << 52) | (static_cast<u64>(v & 0x7FFFFFu) << 29));
}

// Truncates toward zero; out of range clamps or gives a signed zero.
inline u32 narrow(double q) {
  const u64 bits = std::bit_cast<u64>(q);
  const u32 sign = static_cast<u32>(bits >> 32) & kSign;
  const u32 e = static_cast<u32>(bits >> 52) & 0x7FFu;
  if (e >= 1152) return sign | kMag;
  if (e < 897) return sign;
  return sign | ((e - 896) << 23) | static_cast<u32>((bits >> 29) & 0x7FFFFFu);
}

constexpr u32 kD = 0x20u;

}  // namespace

VuDivResult vu0_native_div_result(u32 n, u32 d) {
  n = flush(n);
  d = flush(d);
  // Zero cases first: no host division by zero.
  if ((d & kMag) == 0) return {((n ^ d) & kSign) | kMag, kD};
  if ((n & kMag) == 0) return {(n ^ d) & kSign, 0};
  return {narrow(widen(n) / widen(d)), 0};
}

VuDivResult vu0_native_rsqrt_result(u32 n, u32 r) {
  n = flush(n);
  if (zero_exp(r)) return {n | kMag, kD};
  if ((n & kMag) == 0) return {n, 0};
  // A negative radicand counts by its magnitude.
  const double root = std::sqrt(widen(r & kMag));
  return {narrow(widen(n) / root), 0};
}
