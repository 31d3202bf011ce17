// Every entry of the image draws, the fade and converters, the board's box
// and cells, the printer with its glyph queue and the value-text wrappers of
// unit 0x3C4000, entered once with every budget check leaving: each starts
// at its own label, ends, and stores only where its routine may (the other
// families sweep their own entries). The printer's game data are the test's
// fixtures; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/003c4000/text_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace text_fixture;
using L = kit::UnitInfo<0x3C4000>;

constexpr u32 kRecord = 0x100000;  // the font record, board, name record and output words

// The ranges of the families swept here.
std::vector<u32> written() {
  return harness::entries_in<L>({{0x3C4828, 0x3C4C40}, {0x3C5790, 0x3C59D8}, {0x3C68A8, 0x3C75E8}});
}

class Sweep : public TextTest {};

TEST_F(Sweep, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported; stray returns halt
  const std::vector<u32> mine = written();
  EXPECT_EQ(mine.size() - 1, 30u + 19 + 7 + 41 + 19);
  const harness::Setup s{
      .init =
          [](EeContext& c) {
            clear();
            game_data();
            std::memset(ram(kFormats), 0, 0x20);
            std::memset(ram(kSp - 0x400), 0, 0x600);
            std::memset(ram(kRecord), 0, 0x200);
            std::memcpy(ram(kRecord), ram(kDescriptor11), 0x20);
            for (u32 i = 0; i < 8; ++i) wr32(kRecord + 0x100 + 8 * i, kFormats);  // argument slots
            wr32(kCount, 0);
            for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
            c.gpr[sp].lo = kSp;
            c.gpr[gp].lo = kGp;
            // Pointers for the inner entries: the record, the slots, the
            // format's end, the queue base and the cursor's page.
            for (u32 r : {a0, t2, s7}) c.gpr[r].lo = kRecord;
            c.gpr[a1].lo = kRecord + 0x40, c.gpr[a2].lo = kRecord + 0x44;
            c.gpr[s4].lo = kRecord + 0x108, c.gpr[s6].lo = kFormats, c.gpr[s3].lo = kFormats;
            c.gpr[s0].lo = kFormats, c.gpr[s2].lo = 2, c.gpr[s5].lo = 0x12, c.gpr[s1].lo = 0x1FB0000;
            c.gpr[t1].lo = 16, c.gpr[t5].lo = 10, c.gpr[t9].lo = 0x440000, c.gpr[v1].lo = kList11;
            c.gpr[t0].lo = 11, c.gpr[v0].lo = 24;
            const u32 at = harness::sweep_address();
            if (at == 0x3C6BF8 || at == 0x3C6C44) c.gpr[s0].lo = 1;  // the queue loop's index
          },
      .max_dispatches = 5000,
      .writes = text_writes() + Spans{{kRecord, 0x200}, {kGp - 0x6288, 12}},
      .frame = 0x170};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
