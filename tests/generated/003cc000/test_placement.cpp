// The placement records of unit 0x3CC000 (with the harness probes): loading
// them from the source table, then applying a layout to records 0 and 1 and
// the depth word. The source table and the layout table are fixtures.
#include "tests/generated/003cc000/draw_test.h"

namespace {

using namespace draw_test;

constexpr u32 kLoad = 0x3CF500, kLayout = 0x3CF608;
constexpr u32 kSource = 0x520A68, kRecords = 0x444310, kLayouts = 0x520B58;
constexpr u32 kUntouched = 0xCCCCCCCC;

// Source entry i: six words 0xE0000000 + 0x100·i + k, its third word 0 for entries 3 and 7.
u32 source(u32 i, u32 k) { return (k == 2 && (i == 3 || i == 7)) ? 0 : 0xE0000000u + 0x100 * i + k; }
// Layout m: A[m] = four words (some negative), B[m] = {first word, depth}.
i32 table_a(u32 m, u32 k) { return (k & 1 ? -1 : 1) * static_cast<i32>(0x1000 * (m + 1) + 0x11 * (k + 1)); }
u32 b_first(u32 m) { return 0x7FFFFF00u + 0x40 * m; }  // crosses the sign bit for m = 2 and up
u32 b_depth(u32 m) { return 0x00ABC000u + m; }

class Placement : public Draw {
 protected:
  void SetUp() override {
    Draw::SetUp();
    for (u32 i = 0; i < 10; ++i)
      for (u32 k = 0; k < 6; ++k) wr32(kSource + 24 * i + 4 * k, source(i, k));
    for (u32 m = 0; m < 6; ++m) {
      for (u32 k = 0; k < 4; ++k) wr32(kLayouts + 16 * m + 4 * k, static_cast<u32>(table_a(m, k)));
      wr32(kLayouts + 96 + 8 * m, b_first(m));
      wr32(kLayouts + 100 + 8 * m, b_depth(m));
    }
    std::memset(ram(kRecords), 0xCC, 200);
    wr32(kRecords + 200, 0x5A5A5A5A);
  }
  harness::Outcome go(u32 routine, u64 a0_value) {
    return run(routine, [=](EeContext& c) { c.gpr[a0].lo = a0_value; }, {{kRecords, 200}});
  }
  static u32 record(u32 i, u32 k) { return rd32(kRecords + 20 * i + 4 * k); }
};

// The source word that lands in record word k: +0 from w0, +4.. from w2..w5.
u32 source_word(u32 i, u32 k) { return source(i, k == 0 ? 0 : k + 1); }

TEST_F(Placement, LoadingTakesTheEntriesWithAThirdWord) {
  const harness::Outcome o = go(kLoad, 0);
  for (u32 i = 0; i < 10; ++i)
    for (u32 k = 0; k < 5; ++k)
      EXPECT_EQ(record(i, k), (i == 3 || i == 7) ? kUntouched : source_word(i, k)) << i << " " << k;
  EXPECT_EQ(rd32(kRecords + 200), 0x5A5A5A5Au);
  EXPECT_EQ(o.ctx.lo.hi, sx(24 * 9)) << "LO1 after the last MULT1";
  EXPECT_EQ(o.ctx.hi.hi, 0u);
  EXPECT_EQ(o.ctx.lo.lo, sx(20 * 9));
  // 26 to the loop, 8 a pass and 10 more for a copy, 11 out.
  EXPECT_EQ(o.cycles, 117u + 10 * 8);
}

TEST_F(Placement, ALayoutAfterTheLoad) {
  for (u32 m : {0u, 2u, 5u}) {
    SCOPED_TRACE(m);
    SetUp();
    go(kLoad, 0);
    const harness::Outcome o = go(kLayout, m);
    EXPECT_EQ(rd32(kDepth), b_depth(m));
    const u32 first[] = {b_first(m), b_first(m) + static_cast<u32>(table_a(m, 0))};
    for (u32 i = 0; i < 2; ++i) {
      EXPECT_EQ(record(i, 0), first[i]) << i;
      EXPECT_EQ(record(i, 1), source(i, 2)) << i;
      EXPECT_EQ(record(i, 2), source(i, 3)) << i;
      EXPECT_EQ(record(i, 3), 640u) << i;
      EXPECT_EQ(record(i, 4), static_cast<u32>(table_a(m, i + 2))) << i;
    }
    for (u32 i = 2; i < 10; ++i)
      for (u32 k = 0; k < 5; ++k)
        EXPECT_EQ(record(i, k), (i == 3 || i == 7) ? kUntouched : source_word(i, k)) << i << " " << k;
    EXPECT_EQ(rd32(kRecords + 200), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(kDepth + 4), 0u) << "the word after the depth";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
  }
}

TEST_F(Placement, TheLayoutTakesTheSourceWordsEvenWhenTheThirdIsZero) {
  wr32(kSource + 24 + 8, 0);  // entry 1's w2
  const harness::Outcome o = go(kLayout, 1);
  EXPECT_EQ(record(1, 1), 0u);
  EXPECT_EQ(record(1, 2), source(1, 3));
  EXPECT_EQ(record(1, 3), 640u);
  for (u32 i = 2; i < 10; ++i) EXPECT_EQ(record(i, 0), kUntouched) << i;
  // 19 to the alignment test, three aligned passes of 11, the 3 words after them, the tail's 34 and
  // the 10 words after it, two records of 17, 10 out.
  EXPECT_EQ(o.cycles, 19u + 3 * 11 + 3 + 34 + 10 + 2 * 17 + 10);
  // The load afterwards keeps record 1 as the layout left it.
  const harness::Outcome l = go(kLoad, 0);
  EXPECT_EQ(record(1, 0), b_first(1) + static_cast<u32>(table_a(1, 0)));
  EXPECT_EQ(record(1, 3), 640u);
  EXPECT_EQ(record(0, 0), source(0, 0));
  EXPECT_EQ(l.cycles, 117u + 10 * 7);
}

}  // namespace
