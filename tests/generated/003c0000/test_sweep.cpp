// Unit 0x3C0000's entries outside the routines written so far still answer
// as misses at their own addresses; each family's own test sweeps its
// entries.
#include <gtest/gtest.h>

#include <vector>

#include "tests/generated/common/unit_test.h"

namespace {

using namespace unit_test;
using L = kit::UnitInfo<0x3C0000>;

class Sweep : public testing::Test {
 protected:
  void SetUp() override { use_every_unit(); }
};

TEST_F(Sweep, TheUnitsOtherEntriesStillMiss) {
  // The written ranges of the unit, each with its entry count.
  const std::vector<u32> mine = harness::entries_in<L>({
      {0x3C0000, 0x3C0210},  // the slot flags, the ratio and the bar: 16
      {0x3C0210, 0x3C0CD0},  // the variant check and the lineup: 42
      {0x3C0CD0, 0x3C0F48},  // the panel items: 13
      {0x3C0F48, 0x3C1350},  // the availability rows: 30
      {0x3C1350, 0x3C1900},  // the panel values: 18
      {0x3C1900, 0x3C1C90},  // the panel upkeep: 10
      {0x3C1C90, 0x3C23F0},  // the counter rows and the slot display: 32
      {0x3C23F0, 0x3C2D48},  // the gauge: 14
      {0x3C2D48, 0x3C2F40},  // the share readout and the overlay draw state: 6
      {0x3C2F40, 0x3C3150},  // both sides' gauges and the mode flag: 14
      {0x3C3150, 0x3C3370},  // the ranking: 6
  });
  EXPECT_EQ(expect_misses_outside<L>(mine), L::count - 16 - 42 - 13 - 30 - 18 - 10 - 32 - 14 - 6 - 14 - 6);
}

}  // namespace
