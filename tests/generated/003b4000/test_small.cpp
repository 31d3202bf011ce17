// The small routines of unit 0x3B4000 (with the harness probes): the two
// clears, the jump stubs into unit 0x3B0000 (run real), the settings word
// accessors and the mode-set test. Every other unit is a recording stub. The
// settings word and the mode table at 0x51E580 are fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003b4000/unit_3b4000.h"

namespace {

using namespace unit_test;
using namespace u3b4000;

constexpr u32 kWord = 0x439C7C, kModeTable = 0x51E580, kFlags = gp_at(-0x6368);

using Small = EveryUnitTest<kSp, kGp>;

TEST_F(Small, TheClearsZeroOnlyTheirHalfword) {
  for (const auto& [routine, off] : {std::pair<u32, i32>{0x3B4930, -0x6348}, {0x3B4B18, -0x6E44}}) {
    const harness::Outcome o =
        run(routine, [off](EeContext&) { std::memset(ram(gp_at(off) - 2), 0x99, 6); }, {{gp_at(off), 2}});
    EXPECT_EQ(rd16(gp_at(off) - 2), 0x9999);
    EXPECT_EQ(rd16(gp_at(off)), 0);
    EXPECT_EQ(rd16(gp_at(off) + 2), 0x9999);
    EXPECT_EQ(o.cycles, 2u);
  }
}

TEST_F(Small, TheSettingsWordIsReadSignExtendedAndWritten) {
  for (u32 word : {0x80000000u, 0x7FFFFFFFu, 0u}) {
    harness::Outcome o = run(0x3B4D30, [word](EeContext&) { wr32(kWord, word); });
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(word));
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x440000u);
    EXPECT_EQ(o.cycles, 3u);
    o = run(0x3B4D40,
            [word](EeContext& c) {
              wr32(kWord - 4, 0x11111111);
              wr32(kWord, 0x5A5A5A5A);
              wr32(kWord + 4, 0x22222222);
              c.gpr[a0].lo = 0xFFFFFFFF00000000 | word;
            },
            {{kWord, 4}});
    EXPECT_EQ(rd32(kWord), word);
    EXPECT_EQ(rd32(kWord - 4), 0x11111111u);
    EXPECT_EQ(rd32(kWord + 4), 0x22222222u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0x440000u);
    EXPECT_EQ(o.cycles, 3u);
  }
}

TEST_F(Small, TheStubsGoOnInUnit3B0000) {
  // 0x3B18E0 sets request flag a0 and returns to the stub's caller.
  for (u32 i = 0; i < 3; ++i) {
    const harness::Outcome o = run(0x3B4D28,
                                   [i](EeContext& c) {
                                     std::memset(ram(kFlags), 0, 3);
                                     c.gpr[a0].lo = i;
                                   },
                                   {{kFlags + i, 1}});
    for (u32 j = 0; j < 3; ++j) EXPECT_EQ(ram(kFlags + j)[0], j == i ? 1 : 0);
    EXPECT_EQ(o.ctx.gpr[v0].lo, kFlags);
    EXPECT_EQ(o.cycles, 2u + 5u);
  }
  // 0x3B15F8 draws its label and quads with the arguments passed on.
  const harness::Outcome o = run(0x3B4D20, [](EeContext& c) {
    c.gpr[a0].lo = 77;
    c.gpr[a1].lo = 2;
    c.gpr[a2].lo = 1;
  });
  ASSERT_EQ(call_targets(o), (std::vector<u32>{0x3C6C60, 0x3BB680, 0x3BB680}));
  EXPECT_EQ(o.calls[0].a[3], 77u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

TEST_F(Small, TheModeSetTestAnswersByTheTableUpToTenAndZeroAbove) {
  // Set: 0, 3, 4, 10; the words past the table would answer 1 if read.
  const u32 table[13] = {0x3B5318, 0x3B5320, 0x3B5320, 0x3B5318, 0x3B5318, 0x3B5320, 0x3B5320,
                         0x3B5320, 0x3B5320, 0x3B5320, 0x3B5318, 0x3B5318, 0x3B5318};
  for (u32 b : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u, 0x80u, 255u}) {
    SCOPED_TRACE(b);
    const harness::Outcome o = run(0x3B52F0, [&](EeContext& c) {
      for (u32 i = 0; i < 13; ++i) wr32(kModeTable + 4 * i, table[i]);
      wr32(0x600000, 0xFFFFFF00 | b);  // the neighbours of the byte non-zero
      c.gpr[a0].lo = 0x600000;
    });
    const bool in = b <= 10 && table[b] == 0x3B5318;
    EXPECT_EQ(o.ctx.gpr[v0].lo, in ? 1u : 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, b);
    EXPECT_EQ(o.cycles, b <= 10 ? 4u + 5 + 2 : 4u + 2);
  }
}

TEST_F(Small, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;
  const std::vector<u32> entries =
      harness::entries_in<L>({{0x3B4930, 0x3B4938}, {0x3B4B18, 0x3B4B20}, {0x3B4D20, 0x3B4D50}, {0x3B52F0, 0x3B5328}});
  EXPECT_EQ(entries.size() - 1, 9u);
  harness::Setup s{.init = from_marked(kSp, kGp,
                                       [](EeContext& c) {
                                         for (u32 i = 0; i < 11; ++i) wr32(kModeTable + 4 * i, 0x3B5320);
                                         wr32(0x600000, 3);
                                         c.gpr[a0].lo = 1;
                                         if (harness::sweep_address() == 0x3B52F0) c.gpr[a0].lo = 0x600000;
                                       }),
                   .writes = {{gp_at(-0x6348), 2}, {gp_at(-0x6E44), 2}, {kWord, 4}, {kFlags, 3}}};
  const std::vector<std::string> failures = harness::sweep_entries<L>(entries, s);
  for (const std::string& f : failures) ADD_FAILURE() << f;
}

TEST_F(Small, EntriesOutsideTheWrittenRoutinesStillMiss) {
  EXPECT_EQ(expect_misses_outside<L>(written()), L::count - (written().size() - 1));
}

}  // namespace
