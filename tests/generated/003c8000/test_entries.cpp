// The entries of unit 0x3C8000 (with the harness probes): every entry of the
// written routines starts at its own label and ends, storing only where the
// routines may; every other entry reports its miss; 0 and 362 are refused.
#include "tests/generated/003c8000/board_test.h"

namespace {

using namespace board_test;

harness::Setup sweep_setup() {
  return {.init =
              [](EeContext& c) {
                for (u32 r = 1; r < 32; ++r) c.gpr[r].lo = 0;
                c.gpr[sp].lo = kSp;
                c.gpr[gp].lo = kGp;
                c.gpr[ra].lo = 0x1000;
                c.gpr[a0].lo = 0x600000;  // a record where a routine writes through a0
                for (u32 k = 0; k < 0x40; k += 8) wr64(kSp + k, 0x1000);  // saved ra slots return
              },
          .max_dispatches = 20000,
          .writes = Spans{{0x440E60, 2}, {0x4157F8, 0x10}, {kGp - 25164, 16}, {0x600000, 0x10}, {kState, 0x80},
                          {kGp - 27120, 8}, {kGp - 27126, 2}, {0x440D04, 4}, {kColour, 8}, {kDepth, 4}},
          .frame = 0x40};
}

TEST_F(Board, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  EXPECT_EQ(written().size() - 1, 20u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(written(), sweep_setup())));
}

TEST_F(Board, EveryOtherEntryMisses) { EXPECT_EQ(expect_misses_outside<L>(written()), L::count - 20); }

TEST_F(Board, EntriesOutsideTheListAreRefused) { expect_bad_entries_refused<L>(0x3C9358); }

}  // namespace
