// The code classifier and the mode-word tests of unit 0x3D8000: the
// classifier's two query paths with units 0x3A8000 and 0x3B8000 as scripted
// stubs, its register jump through the game's table (a fixture) into the case
// blocks and out of them, the three comparisons of the mode word, and the
// template copy against the jump to 0x366EA8 (unit 0x364000 a recording stub).
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/services_test.h"
#include "tests/generated/common/halting_run.h"

namespace {

using namespace services_test;

constexpr u32 kClassify = 0x3D85D8, kMode7 = 0x3D86D8, kMode1 = 0x3D8700, kModeFill = 0x3D8748;
constexpr u32 kFirstQuery = 0x3ABCD0, kIndexQuery = 0x3A9680, kSecondQuery = 0x3BB4D8, kFallback = 0x366EA8;
constexpr u32 kTable = 0x521C30, kTemplate = 0x4334C0, kMode = kGp - 0x616C;

// The case blocks and the codes they give.
struct CaseBlock {
  u32 addr;
  i32 v0;
};
constexpr CaseBlock kCases[] = {{0x3D862C, 0x17}, {0x3D8634, 0x1B}, {0x3D863C, 0x16}, {0x3D8644, 0x19},
                                {0x3D864C, 0x0D}, {0x3D8654, 0x1C}, {0x3D865C, 0x1A}, {0x3D8664, 0x18},
                                {0x3D866C, 0x15}, {0x3D8674, 0x1D}, {0x3D867C, 0x1E}, {0x3D8684, -1}};

class Classifier : public Fixture<0x3D8000, 0x3A8000, 0x3B8000, 0x364000, 0x40C000> {};

// The game's table as the fixture has it: word k the case block k mod 12
// (the last, word 34, block 10), unless `word` is given for `at`.
void place_table(u32 at = 99, u32 word = 0) {
  for (u32 k = 0; k < 35; ++k) wr32(kTable + 4 * k, kCases[k % 12].addr);
  if (at < 35) wr32(kTable + 4 * at, word);
}

harness::Setup classify_setup(i32 code, u64 first, u64 index, u64 second, u32 at = 99, u32 word = 0) {
  return {.init = from_marked(kSp, kGp, [=](EeContext& c) {
            place_table(at, word);
            harness::script(kFirstQuery, {.v0 = first, .f0 = 0, .writes = {}});
            harness::script(kIndexQuery, {.v0 = index, .f0 = 0, .writes = {}});
            harness::script(kSecondQuery, {.v0 = second, .f0 = 0, .writes = {}});
            harness::script(0x40FBD0, {.v0 = 3, .f0 = 0, .writes = {}});
            c.gpr[a0].lo = sx(static_cast<u32>(code));
          })};
}

i64 v0_of(const harness::Outcome& o) { return static_cast<i64>(o.ctx.gpr[v0].lo); }

TEST_F(Classifier, FirstPathJumpsThroughTheTableIntoEachCaseBlock) {
  for (u32 k = 0; k < 35; ++k) {
    SCOPED_TRACE(testing::Message() << "index " << k);
    const harness::Outcome o = harness::checked_run(kClassify, classify_setup(0x40, 1, 4 + k, 0));
    EXPECT_EQ(v0_of(o), kCases[k % 12].v0);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kFirstQuery, kIndexQuery}));
    EXPECT_EQ(o.calls[0].a[0], 0x40u) << "the code goes to the first query";
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[a0].lo, kCases[k % 12].addr) << "a0: the table word";
    EXPECT_TRUE(o.stores.size() == 2) << "s0 and ra saved, nothing else";
  }
}

TEST_F(Classifier, IndexFromTheLowHalfwordOfTheAnswerLessFour) {
  const struct {
    u64 answer;
    i64 v0;
  } cases[] = {
      {3, -1},                    // index -1
      {39, -1},                   // index 35, one past the table
      {0x26, 0x1E},               // index 34, the last word (block 10)
      {0x10004, 0x17},            // only the low halfword counts: index 0
      {0x8004, -1},               // 0x8000 sign-extended: far below
      {0xFFFFFFFF00000005ull, 0x1B},  // index 1
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "answer 0x" << std::hex << k.answer);
    const harness::Outcome o = harness::checked_run(kClassify, classify_setup(0x40, 1, k.answer, 0));
    EXPECT_EQ(v0_of(o), k.v0);
  }
}

TEST_F(Classifier, SecondPathByTheThirdQueryAndTheCode) {
  const struct {
    i32 code;
    u64 second;
    i64 v0;
  } cases[] = {
      {13, 1, 0x1E}, {12, 1, -1}, {0x14, 1, -1},  {0x14, 0, 0x14}, {0x15, 0, -1}, {0x16, 0, -1},
      {0x17, 0, 0x17}, {-5, 0, -5}, {0, 0, 0},    {0x7FFFFFFF, 0, 0x7FFFFFFF},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "code " << k.code << ", third query " << k.second);
    const harness::Outcome o = harness::checked_run(kClassify, classify_setup(k.code, 0, 0x999, k.second));
    EXPECT_EQ(v0_of(o), k.v0);
    EXPECT_EQ(call_targets(o), (std::vector<u32>{kFirstQuery, kSecondQuery}));
    EXPECT_EQ(o.calls[1].a[0], sx(static_cast<u32>(k.code))) << "registers as the first query left them";
  }
}

