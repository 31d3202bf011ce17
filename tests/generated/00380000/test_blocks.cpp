// The random range and the parameter blocks of unit 0x380000 (with the
// harness probes); unit 0x40C000's random routine answers scripted values
// and every other unit is a recording stub. The parameter blocks, the range
// table and the mode record are game data: fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "generated/units/00380000/u_00380000_records.h"
#include "tests/generated/common/unit_00380000.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace side_records;
using L = kit::UnitInfo<0x380000>;

constexpr u32 kRange = 0x3800D8, kRangeTail = 0x38011C, kChoose = 0x380120, kRecordBlock = 0x380420;
constexpr u32 kSet3C = 0x380528, kSet28 = 0x380540;
constexpr u32 kBlocks = 0x431918, kAltBlock = 0x432D90, kRangeTable = 0x432D18, kModeRecord = 0x43B7F8;
using u16_support::kSp;
constexpr u32 kSeed = gp_word(kMixSeed), kStatePtr = gp_word(kCurrentState);
constexpr u32 kTableCount = gp_word(-0x6FC0), kLookup = gp_word(-0x7430), kForce = gp_word(-0x7423);
constexpr u32 kMode = gp_word(kModeHalf);

u32 block_at(u32 level, u32 index) { return kBlocks + 0x400 * level + 0x80 * index; }

// Parameter blocks whose every byte names its block and place.
void place_blocks() {
  for (u32 i = 0; i < 5 * 0x400; ++i) ram(kBlocks)[i] = static_cast<u8>(i * 7 + (i >> 7) * 13 + 1);
  for (u32 i = 0; i < 0x80; ++i) ram(kAltBlock)[i] = static_cast<u8>(0xF0 ^ i);
}

bool holds_block(u32 dst, u32 src) { return std::memcmp(ram(dst), ram(src), 0x80) == 0; }

class Blocks : public u16_support::Fixture<0x380000, 0x40C000> {
 protected:
  static harness::Setup setup(std::vector<u32> answers, std::function<void(EeContext&)> init, Spans writes,
                              u32 frame = 0) {
    return u16_support::setup(std::move(answers), std::move(init), std::move(writes), frame,
                              {{ram(kSideStates - 0x400), 0xC00}, {ram(kSeed), 4}});
  }
};

// ---- 0x3800D8 the random range ---------------------------------------------------

TEST_F(Blocks, RangeIsTheProductShiftedAgainstTheHost) {
  const u32 ns[] = {0, 1, 2, 255, static_cast<u32>(-7), 65538, 65539, 0x15555};
  const struct {
    u32 q, seed;
  } draws[] = {{0, 0}, {0x7FFF, 0}, {0x12345678, 0x9ABCDEF1}, {0x7FFFFFFF, 1}, {0x4000, 0xFFFFC000}, {0x5555, 0x2AAA}};
  for (u32 n : ns) {
    for (const auto& d : draws) {
      SCOPED_TRACE(testing::Message() << "n " << static_cast<i32>(n) << " q 0x" << std::hex << d.q << " seed 0x"
                                      << d.seed);
      const u32 q = d.q, seed = d.seed;
      const harness::Outcome o = harness::checked_run(kRange, setup({q}, [n, seed](EeContext& c) {
                                                        wr32(kSeed, seed);
                                                        c.gpr[a0].lo = sx(n);
                                                      }, {{kSeed, 4}}));
      const u32 r = (q + seed) & 0x7FFF;
      const i64 product = static_cast<i64>(static_cast<i32>(n)) * r;
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(u16_random::range(n, q, seed))));
      EXPECT_EQ(rd32(kSeed), u16_random::next_seed(seed));
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(u16_random::next_seed(seed)));
      EXPECT_EQ(o.ctx.gpr[a0].lo, sx(seed));
      EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(product)));
      EXPECT_EQ(o.ctx.hi.lo, sx(static_cast<u32>(static_cast<u64>(product) >> 32)));
      EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, gp, ra}));
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, u16_random::kRand);
      EXPECT_EQ(o.cycles, 18u);
      if (HasFailure()) return;
    }
  }
}

