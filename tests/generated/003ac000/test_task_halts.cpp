// The fade and the hold of unit 0x3AC000 against unit 0x3B8000 with nothing
// written, as in the program: the apply call 0x3BB4E8 halts in all three
// modes alike with the missing-code report, after the set-up and the depth
// word have been written.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/effect_test.h"
#include "tests/generated/common/halting_run.h"

TU_UNIT_UNWRITTEN(003b8000)

namespace {

using namespace effect_test;

class TaskHalts : public UnitTest<0x3AC000, 0x3B8000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(TaskHalts, TheApplyCallHaltsNamingTheCalleeAndTheReturnPoint) {
  const struct {
    const char* what;
    u32 start, ra;
  } cases[] = {{"the fade", 0x3AC5D0, 0x3AC73C}, {"the hold", 0x3AC7C0, 0x3AC870}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp,
                                               [](EeContext& c) {
                                                 std::memset(ram(kTask), 0, kTaskBytes);
                                                 wr16(kTask + 0x1A, 1);
                                                 wr32(kTask + 0x1C, 4);
                                                 wr32(kGp - 0x69C0, 0x1234ABCD);
                                                 wr32(kGp - 0x6398, 0);
                                                 c.gpr[a0].lo = kTask;
                                               }),
                           .memory = {{ram(kTask), kTaskBytes}, {ram(kGp - 0x69C0), 4}, {ram(kGp - 0x6398), 4}},
                           .writes = {{kTask + 0x18, 2}, {kTask + 0x1C, 4}, {kTask + 0x3A, 2}, {kTask + 0x64, 8},
                                      {kGp - 0x69C0, 4}, {kGp - 0x6398, 4}}};
    const harness::Outcome o = halting_run::run(k.start, s, halting_run::missing_code(0x3BB4E8, k.ra));
    EXPECT_EQ(rd16(kTask + 0x18), 1u);
    EXPECT_EQ(rd16(kTask + 0x3A), 9u);
    EXPECT_EQ(rd32(kGp - 0x69C0), 0x000FFF00u);
    EXPECT_EQ(rd32(kGp - 0x6398), 0x1234ABCDu);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0x43FD10u + 72 * 9);
  }
}

}  // namespace
