// The entries of the shaded box's part in unit 0x3D0000 (with the harness
// probes): entries 1-8 start at their own labels and end, storing only where
// the box may; every other entry of the unit reports its miss. The box is
// drawn in 003cc000/test_box.cpp.
#include "tests/generated/003cc000/sweep_setup.h"

namespace {

using namespace draw_test;
using U = kit::UnitInfo<0x3D0000>;

std::vector<u32> written() { return harness::entries_in<U>({{0x3D0000, 0x3D01C0}}); }

TEST_F(Draw, TheEntrySweepEndsFromEveryWrittenEntry) {
  testsupport::StderrCapture quiet;
  EXPECT_EQ(written().size() - 1, 8u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(written(), sweep_setup())));
}

TEST_F(Draw, EveryOtherEntryMisses) { EXPECT_EQ(expect_misses_outside<U>(written()), U::count - 8); }

}  // namespace