// The edges the callers meet: 0 for n = 0, a negative n reaching down to n,
// and the product's wrap from 65539 on.
TEST_F(Blocks, RangeEdges) {
  const struct {
    i32 n;
    u32 q;
    i32 want;
  } cases[] = {{0, 0x7FFF, 0},          {1, 0x7FFF, 0},           {65538, 0x7FFF, 65535},
               {-7, 0x7FFF, -7},        {-7, 1, -1},              {-7, 0, 0},
               {65539, 0x7FFF, -65536}, {0x15555, 0x6000, 65535},
               {0x15555, 0x7FFF, -43694}, {0x15555, 0x6001, -65534}};
  for (const auto& k : cases) {
    const i32 n = k.n;
    const harness::Outcome o = harness::checked_run(kRange, setup({k.q}, [n](EeContext& c) {
                                                      wr32(kSeed, 0);
                                                      c.gpr[a0].lo = sx(static_cast<u32>(n));
                                                    }, {{kSeed, 4}}));
    EXPECT_EQ(static_cast<i64>(o.ctx.gpr[v0].lo), k.want) << "n " << k.n << " q " << k.q;
  }
}

// Every call steps the seed once, whatever the random routine answers.
TEST_F(Blocks, TheSeedStepsOncePerCall) {
  u32 seed = 0xDEADBEEF;
  for (u32 q : {0u, 5u, 0x7FFFu, 0x31415926u, 0u}) {
    const harness::Outcome o = harness::checked_run(kRange, setup({q}, [seed](EeContext& c) {
                                                      wr32(kSeed, seed);
                                                      c.gpr[a0].lo = 1000;
                                                    }, {{kSeed, 4}}));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(u16_random::range(1000, q, seed))));
    seed = rd32(kSeed);
  }
  EXPECT_EQ(seed, 0xDEADBEEFu * 3125u + 3u * (1 + 5 + 25 + 125 + 625));
}

// ---- 0x380420 the record and its block -------------------------------------------

TEST_F(Blocks, RecordBlockClampsOnlyPositiveValues) {
  place_blocks();
  const i32 records[] = {-1, 0, 1, 5};
  const i32 levels[] = {3, 4, 5, 9, -1};
  const i32 indices[] = {6, 7, 8, -1};
  for (i32 rec : records) {
    for (i32 level : levels) {
      for (i32 index : indices) {
        SCOPED_TRACE(testing::Message() << "record " << rec << " level " << level << " index " << index);
        const i32 i = rec > 0 ? 1 : rec;
        const u32 r = kSideStates + static_cast<u32>(1000 * i);
        const u32 src =
            kBlocks + 0x400 * static_cast<u32>(std::min(level, 4)) + 0x80 * static_cast<u32>(std::min(index, 7));
        std::memset(ram(r + 0x340), 0xA5, 0x88);
        const harness::Outcome o =
            harness::checked_run(kRecordBlock, setup({}, [rec, level, index](EeContext& c) {
                                   c.gpr[a0].lo = sx(static_cast<u32>(rec));
                                   c.gpr[a1].lo = sx(static_cast<u32>(level));
                                   c.gpr[a2].lo = sx(static_cast<u32>(index));
                                 }, {{kStatePtr, 4}, {r + 0x344, 0x80}}));
        EXPECT_EQ(rd32(kStatePtr), r);
        EXPECT_TRUE(holds_block(r + 0x344, src));
        EXPECT_EQ(rd32(r + 0x340), 0xA5A5A5A5u);
        EXPECT_EQ(rd32(r + 0x3C4), 0xA5A5A5A5u);
        EXPECT_EQ(o.ctx.gpr[v0].lo, sx(src + 0x80));
        EXPECT_EQ(o.ctx.gpr[v1].lo, sx(src + 0x80));
        EXPECT_EQ(o.ctx.gpr[a1].lo, sx(r + 0x344 + 0x80));
        EXPECT_EQ(o.ctx.lo.lo, sx(static_cast<u32>(1000 * i)));
        EXPECT_EQ(o.ctx.hi.lo, i < 0 ? ~0ull : 0ull);
        // Every copy takes the unaligned rounds: R + 0x344 is 4 modulo 8.
        EXPECT_EQ(o.cycles, 26u + 4 * 19 + 2);
        EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, sp, gp, ra}));
        if (HasFailure()) return;
      }
    }
  }
}

