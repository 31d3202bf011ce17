// The tail of 0x3ABF70, the flag-set family, the code-record byte 0x3AD8E0,
// the select 0x3AD900 and the gp accessors of unit 0x3AC000 (with the harness
// probes). 0x39C768 is a recording stub whose answer each case scripts; the
// flag sets, the code table at 0x415840 and its records are fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "tests/generated/003ac000/unit_3ac000.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u3ac000;

// The bases lie 0x100 apart, while put_set fills 8 + 34 + 8 = 50 bytes around each, so the guards
// of one set never reach the next.
constexpr u32 kA = 0x600000, kB = 0x600100, kC = 0x600200;  // three sets, guard bytes around each
constexpr u32 kSet = 34;
constexpr u8 kGuard = 0xA5;

using Set = std::array<u8, kSet>;

void put_set(u32 at, const Set& s) {
  // The guard fill covers the set's own place as well, so it has to come before the copy; the
  // other way round it would wipe the set.
  std::memset(ram(at - 8), kGuard, kSet + 16);
  std::memcpy(ram(at), s.data(), kSet);
}
Set get_set(u32 at) {
  Set s;
  std::memcpy(s.data(), ram(at), kSet);
  return s;
}
// One pass looks at both sides: i = 0 compares the byte at at - 8 and the byte at at + 34, the
// first one past the last member. The first difference ends the check.
testing::AssertionResult guards_kept(u32 at) {
  for (u32 i = 0; i < 8; ++i)
    if (ram(at - 8)[i] != kGuard || ram(at + kSet)[i] != kGuard)
      return testing::AssertionFailure() << "a byte beside the set at 0x" << std::hex << at << " changed";
  return testing::AssertionSuccess();
}

// A pattern with the sign bit and several values in it, zeros between.
Set pattern(u32 seed) {
  Set s{};
  // With seed 3, byte 0 gives (0 + 1) % 5 = 1 and becomes 0x80, byte 1 gives 4 and stays 0, byte 3
  // gives 0 and becomes 0x89. With seed 5 the remainder is 1 at every index, so that pattern has
  // no zero byte at all.
  for (u32 i = 0; i < kSet; ++i) s[i] = ((i * seed + 1) % 5 < 2) ? static_cast<u8>(0x80 + i * seed) : 0;
  return s;
}

class Sets : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
    // The routines in these tests read and write bytes below gp, so this area starts from zero in
    // each test and nothing is carried over from the one before.
    std::memset(ram(kGp - 0x8000), 0, 0x8000);
  }

  // Lays down all three sets on each run, even for a routine that reads only one, and loads a0 to
  // a2. A set left as {} is 34 zero bytes between guards. The caller names in writes the bytes the
  // routine is meant to store.
  harness::Outcome run3(u32 routine, u32 a0v, u32 a1v, u32 a2v, const Set& a, const Set& b, const Set& d,
                        const harness::Spans& writes) {
    // The sets and arguments are captured by copy, so each time the start state is built it is
    // built from the same values, whatever an earlier run stored in guest memory.
    return harness::checked_run(routine, {.init = from_marked(kSp, kGp,
                                                              [=](EeContext& c) {
                                                                put_set(kA, a);
                                                                put_set(kB, b);
                                                                put_set(kC, d);
                                                                c.gpr[a0].lo = a0v;
                                                                c.gpr[a1].lo = a1v;
                                                                c.gpr[a2].lo = a2v;
                                                              }),
                                          .writes = writes});
  }
};

// ---- the tail of 0x3ABF70 ----------------------------------------------------------------------------

TEST_F(Sets, TheTailHalvesV1OrGivesZeroAndPopsTheFrame) {
  // The tail is entered at three points. 0x3AC000 halves v1, 0x3AC008 gives zero although v1 holds
  // 77, and 0x3AC00C leaves v0 at the 0xDEAD put there. The last 3 cycles are common to the three;
  // the figure before them is what the earlier entry adds.
  const struct {
    u32 entry;
    u64 v1;
    // The result is a word sign-extended to 64 bits: 0x80000001 comes in with a zero upper half,
    // shifts to 0xC0000000 and leaves as 0xFFFFFFFFC0000000.
    u64 v0;
    u64 cycles;
  } cases[] = {{0x3AC000, 10, 5, 2 + 3},
               {0x3AC000, sx(0xFFFFFFFB), sx(0xFFFFFFFD), 2 + 3},  // -5 >> 1 = -3
               {0x3AC000, 0x80000001, sx(0xC0000000), 2 + 3},
               {0x3AC000, 0x1234567800000006ull, 3, 2 + 3},  // a 32-bit shift
               {0x3AC008, 77, 0, 1 + 3},
               {0x3AC00C, 77, 0xDEAD, 3}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.entry);
    const harness::Outcome o = harness::checked_run(k.entry, {.init = from_marked(kSp, kGp,
                                                                                  [&k](EeContext& c) {
                                                                                    wr64(kSp, 0x1000);
                                                                                    wr64(kSp + 8, 0x5555);
                                                                                    c.gpr[v1].lo = k.v1;
                                                                                    c.gpr[v0].lo = 0xDEAD;
                                                                                  }),
                                                              .frame = 0x10});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The run begins inside the routine, where the frame is already open, so sp ends 0x10 above
    // its start and not level with it.
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp + 0x10);
    // The list names the registers that may differ, such as v0 with the result and sp after the
    // pop; a change in one outside the list fails the case.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1}));
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

