// The tally table's counters of unit 0x35C000 (with the harness probes) on a
// fixture table at 0x415D60, with unit 0x360000's dialog_flag_set real.
// Every call runs in the three modes of the harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "tests/generated/common/dialog_run.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x35C000>;

// kClearAlias does the same work as kClear and takes 2 cycles more to get there.
constexpr u32 kCount = 0x35CB50, kIncA = 0x35CB70, kIncBC = 0x35CBC0, kIncDD = 0x35CC68, kIncGlobal = 0x35CCE0,
              kSum = 0x35CD48, kClear = 0x35CE00, kClearAlias = 0x35CE38;
// 0x116 bytes are three global halfwords (6 bytes) followed by 34 entries of four halfwords (272
// bytes).
constexpr u32 kTable = 0x415D60, kTableBytes = 0x116, kFlagByte = 0x61740E;
// Below the table: where a negative identifier other than -1 lands.
constexpr u32 kBelow = kTable - 0x120;
// The room below is enough for each negative remainder: the lowest, -33, puts its entry at 6 - 8 *
// 33 = -258 from the table, inside the 288 bytes kept there.
constexpr u32 kFixtureBytes = 0x120 + kTableBytes;

// A negative entry is passed as a wrapped u32 and the address arithmetic wraps it back: for k = -1
// and D the result is kTable + 6 - 8 + 6, or kTable + 4.
u32 counter(u32 k, u32 which) { return kTable + 6 + 8 * k + 2 * which; }  // which: 0 = A .. 3 = D
constexpr u32 A = 0, B = 1, C = 2, D = 3;

class Tally : public UnitTest<0x35C000, 0x360000> {
 protected:
  void SetUp() override {
    UnitTest::SetUp();
    harness::reset_run();
    // The space below the table is cleared along with it, since some cases count there.
    std::memset(ram(kBelow), 0, kFixtureBytes);
    *ram(kFlagByte) = 0;
  }
  // Both the table with the space below it and the flag byte may be written, so a count that lands
  // below the entries is not refused as a stray store; the tests check the place themselves.
  static harness::Outcome call(u32 routine, u64 x = 0, u64 y = 0) {
    return u13_dialog::run_on(routine, {{kBelow, kFixtureBytes}, {kFlagByte, 1}},
                              [x, y](EeContext& c) {
                                c.gpr[a0].lo = x;
                                c.gpr[a1].lo = y;
                              },
                              {{kBelow, kFixtureBytes}, {kFlagByte, 1}});
  }
  // The halfwords that differ from `before` over the fixture, as addresses.
  static std::vector<u32> changed(const std::vector<u8>& before) {
    std::vector<u32> v;
    // Goes upwards through memory, so the addresses come out in ascending order and a list to
    // compare with must be in that order too.
    for (u32 i = 0; i < kFixtureBytes; i += 2)
      if (std::memcmp(before.data() + i, ram(kBelow + i), 2) != 0) v.push_back(kBelow + i);
    return v;
  }
  static std::vector<u8> snapshot() { return {ram(kBelow), ram(kBelow) + kFixtureBytes}; }
};

TEST_F(Tally, CountSaturatesAtFFFF) {
  const struct {
    u32 old, stored;
    // v0 is the counter's value after the call, zero-extended (0x8000 stays positive). v1 is 1
    // only when the counter was already full: 0xFFFE still counts and gives 0.
    u64 v0, v1;
  } cases[] = {{0, 1, 1, 0}, {0x7FFF, 0x8000, 0x8000, 0}, {0xFFFE, 0xFFFF, 0xFFFF, 0}, {0xFFFF, 0xFFFF, 0xFFFF, 1}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.old);
    wr16(counter(5, B), k.old);
    const auto before = snapshot();
    const harness::Outcome o = call(kCount, counter(5, B));
    EXPECT_EQ(rd16(counter(5, B)), k.stored);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v1);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0xFFFFu);
    // A full counter must not change, and no neighbouring halfword may change in any case.
    EXPECT_EQ(changed(before), k.old == 0xFFFF ? std::vector<u32>{} : std::vector<u32>{counter(5, B)});
    EXPECT_EQ(o.cycles, 7u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
}

