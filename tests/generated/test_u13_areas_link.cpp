// Layout A with unit 0x398000 as written (its size routines answer the
// sizes, its area-1 routine 0x399488 is not written yet): the run halts on
// the miss naming the callee in every mode, after the words are laid out.
#include <gtest/gtest.h>

#include "tests/generated/u13_tables.h"

namespace {

using namespace unit_test;
using u13_tables::kGp;
using u13_tables::kSp;

class AreasLink : public UnitTest<0x360000, 0x398000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(AreasLink, LayoutAHaltsAtTheUnwrittenArea1Routine) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               for (u32 i = 0; i < 7; ++i) wr32(kGp - 0x72DC + 4 * i, i == 6 ? 0x6E3600 : 0);
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                             },
                         .writes = {{kGp - 0x72DC, 28}}};
  for (const harness::Mode m : {harness::Mode::plain, harness::Mode::depth192, harness::Mode::forced_leave}) {
    SCOPED_TRACE(harness::mode_name(m));
    const harness::Outcome o = harness::run(0x3637D0, m, s);
    EXPECT_TRUE(o.halted);
    EXPECT_EQ(ps2::halt_reason(), "missing code at 0x00399488 (ra 0x0036386C)");
    EXPECT_TRUE(o.faults.empty());
    // The sizes came from 0x3986F0 and 0x3986F8: 0x10000 and 0x60000.
    EXPECT_EQ(rd32(kGp - 0x72D8), 0x6F3600u);
    EXPECT_EQ(rd32(kGp - 0x72D4), 0x753600u);
    EXPECT_EQ(rd32(kGp - 0x72C8), 0x76D510u);
  }
}

}  // namespace
