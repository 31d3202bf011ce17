// The state reset of unit 0x3AC000 against unit 0x3B8000 with nothing
// written, as in the program: its first call, 0x3B87E0, halts in all three
// modes alike with the missing-code report, after the globals are cleared.
#include <gtest/gtest.h>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/halting_run.h"

TU_UNIT_UNWRITTEN(003b8000)

namespace {

using namespace effect_test;

class RowsHalts : public UnitTest<0x3AC000, 0x3B8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(RowsHalts, TheResetHaltsAtItsFirstCallWithTheGlobalsCleared) {
  constexpr u32 kWords[] = {kGp - 0x7210, kGp - 0x720C, kGp - 0x6390};
  constexpr u32 kHalves[] = {kGp - 0x7434, kGp - 0x6394, kGp - 0x6392, kGp - 0x638C};
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [&](EeContext&) {
                                               for (u32 a : kWords) wr32(a, 0x89ABCDEF);
                                               for (u32 a : kHalves) wr16(a, 0x4321);
                                             }),
                         .memory = {{ram(kGp - 0x7440), 0x10}, {ram(kGp - 0x7220), 0x20}, {ram(kGp - 0x63A0), 0x20}},
                         .writes = {{kGp - 0x7210, 4}, {kGp - 0x720C, 4}, {kGp - 0x6390, 4}, {kGp - 0x7434, 2},
                                    {kGp - 0x6394, 4}, {kGp - 0x638C, 2}}};
  const harness::Outcome o = halting_run::run(0x3AD240, s, halting_run::missing_code(0x3B87E0, 0x3AD274));
  for (u32 a : kWords) EXPECT_EQ(rd32(a), 0u);
  EXPECT_EQ(rd16(kGp - 0x7434), 1u);
  for (u32 a : {kGp - 0x6394, kGp - 0x6392, kGp - 0x638C}) EXPECT_EQ(rd16(a), 0u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 2u);
}

}  // namespace
