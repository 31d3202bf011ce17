// The image-pair draws with a colour, the two set-up routines and the board
// screens' box of unit 0x3C4000 (with the harness probes); unit 0x3CC000 is
// the test's recording stand-in, every other unit a recording stub. The jump
// table 0x51F960 is game data: the test's fixture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/draw_services.h"
#include "tests/generated/common/unit_test.h"

// Runs routines of the unit on a prepared register and memory image, then checks the calls they
// made, the colour word they left, the saved registers and the charged cycles. Each test goes
// through run(), which lays down the fixtures, applies the test's own inputs last and returns an
// Outcome. Two logs are read side by side: the Outcome's calls span all units, while calls() holds
// those into the drawing unit, so one call can have a different index in each. Scripted answers
// must be set before run().
DRAW_SERVICES_UNIT()

namespace {

using namespace unit_test;
using draw_services::calls;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
// Both are addressed below gp: the colour word is 0x600000 - 0x69B8 = 0x5F9648, the mode halfword
// 0x5F8B30.
constexpr u32 kColourWord = kGp - 0x69B8, kMode = kGp - 0x74D0;
constexpr u32 kGsA = 0x3CD918, kGsB = 0x3CD868, kPair = 0x3CE258, kPairAt = 0x3CE398;
// kStep lies outside the drawing unit, so it shows up in the Outcome's calls but not in calls().
constexpr u32 kStep = 0x3BB8B8, kModeTable = 0x51F960;

class Images : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }

  // writes names the memory the routine is expected to change, by default the eight bytes of the
  // colour word. A test whose routine stores elsewhere has to pass its own spans, which replace
  // that default.
  static harness::Outcome run(u32 routine, std::function<void(EeContext&)> more, Spans writes = {{kColourWord, 8}}) {
    return harness::checked_run(routine, {.init = from_marked(kSp, kGp,
                                                              [more](EeContext& c) {
                                                                // Cleared here and not in the test body, because
                                                                // this start-up code belongs to each execution; a
                                                                // repeated run then leaves only its own calls.
                                                                calls().clear();
                                                                wr64(kColourWord, 0x5A5A5A5A5A5A5A5Aull);
                                                                // Marks on both sides of the colour word, compared
                                                                // in expect_frame, reveal a store that is too wide
                                                                // or misplaced.
                                                                wr64(kColourWord - 8, 0x1111111111111111ull);
                                                                wr64(kColourWord + 8, 0x2222222222222222ull);
                                                                // Entries 0, 3, 6 and 9 lead to 0x3C48BC and the
                                                                // other eight to 0x3C48C8, so neighbouring modes
                                                                // take different arms and an index off by one shows.
                                                                for (u32 i = 0; i < 12; ++i)
                                                                  wr32(kModeTable + 4 * i, i % 3 ? 0x3C48C8 : 0x3C48BC);
                                                                std::memset(ram(kSp - 0x100), 0xCC, 0x100);
                                                                // Last, so that a test can overwrite the fixtures
                                                                // above and set the argument registers.
                                                                more(c);
                                                              }),
                                          .memory = {{ram(kColourWord - 8), 0x18}, {ram(kSp - 0x100), 0x100},
                                                     {ram(kGp - 0x6290), 0x20}},
                                          .writes = std::move(writes)});
  }

  static std::vector<u32> targets() {
    std::vector<u32> t;
    for (const draw_services::Call& k : calls()) t.push_back(k.target);
    return t;
  }
  // The two opening calls and the closing jump of the draws.
  static void expect_frame(u32 second_a1) {
    const auto& k = calls();
    // The indexing below needs three entries. A failure here leaves only this helper; the calling
    // test carries on.
    ASSERT_GE(k.size(), 3u);
    EXPECT_EQ(k[0].r[0], 1u);
    EXPECT_EQ(k[0].r[1], 0u);
    EXPECT_EQ(k[1].r[0], 1u);
    EXPECT_EQ(k[1].r[1], second_a1);
    EXPECT_EQ(k.back().target, kGsA);
    EXPECT_EQ(k.back().r[0], 1u);
    EXPECT_EQ(k.back().r[1], 1u);
    EXPECT_EQ(rd64(kColourWord - 8), 0x1111111111111111ull);
    EXPECT_EQ(rd64(kColourWord + 8), 0x2222222222222222ull);
  }
};