// ---- the flag-set family -----------------------------------------------------------------------------

TEST_F(Sets, SettingReadingAndClearingOneMember) {
  Set s = pattern(3);
  // 0xFF tells an unsigned byte load from a signed one, which would give a v0 of all ones.
  s[5] = 0xFF;
  // pattern(3) puts 0xE3 in member 33, as (99 + 1) % 5 is 0. It is zeroed so that the store of 1
  // below shows as a change, at the last index a set has.
  s[33] = 0;
  {
    const harness::Outcome o = run3(0x3AD910, kA, 33, 0, s, {}, {}, {{kA + 33, 1}});
    Set want = s;
    want[33] = 1;
    EXPECT_EQ(get_set(kA), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 1u);
    EXPECT_EQ(o.ctx.gpr[a0].lo, kA + 33);
    EXPECT_EQ(o.cycles, 4u);
  }
  {
    const harness::Outcome o = run3(0x3ADA08, kA, 5, 0, s, {}, {}, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0xFFu) << "unsigned";
    EXPECT_EQ(o.ctx.gpr[a0].lo, kA + 5);
    // run3 loads a0 to a2 itself, so they are listed here besides the result register.
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, a2}));
    EXPECT_EQ(o.cycles, 3u);
  }
  {
    const harness::Outcome o = run3(0x3ADA18, kA, 5, 0, s, {}, {}, {{kA + 5, 1}});
    Set want = s;
    want[5] = 0;
    EXPECT_EQ(get_set(kA), want);
    EXPECT_TRUE(guards_kept(kA));
    EXPECT_EQ(o.cycles, 3u);
  }
}

TEST_F(Sets, ClearingAndCopyingTouchExactlyTheThirtyFourBytes) {
  // Seed 5 leaves no zero byte, so a member the clearing loop missed would still be non-zero.
  const Set s = pattern(5);
  {
    const harness::Outcome o = run3(0x3AD9D8, kA, 0, 0, s, {}, {}, {{kA, kSet}});
    EXPECT_EQ(get_set(kA), Set{});
    EXPECT_TRUE(guards_kept(kA));
    // 2 cycles to enter, 5 for each of the 34 members and 2 to leave: 174. A loop one member short
    // would also show here.
    EXPECT_EQ(o.cycles, 2u + 34 * 5 + 2);
  }
  {
    // a2 comes in as 0x77 and must end at 34, so the copy uses it as its own counter and does not
    // take a length from the caller.
    const harness::Outcome o = run3(0x3AD9A8, kA, kB, 0x77, s, pattern(1), {}, {{kB, kSet}});
    EXPECT_EQ(get_set(kB), s);
    EXPECT_EQ(get_set(kA), s);
    EXPECT_TRUE(guards_kept(kB));
    EXPECT_EQ(o.ctx.gpr[a2].lo, 34u);
    EXPECT_EQ(o.cycles, 2u + 34 * 7 + 2);
  }
}

