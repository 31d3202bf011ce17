// Calls of unit 0x3D8000 into routines not written yet, with their units as
// the game's table has them (0x3A8000, 0x3B8000, 0x3D0000 and 0x3DC000 answer every
// entry as a miss): each run halts in all three modes alike with the
// missing-code report naming the callee and the return point. Unit 0x3D4000
// answers as a miss too, so that the heading loop's second half, run on its
// own, shows its branch back and its return.
#include <gtest/gtest.h>

#include "tests/generated/common/services_test.h"
#include "tests/generated/common/halting_run.h"

TU_UNIT_UNWRITTEN(003a8000)
TU_UNIT_UNWRITTEN(003d0000)
TU_UNIT_UNWRITTEN(003dc000)
TU_UNIT_UNWRITTEN(003b8000)
TU_UNIT_UNWRITTEN(003d4000)

namespace {

using namespace services_test;

class Halts : public Fixture<0x3D8000, 0x3A8000, 0x3D0000, 0x3DC000, 0x398000, 0x3B8000, 0x3D4000> {};

TEST_F(Halts, CallsIntoUnwrittenRoutinesHaltNamingTheCallee) {
  const struct {
    const char* what;
    u32 start;
    const char* reason;
  } cases[] = {
      {"the classifier's first query", 0x3D85D8, "missing code at 0x003ABCD0 (ra 0x003D85EC)"},
      {"the mode test's query", 0x3D9410, "missing code at 0x003A9698 (ra 0x003D9434)"},
      {"the clamped pair's source query", 0x3D9468, "missing code at 0x003D3228 (ra 0x003D94C8)"},
      {"the strip's continuation", 0x3DBE98, "missing code at 0x003DC000 (ra 0x00001000)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext&) {
                             wr32(kGp - 0x7210, 0);
                             wr32(kGp - 0x720C, 0);
                             wr16(kGp - 0x74D0, 0);
                             ram(0x879767)[0] = 1;
                             harness::script(0x399520, {.v0 = 0x220000, .f0 = 0, .writes = {}});
                           }),
                           .writes = {{0x220000, 0x48}}};
    halting_run::run(k.start, s, k.reason);
  }
  // The strip without a buffer leaves through the continuation's exit.
  const harness::Setup none{.init = from_marked(kSp, kGp, [](EeContext&) {
                              harness::script(0x399520, {.v0 = 0, .f0 = 0, .writes = {}});
                            })};
  halting_run::run(0x3DBE98, none, "missing code at 0x003DC158 (ra 0x00001000)");
  // The table filler's first lookup, with the record's halfword.
  const harness::Setup filler{.init = from_marked(kSp, kGp, [](EeContext& c) {
                                wr16(0x250022, 0xFFFE);
                                c.gpr[a0].lo = 0x250000;
                                c.gpr[a1].lo = 0x251000;
                              })};
  const harness::Outcome o = halting_run::run(0x3D8498, filler, "missing code at 0x003B87C8 (ra 0x003D84BC)");
  EXPECT_EQ(o.ctx.gpr[a0].lo, 0xFFFFFFFFFFFFFFFEull) << "the halfword sign-extended";
}

// The heading loop's second half, entered in the 0xD0-byte frame of
// 0x3D7E10: the record's +0x1A copied to +0x3C, then with another record to
// come (a2 not 0) the branch back into unit 0x3D4000 (answering as a miss
// here), else the epilogue's restores and the return.
constexpr u32 kRec = 0x250000, kSlot = 0x251000;

harness::Setup heading_half(u64 more, u16 h = 0x8001) {
  return {.init = from_marked(kSp, kGp,
                              [more, h](EeContext& c) {
                                for (u32 i = 0; i < 0x40; ++i) ram(kRec)[i] = static_cast<u8>(0x31 + 5 * i);
                                wr16(kRec + 0x1A, h);
                                wr32(kSlot, kRec);
                                for (u32 k = 0; k < 4; ++k) wr64(kSp + 0x70 + 0x10 * k, 0x5000000000000000ull + k);
                                wr64(kSp + 0xB0, 0x1000);
                                wr32(kSp + 0xC0, 0x40200000);
                                wr32(kSp + 0xC8, 0x40210000);
                                c.gpr[a1].lo = kSlot;
                                c.gpr[a2].lo = more;
                                c.gpr[ra].lo = 0x1000;
                              }),
          .memory = {{ram(kRec), 0x40}},
          .writes = {{kRec + 0x3C, 2}},
          .frame = 0xD0};
}

std::vector<u8> heading_copied(u16 h = 0x8001) {
  std::vector<u8> want(0x40);
  for (u32 i = 0; i < 0x40; ++i) want[i] = static_cast<u8>(0x31 + 5 * i);
  want[0x1A] = want[0x3C] = static_cast<u8>(h);
  want[0x1B] = want[0x3D] = static_cast<u8>(h >> 8);
  return want;
}

TEST_F(Halts, TheHeadingLoopsSecondHalfReturnsWithoutAnotherRecord) {
  for (u16 h : {u16{0x8001}, u16{0x7FFE}}) {
    SCOPED_TRACE(h);
    const harness::Setup s = heading_half(0, h);
    ASSERT_TRUE(harness::same_in_all_modes(0x3D8000, s));
    const harness::Outcome o = harness::run(0x3D8000, harness::Mode::plain, s);
    EXPECT_FALSE(o.halted);
    EXPECT_EQ(o.ctx.pc, 0x1000u);
    EXPECT_EQ(o.memory[0], heading_copied(h));
    EXPECT_EQ(o.ctx.gpr[v0].lo, h) << "the halfword zero-extended";
    EXPECT_EQ(o.cycles, 14u) << "the half's 5 and the epilogue's 9";
  }
  const harness::Outcome o = harness::run(0x3D8000, harness::Mode::plain, heading_half(0));
  EXPECT_EQ(o.ctx.gpr[a0].lo, kRec);
  for (u32 k = 0; k < 4; ++k) EXPECT_EQ(o.ctx.gpr[s0 + k].lo, 0x5000000000000000ull + k) << "s" << k;
  EXPECT_EQ(o.ctx.fpr[20], 0x40200000u);
  EXPECT_EQ(o.ctx.fpr[21], 0x40210000u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0xD0);
}

TEST_F(Halts, TheHeadingLoopsSecondHalfBranchesBackWithAnotherRecord) {
  const harness::Outcome o =
      halting_run::run(0x3D8000, heading_half(0x260000), "missing code at 0x003D7FE0 (ra 0x00001000)");
  EXPECT_EQ(o.memory[0], heading_copied());
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0x8001u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp) << "the frame kept for the loop";
}

}  // namespace