TEST_F(Classifier, ChargesByPath) {
  const struct {
    i32 code;
    u64 first, index, second, cycles;
  } cases[] = {
      {0x40, 1, 4, 0, 27},     // a case block
      {0x40, 1, 3, 0, 22},     // out of the table
      {13, 0, 0, 1, 19},       // code 13 with the third query's yes
      {12, 0, 0, 1, 17},       // another code with it
      {0x17, 0, 0, 0, 18},     // at or above 0x17
      {0x14, 0, 0, 0, 21},     // below 0x15
      {0x15, 0, 0, 0, 22},     // 0x15 and 0x16
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << "code " << k.code);
    EXPECT_EQ(harness::own_cycles(kClassify, kClassify, 0x3D86D8, classify_setup(k.code, k.first, k.index, k.second)).own,
              k.cycles);
  }
}

TEST_F(Classifier, TableWordOutsideTheCaseBlocks) {
  // A word naming another unit's routine leaves through the dispatcher; that
  // routine returns to the last call's return point, which takes its answer
  // (3 here) as the index answer: -1.
  const harness::Outcome o = harness::checked_run(kClassify, classify_setup(0x40, 1, 4, 0, 0, 0x40FBD0));
  EXPECT_EQ(call_targets(o), (std::vector<u32>{kFirstQuery, kIndexQuery, 0x40FBD0}));
  EXPECT_EQ(v0_of(o), -1);
  // A word inside the routine that is no entry has no code of its own.
  halting_run::run(kClassify, classify_setup(0x40, 1, 5, 0, 1, 0x3D8630),
                   halting_run::missing_code(0x3D8630, 0x3D85FC));
}

// ---- the mode word ----------------------------------------------------------------------------

harness::Setup mode_setup(i32 mode, u32 dest = 0) {
  return {.init = from_marked(kSp, kGp, [=](EeContext& c) {
            wr32(kMode, static_cast<u32>(mode));
            for (u32 i = 0; i < 64; ++i) ram(kTemplate)[i] = static_cast<u8>(0x91 + 7 * i);
            for (u32 i = 0; i < 0x60; ++i) ram(0x200000)[i] = 0xEE;
            c.gpr[a0].lo = dest;
          }),
          .memory = {{ram(0x200000), 0x60}},
          .writes = {{0x200000, 0x50}}};
}

TEST_F(Classifier, ModeSevenOrTwentyOne) {
  for (i32 m : {7, 0x15, 0, 6, 8, 0x14, 0x16, -7, 0x10007}) {
    SCOPED_TRACE(m);
    const harness::Outcome o = harness::checked_run(kMode7, mode_setup(m));
    EXPECT_EQ(o.ctx.gpr[v0].lo, m == 7 || m == 0x15 ? 1u : 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));  // a0 set by the fixture
  }
  EXPECT_EQ(harness::own_cycles(kMode7, kMode7, kMode1, mode_setup(7)).own, 6u);
  EXPECT_EQ(harness::own_cycles(kMode7, kMode7, kMode1, mode_setup(0x15)).own, 9u);
}

TEST_F(Classifier, ModeOneTenOrThirteen) {
  for (i32 m : {1, 10, 13, 0, 2, 9, 11, 12, 14, -1, -10}) {
    SCOPED_TRACE(m);
    const harness::Outcome o = harness::checked_run(kMode1, mode_setup(m));
    EXPECT_EQ(o.ctx.gpr[v0].lo, m == 1 || m == 10 || m == 13 ? 1u : 0u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, gp, sp, ra}));
  }
}

TEST_F(Classifier, ModeFillCopiesTheTemplateInModesTwentyOneAndTwentyTwo) {
  for (i32 m : {0x15, 0x16}) {
    SCOPED_TRACE(m);
    const harness::Outcome o = harness::checked_run(kModeFill, mode_setup(m, 0x20000B));
    EXPECT_TRUE(o.calls.empty()) << "no jump to 0x366EA8";
    // The destination rounded down: exactly the 64 bytes from 0x200000.
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(ram(0x200000)[i], static_cast<u8>(0x91 + 7 * i)) << i;
    for (u32 i = 64; i < 0x60; ++i) EXPECT_EQ(ram(0x200000)[i], 0xEE) << i;
    EXPECT_EQ(o.ctx.gpr[v0].lo, rd64(kTemplate + 0x20)) << "v0: the third quadword";
    EXPECT_EQ(o.ctx.gpr[v1].lo, rd64(kTemplate + 0x30)) << "v1: the fourth";
    EXPECT_EQ(o.ctx.gpr[v1].hi, rd64(kTemplate + 0x38));
    EXPECT_EQ(o.ctx.gpr[a1].lo, 0x20000Bu);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kTemplate);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, gp, sp, ra}));
  }
  EXPECT_EQ(harness::own_cycles(kModeFill, kModeFill, 0x3D8798, mode_setup(0x16, 0x200000)).own, 17u);
}

TEST_F(Classifier, ModeFillHandsOtherModesToTheFallback) {
  for (i32 m : {0x14, 0x17, 0, -0x16}) {
    SCOPED_TRACE(m);
    const harness::Outcome o = harness::checked_run(kModeFill, mode_setup(m, 0x200010));
    ASSERT_EQ(call_targets(o), (std::vector<u32>{kFallback}));
    EXPECT_EQ(o.calls[0].a[0], 0x200010u);
    EXPECT_EQ(o.calls[0].a[1], 0x200010u);
    EXPECT_TRUE(o.stores.empty());
    for (u32 i = 0; i < 0x60; ++i) ASSERT_EQ(ram(0x200000)[i], 0xEE) << i;
    EXPECT_EQ(o.ctx.pc, 0x1000u) << "the fallback returns to this routine's caller";
  }
  EXPECT_EQ(harness::own_cycles(kModeFill, kModeFill, 0x3D8798, mode_setup(0x17, 0x200000)).own, 6u);
  EXPECT_EQ(harness::own_cycles(kModeFill, kModeFill, 0x3D8798, mode_setup(0x14, 0x200000)).own, 9u);
}

}  // namespace