// ---- 0x380120 the block choice ----------------------------------------------------

struct Choice {
  u8 mode;
  u8 level;       // byte +0xD of the mode record
  u32 index;      // word +0x24
  u8 force;       // byte at gp - 0x7423
  u16 mode_half;  // halfword at gp - 0x7434
  u32 r;          // the current record
};

void place_choice(const Choice& k) {
  ram(kModeRecord)[0] = k.mode;
  ram(kModeRecord)[0xD] = k.level;
  wr32(kModeRecord + 0x24, k.index);
  ram(kForce)[0] = k.force;
  wr16(kMode, k.mode_half);
  wr32(kStatePtr, k.r);
}

Spans choice_writes(u32 r) { return {{r + 0x344, 0x80}, {r + 0x3DC, 4}, {r + 0x25C, 4}, {kSeed, 4}}; }

constexpr u32 kR0 = kSideStates;         // R + 0x344 is 4 modulo 8
constexpr u32 kRAligned = 0x200004;      // R + 0x344 is 8-aligned

TEST_F(Blocks, ChoiceOutsideModeFourTakesTheRecordsLevelAndIndex) {
  place_blocks();
  const struct {
    const char* what;
    Choice k;
    u32 level, index;  // the block copied
    u64 cycles;
  } cases[] = {
      {"other mode", {0, 2, 5, 0, 0, kR0}, 2, 5, 133},
      {"other mode, aligned record", {7, 3, 1, 7, 0, kRAligned}, 3, 1, 96},
      {"other mode, level 4 and index 7", {9, 4, 7, 0, 0, kR0}, 4, 7, 133},
      {"other mode, level above 4", {0, 5, 2, 0, 0, kR0}, 1, 6, 0},
      {"other mode, negative index", {0, 2, 0xFFFFFFFF, 0, 0, kR0}, 1, 6, 0},
      {"other mode, the byte forcing 8", {0, 2, 3, 8, 0, kR0}, 1, 6, 0},
      {"other mode, the byte above 8", {0, 0, 3, 0xFF, 0, kR0}, 1, 6, 0},
      {"mode 3", {3, 4, 2, 0, 0, kR0}, 1, 2, 0},
      {"mode 3, the byte forcing 8", {3, 0, 2, 9, 0, kR0}, 1, 6, 0},
      {"mode 3, index above 7", {3, 0, 8, 0, 0, kR0}, 1, 6, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const Choice ch = k.k;
    std::memset(ram(ch.r + 0x300), 0x11, 0x100);
    const harness::Outcome o = harness::checked_run(kChoose, setup({}, [ch](EeContext&) { place_choice(ch); },
                                                               choice_writes(ch.r)));
    EXPECT_TRUE(holds_block(ch.r + 0x344, block_at(k.level, k.index)));
    EXPECT_EQ(rd32(ch.r + 0x3DC), k.level);
    const i32 peak = std::max<i32>(static_cast<i16>(rd16(ch.r + 0x37A)), static_cast<i16>(rd16(ch.r + 0x37E)));
    EXPECT_EQ(rd32(ch.r + 0x25C), static_cast<u32>(peak));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(peak)));
    EXPECT_TRUE(o.calls.empty());
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra}));
  }
}

