// Layout A with unit 0x398000 as written: its size routines answer the
// sizes, and 0x399488 opens both packet lists on the areas just laid out.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/tables_run.h"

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

TEST_F(AreasLink, LayoutAOpensBothPacketListsOnTheNewAreas) {
  constexpr u32 kLists = 0x8BD310;  // the packet lists' state
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               for (u32 i = 0; i < 7; ++i) wr32(kGp - 0x72DC + 4 * i, i == 6 ? 0x6E3600 : 0);
                               std::memset(ram(kLists), 0, 0x1CA0);
                               wr32(kLists + 0x50, 1);  // A on its second buffer
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                             },
                         .memory = {{ram(kLists), 0x1CA0}},
                         .writes = {{kGp - 0x72DC, 28}, {kLists, 0x1CA0}}};
  const harness::Outcome o = harness::checked_run(0x3637D0, s);
  EXPECT_TRUE(o.finished);
  // The sizes came from 0x3986F0 and 0x3986F8: 0x10000 and 0x60000.
  EXPECT_EQ(rd32(kGp - 0x72D8), 0x6F3600u);
  EXPECT_EQ(rd32(kGp - 0x72D4), 0x753600u);
  EXPECT_EQ(rd32(kGp - 0x72C8), 0x76D510u);
  // A's write pointer in area 1's second 0x8000 bytes, B's at area 2's start.
  EXPECT_EQ(rd32(kLists + 0x40), rd32(kGp - 0x72DC) + 0x8000);
  EXPECT_EQ(rd32(kLists + 0x48), 0x6F3600u);
  EXPECT_EQ(rd32(kLists + 0x78), 1u);
  EXPECT_EQ(rd32(kLists + 0x7C), 1u);
}

}  // namespace
