// node_init and the item tables' getters and clears of unit 0x364000 (with
// the harness probes), on a fixture node template and fixture tables; every
// other unit is a recording stub.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
using u13_tables::kGp;
using L = kit::UnitInfo<0x364000>;

constexpr u32 kNodeInit = 0x366B68, kClear = 0x3678D0, kClearJump = 0x367930;
constexpr u32 kTemplate = 0x417760, kFive = 0x8795C8, kSeven = 0x8795E0;
constexpr u32 kResultWord = kGp - 0x6524, kBlockWord = kGp - 0x6528, kLoaded = kGp - 0x654C;
constexpr u32 kNode = 0x300004;  // +0x04 is not doubleword-aligned
constexpr u32 kParent = 0x300100;

class Items : public u13_tables::Fixture<0x364000> {};

// ---- node_init -------------------------------------------------------------------------------------

TEST_F(Items, NodeInitCopiesTheTemplateAndLinksARealParent) {
  std::array<u8, 32> tmpl;
  for (u32 i = 0; i < 32; ++i) tmpl[i] = static_cast<u8>(0xA1 + 7 * i);
  struct Case {
    u32 parent;
    bool linked;
    u64 cycles;
  };
  // The write check catches a back link stored for parent 0 or 1.
  // A parent through kseg0 (top bit set) is above 1 unsigned: linked; so is
  // 2, the first value past "none" (its link lands at 0x4E).
  for (const Case k : {Case{0, false, 24}, Case{1, false, 24}, Case{kParent, true, 25},
                       Case{0x80000000u | kParent, true, 25}, Case{2, true, 25}}) {
    SCOPED_TRACE(k.parent);
    std::memcpy(ram(kTemplate), tmpl.data(), 32);
    Spans writes = {{kNode, 0x24}, {kNode + 0x48, 4}};
    if (k.linked) writes = writes + Spans{{k.parent + 0x4C, 4}};
    const harness::Outcome o = u13_tables::run_marked(
        kNodeInit,
        [&](EeContext& c) {
          std::memset(ram(kNode - 4), 0x5C, 0x60);
          std::memset(ram(kParent), 0x3E, 0x60);
          c.gpr[a0].lo = sx(k.parent);
          c.gpr[a1].lo = kNode;
        },
        writes);
    EXPECT_EQ(rd32(kNode), 0u);
    EXPECT_EQ(std::memcmp(ram(kNode + 4), tmpl.data(), 32), 0);
    EXPECT_EQ(rd32(kNode + 0x48), k.parent);
    EXPECT_EQ(rd32(kNode + 0x24), 0x5C5C5C5Cu);  // past the template
    EXPECT_EQ(rd32(kNode - 4), 0x5C5C5C5Cu);
    const u32 link = k.linked ? (k.parent & 0x1FFFFFFFu) + 0x4C : kParent + 0x4C;
    EXPECT_EQ(rd32(link), k.linked ? kNode : 0x3E3E3E3Eu);
    if ((k.parent & 0x1FFFFFFFu) != kParent) {
      EXPECT_EQ(rd32(kParent + 0x4C), 0x3E3E3E3Eu);
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- getters ---------------------------------------------------------------------------------------

TEST_F(Items, GettersReturnTheirWordSignExtended) {
  struct Case {
    u32 routine, word;
    bool through_table;
  };
  const Case cases[] = {{0x367850, kResultWord, false}, {0x367868, kSeven + 4, true},
                        {0x367878, kSeven + 8, true},   {0x367898, kSeven + 0x10, true},
                        {0x3678A8, kSeven + 0x14, true}, {0x3678B8, kSeven + 0x18, true},
                        {0x3678C8, kBlockWord, false}};
  for (const Case& k : cases) {
    for (const u32 value : {0x00412340u, 0x80001234u}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.routine << " " << value);
      // Each neighbour holds a different word, so a wrong offset shows.
      for (u32 i = 0; i < 7; ++i) wr32(kSeven + 4 * i, 0x1110 * (i + 1));
      wr32(kResultWord, 0x7777);
      wr32(kBlockWord, 0x6666);
      wr32(k.word, value);
      const harness::Outcome o = u13_tables::run_marked(k.routine, [](EeContext&) {});
      EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(static_cast<i64>(static_cast<i32>(value))));
      if (k.through_table) {
        EXPECT_EQ(o.ctx.gpr[v1].lo, 0x880000u);
      }
      EXPECT_EQ(o.cycles, k.through_table ? 3u : 2u);
    }
  }
}

// ---- item_tables_clear and its jump ----------------------------------------------------------------

TEST_F(Items, ClearEmptiesBothTablesAndTheLoadedWord) {
  for (const auto& [routine, cycles] : {std::pair{kClear, 93u}, std::pair{kClearJump, 95u}}) {
    SCOPED_TRACE(routine);
    const harness::Outcome o = u13_tables::run_marked(
        routine,
        [](EeContext&) {
          std::memset(ram(kFive - 8), 0x4D, 0x40);  // both tables and a word either side
          wr32(kLoaded, 1);
        },
        {{kFive, 20}, {kSeven, 28}, {kLoaded, 4}});
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(kFive + 4 * i), 0u) << i;
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(rd32(kSeven + 4 * i), 0u) << i;
    EXPECT_EQ(rd32(kFive - 4), 0x4D4D4D4Du);
    EXPECT_EQ(rd32(kSeven - 4), 0x4D4D4D4Du);  // the gap between the tables
    EXPECT_EQ(rd32(kSeven + 28), 0x4D4D4D4Du);
    EXPECT_EQ(rd32(kLoaded), 0u);
    EXPECT_EQ(o.cycles, cycles);
    EXPECT_TRUE(o.calls.empty());
  }
}

// ---- the entry sweep -------------------------------------------------------------------------------

TEST_F(Items, EveryEntryStartsAtItsOwnLabel) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = u13_tables::kSp;
                         c.gpr[gp].lo = kGp;
                         c.gpr[a0].lo = kParent;
                         c.gpr[a1].lo = kNode;
                         c.gpr[a2].lo = 0;
                         c.gpr[v1].lo = 0x880000;  // the tables' page, kept between the loops
                         // The loop heads store through a0 at index a1.
                         if (harness::sweep_address() == 0x3678E0) c.gpr[a0].lo = kFive, c.gpr[a1].lo = 0;
                         if (harness::sweep_address() == 0x367908) c.gpr[a0].lo = kSeven, c.gpr[a1].lo = 0;
                       },
                   .max_dispatches = 200,
                   .writes = Spans{{kNode, 0x4C}, {kParent + 0x4C, 4}, {kFive, 20}, {kSeven, 28}, {kLoaded, 4}}};
  const std::vector<u32> mine = harness::entries_in<L>({{kNodeInit, 0x366BD0}, {0x367850, 0x367938}});
  EXPECT_EQ(mine.size() - 1, 1u + 7u + 3u + 1u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