// The peak is the larger of the copied block's signed halves +0x36 and +0x3A.
TEST_F(Blocks, ChoiceStoresTheLargerSignedHalf) {
  const struct {
    i16 a, b;
  } cases[] = {{5, 7}, {7, 5}, {-3, -9}, {-32768, 32767}, {0, -1}};
  for (const auto& k : cases) {
    place_blocks();
    const u32 src = block_at(2, 5);
    wr16(src + 0x36, static_cast<u16>(k.a));
    wr16(src + 0x3A, static_cast<u16>(k.b));
    const Choice ch{0, 2, 5, 0, 0, kR0};
    const harness::Outcome o = harness::checked_run(kChoose, setup({}, [ch](EeContext&) { place_choice(ch); },
                                                               choice_writes(ch.r)));
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(static_cast<u32>(std::max<i32>(k.a, k.b))));
    EXPECT_EQ(rd32(kR0 + 0x25C), static_cast<u32>(std::max<i32>(k.a, k.b)));
  }
}

// With the mode halfword set the alternative block is copied, whatever the
// choice; the level is still stored.
TEST_F(Blocks, ChoiceUnderTheModeHalfCopiesTheAlternativeBlock) {
  for (const u32 r : {kR0, kRAligned}) {
    place_blocks();
    const Choice ch{0, 3, 4, 0, 1, r};
    const harness::Outcome o = harness::checked_run(kChoose, setup({}, [ch](EeContext&) { place_choice(ch); },
                                                               choice_writes(ch.r)));
    EXPECT_TRUE(holds_block(r + 0x344, kAltBlock)) << std::hex << r;
    EXPECT_EQ(rd32(r + 0x3DC), 3u);
    EXPECT_EQ(o.cycles, r == kR0 ? 12u + 3 + 3 + 11 + 5 + 1 + 76 + 2 + 13 : 12u + 3 + 3 + 11 + 5 + 44 + 2 + 13);
  }
}

// Mode 4: the first range entry whose half +0 is not below the looked-up
// word; its level from a draw below 255 (odd: half +2, even: whether half
// +2 is non-zero) and its index half +4 plus a draw below the entry's range.
struct Range {
  u16 h0, h2, h4, h6;
};

void place_ranges(const std::vector<Range>& t) {
  for (std::size_t j = 0; j < t.size(); ++j) {
    const u32 e = kRangeTable + 8 * static_cast<u32>(j);
    wr16(e, t[j].h0);
    wr16(e + 2, t[j].h2);
    wr16(e + 4, t[j].h4);
    wr16(e + 6, t[j].h6);
  }
}

TEST_F(Blocks, ChoiceInModeFourWalksTheRangeTable) {
  const std::vector<Range> table = {{10, 3, 1, 12}, {20, 2, 0, 23}, {30, 0, 2, 33}, {40, 7, 5, 40}};
  const struct {
    const char* what;
    i32 count, x;
    u32 r1, q2;  // r1: the first draw's masked sum
    i32 entry;  // -1: none qualifies
    u64 cycles; // 0: not counted here
  } cases[] = {
      // Two draws of 18 each; the block copied with the unaligned rounds.
      {"first entry, odd draw", 4, 5, 0x81, 0x4000, 0, 192},
      {"first entry at its threshold, even draw", 4, 10, 0x102, 0x7FFF, 0, 193},
      {"second entry, odd draw", 4, 11, 0x7F7F, 0x2000, 1, 201},
      {"third entry, even draw, level source zero", 4, 25, 0x102, 0x6000, 2, 0},
      {"third entry, odd draw, level source zero", 4, 30, 0x81, 0x0000, 2, 0},
      {"last entry, odd draw, level 7 falls back", 4, 40, 0x7F7F, 0x1000, 3, 0},
      {"count stops the walk", 2, 25, 0, 0, -1, 0},
      {"nothing qualifies", 4, 41, 0, 0, -1, 173},
      {"negative looked-up word takes the first, odd draw", 4, -5, 0x81, 0x0100, 0, 0},
      {"empty table", 0, 5, 0, 0, -1, 131},
      {"negative count", -1, 5, 0, 0, -1, 131},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    place_blocks();
    place_ranges(table);
    const u32 seed = 0x1234;
    const i32 count = k.count, x = k.x;
    const Choice ch{4, 0, 0, 0, 0, kR0};
    const harness::Outcome o =
        harness::checked_run(kChoose, setup({k.r1 - seed, k.q2}, [ch, count, x, seed](EeContext&) {
                               place_choice(ch);
                               wr32(kTableCount, static_cast<u32>(count));
                               wr32(kLookup, static_cast<u32>(x));
                               wr32(kSeed, seed);
                             }, choice_writes(ch.r)));
    u32 level = 0, index = 0;
    if (k.entry >= 0) {
      const Range& e = table[static_cast<std::size_t>(k.entry)];
      const i32 draw = u16_random::range(255, k.r1 - seed, seed);
      EXPECT_EQ((draw & 1) != 0, std::string(k.what).find("odd") != std::string::npos);
      level = (draw & 1) ? e.h2 : (e.h2 != 0 ? 1u : 0u);
      index = e.h4 + static_cast<u32>(u16_random::range(e.h6 - e.h0 + 1u, k.q2, u16_random::next_seed(seed)));
      ASSERT_EQ(o.calls.size(), 2u);
      EXPECT_EQ(o.calls[0].a[0], 255u);
      EXPECT_EQ(o.calls[1].a[0], e.h6 - e.h0 + 1u);
      EXPECT_EQ(rd32(kSeed), u16_random::next_seed(u16_random::next_seed(seed)));
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_EQ(rd32(kSeed), seed);
    }
    if (level > 4 || index > 7) level = 1, index = 6;
    EXPECT_TRUE(holds_block(kR0 + 0x344, block_at(level, index))) << "level " << level << " index " << index;
    EXPECT_EQ(rd32(kR0 + 0x3DC), level);
    if (k.cycles != 0) {
      EXPECT_EQ(o.cycles, k.cycles);
    }
  }
}

