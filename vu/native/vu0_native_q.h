#pragma once
// DIV and RSQRT in native VU0 code and the Q register. A division's result
// stays pending until a new division, a newest-form reader or the run's end
// commits it; a committed-form reader sees the value from before it. Which
// form each reader uses is fixed when its program is written.
#include <bit>
#include <cmath>

#include "runtime/types.h"
#include "vu/vu_regs.h"

struct VuPendingQ {
  u32 value;     // newest result, valid while pending
  bool pending;  // issued and not yet in Q
};

// A division's word and its status bits 4-5 (D = 0x20; I always clear).
struct VuDivResult {
  u32 value;
  u32 status_bits;
};

namespace vu0n_q {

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

}  // namespace vu0n_q

// n / d and n / sqrt(|r|) by the console's rules; no operand fails. In
// line: a call each would cost about as much as the division.
inline VuDivResult vu0_native_div_result(u32 n, u32 d) {
  using namespace vu0n_q;
  n = flush(n);
  d = flush(d);
  // Zero cases first: no host division by zero.
  if ((d & kMag) == 0) return {((n ^ d) & kSign) | kMag, kD};
  if ((n & kMag) == 0) return {(n ^ d) & kSign, 0};
  return {narrow(widen(n) / widen(d)), 0};
}

inline VuDivResult vu0_native_rsqrt_result(u32 n, u32 r) {
  using namespace vu0n_q;
  n = flush(n);
  if (zero_exp(r)) return {n | kMag, kD};
  if ((n & kMag) == 0) return {n, 0};
  // A negative radicand counts by its magnitude.
  const double root = std::sqrt(widen(r & kMag));
  return {narrow(widen(n) / root), 0};
}

// Q := the pending result, if any.
inline void vu0_native_commit_q(VuRegs& regs, VuPendingQ& q) {
  if (q.pending) {
    regs.q = q.value;
    q.pending = false;
  }
}

// Issue: a pending result is committed first, status bits 4-5 are written
// at once, the new result becomes pending. In line, so that a run's pending
// Q never leaves registers.
inline void vu0_native_issue_q(VuRegs& regs, VuPendingQ& q, VuDivResult res) {
  vu0_native_commit_q(regs, q);
  regs.status = (regs.status & ~0x30u) | res.status_bits;
  q.value = res.value;
  q.pending = true;
}
inline void vu0_native_div(VuRegs& regs, VuPendingQ& q, u32 n, u32 d) {
  vu0_native_issue_q(regs, q, vu0_native_div_result(n, d));
}
inline void vu0_native_rsqrt(VuRegs& regs, VuPendingQ& q, u32 n, u32 r) {
  vu0_native_issue_q(regs, q, vu0_native_rsqrt_result(n, r));
}
// Newest form: commits and reads.
inline u32 vu0_native_q_newest(VuRegs& regs, VuPendingQ& q) {
  vu0_native_commit_q(regs, q);
  return regs.q;
}
// Committed form: a pending result stays pending.
inline u32 vu0_native_q_committed(const VuRegs& regs) { return regs.q; }
