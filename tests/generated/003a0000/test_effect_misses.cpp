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

// Not held, each task asks the hold routine of unit 0x3A8000 (the spark
// from its tail in unit 0x3A4000).
TEST(U18EffectMisses, TheHoldRoutineIsNotWrittenYet) {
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
                         0x3A23E0u, 0x3A25C0u, 0x3A3FC0u})
    EXPECT_TRUE(u14_checks::halts_missing(task, s, kHoldRoutine)) << std::hex << task;
  // The first run of the orbit tasks, the speed-curve drift and the emitter
  // asks the random float of unit 0x3A8000 first.
  for (const u32 task : {0x3A16C0u, 0x3A18F8u, 0x3A35C8u, 0x3A3C08u})
    EXPECT_TRUE(u14_checks::halts_missing(task, s, kRandomFloat)) << std::hex << task;
  // Past its first run the wave task takes the game's cosine, then asks.
  harness::Setup later = s;
  later.init = [base = s.init](EeContext& c) {
    base(c);
    wr16(kTask + 0x18, 1);
  };
  EXPECT_TRUE(u14_checks::halts_missing(0x3A1298, later, kHoldRoutine));
  // Past its first run the chain builder asks for the camera matrix of unit
  // 0x364000, which is written: that run ends without a miss.
  EXPECT_FALSE(harness::run(0x3A1C78, harness::Mode::plain, later).halted);
  // The kind 9 spawner first asks 0x3ABCC0 of unit 0x3A8000.
  harness::Setup source = s;
  source.init = [base = s.init](EeContext& c) {
    base(c);
    c.gpr[a0].lo = 0x250000;
  };
  EXPECT_TRUE(u14_checks::halts_missing(0x3A2E20, source, 0x3ABCC0));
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