TEST_F(Tally, IncAByIdentifierModulo34) {
  const struct {
    i64 id;
    // Signed, as the remainder is: -35 gives -1, not 33. For -1 it is not used.
    i32 k;  // the entry counted; none for -1
    bool counts;
  } cases[] = {{0, 0, true}, {33, 33, true}, {34, 0, true}, {35, 1, true}, {-1, 0, false},
               // The remainder keeps the identifier's sign: below the entries.
               {-2, -2, true}, {-35, -1, true}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.id);
    // Cleared for each case because 0 and 34 count the same entry, and the test expects exactly 1
    // there.
    std::memset(ram(kBelow), 0, kFixtureBytes);
    *ram(kFlagByte) = 0;
    const auto before = snapshot();
    const harness::Outcome o = call(kIncA, static_cast<u64>(k.id));
    if (!k.counts) {
      // Identifier -1 means nothing to count: the table and the flag stay as they are and -1 comes
      // back.
      EXPECT_TRUE(changed(before).empty());
      EXPECT_EQ(u32{*ram(kFlagByte)}, 0u);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0xFFFFFFFFu));
      EXPECT_EQ(o.cycles, 8u);
      continue;
    }
    // For -2 the product wraps and the address comes to kTable - 10, ten bytes below the table.
    const u32 at = kTable + 6 + static_cast<u32>(8 * k.k);
    EXPECT_EQ(changed(before), std::vector<u32>{at});
    EXPECT_EQ(rd16(at), 1u);
    EXPECT_EQ(u32{*ram(kFlagByte)}, 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    // 17 of its own, count16_sat_inc's 7 and dialog_flag_set's 4.
    EXPECT_EQ(o.cycles, 28u);
  }
}

