// The vertical blank's timing and benchmark reports, read once per process:
// each build of this file runs under one setting (VBLANK_ENV_CASE).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "runtime/clock.h"
#include "runtime/run_loop.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

using ps2::run_state;

// Runs fields until `frame` is reached; the lines each field printed.
std::vector<std::vector<std::string>> fields_until(u64 frame) {
  std::vector<std::vector<std::string>> out;
  while (run_state.frame < frame) {
    testsupport::StderrCapture cap;
    ps2::vblank();
    out.push_back(cap.lines());
  }
  return out;
}

// Field numbers that printed a line starting with `prefix`.
std::vector<u64> fields_printing(const std::vector<std::vector<std::string>>& f, u64 first,
                                 const std::string& prefix) {
  std::vector<u64> out;
  for (std::size_t i = 0; i < f.size(); ++i)
    for (const std::string& l : f[i])
      if (l.rfind(prefix, 0) == 0) out.push_back(first + i);
  return out;
}

#if VBLANK_ENV_CASE == 1  // PS2_TIME=+100,50 after a state loaded at frame 1000
TEST(Time, RelativeStartCountsFromTheFirstField) {
  run_state.frame = 1000;
  const auto f = fields_until(1160);
  EXPECT_EQ(fields_printing(f, 1001, "[time]"), std::vector<u64>{1151});
  const std::string& line = f[1151 - 1001].back();
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(\[time\] frames 1101-1151: \d+\.\d\d ms per frame)"))) << line;
}
#elif VBLANK_ENV_CASE == 2  // PS2_TIME=20: 500 fields
TEST(Time, CountDefaultsTo500) {
  const auto f = fields_until(530);
  EXPECT_EQ(fields_printing(f, 1, "[time]"), std::vector<u64>{520});
  EXPECT_EQ(f[519].back().rfind("[time] frames 20-520: ", 0), 0u) << f[519].back();
}
#elif VBLANK_ENV_CASE == 3  // PS2_TIME=3,0: a window of no fields
TEST(Time, EmptyWindowPrintsNothing) {
  const auto f = fields_until(10);
  EXPECT_TRUE(fields_printing(f, 1, "[time]").empty());
}
#elif VBLANK_ENV_CASE == 4  // PS2_BENCH=3,6 with PS2_COST
TEST(Bench, WindowReport) {
  testsupport::set_env("PS2_COST", "");
  const auto f = fields_until(8);
  EXPECT_EQ(fields_printing(f, 1, "[bench]"), (std::vector<u64>{6, 6, 6}));
  const std::vector<std::string>& l = f[5];
  ASSERT_GE(l.size(), 3u);
  EXPECT_TRUE(std::regex_match(l[0], std::regex(R"(\[bench\] cpu-window-seconds \d+\.\d{6} presented 0)"))) << l[0];
  std::size_t cost_lines = 0;
  while (1 + cost_lines < l.size() && l[1 + cost_lines].rfind("[cost] ", 0) == 0) ++cost_lines;
  EXPECT_EQ(cost_lines, 17u);
  ASSERT_EQ(l.size(), 3 + cost_lines);
  // Fields 4, 5 and 6.
  EXPECT_TRUE(std::regex_match(l[1 + cost_lines], std::regex(R"(\[bench\] frame-ms( \d+\.\d{4}){3})")))
      << l[1 + cost_lines];
  EXPECT_EQ(l[2 + cost_lines], "[bench] waits emu 0.000 render 0.000 vu-idle 0.000 gpu-sampled 0.000");
}
#elif VBLANK_ENV_CASE == 5  // PS2_BENCH=5: no end frame, no window
TEST(Bench, WithoutCommaIsUnset) {
  const auto f = fields_until(12);
  EXPECT_TRUE(fields_printing(f, 1, "[bench]").empty());
}
#endif

}  // namespace