// The table index is the mode minus 5, so modes 5 to 16 use entries 0 to 11. Mode 8 reads entry 3
// and steps by -4 with limit 0x40; a mode outside the range skips the table and gets +4 with limit
// 0x80.
TEST_F(Images, TheGreyStepTakesItsDirectionFromTheModeTable) {
  const struct {
    u32 mode;
    i32 step;
    u64 limit;
    // Block charges along the path: the table jump adds 6, and the -4 arm costs 3 against 2 for
    // +4. Mode 5 therefore totals 47, mode 6 totals 46 and mode 4, without the jump, 40.
    u64 cycles;
  } cases[] = {
      {5, -4, 0x40, 5 + 3 + 7 + 6 + 3 + 2 + 16 + 5},  // index 0: the table's 0x3C48BC
      {6, 4, 0x80, 5 + 3 + 7 + 6 + 2 + 2 + 16 + 5},   // index 1: its 0x3C48C8
      {8, -4, 0x40, 5 + 3 + 7 + 6 + 3 + 2 + 16 + 5},
      {16, 4, 0x80, 5 + 3 + 7 + 6 + 2 + 2 + 16 + 5},  // index 11, the last
      {4, 4, 0x80, 5 + 3 + 7 + 2 + 2 + 16 + 5},       // below the table
      {0, 4, 0x80, 5 + 3 + 7 + 2 + 2 + 16 + 5},
      {17, 4, 0x80, 5 + 3 + 7 + 2 + 2 + 16 + 5},       // past it
      {0x8005, 4, 0x80, 5 + 3 + 7 + 2 + 2 + 16 + 5},   // negative once wrapped
      {0xFFFF, 4, 0x80, 5 + 3 + 7 + 2 + 2 + 16 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    // A negative total with low byte 0x34 shows that the upper bits are dropped: 0x34 x 0x10100 +
    // 0x34 = 0x343434, below the alpha.
    harness::script(kStep, {.v0 = sx(0xFFFFFF34), .f0 = 0, .writes = {}});
    const harness::Outcome o = run(0x3C4868, [&k](EeContext&) { wr16(kMode, k.mode); });
    const std::vector<u32> all = call_targets(o);
    ASSERT_EQ(all, (std::vector<u32>{kGsA, kGsB, kStep, kPair, kGsA}));
    EXPECT_EQ(o.calls[2].a[0], sx(static_cast<u32>(k.step)));
    EXPECT_EQ(o.calls[2].a[1], k.limit);
    expect_frame(1);
    // The low byte of the step's total as grey, alpha 0x80.
    EXPECT_EQ(rd64(kColourWord), 0x0000000080343434ull);
    // Index 2 is the pair here, although the same call is number 3 in o.calls, where the step
    // comes before it.
    EXPECT_EQ(calls()[2].r[0], 1u);
    EXPECT_EQ(calls()[2].r[1], 0xC0u);
    EXPECT_EQ(calls()[2].r[2], 0xC1u);
    EXPECT_EQ(calls()[2].r[3], 0u);
    EXPECT_EQ(calls()[2].r[4], 0u);
    EXPECT_EQ(o.ctx.lo.lo, 0x343400u) << "the product b x 0x10100";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Images, TheFixedPairIsDrawnInNeutralGrey) {
  const harness::Outcome o = run(0x3C4930, [](EeContext&) {});
  EXPECT_EQ(targets(), (std::vector<u32>{kGsA, kGsB, kPair, kGsA}));
  expect_frame(1);
  EXPECT_EQ(rd64(kColourWord), 0x0000000080808080ull);
  const u64 want[] = {1, 0xBA, 0xBB, 0x101, 0x15E};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(calls()[2].r[i], want[i]) << "argument " << i;
  // The colour as it stood at the moment of the call; a store made after the draw would pass the
  // check of the final word but fail this one.
  EXPECT_EQ(calls()[2].colour, 0x0000000080808080ull) << "set before the draw";
  EXPECT_EQ(o.cycles, 5u + 3 + 10 + 5);
}

// The colour is r, g, b and a shifted by 0, 8, 16 and 24 bits and combined in 64 bits, so 0x11,
// 0x22, 0x33, 0x44 give 0x44332211 and an argument above 0xFF runs into the next field.
TEST_F(Images, TheColourOfFourArgumentsIsNotMasked) {
  const struct {
    u64 r, g, b, a;
    u64 colour;
  } cases[] = {
      {0x11, 0x22, 0x33, 0x44, 0x44332211},
      {0x1FF, 0, 0, 0, 0x1FF},                 // red spills into green
      {0, 0x100, 0, 0, 0x10000},               // green into blue
      {0, 0, 0, 0x180, 0x180ull << 24},         // alpha into the upper word
      {sx(0xFFFFFFFF), 0, 0, 0, ~0ull},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.colour);
    const harness::Outcome o = run(0x3C4990, [&k](EeContext& c) {
      c.gpr[a0].lo = k.r, c.gpr[a1].lo = k.g, c.gpr[a2].lo = k.b, c.gpr[a3].lo = k.a;
    });
    EXPECT_EQ(targets(), (std::vector<u32>{kGsA, kGsB, kPair, kGsA}));
    expect_frame(1);
    EXPECT_EQ(rd64(kColourWord), k.colour);
    const u64 want[] = {1, 0xBC, 0xBD, 0xD0, 0xC8};
    for (u32 i = 0; i < 5; ++i) EXPECT_EQ(calls()[2].r[i], want[i]) << "argument " << i;
    // The list names the registers that may differ afterwards; s0 to s3 are checked by being left
    // out of it.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, sp, gp, ra})) << "s0-s3 restored";
    EXPECT_EQ(o.cycles, 13u + 3 + 13 + 9);
  }
}

// Code 1 selects grey 0x20 and code 2 grey 0x80; the other codes serve as the grey themselves,
// unmasked. Thus 3 gives 0x030303 under alpha 0x80, while 0x180 overlaps its neighbours and gives
// 0x81818180.
TEST_F(Images, TheLevelCodeGivesTheGrey) {
  const struct {
    i64 code;
    u64 colour;
    u64 level_charge;
  } cases[] = {
      {0, 0x80000000, 5},          {1, 0x80202020, 6},        {2, 0x80808080, 10},
      {3, 0x80030303, 10},         {0x7F, 0x807F7F7F, 10},    {0x180, 0x81818180, 10},
      {-1, ~0ull, 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    const harness::Outcome o = run(0x3C4A28, [&k](EeContext& c) { c.gpr[a0].lo = static_cast<u64>(k.code); });
    EXPECT_EQ(targets(), (std::vector<u32>{kGsA, kGsB, kPairAt, kGsA}));
    // The second opening call takes 0 in this routine, where the other draws pass 1.
    expect_frame(0);
    EXPECT_EQ(rd64(kColourWord), k.colour);
    const u64 want[] = {1, 0xC2, 0xC3, 0x72, 0x11D, 0x19C, 0x19};
    for (u32 i = 0; i < 7; ++i) EXPECT_EQ(calls()[2].r[i], want[i]) << "argument " << i;
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, a3, t0, t1, t2, sp, gp, ra})) << "s0 restored";
    EXPECT_EQ(o.cycles, 7u + 3 + k.level_charge + 16 + 6);
  }
}

