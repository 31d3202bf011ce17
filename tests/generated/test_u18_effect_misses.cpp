// The effect tasks of unit 0x3A0000 as the program links them (no probes,
// every other unit as it is in the program's table): a call into a routine
// whose code is not written yet halts the run with the miss naming the
// callee.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/dispatch.h"
#include "tests/generated/effect_test.h"
#include "tests/generated/u14_checks.h"

namespace {

using namespace effect_test;

// Not held, each task asks the hold routine of unit 0x3A8000 first.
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
  for (const u32 task : {0x3A04B8u, 0x3A05F8u, 0x3A06F0u, 0x3A08D8u, 0x3A0A90u, 0x3A0CE8u, 0x3A1068u})
    EXPECT_TRUE(u14_checks::halts_missing(task, s, kHoldRoutine)) << std::hex << task;
  harness::reset_run();
}

}  // namespace
