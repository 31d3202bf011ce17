// Every entry of the routines written in unit 0x3E0000 starts at its own
// label and ends, with the registers pointing into a zeroed scratch block,
// the get routine handing out a buffer and the frames above sp holding
// 0x1000 (so that a return point's epilogue returns there). Every other
// entry of the unit still answers as the dispatcher's miss.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3E0000>;

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x1000;

class Entries : public Fixture<0x3E0000, 0x398000> {};

std::vector<u32> written() { return harness::entries_in<U>({{0x3E0000, 0x3E2E50}}); }
// The captions, digit row and readout panel, and the overlay routine, sweep
// their entries in their own tests (they set their loops' counters).
std::vector<u32> captions_and_readout() { return harness::entries_in<U>({{0x3E2E50, 0x3E38F0}}); }
std::vector<u32> overlay_routine() { return harness::entries_in<U>({{0x3E38F0, 0x3E4000}}); }

TEST_F(Entries, EveryWrittenEntryStartsAtItsLabelAndEnds) {
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
                     std::memset(ram(kScratch), 0, kScratchBytes);
                     for (u32 off = 0; off < 0x2D0; off += 8) wr64(kSp + off, 0x1000);
                     harness::script(0x399520, {.v0 = kScratch, .f0 = 0, .writes = {}});
                     for (u32 r = 1; r < 32; ++r)
                       if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                     // The element routine walks a1 elements.
                     if (harness::sweep_address() == 0x3E1330) c.gpr[a1].lo = 1;
                     // The text loop stores at s1 + 4 s0.
                     if (harness::sweep_address() == 0x3E1C38) c.gpr[s0].lo = 0;
                     // The group marker's loops: the last record of the box and the
                     // last square, circle or glyph ring; the first point of a circle.
                     if (harness::sweep_address() >= 0x3E1C68 && harness::sweep_address() < 0x3E28A8) {
                       c.gpr[t1].lo = 9;
                       c.gpr[t3].lo = 10;
                       c.gpr[s2].lo = 0;
                       c.gpr[s5].lo = 0;
                       c.gpr[s6].lo = 0;
                     }
                     // The lattice's Z fill stores at sp + 16 v1 + 8.
                     if (harness::sweep_address() == 0x3E2A68) c.gpr[v1].lo = 0;
                   }),
                   // The scratch block, the text globals, the corner table, the overlay record and
                   // the panel's vertex table.
                   .writes = {{kScratch, kScratchBytes}, {kGp - 0x6090, 12}, {kGp - 0x67BA, 2}, {0x46AF50, 0x80},
                              {0x1FC4A30, 0x70}, {0x46B330, 0x80}},
                   .frame = 0x2D0};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(written(), s)));
  EXPECT_EQ(written().size() - 1, 5u + 2u + 9u + 6u + 10u + 10u + 39u + 8u + 15u);
  EXPECT_EQ(written()[1], 1u);
  EXPECT_EQ(written()[23], 23u);
  EXPECT_EQ(written()[42], 42u);
  EXPECT_EQ(written()[82], 82u);
  EXPECT_EQ(written().back(), 104u);
}

TEST_F(Entries, EveryOtherEntryIsAMiss) {
  std::vector<u32> w = written();
  const std::vector<u32> more = captions_and_readout();
  const std::vector<u32> o = overlay_routine();
  w.insert(w.end(), more.begin() + 1, more.end());
  w.insert(w.end(), o.begin() + 1, o.end());
  EXPECT_EQ(more.size() - 1, 46u);
  EXPECT_EQ(o.size() - 1, 39u);
  EXPECT_EQ(expect_misses_outside<U>(w), U::count - 104 - 46 - 39);
}

}  // namespace
