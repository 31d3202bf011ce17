// The leaf 0x3D7368 of unit 0x3D4000, which clears the first word of the
// block an object record's word +0x28 names; run with no other unit.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kClear = 0x3D7368, kObj = 0x260000, kBlock = 0x261000;

class Centre : public Fixture<0x3D4000> {};

TEST_F(Centre, ClearsTheFirstWordOfThePrivateBlock) {
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         for (u32 i = 0; i < 0x70; ++i) ram(kObj)[i] = static_cast<u8>(0x81 + 3 * i);
                                         wr32(kObj + 0x28, kBlock);
                                         for (u32 i = 0; i < 0x20; ++i) ram(kBlock - 8)[i] = static_cast<u8>(0xF0 - i);
                                         c.gpr[a0].lo = kObj;
                                       }),
                   .memory = {{ram(kObj), 0x70}, {ram(kBlock - 8), 0x20}},
                   .writes = {{kBlock, 4}}};
  const harness::Outcome o = harness::checked_run(kClear, s);
  std::vector<u8> block(0x20);
  for (u32 i = 0; i < 0x20; ++i) block[i] = static_cast<u8>(0xF0 - i);
  for (u32 i = 8; i < 12; ++i) block[i] = 0;
  EXPECT_EQ(o.memory[1], block) << "only the first word, in the JR's delay slot";
  std::vector<u8> obj(0x70);
  for (u32 i = 0; i < 0x70; ++i) obj[i] = static_cast<u8>(0x81 + 3 * i);
  std::memcpy(&obj[0x28], &kBlock, 4);
  EXPECT_EQ(o.memory[0], obj);
  EXPECT_EQ(o.ctx.gpr[v0].lo, kBlock);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, gp, sp, ra}));
  EXPECT_EQ(o.cycles, 3u);
}

TEST_F(Centre, EveryEntryStartsAtItsLabelAndEnds) {
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         wr32(kObj + 0x28, kBlock);
                                         c.gpr[a0].lo = kObj;
                                       }),
                   .writes = {{kBlock, 4}}};
  const std::vector<u32> mine = harness::entries_in<kit::UnitInfo<0x3D4000>>({{kClear, 0x3D7378}});
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<kit::UnitInfo<0x3D4000>>(mine, s)));
  EXPECT_EQ(mine.size() - 1, 1u);
}

}  // namespace