TEST_F(Images, TheSetUpsEndInAJumpToTheirCallersUnit) {
  // The two answers are distinct so that each can be followed: 0x00ABC000 must come back as the
  // second argument of 0x3CF160, and 0x777 as the routine's own result.
  harness::script(0x3639E0, {.v0 = 0x00ABC000, .f0 = 0, .writes = {}});
  harness::script(0x3638F0, {.v0 = 0x777, .f0 = 0, .writes = {}});
  const struct {
    u32 routine;
    std::vector<u32> calls;
    u64 selector;
    u64 cycles;
  } cases[] = {
      {0x3C4828, {0x3CF608, 0x3637D0, 0x3639E0, 0x3CF160, 0x3638F0}, 1, 4 + 2 + 2 + 5 + 3},
      {0x3C5790, {0x3637D0, 0x3639E0, 0x3CF160, 0x3638F0}, 7, 4 + 2 + 5 + 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.routine);
    const harness::Outcome o = run(k.routine, [](EeContext&) {});
    ASSERT_EQ(call_targets(o), k.calls);
    if (k.routine == 0x3C4828) {
      EXPECT_EQ(o.calls[0].a[0], 0u);
    }
    // The last call but one, 0x3CF160 in both cases; counting from the end allows for the extra
    // first call of 0x3C4828.
    const harness::StubCall& load = o.calls[o.calls.size() - 2];
    EXPECT_EQ(load.a[0], k.selector);
    EXPECT_EQ(load.a[1], 0x00ABC000u);
    EXPECT_EQ(load.a[2], 0x249F0u);
    EXPECT_EQ(o.calls.back().depth + 1, load.depth) << "a jump, not a call";
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x777u) << "the result is the jump target's";
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Images, TheCountersAreSetBeforeTheJump) {
  // The 0x77 fill covers a word on each side of the three counters, so both a missing store and a
  // stray one show. The span of 12 bytes replaces the default, as the colour word is not written
  // here.
  const harness::Outcome o = run(
      0x3C4AE0, [](EeContext&) { std::memset(ram(kGp - 0x6290), 0x77, 0x20); }, {{kGp - 0x6288, 12}});
  EXPECT_EQ(rd32(kGp - 0x6288), 0u);
  EXPECT_EQ(rd32(kGp - 0x6284), 0xFFFFFFFFu);
  EXPECT_EQ(rd32(kGp - 0x6280), 0u);
  EXPECT_EQ(rd32(kGp - 0x628C), 0x77777777u);
  EXPECT_EQ(rd32(kGp - 0x627C), 0x77777777u);
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x39A0C0}));
  EXPECT_EQ(o.calls[0].a[0], 2u);
  EXPECT_EQ(o.cycles, 6u);
}

