// Every entry of the field routines of unit 0x3D4000 starts at its own
// label and ends, with the registers pointing into a zeroed scratch block and
// the frame above sp holding 0x1000 (the frame 0x3D3FF8 opens for entry 1,
// and what the return points' epilogues reload); every other entry of the
// unit not yet written still answers as the dispatcher's miss.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/003d4000/unit_3d4000.h"
#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D4000>;

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x2000;

class Entries : public Fixture<0x3D4000, 0x3D8000, 0x40C000, 0x348000, 0x404000> {};

std::vector<u32> field() { return harness::entries_in<U>({{0x3D4000, 0x3D43A8}}); }

TEST_F(Entries, EveryWrittenEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
                     std::memset(ram(kScratch), 0, kScratchBytes);
                     for (u32 off = 0; off < 0x60; off += 8) wr64(kSp + off, 0x1000);
                     for (u32 r = 1; r < 32; ++r)
                       if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                     // The loop's counter of steps within the rate (0 in the scratch).
                     if (harness::sweep_address() == 0x3D41C8 || harness::sweep_address() == 0x3D41D0)
                       c.gpr[s0].lo = 0;
                   }),
                   // The records the registers name; the ring slot of the
                   // pointer plus the index; the switch-off word.
                   .writes = {{kScratch, kScratchBytes}, {2 * kScratch, 4}, {kGp - 0x6960, 4}},
                   .frame = 0x60};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(field(), s)));
  EXPECT_EQ(field().size() - 1, 12u);
}

TEST_F(Entries, EveryEntryNotYetWrittenIsAMiss) {
  const std::vector<u32> w = u3d4000::written();
  EXPECT_EQ(expect_misses_outside<U>(w), U::count - (w.size() - 1));
}

}  // namespace
