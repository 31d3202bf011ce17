// The corner box 0x3D7AB0 against unit 0x3E0000 with no routine written
// (every entry answers as a miss): the run halts at its first call, the box
// corners 0x3E13C8, in all three modes alike, with the missing-code report
// naming the callee and the return point, before any store outside its frame.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/halting_run.h"
#include "tests/generated/common/services_test.h"

TU_UNIT_UNWRITTEN(003e0000)

namespace {

using namespace services_test;

class BoxHalts : public Fixture<0x3D4000, 0x3E0000> {};

TEST_F(BoxHalts, CornerBoxHaltsAtTheUnwrittenCorners) {
  const harness::Setup s{.init = from_marked(kSp, kGp,
                                             [](EeContext& c) {
                                               std::memset(ram(0x4455A0), 0x3C, 0x80);
                                               wr32(0x260000 + 0x34, 2);
                                               wr32(0x445620 + 8, 0x41200000);
                                               c.gpr[a0].lo = 0x260000;
                                             }),
                         .memory = {{ram(0x4455A0), 0x80}}};
  const harness::Outcome o = halting_run::run(0x3D7AB0, s, halting_run::missing_code(0x3E13C8, 0x3D7AF4));
  for (const auto& st : o.stores) {
    EXPECT_GE(st.addr, kSp - 0x130);
    EXPECT_LT(st.addr, kSp);
  }
  for (u32 i = 0; i < 0x80; ++i) EXPECT_EQ(ram(0x4455A0)[i], 0x3C);
  EXPECT_EQ(o.ctx.fpr[12], 0x41200000u) << "the size of kind 2";
}

}  // namespace
