#include "runtime/cost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using testsupport::set_env;
using testsupport::unset_env;

// These checks only mean something in a process started without PS2_COST.
class CostOff : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("PS2_COST") != nullptr) GTEST_SKIP() << "PS2_COST is set";
  }
};

void expect_all_totals_zero() {
  for (i32 id = 0; id < kCostIdCount; ++id) {
    EXPECT_EQ(cost_total_ns(id), 0u) << cost_name(id);
    EXPECT_EQ(cost_total_calls(id), 0u) << cost_name(id);
  }
}

TEST_F(CostOff, FlagIsOff) { EXPECT_FALSE(cost_enabled()); }

TEST_F(CostOff, ScopesLeaveTotalsZeroAndPrintNothing) {
  testsupport::StderrCapture cap;
  for (i32 id = 0; id < kCostIdCount; ++id) {
    CostScope outer(id);
    CostScope inner((id + 1) % kCostIdCount);
  }
  std::thread other([] {
    CostScope s(kCostVif);
    CostScope t(kCostDmac);
  });
  other.join();
  EXPECT_EQ(cap.text(), "");
  expect_all_totals_zero();
}

TEST_F(CostOff, ReportPrintsNothing) {
  testsupport::StderrCapture cap;
  { CostScope s(kCostGifGs); }
  report_costs(true);
  { CostScope s(kCostGifGs); }
  report_costs(false);
  report_costs(false);
  EXPECT_EQ(cap.text(), "");
}

// The flag is taken once; setting the variable later must not switch
// accounting on halfway through a run.
TEST_F(CostOff, SettingVariableAfterFirstUseChangesNothing) {
  ASSERT_FALSE(cost_enabled());
  set_env("PS2_COST", "1");
  testsupport::StderrCapture cap;
  {
    CostScope s(kCostHostPace);
  }
  report_costs(true);
  report_costs(false);
  const bool enabled_now = cost_enabled();
  unset_env("PS2_COST");
  EXPECT_FALSE(enabled_now);
  EXPECT_EQ(cap.text(), "");
  expect_all_totals_zero();
}

// The variable is read at first use, not at start-up; a fresh process is
// needed for that, which the threadsafe death-test style gives.
TEST_F(CostOff, VariableSetBeforeFirstUseEnables) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        set_env("PS2_COST", "");
        std::exit(cost_enabled() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
