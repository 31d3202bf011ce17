// slot_build_and_send of unit 0x360000 with unit 0x398000 as written: its
// chain terminator 0x398718 is not, so the first present slot's chain
// halts there with the missing-code report naming it, alike in the three
// modes, after the slot's segment was built.
#include <gtest/gtest.h>

#include <cstring>

#include "generated/units/data_slots.h"
#include "tests/generated/halting_run.h"
#include "tests/generated/u13_tables.h"

namespace {

using namespace unit_test;
namespace ds = data_slots;

class SendHalt : public UnitTest<0x360000, 0x364000, 0x398000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
  }
};

TEST_F(SendHalt, TheTerminatorIsAMissNamingIt) {
  constexpr u32 kList = 0x180000, kBlocks = 0x1F8000;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               std::memset(ram(kList), 0, 0x60);
                               wr32(kList + ds::chunk::kCountWord, ds::chunk::kLast);
                               for (u32 i = 0; i < ds::kCount; ++i) {
                                 wr32(ds::state(i) + ds::kStateSource, kList);
                                 wr16(ds::state(i) + ds::kStateFlag, 0);
                                 wr16(ds::state(i) + ds::kStateSize, i == 2 ? 4 : 0);
                               }
                               c.gpr[sp].lo = u13_tables::kSp;
                               c.gpr[a0].lo = kBlocks;
                               c.gpr[a1].lo = kBlocks + 0x40;
                             },
                         .writes = {{kBlocks, 0x80}, {ds::kStates, 0x28}, {0x6D7500, 0x80}}};
  halting_run::run(0x361EA8, s, "missing code at 0x00398718 (ra 0x00362070)");
  EXPECT_EQ(rd32(kBlocks + 8), 0x2300u);
  EXPECT_EQ(rd16(0x6D7500), 6u) << "the segment before the terminator";
}

}  // namespace
