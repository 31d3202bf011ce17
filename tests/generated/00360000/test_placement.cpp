// The data slots' entries, their order by size and the overflow flags of
// unit 0x360000 (with the harness probes), on fixture state tables: the
// order against the host's stable sort, the flags against the budget's
// stated cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "generated/units/common/data_slots.h"
#include "tests/generated/common/tables_run.h"

namespace {

using namespace unit_test;
namespace ds = data_slots;
using L = kit::UnitInfo<0x360000>;
using u13_tables::kSp;

// The three routine starts lie in ascending order below kFamilyEnd, so the one range from
// kEntrySet to kFamilyEnd in the last test covers them all.
constexpr u32 kEntrySet = 0x361D50, kOrder = 0x361D70, kOverflow = 0x361E20, kFamilyEnd = 0x361EA8;
constexpr u32 kIndexes = 0x100000;  // the five-word index array
constexpr u32 kTableBytes = ds::kCount * ds::kStateBytes;

using Sizes = std::array<u16, 5>;

// Each slot gets a different source word (0x7000 to 0x7004), so a store that lands in a
// neighbouring slot shows up. The flags are cleared so that none carries over from an earlier
// case.
void place_states(const Sizes& size) {
  for (u32 i = 0; i < ds::kCount; ++i) {
    wr32(ds::state(i) + ds::kStateSource, 0x7000 + i);
    wr16(ds::state(i) + ds::kStateFlag, 0);
    wr16(ds::state(i) + ds::kStateSize, size[i]);
  }
}

// Largest first; equal sizes keep their index order.
std::array<u32, 5> host_order(const Sizes& size) {
  std::array<u32, 5> idx = {0, 1, 2, 3, 4};
  // The comparison has to stay strict: equal sizes then count as equivalent and the stable sort
  // leaves them in index order. Sizes {7, 7, 3, 7, 3} give 0, 1, 3, 2, 4.
  std::stable_sort(idx.begin(), idx.end(), [&](u32 x, u32 y) { return size[x] > size[y]; });
  return idx;
}

class Placement : public u13_tables::Fixture<0x360000> {
 protected:
  // Both tables are handed over whatever the routine, while writes names just the table that
  // routine changes: the states for the entry set and the overflow flags, the index array for the
  // order. The 20 bytes are five words.
  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> init, Spans writes) {
    return u13_tables::run_marked(routine, std::move(init), std::move(writes),
                                  {{ram(ds::kStates), kTableBytes}, {ram(kIndexes), 20}});
  }
};

// a0 is the slot number, a1 the size and a2 the source. Two stores are expected, the source word
// and the size halfword, so the 0x55AA placed in the flag beforehand must survive, as must slot
// 2's source next door.
TEST_F(Placement, EntrySetKeepsTheFlag) {
  const harness::Outcome o = run(
      kEntrySet,
      [](EeContext& c) {
        place_states({});
        wr16(ds::state(3) + ds::kStateFlag, 0x55AA);
        c.gpr[a0].lo = 3;
        c.gpr[a1].lo = 0x12345;  // the halfword is stored
        c.gpr[a2].lo = 0x00ABCDEF;
      },
      {{ds::kStates, kTableBytes}});
  EXPECT_EQ(rd32(ds::state(3) + ds::kStateSource), 0x00ABCDEFu);
  EXPECT_EQ(rd16(ds::state(3) + ds::kStateSize), 0x2345u);
  EXPECT_EQ(rd16(ds::state(3) + ds::kStateFlag), 0x55AAu);
  EXPECT_EQ(rd32(ds::state(2) + ds::kStateSource), 0x7002u);
  EXPECT_EQ(o.stores.size(), 2u);
  EXPECT_EQ(o.cycles, 7u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, gp, sp, ra}));
}

TEST_F(Placement, OrderIsLargestFirstAndStable) {
  // In the last row the two 0xFFFF slots lead in index order, giving 0, 4, 2, 3, 1; a signed
  // comparison would put 0x7FFF first.
  std::vector<Sizes> cases = {
      {0, 0, 0, 0, 0},          {1, 2, 3, 4, 5},      {5, 4, 3, 2, 1},          {7, 7, 3, 7, 3},
      {0, 0x1640, 0, 1, 0},     {0xFFFF, 1, 0x8000, 0x7FFF, 0xFFFF},  // unsigned sizes
  };
  // The fixed seed makes the forty random cases the same on every run.
  std::mt19937 rng(0x361D70);
  for (u32 n = 0; n < 40; ++n) {
    Sizes s;
    // About one size in four is drawn from 0 to 2, so that ties and empty slots turn up often;
    // full 16-bit values alone would rarely collide.
    for (u16& v : s) v = static_cast<u16>(rng() % 4 == 0 ? rng() % 3 : rng());
    cases.push_back(s);
  }
  for (const Sizes& s : cases) {
    SCOPED_TRACE(testing::Message() << s[0] << " " << s[1] << " " << s[2] << " " << s[3] << " " << s[4]);
    const harness::Outcome o = run(
        kOrder,
        [&](EeContext& c) {
          place_states(s);
          // The fill is no valid index, so an entry the routine fails to write cannot pass on the
          // previous case's result.
          std::memset(ram(kIndexes), 0xEE, 20);
          c.gpr[a0].lo = kIndexes;
          c.gpr[a1].lo = ds::kStates;
        },
        {{kIndexes, 20}});
    const std::array<u32, 5> want = host_order(s);
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(rd32(kIndexes + 4 * i), want[i]) << i;
    EXPECT_TRUE(harness::registers_kept(o.ctx, {a0, a1, t1, t2, t3, t4, t5, t6, gp, sp, ra}));
  }
}

