// Runs with PS2_VU_COUNT set (own process: the setting is read once).
#include <gtest/gtest.h>

#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"
#include "tests/vu/vu_fixture.h"
#include "vu/vu_interp.h"

using namespace vuasm;

namespace {

using Vu1Count = Vu1Fixture;

TEST_F(Vu1Count, EveryTwenty000thCallPrintsTheTotals) {
  load({{NOP, NOP_L}});  // two counted instructions per run; the last delay slot is not counted
  testsupport::StderrCapture cap;
  vu_interpret(1, 0);
  testsupport::unset_env("PS2_VU_COUNT");  // read once: no effect any more
  for (int i = 1; i < 40000; ++i) vu_interpret(1, 0);
  const auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[vu1] 20000 calls, 39998 instructions");
  EXPECT_EQ(lines[1], "[vu1] 40000 calls, 79998 instructions");
}

}  // namespace
