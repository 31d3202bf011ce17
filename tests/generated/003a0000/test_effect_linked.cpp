// The effect tasks of unit 0x3A0000 as the program links them (no probes,
// every other unit as it is in the program's table): every routine they
// call is written, so each task runs through to its return.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/dispatch.h"
#include "tests/generated/common/effect_test.h"

namespace {

using namespace effect_test;

// The hold routine and the random float of unit 0x3A8000 and the wave sum
// 0x3D3D08 of unit 0x3D0000 are written: not held, every task runs through
// to its return.
TEST(U18EffectLinked, EveryTaskRunsThroughToItsReturn) {
  register_static_units();
  const harness::Setup s{.init = [](EeContext& c) {
    std::memset(ram(kTask), 0, kTaskBytes);
    wr32(kHoldWord1, 0);
    wr32(kHoldWord2, 0);
    c.gpr[sp].lo = kSp;
    c.gpr[gp].lo = kGp;
    c.gpr[a0].lo = kTask;
  }};
  for (const u32 task : {0x3A04B8u, 0x3A05F8u, 0x3A06F0u, 0x3A08D8u, 0x3A0A90u, 0x3A0CE8u, 0x3A1068u, 0x3A1510u,
                         0x3A23E0u, 0x3A25C0u, 0x3A3FC0u, 0x3A16C0u, 0x3A18F8u, 0x3A35C8u, 0x3A3C08u}) {
    SCOPED_TRACE(testing::Message() << std::hex << task);
    testsupport::StderrCapture quiet;
    const harness::Outcome o = harness::run(task, harness::Mode::plain, s);
    EXPECT_TRUE(o.finished);
    EXPECT_FALSE(o.halted) << ps2::halt_reason();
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