// The union and the intersection over the host's own answer, the
// destination apart or one of the sources; the intersection's step costs
// more where it reads the second set.
TEST_F(Sets, UnionAndIntersectionWriteEveryMember) {
  const Set a = pattern(2), b = pattern(7);
  u64 union_cycles = 4, inter_cycles = 4;
  Set want_union{}, want_inter{};
  for (u32 i = 0; i < kSet; ++i) {
    // Members come out as 0 or 1, never as the source byte: 0x80 in a gives 1.
    want_union[i] = (a[i] || b[i]) ? 1 : 0;
    want_inter[i] = (a[i] && b[i]) ? 1 : 0;
    // The two costs mirror each other. The union needs the second set only where a's byte is zero,
    // the intersection only where it is not, and that step costs 12 instead of 9.
    union_cycles += a[i] ? 9 : 12;
    inter_cycles += a[i] ? 12 : 9;
  }
  ASSERT_NE(want_inter, Set{}) << "the fixture shares some members";
  // With the destination at kA each step overwrites a byte of its own source, so a member has to
  // be read before it is stored. run3 lays the sources down again for each run, so the first
  // result does not feed the second.
  for (u32 dest : {kC, kA}) {
    SCOPED_TRACE(dest == kA ? "into a0" : "apart");
    {
      const harness::Outcome o = run3(0x3AD960, kA, kB, dest, a, b, pattern(4), {{dest, kSet}});
      EXPECT_EQ(get_set(dest), want_union);
      EXPECT_EQ(get_set(kB), b);
      EXPECT_TRUE(guards_kept(dest));
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
      EXPECT_EQ(o.cycles, union_cycles);
    }
    {
      const harness::Outcome o = run3(0x3ADA28, kA, kB, dest, a, b, pattern(4), {{dest, kSet}});
      EXPECT_EQ(get_set(dest), want_inter);
      EXPECT_EQ(get_set(kB), b);
      EXPECT_TRUE(guards_kept(dest));
      EXPECT_EQ(o.cycles, inter_cycles);
    }
  }
}

TEST_F(Sets, TheSharedTestStopsAtTheFirstCommonMember) {
  const struct {
    const char* what;
    Set a, b;
    u64 v0;
    // A step costs 8 where a's byte is zero, 11 where a has a member that b lacks, and 9 where
    // both have it. The last case takes 2 + 11 + 8 + 9 = 30.
    u64 cycles;
  } cases[] = {
      // a has members 0-32 (b none of them) and 33 shared: 33 steps of 11, the last 9.
      {"only member 33 shared",
       [] {
         Set s;
         s.fill(1);
         return s;
       }(),
       [] {
         Set s{};
         s[33] = 0x80;
         return s;
       }(),
       1, 2 + 33 * 11 + 9},
      // nothing in a: 34 steps of 8 and the plain exit.
      {"a empty, b full", Set{},
       [] {
         Set s;
         s.fill(0xFF);
         return s;
       }(),
       0, 2 + 34 * 8 + 2},
      // member 2 shared: two steps, then the found one.
      {"member 2", [] { Set s{}; s[0] = 1; s[2] = 2; s[3] = 3; return s; }(),
       [] { Set s{}; s[1] = 1; s[2] = 0x90; s[3] = 1; return s; }(), 1, 2 + 11 + 8 + 9},
  };
  // In the last case member 3 is shared too, so v0 would be 1 even if the loop ran on; the cycle
  // count is what shows that it stopped at member 2. The answer is 1 and not the shared byte.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = run3(0x3AD920, kA, kB, 0, k.a, k.b, {}, {});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_TRUE(o.stores.empty());
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Sets, TheCountCountsNonZeroBytes) {
  Set s{};
  // 2 and 255 count as one member each, so the answer is 2 and not a sum of the bytes.
  s[1] = 2;
  s[3] = 255;
  const harness::Outcome o = run3(0x3ADA68, kA, 0, 0, s, {}, {}, {});
  EXPECT_EQ(o.ctx.gpr[v0].lo, 2u);
  EXPECT_EQ(o.cycles, 4u + 34 * 7 + 2);
  s.fill(0x80);
  EXPECT_EQ(run3(0x3ADA68, kA, 0, 0, s, {}, {}, {}).ctx.gpr[v0].lo, 34u);
}

// ---- 0x3AD8E0 and 0x3AD900 ---------------------------------------------------------------------------

