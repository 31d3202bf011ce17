// The four-entry ranking 0x3C3150 over the ranking block at 0x1FAC908: the
// copy of the three arrays, the pair swap in the first set and the sort of
// the copy with equal keys marked 123, with unit 0x3AC000's 0x3ADDD8 real
// over the slot bytes; every other unit is a recording stub. The block, the
// panel records' present words and the slot bytes are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "tests/generated/003c0000/flags_fixtures.h"
#include "tests/generated/common/leaving_checks.h"
#include "tests/generated/common/return_addresses.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/zeroed_registers.h"

namespace {

using namespace unit_test;
using namespace flags_fixtures;
using L = kit::UnitInfo<0x3C0000>;
using Call = return_addresses::Call;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kRank = 0x3C3150, kSlotOf = 0x3ADDD8;
constexpr u32 kBlock = 0x1FAC908;
constexpr u32 kKeys = 0x1C, kB = 0x2C, kC = 0x3C, kSortedKeys = 0x4C, kSortedB = 0x5C, kSortedC = 0x6C;
constexpr u32 kBefore = 0x20, kAfter = 0xB0;  // the marked bytes around the arrays
constexpr u64 kFill = 0xCCCCCCCCCCCCCCCCull;
constexpr u64 kSlotOfCharge = 3;  // what unit 0x3AC000's 0x3ADDD8 charges

u32 b_value(u32 n) { return 0xB0000000u | (n << 4) | 0xB; }
u32 c_value(u32 n) { return 0x0C000000u | (n << 8) | 0xC; }
u32 block_mark(u32 off) { return 0x1B10C000u | off; }

using Words = std::map<u32, u32>;  // block offset -> word

// The block's words from kBefore below it to kAfter, marks everywhere but `set`.
Words block_image(const Words& set) {
  Words w;
  for (u32 off = 0; off < kBefore + kAfter; off += 4) w[off - kBefore] = block_mark(off - kBefore);
  for (const auto& [off, v] : set) w[off] = v;
  return w;
}

void write_block(const Words& w) {
  for (const auto& [off, v] : w) wr32(kBlock + off, v);
}

testing::AssertionResult block_holds(const Words& want) {
  for (const auto& [off, v] : want) {
    const u32 got = rd32(kBlock + off);
    if (got != v)
      return testing::AssertionFailure() << "+0x" << std::hex << off << " holds 0x" << got << ", not 0x" << v;
  }
  return testing::AssertionSuccess();
}

struct Input {
  std::array<i32, 4> keys;
  u8 slot0 = 0, slot1 = 0;
  std::array<u32, 4> present = {1, 1, 1, 1};  // words +0x08 of panel records (0,0), (0,1), (1,0), (1,1)
};

Words first_set(const std::array<i32, 4>& keys) {
  Words w;
  for (u32 n = 0; n < 4; ++n) {
    w[kKeys + 4 * n] = static_cast<u32>(keys[n]);
    w[kB + 4 * n] = b_value(n);
    w[kC + 4 * n] = c_value(n);
  }
  return w;
}

// The first set after a side's pair (entries 2 * side and 2 * side + 1) swapped.
void swap_pairs(Words& want, bool swap0, bool swap1) {
  for (u32 side = 0; side < 2; ++side) {
    if (!(side == 0 ? swap0 : swap1)) continue;
    const u32 e = 2 * side;
    want[kB + 4 * e] = b_value(e + 1);
    want[kB + 4 * e + 4] = b_value(e);
    want[kC + 4 * e] = c_value(e + 1);
    want[kC + 4 * e + 4] = c_value(e);
  }
}

harness::Setup setup(const Input& in) {
  return {.init = from_marked(kSp, kGp,
                              [in](EeContext& c) {
                                return_addresses::rerun();
                                std::memset(ram(kSp - 0xC0), 0xCC, 0xC0);
                                std::memset(ram(kGp - 0x8000), 0, 0x8000);
                                write_block(block_image(first_set(in.keys)));
                                write_panels();
                                for (u32 k = 0; k < 4; ++k) wr32(flag_word(k / 2, k % 2), in.present[k]);
                                write_slot_bytes(kGp, in.slot0, in.slot1);
                                c.gpr[a0].lo = kBlock;
                              }),
          .memory = {{ram(kBlock - kBefore), kBefore + kAfter}, {ram(kSp - 0xC0), 0xC0}},
          .writes = {{kBlock + kB, kSortedC + 16 - kB}}};
}

// What every run leaves besides the block: the frame's saves, the registers
// brought back, the two slot questions, the charges.
void expect_common(const harness::Outcome& o, u64 passes, u64 exchanges) {
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u) << "back to the caller of the routine that jumped here";
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, gp, ra}));
  for (u32 k = 0; k < 10; ++k) {
    const u64 want = k < 8 ? harness::register_mark(s0 + k) : k == 8 ? harness::register_mark(fp) : 0x1000u;
    EXPECT_EQ(rd64(kSp - 0xA0 + 0x10 * k), want) << "slot " << k;
    EXPECT_EQ(rd64(kSp - 0x98 + 0x10 * k), kFill);
  }
  EXPECT_EQ(rd64(kSp - 0xB0), kFill);
  const std::vector<Call>& calls = return_addresses::log();
  ASSERT_EQ(calls.size(), 2u) << "one slot question a side";
  for (u32 side = 0; side < 2; ++side) {
    EXPECT_EQ(calls[side].target, kSlotOf);
    EXPECT_EQ(calls[side].ra, 0x3C3218u);
    EXPECT_EQ(calls[side].a0, side);
  }
  // 24, 16 a copy pass, 8, the two pair passes, 6, three outer heads of 6
  // and the last test of 3, four ends of 4, six compares of 12 + 2 with 11
  // more for an exchange or 2 otherwise, and 12.
  EXPECT_EQ(o.cycles, 24u + 4 * 16 + 8 + passes + 6 + 3 * 6 + 3 + 4 * 4 + 6 * 14 + 11 * exchanges +
                          2 * (6 - exchanges) + 12 + 2 * kSlotOfCharge);
}

