// The effect tasks of unit 0x3A0000 as the program links them (no probes,
// every other unit as it is in the program's table): a call into a routine
// whose code is not written yet halts the run with the miss naming the
// callee.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/dispatch.h"
#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/object_unit_checks.h"

namespace {

using namespace effect_test;

// The hold routine and the random float of unit 0x3A8000 are written: not
// held, most tasks run through to their return; the two that draw through
// 0x3D3D08 of unit 0x3D0000 halt there.
TEST(U18EffectMisses, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  register_static_units();
  const harness::Setup s{.init = [](EeContext& c) {
    std::memset(ram(kTask), 0, kTaskBytes);
    wr32(kHoldWord1, 0);
    wr32(kHoldWord2, 0);
    c.gpr[sp].lo = kSp;
    c.gpr[gp].lo = kGp;
    c.gpr[a0].lo = kTask;
  }};
  const struct {
    u32 task;
    u32 miss;  // 0: the run returns to 0x1000
  } cases[] = {
      {0x3A04B8, 0},       {0x3A05F8, 0}, {0x3A06F0, 0x3D3D08}, {0x3A08D8, 0x3D3D08}, {0x3A0A90, 0},
      {0x3A0CE8, 0},       {0x3A1068, 0}, {0x3A1510, 0},        {0x3A23E0, 0},        {0x3A25C0, 0},
      {0x3A3FC0, 0},       {0x3A16C0, 0}, {0x3A18F8, 0},        {0x3A35C8, 0},        {0x3A3C08, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.task);
    if (k.miss) {
      EXPECT_TRUE(u14_checks::halts_missing(k.task, s, k.miss));
    } else {
      testsupport::StderrCapture quiet;
      EXPECT_TRUE(harness::run(k.task, harness::Mode::plain, s).finished);
    }
  }
  // Past its first run the wave task takes the game's cosine and runs through.
  harness::Setup later = s;
  later.init = [base = s.init](EeContext& c) {
    base(c);
    wr16(kTask + 0x18, 1);
  };
  {
    testsupport::StderrCapture quiet;
    EXPECT_TRUE(harness::run(0x3A1298, harness::Mode::plain, later).finished);
  }
  // Past its first run the chain builder asks for the camera matrix of unit
  // 0x364000, which is written: that run ends without a miss.
  EXPECT_FALSE(harness::run(0x3A1C78, harness::Mode::plain, later).halted);
  // The kind 9 spawner first asks 0x3ABCC0 of unit 0x3A8000, which is
  // written: with scene kind 0 it answers 0 and the run ends without a miss.
  harness::Setup source = s;
  source.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[a0].lo = 0x250000;
  };
  {
    testsupport::StderrCapture quiet;
    EXPECT_TRUE(harness::run(0x3A2E20, harness::Mode::plain, source).finished);
  }
  // Replaying a group of one record calls 0x35BF10 of unit 0x358000, which
  // is written: that run ends without a miss.
  harness::Setup replay = s;
  replay.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[a0].lo = 1;
    wr32(kGp - 0x6410, 0x8C48C0);
    wr32(0x8C48C0, 0x8C4C80);
    wr32(0x8C48C4, 1);
  };
  EXPECT_FALSE(harness::run(0x3A3148, harness::Mode::plain, replay).halted);
  harness::reset_run();
}

}  // namespace
