// The entry sweep over the written routines of unit 0x3B8000 and the misses
// of the rest; every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3B8000>;

constexpr u32 kSp = 0x1F0000, kGp = 0x600000;
constexpr u32 kScratch = 0x260000, kScratchBytes = 0x400;

// The written ranges, in address order.
const std::initializer_list<std::pair<u32, u32>> kWritten = {
    {0x3B8000, 0x3B8760},  // the second part of the eight-position menu step
    {0x3B8760, 0x3B8AA0},  // the buffer state block
    {0x3B8AA0, 0x3B9058},  // the four buffer layouts
    {0x3B9058, 0x3B9178},  // the restart sequences and the mode switch
    {0x3B9178, 0x3B94E8},  // the second-halfword state machine
    {0x3B94E8, 0x3B9AE0},  // the loading sequence and its handles
    {0x3B9AE0, 0x3BA168},  // the per-mode fillers of the control record
    {0x3BA168, 0x3BA750},  // the set-up dispatcher, the side flags and the countdown
    {0x3BA750, 0x3BAB38},  // the slot records and the slot code table
    {0x3BAB38, 0x3BAEF0},  // the step sequences
    {0x3BAEF0, 0x3BB308},  // the event codes
    {0x3BB308, 0x3BB4E8},  // mode 11
    {0x3BB4E8, 0x3BB938},  // quad packets, text calls, counters
    {0x3BB938, 0x3BBC08},  // the slot check and the blinking side texts
    {0x3BBC08, 0x3BC000},  // the value texts and the run into 0x3BC000
};
constexpr u32 kWrittenEntries = 48 + 41 + 38 + 13 + 26 + 54 + 43 + 50 + 28 + 26 + 38 + 13 + 16 + 20 + 17;
// The ranges swept here; the menu step, the layouts, the state machine, the
// step sequences and the event codes are swept by their own tests with the
// frames and records they need, as are mode 11, the side texts and the value
// texts.
const std::initializer_list<std::pair<u32, u32>> kSweptHere = {
    {0x3B8760, 0x3B8AA0},
    {0x3B9058, 0x3B9178},
    {0x3B94E8, 0x3BA168},
    {0x3BA750, 0x3BAB38},
    {0x3BB4E8, 0x3BB938},
};
constexpr u32 kSweptEntries = 41 + 13 + 54 + 43 + 28 + 16;

class Entries : public testing::Test {
 protected:
  void SetUp() override {
    use_every_unit();
    harness::reset_run();
  }
};

TEST_F(Entries, TheSweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>(kSweptHere);
  EXPECT_EQ(mine.size() - 1, kSweptEntries);
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               std::memset(ram(kScratch), 0, kScratchBytes);
                               // Every pointer a routine may be entered with points into the scratch block.
                               for (u32 r : {a0, a1, a2, a3, v0, v1, s0, s1, s2, s3, s4, t0, t1, t2})
                                 c.gpr[r].lo = kScratch + 0x100;
                               if (harness::sweep_address() == 0x3BB8E8) c.gpr[a0].lo = 1;  // a side
                               const u32 at = harness::sweep_address();
                               // The reset's loops count from 0.
                               if (at == 0x3B8948 || at == 0x3B8988) c.gpr[a2].lo = 0;
                               // The slot routines: slot 1, the pair's words and the record in the scratch
                               // block, the counters small.
                               if (at >= 0x3BA750 && at < 0x3BAB38) {
                                 c.gpr[a0].lo = 1;
                                 c.gpr[a1].lo = kScratch, c.gpr[a2].lo = kScratch + 4;
                                 c.gpr[s0].lo = kScratch + 0x10, c.gpr[s1].lo = kScratch + 4, c.gpr[s2].lo = kScratch;
                                 c.gpr[s3].lo = 0;
                               }
                               if (at == 0x3BAAF8 || at == 0x3BAB00 || at == 0x3BAB14) c.gpr[s0].lo = 1;
                               if (at == 0x3BA84C) c.gpr[v0].lo = 1;
                               ram(0x51EA31)[0] = 1;  // index 1's slot
                               if (at == 0x3BAA48 || at == 0x3BAAB0) c.gpr[v0].lo = 0, c.gpr[a2].lo = kScratch;
                               // The loading sequence: the handle block's bases, and one handle to close.
                               if (at >= 0x3B96CC && at < 0x3B9718) c.gpr[s1].lo = 0x1FB0000;
                               if (at >= 0x3B9718 && at < 0x3B9818) c.gpr[s1].lo = 0x1FAB0E8, c.gpr[s3].lo = 0x1FAB0C0;
                               if (at >= 0x3B9924 && at < 0x3B9A14) c.gpr[s2].lo = c.gpr[s3].lo = 0x1FB0000;
                               if (at == 0x3B9940 || at == 0x3B9954) c.gpr[s0].lo = 1, c.gpr[v1].lo = 4;
                               if (at >= 0x3B9974 && at < 0x3B9A14) c.gpr[s0].lo = 0x1FAB0C0;
                               c.gpr[sp].lo = kSp;
                               c.gpr[gp].lo = kGp;
                               wr64(kSp + 0x50, 0x1000);
                               wr64(kSp + 0x40, 0x1000);
                               wr64(kSp + 0x30, 0x1000);
                               wr64(kSp + 0x20, 0x1000);
                               wr64(kSp + 0x10, 0x1000);
                             },
                         .max_dispatches = 1000,
                         .writes = {{kScratch, kScratchBytes}, {kGp - 0x8000, 0x8000}, {0, 0xA0}, {0x1FAB050, 0x70}, {0x1FAB0C0, 0x88},
                                    {0x43BC10, 0x20}, {0x1FAB1D0, 0x10}},
                         .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

TEST_F(Entries, TheUnitsOtherEntriesStillMiss) {
  const std::vector<u32> mine = harness::entries_in<L>(kWritten);
  EXPECT_EQ(expect_misses_outside<L>(mine), L::count - kWrittenEntries);
}

TEST_F(Entries, BadEntriesAreRefused) { expect_bad_entries_refused<L>(0x3B8000); }

}  // namespace