// The range table's halves are unsigned: a first half with bit 15 set is
// not below a small looked-up word, and the range and base halves with bit
// 15 set give the index without a sign (one case falls back only so).
TEST_F(Blocks, ChoiceInModeFourReadsTheRangeHalvesUnsigned) {
  const u32 seed = 0x1234, seed2 = u16_random::next_seed(seed);
  const struct {
    const char* what;
    std::vector<Range> table;
    u32 x;
    u32 r2;                 // the second draw's masked sum
    u32 n;                  // the second draw's bound
    u32 level, index;       // the block copied
  } cases[] = {
      // 0x8010 - 0x8000 + 1 = 17 entries; 17 * 0x2000 >> 15 = 4.
      {"first half and range half with bit 15", {{0x8000, 2, 0, 0x8010}, {0x100, 3, 1, 0x100}}, 0x100, 0x2000, 17,
       2, 4},
      // 0x8000 + (0x10000 * 0x4000 >> 15) is 0x10000: above 7, so (1, 6).
      {"base half with bit 15", {{0, 3, 0x8000, 0xFFFF}}, 0, 0x4000, 0x10000, 1, 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    place_blocks();
    place_ranges(k.table);
    const std::vector<Range> table = k.table;
    const u32 x = k.x;
    const Choice ch{4, 0, 0, 0, 0, kR0};
    // The first draw odd (level half +2), the second giving r2.
    const harness::Outcome o =
        harness::checked_run(kChoose, setup({0x81 - seed, k.r2 - seed2}, [ch, table, x](EeContext&) {
                               place_choice(ch);
                               wr32(kTableCount, static_cast<u32>(table.size()));
                               wr32(kLookup, x);
                               wr32(kSeed, seed);
                             }, choice_writes(ch.r)));
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].a[0], 255u);
    EXPECT_EQ(o.calls[1].a[0], k.n);
    EXPECT_TRUE(holds_block(kR0 + 0x344, block_at(k.level, k.index))) << "level " << k.level << " index " << k.index;
    EXPECT_EQ(rd32(kR0 + 0x3DC), k.level);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.index);
    EXPECT_EQ(o.cycles, 192u);
  }
}

