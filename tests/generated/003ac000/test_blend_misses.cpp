// The blend, transform, spark and particle routines of unit 0x3AC000 as the
// program links them (no probes, every other unit as it is in the program's
// table): the transform task's call of 0x3D10D0, whose unit has no code
// there yet, halts every mode alike with the miss naming the callee and the
// return point; the other tasks run through to their return.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/dispatch.h"
#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/object_unit_checks.h"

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

TEST(U19BlendMisses, TheTransformTaskHaltsAtTheUnwrittenCallee) {
  register_static_units();
  for (const u16 mode : {u16{5}, u16{7}}) {
    SCOPED_TRACE(mode);
    const harness::Setup s = task(0, mode);
    EXPECT_TRUE(u14_checks::halts_missing(0x3ACB08, s, 0x3D10D0));
    halting_run::run(0x3ACB08, s, halting_run::missing_code(0x3D10D0, 0x3ACC84));
  }
  // A mode with no transform ends the task before the call.
  testsupport::StderrCapture quiet;
  const harness::Outcome o = harness::run(0x3ACB08, harness::Mode::plain, task(0, 4));
  EXPECT_TRUE(o.finished);
  EXPECT_EQ(rd32(kTask + kFlags) & kEnded, kEnded);
}

TEST(U19BlendMisses, TheOtherTasksRunThrough) {
  register_static_units();
  const struct {
    u32 routine;
    u16 param;
  } cases[] = {{0x3ACAB0, 3}, {0x3ACCD0, 0}, {0x3ACCD0, 1}, {0x3ACEE0, 0}, {0x3ACF50, 0}, {0x3AD1D8, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine << " " << k.param);
    testsupport::StderrCapture quiet;
    const harness::Outcome o = harness::run(k.routine, harness::Mode::plain, task(k.param, 0));
    EXPECT_TRUE(o.finished);
    EXPECT_FALSE(o.halted) << ps2::halt_reason();
  }
}

}  // namespace