TEST_F(Images, TheBoardBoxDrawsTheRecordAndItsPair) {
  constexpr u32 kBox = 0x1FAC9B0;
  const harness::Outcome o = run(0x3C57C8, [](EeContext&) {
    // Word 0 is the pair's first image and words 1 to 4 are the box's first four arguments. Two of
    // them have the sign bit set to prove sign extension, and 0xDEAD in word 5 must not turn up in
    // any checked argument.
    const u32 r[6] = {0x123, 0xFFFFFFFB, 0x80000010, 7, 8, 0xDEAD};
    std::memcpy(ram(kBox), r, sizeof r);
  });
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3DBE98, kPair}));
  const harness::StubCall& box = o.calls[0];
  EXPECT_EQ(box.a[0], sx(0xFFFFFFFB));
  EXPECT_EQ(box.a[1], sx(0x80000010));
  EXPECT_EQ(box.a[2], 7u);
  EXPECT_EQ(box.a[3], 8u);
  EXPECT_EQ(box.t[0], 0x1000u);
  for (u32 i = 1; i < 4; ++i) EXPECT_EQ(box.t[i], 0x20009050u);
  EXPECT_EQ(rd32(kSp - 0x40), 0x20009050u) << "the ninth argument";
  // The pair reuses the box's first two arguments as its position, again sign-extended.
  const u64 pair[] = {1, 0x123, 0x109, sx(0xFFFFFFFB), sx(0x80000010)};
  for (u32 i = 0; i < 5; ++i) EXPECT_EQ(calls()[0].r[i], pair[i]) << "argument " << i;
  EXPECT_EQ(o.calls[1].depth + 1, o.calls[0].depth) << "the pair by a jump";
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, a0, a1, a2, a3, t0, t1, t2, t3, sp, gp, ra}));
  EXPECT_EQ(o.cycles, 21u + 10);
}

}  // namespace
