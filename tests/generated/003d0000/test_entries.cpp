// The entries of the shaded box's part in unit 0x3D0000 (with the harness
// probes): entries 1-8 start at their own labels and end, storing only where
// the box may; every entry of the unit not yet written reports its miss. The
// box is drawn in 003cc000/test_box.cpp.
#include "tests/generated/003cc000/sweep_setup.h"
#include "tests/generated/003d0000/unit_3d0000.h"

namespace {

using namespace draw_test;
using U = kit::UnitInfo<0x3D0000>;

std::vector<u32> box() {
  return harness::entries_in<U>({{0x3D0000, 0x3D01C0}});
}

TEST_F(Draw, TheEntrySweepEndsFromEveryEntryOfTheBox) {
  testsupport::StderrCapture quiet;
  EXPECT_EQ(box().size() - 1, 8u);
  EXPECT_TRUE(
      harness::no_failures(harness::sweep_entries<U>(box(), sweep_setup())));
}

TEST_F(Draw, EveryEntryNotYetWrittenMisses) {
  const std::vector<u32> w = u3d0000::written();
  EXPECT_EQ(expect_misses_outside<U>(w), U::count - (w.size() - 1));
}

} // namespace
