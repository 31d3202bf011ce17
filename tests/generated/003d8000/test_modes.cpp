// The mode test and the clamped float pair of unit 0x3D8000: the short
// circuits of 0x3D9410 with the query 0x3A9698 (unit 0x3A8000) a scripted
// stub, and 0x3D9468's modes 7 and 8, floors and stores with the query
// 0x3D3228 (unit 0x3D0000) a scripted stub; the game's words and floats are
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;

constexpr u32 kModeTest = 0x3D9410, kPair = 0x3D9468;
constexpr u32 kQuery = 0x3A9698, kSourceQuery = 0x3D3228;
constexpr u32 kWord1 = kGp - 0x7210, kWord2 = kGp - 0x720C, kMode = kGp - 0x74D0, kByte = 0x43B800;
constexpr u32 kStored1 = kGp - 0x6128, kStored2 = kGp - 0x6124;
constexpr u32 kFlag1 = 0x879767, kFlag2 = 0x885007, kAlt1 = 0x879C60, kAlt2 = 0x885500;
constexpr float kMode7 = 7.75f, kFloor1 = 0.5f, kFloor2 = 0.25f;

class Modes : public Fixture<0x3D8000, 0x3A8000, 0x3D0000> {};

struct TestCase {
  u32 word1 = 0, word2 = 0;
  u64 query = 0;
  u8 byte = 1;
  u16 mode = 5;
};

harness::Setup test_setup(const TestCase& k) {
  return {.init = from_marked(kSp, kGp, [k](EeContext& c) {
            wr32(kWord1, k.word1);
            wr32(kWord2, k.word2);
            ram(kByte)[0] = k.byte;
            ram(kByte)[1] = 0x5A;
            wr16(kMode, k.mode);
            wr16(kMode + 2, 0xFFFF);  // the neighbour, so a wider load shows
            harness::script(kQuery, {.v0 = k.query, .f0 = 0, .writes = {}});
            for (u32 i = 0; i < 4; ++i) c.gpr[a0 + i].lo = 0xB0000000C0000000ull + i;
          })};
}

TEST_F(Modes, ModeTestShortCircuits) {
  const struct {
    const char* what;
    TestCase k;
    u64 v0;
    bool query;
    u64 cycles;
  } cases[] = {
      {"first word", {.word1 = 1, .word2 = 0, .query = 0, .byte = 0, .mode = 0}, 1, false, 8},
      {"second word", {.word1 = 0, .word2 = 0x80000000, .query = 0, .byte = 0, .mode = 0}, 1, false, 11},
      {"the query", {.word1 = 0, .word2 = 0, .query = 2, .byte = 0, .mode = 0}, 1, true, 15},
      {"byte 0, mode 5", {.word1 = 0, .word2 = 0, .query = 0, .byte = 0, .mode = 5}, 0, true, 17},
      {"byte set, mode 5", {.word1 = 0, .word2 = 0, .query = 0, .byte = 0x80, .mode = 5}, 1, true, 21},
      {"byte set, mode 4", {.word1 = 0, .word2 = 0, .query = 0, .byte = 1, .mode = 4}, 0, true, 21},
      {"byte set, mode 0x105", {.word1 = 0, .word2 = 0, .query = 0, .byte = 1, .mode = 0x105}, 0, true, 21},
      {"byte set, mode 0x8005", {.word1 = 0, .word2 = 0, .query = 0, .byte = 1, .mode = 0x8005}, 0, true, 21},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    const harness::Outcome o = harness::checked_run(kModeTest, test_setup(t.k));
    EXPECT_EQ(o.ctx.gpr[v0].lo, t.v0);
    ASSERT_EQ(o.calls.size(), t.query ? 1u : 0u);
    if (t.query) {
      EXPECT_EQ(o.calls[0].target, kQuery);
      for (u32 i = 0; i < 4; ++i) EXPECT_EQ(o.calls[0].a[i], 0xB0000000C0000000ull + i) << "a" << i << " passed on";
      EXPECT_EQ(o.ctx.gpr[a0].lo, 0x440000u);
    }
    EXPECT_EQ(o.stores.size(), 1u) << "ra only";
    EXPECT_EQ(harness::own_cycles(kModeTest, kModeTest, kPair, test_setup(t.k)).own, t.cycles);
  }
}

