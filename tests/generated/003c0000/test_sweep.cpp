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
  const std::vector<u32> mine = harness::entries_in<L>({});
  EXPECT_EQ(expect_misses_outside<L>(mine), L::count);
}

}  // namespace
