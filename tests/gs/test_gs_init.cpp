/*
 * Checks which renderer start-up chooses for each PS2_GS value, judged by the fallback line on
 * stderr and by gpu_mode(). The variable must be set before the first gs::init() or gs::reset() in
 * a process, because later calls choose nothing. The cases that ask for the GPU expect the
 * fallback, so they hold only where WebGPU cannot start.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "gpu/gpu.h"
#include "gs/gs.h"
#include "tests/support/capture_stderr.h"
#include "tests/support/env.h"

namespace {

namespace gs = ps2::gs;

constexpr const char* kFallback = "[gs] WebGPU unavailable, using the software renderer";

struct RendererCase {
  const char* name;
  const char* value;  // null: PS2_GS unset
  bool asks_for_gpu;
};

void PrintTo(const RendererCase& c, std::ostream* os) { *os << c.name; }

bool has_fallback_line(const std::vector<std::string>& lines) {
  // Compares whole lines, so extra text before or after the message counts as no match.
  return std::find(lines.begin(), lines.end(), kFallback) != lines.end();
}

// init is once per process, so each case is its own test.
class GsInit : public ::testing::TestWithParam<RendererCase> {};

TEST_P(GsInit, ChoosesTheRendererOnceAndFallsBackToSoftware) {
  const RendererCase& c = GetParam();
  if (c.value) {
    testsupport::set_env("PS2_GS", c.value);
    // Without the variable this case would behave like "unset", which expects the fallback line,
    // so it is skipped.
    if (!std::getenv("PS2_GS")) GTEST_SKIP() << "this system removes empty environment variables";
  } else {
    testsupport::unset_env("PS2_GS");
  }
  {
    // The inner scope ends this capture before the second one starts.
    testsupport::StderrCapture cap;
    gs::init();
    EXPECT_EQ(has_fallback_line(cap.lines()), c.asks_for_gpu);
  }
  EXPECT_EQ(gpu_mode(), 0u);

  // Later calls, the reset's included, return at once.
  testsupport::StderrCapture again;
  gs::init();
  gs::reset();
  EXPECT_FALSE(has_fallback_line(again.lines()));
  EXPECT_EQ(gpu_mode(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Renderers, GsInit,
                         ::testing::Values(RendererCase{"unset", nullptr, true},
                                           RendererCase{"gpu", "gpu", true},
                                           RendererCase{"both", "both", true},
                                           RendererCase{"software", "software", false},
                                           RendererCase{"empty", "", false},
                                           RendererCase{"upper case GPU", "GPU", false}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // Test names may hold only letters, digits and underscores: "upper case
                           // GPU" becomes "upper_case_GPU".
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n;
                         });

// The first reset starts the GS as well.
TEST(GsInitByReset, FirstResetChoosesTheRenderer) {
  testsupport::set_env("PS2_GS", "gpu");
  testsupport::StderrCapture cap;
  gs::reset();
  EXPECT_TRUE(has_fallback_line(cap.lines()));
  EXPECT_EQ(gpu_mode(), 0u);
}

}  // namespace