// ---- 0x3D9468 ---------------------------------------------------------------------------------

struct PairCase {
  u16 mode = 0;
  float stored1 = 0, stored2 = 0;
  u8 flag1 = 0, flag2 = 0;
  u64 answer = 0;  // of 0x3D3228
  float alt1 = 0, alt2 = 0;
};

harness::Setup pair_setup(const PairCase& k) {
  return {.init = from_marked(kSp, kGp, [k](EeContext& c) {
            wr16(kMode, k.mode);
            wr16(kMode + 2, 7);
            wrf(kGp - 0x7B04, kMode7);
            wrf(kGp - 0x7B00, kFloor1);
            wrf(kGp - 0x7AFC, kFloor2);
            wrf(kStored1, k.stored1);
            wrf(kStored2, k.stored2);
            ram(kFlag1)[0] = k.flag1;
            ram(kFlag2)[0] = k.flag2;
            wrf(kAlt1, k.alt1);
            wrf(kAlt2, k.alt2);
            harness::script(kSourceQuery, {.v0 = k.answer, .f0 = 0, .writes = {}});
            c.fpr[20] = 0x7E57F020;
          }),
          .memory = {{ram(kStored1), 8}},
          .writes = {{kStored1, 8}}};
}

// The pair on the host: each value raised to its floor (strictly below
// raises), both stored, the smaller (the second on a tie) raised once more.
struct Pair {
  float f0, first, second;
};
Pair pair(float v1, float v2) {
  const float a = v1 < kFloor1 ? kFloor1 : v1;
  const float b = v2 < kFloor2 ? kFloor2 : v2;
  float r = a < b ? a : b;
  if (r < kFloor2) r = kFloor2;
  return {r, a, b};
}

TEST_F(Modes, ModesSevenAndEightTakeNoValues) {
  for (u16 m : {7, 8}) {
    SCOPED_TRACE(m);
    const harness::Outcome o =
        harness::checked_run(kPair, pair_setup({.mode = m, .stored1 = 0.1f, .stored2 = 0.1f, .flag1 = 1, .flag2 = 1}));
    EXPECT_EQ(o.ctx.fpr[0], bits(m == 7 ? kMode7 : 2000.0f));
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(rdf(kStored1), 0.1f);
    EXPECT_EQ(rdf(kStored2), 0.1f);
    EXPECT_EQ(o.ctx.fpr[20], 0x7E57F020u) << "f20 restored";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, at, gp, sp, ra}));
  }
  EXPECT_EQ(harness::own_cycles(kPair, kPair, 0x3D9588, pair_setup({.mode = 7})).own, 17u);
  EXPECT_EQ(harness::own_cycles(kPair, kPair, 0x3D9588, pair_setup({.mode = 8})).own, 20u);
}

TEST_F(Modes, StoredValuesRaisedToTheirFloors) {
  const struct {
    float v1, v2;
  } cases[] = {
      {0.1f, 0.1f},          // both below: the floors, result the second floor
      {kFloor1, kFloor2},    // equal to the floors: unchanged
      {2.0f, 1.0f},          // the second smaller
      {1.0f, 2.0f},          // the first smaller
      {3.0f, 3.0f},          // a tie
      {0.3f, 0.1f},          // first raised to 0.5, second to 0.25
      {-4.0f, 0.375f},       // first raised, second kept
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.v1 << ", " << t.v2);
    const harness::Outcome o = harness::checked_run(kPair, pair_setup({.mode = 0, .stored1 = t.v1, .stored2 = t.v2}));
    const Pair want = pair(t.v1, t.v2);
    EXPECT_EQ(o.ctx.fpr[0], bits(want.f0));
    EXPECT_EQ(rdf(kStored1), want.first);
    EXPECT_EQ(rdf(kStored2), want.second);
    EXPECT_TRUE(o.calls.empty()) << "the flag bytes are 0";
    EXPECT_EQ(o.ctx.fpr[20], 0x7E57F020u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, at, gp, sp, ra}));
  }
  // No raise anywhere: every compare false.
  EXPECT_EQ(harness::own_cycles(kPair, kPair, 0x3D9588, pair_setup({.mode = 0, .stored1 = 2.0f, .stored2 = 1.0f})).own,
            48u);
}