// Entered at the range routine's last word, the frame is released and the
// block choice runs as if called.
TEST_F(Blocks, TheRangeTailRunsOnIntoTheChoice) {
  place_blocks();
  const Choice ch{0, 1, 3, 0, 0, kR0};
  const harness::Outcome o = harness::checked_run(
      kRangeTail, setup({}, [ch](EeContext& c) {
        place_choice(ch);
        c.gpr[sp].lo = kSp - 0x20;
      }, choice_writes(ch.r), 0x20));
  EXPECT_TRUE(holds_block(kR0 + 0x344, block_at(1, 3)));
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  EXPECT_EQ(o.cycles, 1u + 133);
}

// ---- 0x380528 / 0x380540 the three words -------------------------------------------

TEST_F(Blocks, SettersStoreInTheirOrder) {
  const struct {
    u32 routine;
    u32 add;
    bool second;  // a1 goes to +0x50; else 0
  } cases[] = {{kSet3C, 0x3C, true}, {kSet28, 0x28, false}};
  for (const auto& k : cases) {
    for (const u32 a : {0u, 7u, 0xFFFFFFF0u}) {
      const u32 r = kSideStates + 1000;
      const harness::Outcome o = harness::checked_run(k.routine, setup({}, [r, a](EeContext& c) {
                                                        wr32(kStatePtr, r);
                                                        c.gpr[a0].lo = sx(a);
                                                        c.gpr[a1].lo = sx(0x55AA);
                                                      }, {{r + 0x4C, 4}, {r + 0x50, 4}, {r + 0x5C, 4}}));
      EXPECT_EQ(rd32(r + 0x5C), a + k.add);
      EXPECT_EQ(rd32(r + 0x50), k.second ? 0x55AAu : 0u);
      EXPECT_EQ(rd32(r + 0x4C), a);
      ASSERT_EQ(o.stores.size(), 3u);
      EXPECT_EQ(o.stores[0].addr, r + 0x5C);
      EXPECT_EQ(o.stores[1].addr, r + 0x50);
      EXPECT_EQ(o.stores[2].addr, r + 0x4C);
      EXPECT_EQ(o.ctx.gpr[v0].lo, sx(r));
      EXPECT_EQ(o.ctx.gpr[v1].lo, sx(a + k.add));
      EXPECT_EQ(o.cycles, 6u);
      EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, gp, ra}));
    }
  }
}

// ---- the unit's bounds and the entries of the routine before it -------------------------

// Entries 0 and 183 are refused for the unit. Entries 1 to 10, the rest of
// 0x37FE58, are tested with that routine's unit (0037c000/test_input.cpp).
TEST_F(Blocks, BadEntriesAreRefused) {
  for (const u32 e : {0u, L::count + 1}) {
    harness::reset_run();
    testsupport::StderrCapture cap;
    L::fn(ps2::live_context, e, 0);
    const auto lines = cap.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("[ee] bad entry into unit 0x00380000 for pc ", 0), 0u) << lines[0];
    EXPECT_EQ(ps2::halt_reason(), "bad entry");
  }
  EXPECT_EQ(L::count, 182u);
}

// ---- the entry sweep ----------------------------------------------------------------

constexpr u32 kScratch = 0x200000;

TEST_F(Blocks, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>({{kRange, 0x380560}});
  EXPECT_EQ(mine.size() - 1, 17u);
  place_blocks();
  harness::Setup s{.init =
                       [](EeContext& c) {
                         c.gpr[sp].lo = kSp;
                         c.gpr[gp].lo = kGp;
                         u16_random::answer({1});
                         wr32(kStatePtr, kScratch);
                         wr32(kTableCount, 1);
                         place_ranges({{0, 0, 0, 0}});
                         // Copy pointers and ends inside the scratch block.
                         for (u32 r : {a0, a1, a2, a3, t0, v0, s0, s1})
                           c.gpr[r].lo = kScratch;
                         c.gpr[v1].lo = kScratch + 0x80;
                         c.gpr[a2].lo = kScratch + 0x80;
                       },
                   .memory = {{ram(kScratch), 0x800}},
                   .max_dispatches = 200,
                   .writes = {{kScratch, 0x800}, {kStatePtr, 4}, {kSeed, 4}, {kSideStates, 2 * kSideStateBytes}},
                   .frame = 0x50};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
