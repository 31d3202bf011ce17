// The blend, transform, spark and particle routines of unit 0x3AC000 as the
// program links them (no probes, every other unit as it is in the program's
// table): every task runs through to its return, the transform task's call
// of the scene traversal 0x3D10D0 included.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/dispatch.h"
#include "tests/generated/common/effect_test.h"

namespace {

using namespace effect_test;

harness::Setup task(u16 param, u16 mode) {
  return {.init = [param, mode](EeContext& c) {
            std::memset(ram(kTask), 0, kTaskBytes);
            std::memset(ram(kGp - 0x8000), 0, 0x8000);
            task_pool::build(kGp, kPoolRecords, 4, kPoolMark);
            wr16(kTask + 0x1A, param);
            wr32(kTask + 0x1C, 2);
            wr16(kGp - 0x743A, mode);
            c.gpr[sp].lo = kSp;
            c.gpr[gp].lo = kGp;
            c.gpr[a0].lo = kTask;
          },
          .memory = {{ram(kTask), kTaskBytes}}};
}

// The transform task in modes 5 and 7 runs the scene traversal 0x3D10D0
// (an empty root array: it returns at once); mode 4 ends the task before
// the call.
TEST(U19BlendLinked, EveryTaskRunsThroughAsTheProgramLinksIt) {
  register_static_units();
  const struct {
    u32 routine;
    u16 param, mode;
  } cases[] = {{0x3ACB08, 0, 5}, {0x3ACB08, 0, 7}, {0x3ACB08, 0, 4}, {0x3ACAB0, 3, 0}, {0x3ACCD0, 0, 0},
               {0x3ACCD0, 1, 0}, {0x3ACEE0, 0, 0}, {0x3ACF50, 0, 0}, {0x3AD1D8, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " " << k.param << " mode " << k.mode);
    testsupport::StderrCapture quiet;
    const harness::Outcome o = harness::run(k.routine, harness::Mode::plain, task(k.param, k.mode));
    EXPECT_TRUE(o.finished);
    EXPECT_FALSE(o.halted) << ps2::halt_reason();
  }
  // Mode 4 has no transform: the task ends.
  testsupport::StderrCapture quiet;
  harness::run(0x3ACB08, harness::Mode::plain, task(0, 4));
  EXPECT_EQ(rd32(kTask + kFlags) & kEnded, kEnded);
}

}  // namespace