TEST_F(Tally, IncACountsASaturatedEntryAndStillSetsTheFlag) {
  wr16(counter(3, A), 0xFFFF);
  // 37 modulo 34 is entry 3. Its A is full and keeps its value, yet the call reports success and
  // sets the flag just as for a real count.
  const harness::Outcome o = call(kIncA, 37);
  EXPECT_EQ(rd16(counter(3, A)), 0xFFFFu);
  EXPECT_EQ(u32{*ram(kFlagByte)}, 1u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
}

TEST_F(Tally, IncBCountsBOfTheFirstAndCOfTheSecond) {
  // One -1 is enough to cancel both counts: with 5 and -1 entry 5 keeps its B. The cycles show the
  // order of the tests, 14 when the first identifier stops the call and 16 when the second does.
  // 35 and 68 reduce to entries 1 and 0.
  const struct {
    i64 id1, id2;
    std::vector<u32> counted;
    u64 v0, cycles;
  } cases[] = {
      {0, 0, {counter(0, B), counter(0, C)}, 1, 53},
      {35, 68, {counter(1, B), counter(0, C)}, 1, 53},
      {-1, 5, {}, sx(0xFFFFFFFFu), 14},
      {5, -1, {}, sx(0xFFFFFFFFu), 16},
      {-1, -1, {}, sx(0xFFFFFFFFu), 14},
      // Other negative identifiers keep their sign in the remainder: below the entries.
      {-2, -35, {counter(static_cast<u32>(-2), B), counter(static_cast<u32>(-1), C)}, 1, 53},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id1 << " " << k.id2);
    std::memset(ram(kBelow), 0, kFixtureBytes);
    *ram(kFlagByte) = 0;
    const auto before = snapshot();
    const harness::Outcome o = call(kIncBC, static_cast<u64>(k.id1), static_cast<u64>(k.id2));
    std::vector<u32> want = k.counted;
    // The cases name B first and C second, which is not address order: for 35 and 68, B of entry 1
    // lies above C of entry 0.
    std::sort(want.begin(), want.end());
    EXPECT_EQ(changed(before), want);
    // The flag goes with the counts, so a cancelled call must leave it clear.
    EXPECT_EQ(u32{*ram(kFlagByte)}, k.counted.empty() ? 0u : 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, u13_dialog::kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
}

TEST_F(Tally, IncDCountsDOfBothWithoutTheMinusOneTest) {
  // Two identifiers that reduce to the same entry count it twice, as 3 and 37 do. With -36 the
  // remainder is -2, the same as for -2 itself.
  const struct {
    i64 id1, id2;
    u32 at1, at2;
  } cases[] = {
      {0, 1, counter(0, D), counter(1, D)},
      {3, 3, counter(3, D), counter(3, D)},
      {3, 37, counter(3, D), counter(3, D)},
      // -1 is counted too: entry -1's D is the global counter 2.
      {-1, 2, kTable + 4, counter(2, D)},
      {-2, -36, counter(static_cast<u32>(-2), D), counter(static_cast<u32>(-2), D)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << k.id1 << " " << k.id2);
    std::memset(ram(kBelow), 0, kFixtureBytes);
    const harness::Outcome o = call(kIncDD, static_cast<u64>(k.id1), static_cast<u64>(k.id2));
    // When both addresses are one counter, the second count has to build on the first, which gives
    // 2.
    EXPECT_EQ(rd16(k.at1), k.at1 == k.at2 ? 2u : 1u);
    EXPECT_EQ(rd16(k.at2), k.at1 == k.at2 ? 2u : 1u);
    EXPECT_EQ(u32{*ram(kFlagByte)}, 1u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    // 27 of its own with the guard, two counts of 7, dialog_flag_set's 4.
    EXPECT_EQ(o.cycles, 48u);
  }
}

TEST_F(Tally, GlobalCountersWrap) {
  // `n` picks one of the three halfwords at the table's start; for other values all three stay as
  // they were. v0 is the sum before it is cut to 16 bits, so a counter at 0xFFFF stores 0 while v0
  // holds 0x10000.
  const struct {
    i64 n;
    u32 old[3];
    u32 after[3];
    u64 v0, cycles;
  } cases[] = {
      {0, {5, 6, 7}, {6, 6, 7}, 6, 13},
      {1, {5, 0xFFFF, 7}, {5, 0, 7}, 0x10000, 8},
      {2, {5, 6, 0xFFFF}, {5, 6, 0}, 0x10000, 15},
      {-1, {7, 6, 5}, {7, 6, 5}, 7, 12},
      {-0x80000000ll, {0xFFFF, 6, 5}, {0xFFFF, 6, 5}, 0xFFFF, 12},
      {3, {1, 1, 1}, {1, 1, 1}, 2, 12},
      {0x7FFFFFFF, {1, 1, 1}, {1, 1, 1}, 2, 12},
      {0, {0x8000, 6, 7}, {0x8001, 6, 7}, 0x8001, 13},
      {1, {5, 0x7FFF, 7}, {5, 0x8000, 7}, 0x8000, 8},
      {2, {5, 6, 0x1234}, {5, 6, 0x1235}, 0x1235, 15},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.n);
    for (u32 i = 0; i < 3; ++i) wr16(kTable + 2 * i, k.old[i]);
    const harness::Outcome o = call(kIncGlobal, static_cast<u64>(k.n));
    for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd16(kTable + 2 * i), k.after[i]) << "counter " << i;
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, kTable);
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0x410000u);
    // Unlike the entry counters, this routine does not set the flag.
    EXPECT_EQ(u32{*ram(kFlagByte)}, 0u);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
}