TEST_F(Sets, TheCodeRecordByteUsesTheLowSixteenBitsSigned) {
  constexpr u32 kTable = 0x415840;
  const struct {
    // The index is the low halfword, signed: 0x10002 picks word 2 at +8, 0xFFFF is -1 and picks
    // the word below the table, and 0xFFFFFFFF00000000 is 0.
    u64 a0;
    u32 slot;  // the table word read
  } cases[] = {{2, kTable + 8}, {0x10002, kTable + 8}, {0xFFFFFFFF00000000ull, kTable}, {0xFFFF, kTable - 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a0);
    const harness::Outcome o = harness::checked_run(0x3AD8E0, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                                 wr32(kTable - 4, 0x620000);
                                                                 wr32(kTable, 0x620010);
                                                                 wr32(kTable + 8, 0x620020);
                                                                 // The fill wraps past 0xFF, so byte +7 differs
                                                                 // between the three records: 0xF7, 0x07 and 0x17.
                                                                 // The 0xF7 behind index -1 would come back negative
                                                                 // from a signed load.
                                                                 for (u32 i = 0; i < 0x30; ++i) ram(0x620000)[i] = static_cast<u8>(0xF0 + i);
                                                                 c.gpr[a0].lo = k.a0;
                                                               })});
    const u32 record = rd32(k.slot);
    EXPECT_EQ(o.ctx.gpr[v0].lo, ram(record + 7)[0]);
    EXPECT_EQ(o.ctx.gpr[v1].lo, record);
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.slot);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, v1, a0}));
    EXPECT_EQ(o.cycles, 8u);
  }
}

TEST_F(Sets, TheSelectComparesAllSixtyFourBits) {
  const struct {
    // The third case has equal low words and differs only in bit 32, so a compare of words alone
    // would pick 0xAAAA.
    u64 a0, a1, v0;
  } cases[] = {{5, 5, 0xAAAA}, {5, 6, 0xBBBB}, {0x100000005ull, 5, 0xBBBB}, {~u64{0}, ~u64{0}, 0xAAAA}};
  for (const auto& k : cases) {
    const harness::Outcome o = harness::checked_run(0x3AD900, {.init = from_marked(kSp, kGp, [&k](EeContext& c) {
                                                                 c.gpr[a0].lo = k.a0;
                                                                 c.gpr[a1].lo = k.a1;
                                                                 c.gpr[a2].lo = 0xAAAA;
                                                                 c.gpr[a3].lo = 0xBBBB;
                                                               })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    // The routine leaves the exclusive or of the two values in a0: 5 and 6 leave 3, equal values
    // leave 0.
    EXPECT_EQ(o.ctx.gpr[a0].lo, k.a0 ^ k.a1);
    EXPECT_EQ(o.ctx.gpr[a3].lo, 0xBBBBu);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {sp, gp, ra, v0, a0, a1, a2, a3}));
    EXPECT_EQ(o.cycles, 4u);
  }
}

// ---- the gp accessors --------------------------------------------------------------------------------

