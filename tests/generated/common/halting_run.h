#pragma once
// A run that is meant to stop at a halt (a call into a routine not written
// yet): the three modes must halt alike, with the same reason, registers,
// memory, stub calls and charged cycles.
#include <cstdio>
#include <string>

#include "runtime/clock.h"
#include "tests/generated/common/harness.h"
#include "tests/support/capture_stderr.h"

namespace halting_run {

// The reason a call into an unwritten routine halts with.
inline std::string missing_code(u32 target, u32 ra_value) {
  char reason[64];
  std::snprintf(reason, sizeof reason, "missing code at 0x%08X (ra 0x%08X)", target, ra_value);
  return reason;
}

// The plain outcome, after every mode halted with `reason` (with none given,
// the plain run's own). The plain run is made last, so its fixture state is
// what the test reads.
inline harness::Outcome run(u32 start, const harness::Setup& s, std::string reason = {}) {
  testsupport::StderrCapture quiet;  // the halt is reported
  const harness::Outcome ref = harness::run(start, harness::Mode::plain, s);
  EXPECT_TRUE(ref.halted);
  if (reason.empty()) reason = ps2::halt_reason();
  EXPECT_EQ(ps2::halt_reason(), reason);
  for (harness::Mode m : {harness::Mode::depth192, harness::Mode::forced_leave}) {
    SCOPED_TRACE(harness::mode_name(m));
    const harness::Outcome o = harness::run(start, m, s);
    EXPECT_TRUE(o.halted);
    EXPECT_EQ(ps2::halt_reason(), reason);
    EXPECT_TRUE(harness::same_context(o.ctx, ref.ctx));
    EXPECT_EQ(o.cycles, ref.cycles);
    EXPECT_EQ(o.memory, ref.memory);
    EXPECT_EQ(o.calls.size(), ref.calls.size());
    for (size_t i = 0; i < o.calls.size() && i < ref.calls.size(); ++i)
      EXPECT_TRUE(o.calls[i].same_but_depth(ref.calls[i])) << "stub call " << i;
  }
  return harness::run(start, harness::Mode::plain, s);
}

}  // namespace halting_run