class Ranking : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
  const return_addresses::Watch watch_{{kSlotOf}};
};

// ---- the sort, no pair swapped ---------------------------------------------------------------------------------

struct SortCase {
  const char* what;
  std::array<i32, 4> keys, sorted;
  std::array<u32, 4> from;  // the first-set entry each sorted entry came from
  u64 exchanges;
};

const SortCase kSortCases[] = {
    {"keys 3, 1, 2, 0", {3, 1, 2, 0}, {0, 1, 2, 3}, {3, 1, 2, 0}, 5},
    {"keys 5, 5, 1, 2: the second 5 becomes 123", {5, 5, 1, 2}, {1, 2, 5, 123}, {2, 3, 0, 1}, 4},
    {"all keys equal", {7, 7, 7, 7}, {7, 123, 123, 123}, {0, 1, 2, 3}, 0},
    {"signed keys", {1, -1, 0, -2}, {-2, -1, 0, 1}, {3, 1, 2, 0}, 5},
    {"keys ascending already", {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, 0},
    {"keys descending", {3, 2, 1, 0}, {0, 1, 2, 3}, {3, 2, 1, 0}, 6},
    {"empty entries around a special one", {123, 123, 50, 123}, {50, 123, 123, 123}, {2, 1, 0, 3}, 1},
};

TEST_F(Ranking, TheCopyIsSortedByKeyWithEqualKeysMarked) {
  for (const SortCase& k : kSortCases) {
    SCOPED_TRACE(k.what);
    const Input in{.keys = k.keys};
    const harness::Outcome o = harness::checked_run(kRank, setup(in));
    Words want = first_set(k.keys);
    for (u32 m = 0; m < 4; ++m) {
      want[kSortedKeys + 4 * m] = static_cast<u32>(k.sorted[m]);
      want[kSortedB + 4 * m] = b_value(k.from[m]);
      want[kSortedC + 4 * m] = c_value(k.from[m]);
    }
    EXPECT_TRUE(block_holds(block_image(want))) << "the first set unchanged, the copy sorted";
    expect_common(o, 8 + 8, k.exchanges);
  }
}

// ---- the pair swap ----------------------------------------------------------------------------------------------

struct SwapCase {
  const char* what;
  u8 slot0, slot1;
  std::array<u32, 4> present;
  bool swap0, swap1;
  u64 passes;  // 8 with the byte 0, 14 when the first word is not 1, 24 when the second, 32 with the swap
};

const SwapCase kSwapCases[] = {
    {"no slot byte set", 0, 0, {1, 1, 1, 1}, false, false, 8 + 8},
    {"side 0's byte set", 1, 0, {1, 1, 1, 1}, true, false, 32 + 8},
    {"side 1's byte 0x80", 0, 0x80, {1, 1, 1, 1}, false, true, 8 + 32},
    {"both bytes set", 0xFF, 2, {1, 1, 1, 1}, true, true, 32 + 32},
    {"first records absent, or 0x101", 1, 1, {0, 1, 0x101, 1}, false, false, 14 + 14},
    {"a first word -1, a second word 0", 1, 1, {0xFFFFFFFF, 1, 1, 0}, false, false, 14 + 24},
    {"second words 2 and 0x100", 1, 1, {1, 2, 1, 0x100}, false, false, 24 + 24},
    {"side 0 complete, side 1's byte 0", 1, 0, {1, 1, 0, 0}, true, false, 32 + 8},
};

TEST_F(Ranking, ASidesPairSwapsInTheFirstSetAfterTheCopy) {
  const std::array<i32, 4> keys = {3, 1, 2, 0};
  const std::array<u32, 4> from = {3, 1, 2, 0};
  for (const SwapCase& k : kSwapCases) {
    SCOPED_TRACE(k.what);
    const Input in{.keys = keys, .slot0 = k.slot0, .slot1 = k.slot1, .present = k.present};
    const harness::Outcome o = harness::checked_run(kRank, setup(in));
    Words want = first_set(keys);
    swap_pairs(want, k.swap0, k.swap1);
    // the copy was taken before the swap
    for (u32 m = 0; m < 4; ++m) {
      want[kSortedKeys + 4 * m] = m;
      want[kSortedB + 4 * m] = b_value(from[m]);
      want[kSortedC + 4 * m] = c_value(from[m]);
    }
    EXPECT_TRUE(block_holds(block_image(want))) << "the keys never swapped";
    EXPECT_TRUE(panels_hold(k.present)) << "the panel records only read";
    expect_common(o, k.passes, 5);
  }
}

// The backward branches, each checking the budget: three in the copy, one in
// the pair swap, three in the inner loops (two for entry 0, one for entry 1)
// and three back to the outer head.
TEST_F(Ranking, EveryLoopBackChecksTheBudget) {
  const LeavingRuns r = expect_checks_leave(kRank, setup({.keys = {5, 5, 1, 2}, .slot0 = 1}), 1 + 3 + 1 + 3 + 3);
  EXPECT_EQ(r.left.ctx.gpr[v0].lo, 0u);
  EXPECT_EQ(rd32(kBlock + kSortedKeys + 12), 123u);
}

// ---- entries inside the loops ------------------------------------------------------------------------------------

// What the second set holds before a run entered inside a loop: keys of the
// case's own, B and C values that differ from the first set's.
u32 pre_b(u32 n) { return 0x5B000000u | (n << 4); }
u32 pre_c(u32 n) { return 0x5C000000u | (n << 4); }

// The sort's charges: three outer heads of 6 and the last test of 3, four
// ends of 4, then 14 a compare with 11 more for an exchange or 2 otherwise.
u64 sort_cycles(u64 compares, u64 exchanges) {
  return 6 * 3 + 3 + 4 * 4 + 14 * compares + 11 * exchanges + 2 * (compares - exchanges);
}

// Entered inside a loop, with the frame made: the copy goes on from n, the
// pair swap from side k, its return point takes v0 as the slot answer, and
// the sort goes on from the i and j (and the entry i's address s4) it finds.
TEST_F(Ranking, AnEntryInsideALoopGoesOnFromTheRegistersItFinds) {
  const std::array<i32, 4> first = {0, 1, 2, 3};
  const struct {
    const char* what;
    u32 entry;
    u8 slot0, slot1;
    std::array<i32, 4> pre_keys, sorted;
    std::array<u32, 4> from;  // each sorted entry: n from the second set as it was, 4 + n copied from the first
    u64 s1v, s2v, s3v, s4v, s7v, v0v;
    bool swap0, swap1;
    std::vector<u64> asked;
    u64 cycles;
  } cases[] = {
      {"the copy from n = 2", 0x3C31B0, 0, 0, {0, 1, 77, 77}, {0, 1, 2, 3}, {0, 1, 6, 7}, 2, 0, 0, 0, 0, 0, false,
       false, {0, 1}, 2 * 16 + 8 + 8 + 8 + 6 + sort_cycles(6, 0) + 12 + 2 * kSlotOfCharge},
      {"the pair swap from side 1, side 0's byte set too", 0x3C3210, 1, 1, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3},
       1, 0x440948, 1, 0, 0, 0, false, true, {1}, 32 + 6 + sort_cycles(6, 0) + 12 + kSlotOfCharge},
      {"the slot answer in v0, not the byte", 0x3C3218, 0, 0, {0, 1, 2, 3}, {0, 1, 2, 3}, {0, 1, 2, 3}, 0,
       0x440948, 1, 0, 0, 1, true, false, {1}, 30 + 8 + 6 + sort_cycles(6, 0) + 12 + kSlotOfCharge},
      {"the outer head from i = 1, s7 the mark", 0x3C32A8, 0, 0, {9, 3, 3, 1}, {9, 1, 3, 0x7B}, {0, 3, 1, 2}, 1, 2,
       0, 0, 0x7B, 0, false, false, {}, 6 + 6 + 3 + 3 * 4 + 14 * 3 + 11 * 2 + 2 + 12},
      {"the inner head compares the entry at s4 with j", 0x3C32C0, 0, 0, {5, 9, 8, 7}, {5, 7, 8, 9}, {0, 3, 2, 1}, 2,
       3, 3, kBlock + 4, 0x7B, 0, false, false, {}, 14 + 11 + 4 + 3 + 4 + 12},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    Words pre = first_set(first);
    for (u32 n = 0; n < 4; ++n) {
      pre[kSortedKeys + 4 * n] = static_cast<u32>(k.pre_keys[n]);
      pre[kSortedB + 4 * n] = pre_b(n);
      pre[kSortedC + 4 * n] = pre_c(n);
    }
    const harness::Setup s{
        .init = from_marked(kSp - 0xA0, kGp,
                            [&k, pre](EeContext& c) {
                              return_addresses::rerun();
                              std::memset(ram(kSp - 0xC0), 0xCC, 0xC0);
                              std::memset(ram(kGp - 0x8000), 0, 0x8000);
                              for (u32 n = 0; n < 10; ++n)
                                wr64(kSp - 0xA0 + 0x10 * n, n < 9 ? 0xCA11E400u + n : 0x1000u);
                              write_block(block_image(pre));
                              write_panels();
                              for (u32 n = 0; n < 4; ++n) wr32(flag_word(n / 2, n % 2), 1);
                              write_slot_bytes(kGp, k.slot0, k.slot1);
                              c.gpr[s0].lo = kBlock;
                              c.gpr[s1].lo = k.s1v;
                              c.gpr[s2].lo = k.s2v;
                              c.gpr[s3].lo = k.s3v;
                              c.gpr[s4].lo = k.s4v;
                              c.gpr[s7].lo = k.s7v;
                              c.gpr[v0].lo = k.v0v;
                            }),
        .memory = {{ram(kBlock - kBefore), kBefore + kAfter}, {ram(kSp - 0xC0), 0xC0}},
        .writes = {{kBlock + kB, kSortedC + 16 - kB}},
        .frame = 0xA0};
    const harness::Outcome o = harness::checked_run(k.entry, s);
    Words want = first_set(first);
    swap_pairs(want, k.swap0, k.swap1);
    for (u32 m = 0; m < 4; ++m) {
      const u32 f = k.from[m];
      want[kSortedKeys + 4 * m] = static_cast<u32>(k.sorted[m]);
      want[kSortedB + 4 * m] = f < 4 ? pre_b(f) : b_value(f - 4);
      want[kSortedC + 4 * m] = f < 4 ? pre_c(f) : c_value(f - 4);
    }
    EXPECT_TRUE(block_holds(block_image(want)));
    std::vector<u64> asked;
    for (const Call& call : return_addresses::log()) {
      EXPECT_EQ(call.ra, 0x3C3218u);
      asked.push_back(call.a0);
    }
    EXPECT_EQ(asked, k.asked) << "the sides asked";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0xCA11E400u);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the entry sweep ---------------------------------------------------------------------------------------------

TEST_F(Ranking, TheSweepEndsFromEveryEntry) {
  const std::vector<u32> mine = harness::entries_in<L>({{0x3C3150, 0x3C3370}});
  EXPECT_EQ(mine.size() - 1, 6u);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               zero_registers(c, kSp, kGp);
                               return_addresses::rerun();
                               std::memset(ram(kSp), 0, 0xA0);
                               wr64(kSp + 0x90, 0x1000);
                               write_block(block_image(first_set({4, 3, 2, 1})));
                               // the block in the registers that point into it, for an entry in a loop
                               c.gpr[a0].lo = kBlock;
                               c.gpr[s0].lo = kBlock;
                               c.gpr[s4].lo = kBlock;
                               c.gpr[s2].lo = 0x440948;
                               c.gpr[s3].lo = 1;
                             },
                         .max_dispatches = 1000,
                         .writes = {{kBlock + kB, kSortedC + 16 - kB}},
                         .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
