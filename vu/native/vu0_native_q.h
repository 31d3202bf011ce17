#pragma once
// DIV and RSQRT in native VU0 code and the Q register. A division's result
// stays pending until a new division, a newest-form reader or the run's end
// commits it; a committed-form reader sees the value from before it. Which
// form each reader uses is fixed when its program is written.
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

// n / d and n / sqrt(|r|) by the console's rules; no operand fails.
VuDivResult vu0_native_div_result(u32 n, u32 d);
VuDivResult vu0_native_rsqrt_result(u32 n, u32 r);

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
