// The entries of unit 0x3CC000's drawing library (with the harness probes):
// every entry of the written routines starts at its own label and ends,
// storing only where the routines may; every other entry reports its miss.
// The box's part in unit 0x3D0000 is swept by 003d0000/test_entries.cpp.
#include <algorithm>

#include "tests/generated/003cc000/sweep_setup.h"

namespace {

using namespace draw_test;
using U = kit::UnitInfo<0x3CC000>;

std::vector<u32> written() {
  return harness::entries_in<U>({{0x3CC000, 0x3CC260},
                                 {0x3CC930, 0x3CC9E0},
                                 {0x3CD7E8, 0x3CDDA0},
                                 {0x3CE078, 0x3D0000}});
}

TEST_F(Draw, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  EXPECT_EQ(written().size() - 1, 150u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(written(), sweep_setup())));
}

// The run records are swept in test_runs.cpp, on their tables, the screen
// sequences in test_screens.cpp, the rotated quad in test_rotated.cpp and
// the panel picture, the node icons and the cursors in test_panels.cpp,
// both slots' panels in test_slot_panels.cpp.
TEST_F(Draw, EveryOtherEntryMisses) {
  std::vector<u32> all = written();
  const std::vector<u32> more = harness::entries_in<U>({{0x3CC260, 0x3CC6C8}, {0x3CC6C8, 0x3CC930}, {0x3CC9E0, 0x3CCCB8}, {0x3CCCB8, 0x3CCFF8},
                                                              {0x3CCFF8, 0x3CD678}, {0x3CD678, 0x3CD7E8}, {0x3CDDA0, 0x3CE078}});
  all.insert(all.end(), more.begin() + 1, more.end());
  std::sort(all.begin() + 1, all.end());
  EXPECT_EQ(expect_misses_outside<U>(all), U::count - 150 - 24 - 21 - 35 - 40 - 9);
}

}  // namespace