TEST_F(Tally, SumOfACAndDAtItsMaximumAndAfterTheClear) {
  for (u32 k = 0; k < 34; ++k)
    for (u32 w = 0; w < 4; ++w) wr16(counter(k, w), 0xFFFF);
  // B is left out of the sum. Giving entry 7 a B unlike the others, while its total stays the
  // same, shows that.
  wr16(counter(7, B), 0x1234);
  // Three different values, so that the check after the clear would notice a global counter that
  // was wiped or moved.
  for (u32 i = 0; i < 3; ++i) wr16(kTable + 2 * i, 0x4000 + i);
  const struct {
    i64 id;
    u32 k;
  } ids[] = {{7, 7}, {41, 7}, {33, 33}};
  for (const auto& id : ids) {
    const harness::Outcome o = call(kSum, static_cast<u64>(id.id));
    // Three times 0xFFFF; the sum is kept in full and does not saturate like a counter.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x2FFFDu);
    // HI and LO still hold the division by 34: for identifier 41 the remainder is 7 and the
    // quotient 1.
    EXPECT_EQ(o.ctx.hi.lo, id.k);
    EXPECT_EQ(o.ctx.lo.lo, static_cast<u64>(id.id / 34));
    // These registers hold the entry's base without the 6 bytes of globals, which are left to the
    // load offsets.
    for (const u32 r : {a2, a3, v1}) EXPECT_EQ(o.ctx.gpr[r].lo, kTable + 8 * id.k);
    EXPECT_EQ(o.cycles, 15u);
  }
  // A negative identifier's remainder keeps its sign: entry -3, below the
  // table; the counters unsigned.
  wr16(counter(static_cast<u32>(-3), A), 0x8001);
  wr16(counter(static_cast<u32>(-3), C), 2);
  wr16(counter(static_cast<u32>(-3), D), 0x7FFF);
  {
    const harness::Outcome o = call(kSum, sx(static_cast<u32>(-3)));
    // 0x8001 + 2 + 0x7FFF is 0x10002. Had A been loaded as a signed halfword, the result would be
    // 2.
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x10002u);
    EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(-3)));
    EXPECT_EQ(o.ctx.lo.lo, 0u);
    for (const u32 r : {a2, a3, v1}) EXPECT_EQ(o.ctx.gpr[r].lo, kTable - 24);
    EXPECT_EQ(o.cycles, 15u);
  }
  // Through the alias: 2, the head's 4, 8 an entry, the return's 2.
  harness::Outcome o = call(kClearAlias);
  EXPECT_EQ(o.cycles, 2u + 4 + 8 * 34 + 2);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[a0].lo, 34u);
  // One past the last entry: kTable + 0x116.
  EXPECT_EQ(o.ctx.gpr[v1].lo, 0x415E76u);
  for (u32 k = 0; k < 34; ++k)
    for (u32 w = 0; w < 4; ++w) ASSERT_EQ(rd16(counter(k, w)), 0u) << k << " " << w;
  // The clear covers the entries only, so the three halfwords in front of them keep their values.
  for (u32 i = 0; i < 3; ++i) EXPECT_EQ(rd16(kTable + 2 * i), 0x4000 + i);
  o = call(kSum, 7);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  // Called directly, the clear takes 278 cycles, 2 fewer than through the alias.
  EXPECT_EQ(call(kClear).cycles, 4u + 8 * 34 + 2);
}

TEST_F(Tally, EveryEntryStartsAtItsOwnLabel) {
  EXPECT_TRUE(u13_dialog::sweep_clean<L>({{0x35CB50, 0x35CD8C}, {0x35CE00, 0x35CE40}},
                                         [](EeContext& c) {
                                           // An entry inside a routine skips the code that
                                           // computes these pointers, so each one starts at entry
                                           // 0's A, where loads and stores stay inside the
                                           // fixture.
                                           for (const u32 r : {a0, v1, s1}) c.gpr[r].lo = kTable + 6;
                                           c.gpr[s0].lo = 34;
                                         },
                                         {{kBelow, kFixtureBytes}, {kFlagByte, 1}}, 64));
}

}  // namespace