// With a first floor below the second (test values), the smaller of the
// pair can still lie under the second floor and is raised once more.
TEST_F(Modes, TheSmallerRaisedToTheSecondFloor) {
  const struct {
    float v1, v2, f0;
  } cases[] = {
      {0.2f, 3.0f, kFloor2},  // 0.2 kept by its floor 0.125, then raised
      {0.3f, 3.0f, 0.3f},     // above the second floor: kept
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.v1);
    harness::Setup s = pair_setup({.mode = 0, .stored1 = t.v1, .stored2 = t.v2});
    const auto base = s.init;
    s.init = [base](EeContext& c) {
      base(c);
      wrf(kGp - 0x7B00, 0.125f);
    };
    const harness::Outcome o = harness::checked_run(kPair, s);
    EXPECT_EQ(o.ctx.fpr[0], bits(t.f0));
    EXPECT_EQ(rdf(kStored1), t.v1);
    EXPECT_EQ(rdf(kStored2), t.v2);
    EXPECT_TRUE(o.calls.empty());
    EXPECT_EQ(o.ctx.fpr[20], 0x7E57F020u);
  }
}

TEST_F(Modes, FlaggedSourcesAskTheQuery) {
  // The query's 0 takes the value from its source record instead.
  const harness::Outcome o = harness::checked_run(
      kPair, pair_setup({.mode = 3, .stored1 = 9.0f, .stored2 = 9.0f, .flag1 = 1, .flag2 = 0x80, .answer = 0,
                         .alt1 = 1.5f, .alt2 = 0.75f}));
  ASSERT_EQ(call_targets(o), (std::vector<u32>{kSourceQuery, kSourceQuery}));
  EXPECT_EQ(o.calls[0].a[0], 0u);
  EXPECT_EQ(o.calls[0].a[1], 0u);
  EXPECT_EQ(o.calls[1].a[0], 1u);
  EXPECT_EQ(o.calls[1].a[1], 0u);
  EXPECT_EQ(rdf(kStored1), 1.5f);
  EXPECT_EQ(rdf(kStored2), 0.75f);
  EXPECT_EQ(o.ctx.fpr[0], bits(0.75f));
  // A yes keeps the stored values.
  const harness::Outcome y = harness::checked_run(
      kPair, pair_setup({.mode = 3, .stored1 = 9.0f, .stored2 = 8.0f, .flag1 = 1, .flag2 = 1, .answer = 1,
                         .alt1 = 1.5f, .alt2 = 0.75f}));
  EXPECT_EQ(y.calls.size(), 2u);
  EXPECT_EQ(rdf(kStored1), 9.0f);
  EXPECT_EQ(rdf(kStored2), 8.0f);
  EXPECT_EQ(y.ctx.fpr[0], bits(8.0f));
  // Only the flagged one asks.
  const harness::Outcome one = harness::checked_run(
      kPair, pair_setup({.mode = 3, .stored1 = 9.0f, .stored2 = 8.0f, .flag1 = 0, .flag2 = 1, .answer = 0,
                         .alt1 = 1.5f, .alt2 = 0.1f}));
  ASSERT_EQ(one.calls.size(), 1u);
  EXPECT_EQ(one.calls[0].a[0], 1u);
  EXPECT_EQ(rdf(kStored1), 9.0f);
  EXPECT_EQ(rdf(kStored2), kFloor2) << "the source's 0.1 raised";
  EXPECT_EQ(one.ctx.fpr[0], bits(kFloor2));
}

}  // namespace