// 4 + 35 (the fill) + 3 + 4 a pass + 17 a comparison (20 with a swap) + 4 a
// pass + 2: ten comparisons in four passes.
TEST_F(Placement, OrderCharges) {
  // A swap is charged for each pair whose lower index holds the strictly smaller size. The base is
  // 246 cycles, so {1, 2, 3, 4, 5} with all ten pairs reversed costs 276, and {0, 1, 0, 0, 0}
  // costs 249.
  const struct {
    Sizes s;
    u32 swaps;
  } cases[] = {{{3, 3, 3, 3, 3}, 0}, {{5, 4, 3, 2, 1}, 0}, {{1, 2, 3, 4, 5}, 10}, {{1, 0, 0, 0, 0}, 0}, {{0, 1, 0, 0, 0}, 1}};
  for (const auto& k : cases) {
    const harness::Outcome o = run(
        kOrder,
        [&](EeContext& c) {
          place_states(k.s);
          c.gpr[a0].lo = kIndexes;
          c.gpr[a1].lo = ds::kStates;
        },
        {{kIndexes, 20}});
    EXPECT_EQ(o.cycles, 4u + 35u + 3u + 16u + 170u + 3u * k.swaps + 16u + 2u);
  }
}

// The smallest non-empty slots are flagged until the rest fit; a flagged
// slot of size k lowers the budget to 0x1840 - k when that is smaller.
// Charges: the sum 37, set-up 5, then per slot met while over 12 empty and
// 18 flagged, 2 to leave at the head, 2 to return.
TEST_F(Placement, OverflowFlagsTheSmallestUntilTheRestFit) {
  // The budget is 0x1640 and the walk starts at the smallest slot. In the lowered case the sum
  // 0x1900 is over; flagging 0x100 leaves 0x1800, still over; flagging 0x800 leaves 0x1000, which
  // fits the new budget of 0x1040. Where the walk meets all five slots, the 2 cycles for leaving
  // at the head are not charged.
  const struct {
    const char* what;
    Sizes size;
    std::array<u16, 5> flags;
    u64 cycles;
  } cases[] = {
      {"all empty", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 37 + 5 + 2 + 2},
      {"exactly the budget", {0x1000, 0x600, 0x40, 0, 0}, {0, 0, 0, 0, 0}, 37 + 5 + 2 + 2},
      {"one block over: the smallest", {0x1000, 0x600, 0x41, 0, 0}, {0, 0, 1, 0, 0}, 37 + 5 + 24 + 18 + 2 + 2},
      {"equal sizes: the higher index first", {0x800, 0x800, 0x800, 0, 0}, {0, 0, 1, 0, 0}, 37 + 5 + 24 + 18 + 2 + 2},
      {"the budget lowered by a large flagged slot", {0x1000, 0x800, 0x100, 0, 0}, {0, 1, 1, 0, 0},
       37 + 5 + 24 + 36 + 2 + 2},
      {"every present slot flagged", {0x1700, 0x100, 0, 0, 0}, {1, 1, 0, 0, 0}, 37 + 5 + 36 + 36 + 2},
      {"one slot beyond the budget alone", {0, 0, 0, 0x1641, 0}, {0, 0, 0, 1, 0}, 37 + 5 + 48 + 18 + 2},
      {"sizes wider than 15 bits", {0xFFFF, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, 37 + 5 + 48 + 18 + 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The order comes from the host sort, so this test does not depend on the routine at kOrder
    // being right.
    const std::array<u32, 5> idx = host_order(k.size);
    const harness::Outcome o = run(
        kOverflow,
        [&](EeContext& c) {
          place_states(k.size);
          for (u32 i = 0; i < 5; ++i) wr32(kIndexes + 4 * i, idx[i]);
          c.gpr[a0].lo = kIndexes;
          c.gpr[a1].lo = ds::kStates;
        },
        {{ds::kStates, kTableBytes}});
    // All five slots are checked: empty ones stay unflagged although the walk passes them, and
    // flagging leaves a slot's size as it was.
    for (u32 i = 0; i < 5; ++i) {
      EXPECT_EQ(rd16(ds::state(i) + ds::kStateFlag), k.flags[i]) << i;
      EXPECT_EQ(rd16(ds::state(i) + ds::kStateSize), k.size[i]) << i;
    }
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, t3, gp, sp, ra}));
  }
}

TEST_F(Placement, EveryEntryStartsAtItsOwnLabel) {
  harness::Setup s{.init =
                       [](EeContext& c) {
                         // The sum 0x180E is over the budget, so a run from the start of kOverflow
                         // takes the flagging path: slot 4 is last in the index array and goes
                         // first, leaving 0xE.
                         place_states({5, 4, 3, 2, 0x1800});
                         for (u32 i = 0; i < 5; ++i) wr32(kIndexes + 4 * i, i);
                         c.gpr[sp].lo = kSp;
                         // The entry set takes a slot number in a0 where the other two routines
                         // take the index array's address.
                         c.gpr[a0].lo = harness::sweep_address() == kEntrySet ? 2 : kIndexes;
                         c.gpr[a1].lo = ds::kStates;
                         c.gpr[a2].lo = 0x1234;
                         // An entry in the middle of a routine skips the code that would have set
                         // its working registers, so these are given a small value beforehand.
                         for (const u32 r : {t0, t1, t3, t4}) c.gpr[r].lo = 2;
                       },
                   .max_dispatches = 300,
                   .writes = {{ds::kStates, kTableBytes}, {kIndexes, 20}}};
  testsupport::StderrCapture quiet;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(harness::entries_in<L>({{kEntrySet, kFamilyEnd}}), s)));
}

}  // namespace
