// Every entry of the routines written in unit 0x3D8000 starts at its own
// label and ends, with the registers pointing into a zeroed scratch block and
// the frames above sp holding 0x1000 (so that a return point's epilogue
// returns there); the game's two jump tables and the first scale record
// (fixtures) name case blocks and a record.
// Every other entry of the unit still answers as the dispatcher's miss.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3D8000>;

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x4000;

class Entries : public Fixture<0x3D8000, 0x398000, 0x3A8000, 0x3B8000, 0x3D0000, 0x3DC000, 0x348000, 0x364000,
                               0x404000, 0x40C000> {};

std::vector<u32> written() {
  return harness::entries_in<U>({{0x3D8088, 0x3D8158}, {0x3D85D8, 0x3D9588}, {0x3DB808, 0x3DC000}});
}

// Written and swept by their own tests, with the frames and records they
// need: the heading loop's second half, run on into from unit 0x3D4000, the
// element patcher, its stubs, the packet send and the table filler, and the
// two record passes and the two packet routines with their work area, and
// the record-set control.
std::vector<u32> swept_elsewhere() {
  return harness::entries_in<U>({{0x3D8000, 0x3D8088}, {0x3D8158, 0x3D85D8}, {0x3D9588, 0x3DB808}});
}

TEST_F(Entries, EveryWrittenEntryStartsAtItsLabelAndEnds) {
  testsupport::StderrCapture quiet;
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
                     std::memset(ram(kScratch - 0x100), 0, kScratchBytes + 0x200);
                     for (u32 off = 0; off < 0xA0; off += 8) wr64(kSp + off, 0x1000);
                     for (u32 k = 0; k < 35; ++k) wr32(0x521C30 + 4 * k, 0x3D862C + 8 * (k % 12));
                     for (u32 k = 0; k < 7; ++k) wr32(0x521CC0 + 4 * k, 0x3D8E7C);
                     wr32(kGp - 0x6168, 100);  // the record list's limits
                     wr32(kGp - 0x6130, 1);
                     wr32(0x1FC2380, kScratch + 0x3000);  // the scale record of index 0
                     for (u32 r = 1; r < 32; ++r)
                       if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                     // The string walk's count and counter: a few strings.
                     const u32 at = harness::sweep_address();
                     if (at >= 0x3DB910 && at < 0x3DB9A0) c.gpr[a1].lo = 2, c.gpr[s0].lo = 1;
                     // The list builder's count and constants.
                     if (at >= 0x3D9280 && at < 0x3D9410) c.gpr[s1].lo = 0, c.gpr[s4].lo = 0x90, c.gpr[s5].lo = 1;
                   }),
                   .max_dispatches = 200000,
                   // The records and blocks the registers name; the pairs of
                   // registers added as a pointer and an index; the mode pair's
                   // two stored values.
                   .writes = {{kScratch - 0x100, kScratchBytes + 0x200},
                              {2 * kScratch, 0x10},
                              {kGp - 0x6128, 8}},
                   .frame = 0xA0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(written(), s)));
  EXPECT_EQ(written().size() - 1, 100u);
}

TEST_F(Entries, EveryOtherEntryIsAMiss) {
  std::vector<u32> all = written();
  const std::vector<u32> more = swept_elsewhere();
  all.insert(all.end(), more.begin() + 1, more.end());
  std::sort(all.begin() + 1, all.end());
  EXPECT_EQ(expect_misses_outside<U>(all), U::count - 100 - (more.size() - 1));
}

}  // namespace