TEST_F(Sets, TheGpAccessorsReadAndWriteTheirBytes) {
  const struct {
    const char* what;
    u32 routine;
    // Values wider than a byte show that only the low eight bits are stored: 0x1FF leaves 0xFF,
    // 0x101 leaves 0x01 and 0x2AB leaves 0xAB.
    u64 a0, a1, a2;
    // Table member [i][j] lies at gp - 0x6378 + 2 * i + j, so [1][0] is at -0x6376 and [1][1] at
    // -0x6375.
    u32 at;     // the byte (or word) written or read
    u32 width;
    u32 after;  // its value after (before: 0xC3 in every byte)
    i64 v0;     // -1: not a result
    u64 cycles;
  } cases[] = {
      {"table [1][0] read", 0x3ADB58, 1, 0, 0, kGp - 0x6376, 1, 0xC3, 0xC3, 5},
      {"table [0][1] written", 0x3ADB70, 0, 1, 0x1FF, kGp - 0x6377, 1, 0xFF, -1, 5},
      {"table [1][1] written", 0x3ADB70, 1, 1, 0x80, kGp - 0x6375, 1, 0x80, -1, 5},
      {"setting byte read", 0x3ADB88, 1, 0, 0, kGp - 0x6374, 1, 0xC3, 0xC3, 2},
      {"setting byte written", 0x3ADB90, 0x101, 0, 0, kGp - 0x6374, 1, 0x01, -1, 2},
      {"player 1 byte A written", 0x3ADDC8, 1, 0x2AB, 0, kGp - 0x6387, 1, 0xAB, -1, 3},
      {"player 0 byte A read", 0x3ADDD8, 0, 0, 0, kGp - 0x6388, 1, 0xC3, 0xC3, 3},
      {"switch off", 0x3ADFA8, 0, 0, 0, kGp - 0x741C, 4, 0, -1, 2},
      {"switch on", 0x3ADFB0, 0, 0, 0, kGp - 0x741C, 4, 1, 1, 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Outcome o = harness::checked_run(k.routine, {.init = from_marked(kSp, kGp,
                                                                                    [&k](EeContext& c) {
                                                                                      std::memset(ram(kGp - 0x7420), 0xC3, 0x20);
                                                                                      std::memset(ram(kGp - 0x6390), 0xC3, 0x20);
                                                                                      c.gpr[a0].lo = k.a0;
                                                                                      c.gpr[a1].lo = k.a1;
                                                                                      c.gpr[a2].lo = k.a2;
                                                                                    }),
                                                                .writes = {{k.at, k.width}}});
    u32 now = 0;
    // now starts at zero and the low bytes come first, so a one-byte copy gives the byte's own
    // value and a four-byte copy the whole word.
    std::memcpy(&now, ram(k.at), k.width);
    EXPECT_EQ(now, k.after);
    // For the two switch cases the word written lies outside this window, so here all 32 bytes
    // must keep their fill.
    for (u32 a = kGp - 0x6390; a < kGp - 0x6370; ++a)
      if (a < k.at || a >= k.at + k.width) {
        EXPECT_EQ(ram(a)[0], 0xC3) << std::hex << a;
      }
    if (k.v0 >= 0) {
      EXPECT_EQ(o.ctx.gpr[v0].lo, static_cast<u64>(k.v0));
    }
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

TEST_F(Sets, TheTwoByTwoTableAndTheBBytesClearInLoops) {
  {
    const harness::Outcome o = harness::checked_run(0x3ADB20, {.init = from_marked(kSp, kGp, [](EeContext&) {
                                                                 // Twelve bytes are filled, four below the table, the
                                                                 // table itself and four above, so that a clear
                                                                 // running over on either side shows.
                                                                 std::memset(ram(kGp - 0x637C), 0xC3, 12);
                                                               }),
                                                               .writes = {{kGp - 0x6378, 4}}});
    EXPECT_EQ(rd32(kGp - 0x6378), 0u);
    EXPECT_EQ(rd32(kGp - 0x637C), 0xC3C3C3C3u);
    EXPECT_EQ(ram(kGp - 0x6374)[0], 0xC3);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 2u);
    // Two pointers start one byte apart and move by 2 in each of the two rounds, so both end 4
    // past their start with the counter at 2.
    EXPECT_EQ(o.ctx.gpr[a2].lo, kGp - 0x6378 + 4);
    EXPECT_EQ(o.ctx.gpr[a1].lo, kGp - 0x6377 + 4);
    EXPECT_EQ(o.cycles, 4u + 2 * 7 + 2);
  }
  {
    const harness::Outcome o = harness::checked_run(0x3ADDE8, {.init = from_marked(kSp, kGp, [](EeContext&) {
                                                                 std::memset(ram(kGp - 0x6384), 0xC3, 8);
                                                               }),
                                                               .writes = {{kGp - 0x6380, 2}}});
    EXPECT_EQ(rd16(kGp - 0x6380), 0u);
    EXPECT_EQ(ram(kGp - 0x6381)[0], 0xC3);
    EXPECT_EQ(ram(kGp - 0x637E)[0], 0xC3);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 2u);
    // Here a single pointer moves one byte a round, so it ends 2 past the first B byte.
    EXPECT_EQ(o.ctx.gpr[a1].lo, kGp - 0x6380 + 2);
    EXPECT_EQ(o.cycles, 2u + 2 * 5 + 2);
  }
}

TEST_F(Sets, TheSwitchTestCallsOnlyWhenOn) {
  constexpr u32 kTest = 0x39C768;
  const struct {
    // 0x80000000 counts as on, so the word is tested for being non-zero, not for being positive.
    u32 word;
    // The answer is turned round: 0 from the call gives 1, while 5 and the negative value give 0.
    // The first case scripts a 0 too, which would give 1 if the call were made with the switch
    // off.
    u64 answer;
    u64 v0;
    std::vector<u32> calls;
    u64 cycles;
  } cases[] = {{0, 0, 0, {}, 5 + 4}, {1, 0, 1, {kTest}, 5 + 2 + 1 + 4}, {0x80000000, 5, 0, {kTest}, 5 + 2 + 1 + 4},
               {1, sx(0xFFFF8000), 0, {kTest}, 5 + 2 + 1 + 4}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.word);
    harness::reset_run();
    harness::script(kTest, {.v0 = k.answer, .f0 = 0, .writes = {}});
    const harness::Outcome o = harness::checked_run(0x3ADFC0, {.init = from_marked(kSp, kGp, [&k](EeContext&) {
                                                                 wr32(kGp - 0x741C, k.word);
                                                               })});
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.ctx.gpr[v1].lo, k.v0);
    EXPECT_EQ(call_targets(o), k.calls);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.cycles, k.cycles);
  }
}

}  // namespace
