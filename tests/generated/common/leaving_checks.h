#pragma once
// A routine's budget checks counted: with every check forced to leave, each
// backward branch or jump the run takes leaves once and the run goes on
// through the dispatcher from its resume address, so the run makes one
// dispatch more per check it passes, and still returns with the plain run's
// charge.
#include <gtest/gtest.h>

#include "tests/generated/common/harness.h"

namespace unit_test {

struct LeavingRuns {
  harness::Outcome plain, left;
};

// The three modes agree, the plain run makes one dispatch and the run with
// every check leaving makes `dispatches`; both outcomes, for the caller's
// own checks. Resets the run state after each run.
inline LeavingRuns expect_checks_leave(u32 start, const harness::Setup& s, u64 dispatches) {
  LeavingRuns r;
  r.plain = harness::checked_run(start, s);
  EXPECT_EQ(r.plain.dispatches, 1u);
  harness::reset_run();
  r.left = harness::run(start, harness::Mode::forced_leave, s);
  EXPECT_TRUE(r.left.finished);
  EXPECT_TRUE(r.left.faults.empty());
  EXPECT_EQ(r.left.dispatches, dispatches);
  EXPECT_EQ(r.left.cycles, r.plain.cycles);
  harness::reset_run();
  return r;
}

}  // namespace unit_test
