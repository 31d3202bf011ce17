// Every entry of the routines written in unit 0x3DC000 starts at its own
// label and ends, with the registers pointing into a zeroed scratch block
// (the pack lookup a recording stub that leaves v0 there too) and the
// frames above sp holding 0x1000 but for their first word, which names the
// scratch block as the packet builder's cursor. Every other entry of the
// unit still answers as the dispatcher's miss.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/generated/common/services_test.h"

namespace {

using namespace services_test;
using U = kit::UnitInfo<0x3DC000>;

constexpr u32 kScratch = 0x200000, kScratchBytes = 0x4000;

class Entries : public Fixture<0x3DC000, 0x3D8000, 0x3B8000, 0x3A8000, 0x354000, 0x348000, 0x340000, 0x35C000, 0x364000, 0x398000,
                                0x3CC000, 0x404000, 0x3E0000, 0x40C000> {};

std::vector<u32> written() {
  return harness::entries_in<U>({{0x3DC000, 0x3E0000}});
}

TEST_F(Entries, EveryWrittenEntryStartsAtItsLabelAndEnds) {
  harness::Setup s{.init = from_marked(kSp, kGp, [](EeContext& c) {
                     std::memset(ram(kScratch - 0x100), 0, kScratchBytes + 0x100);
                     for (u32 off = 0; off < 0x140; off += 8) wr64(kSp + off, 0x1000);
                     wr64(kSp, kScratch);
                     wr64(kSp - 0x60, kScratch);  // the start's own frame
                     // The attachment passes' bases and T on their frame.
                     wr32(kSp + 0x40, kScratch);
                     wr32(kSp + 0x44, kScratch);
                     wr32(kSp + 0x48, kScratch);
                     harness::script(0x399520, {.v0 = kScratch, .f0 = 0, .writes = {}});
                     for (u32 r = 1; r < 32; ++r)
                       if (r != sp && r != gp && r != ra) c.gpr[r].lo = kScratch;
                     // The routine starts take an index or a slot in a0.
                     const u32 at = harness::sweep_address();
                     if (at == 0x3DE6C0 || at == 0x3DE850 || at == 0x3DEB80) c.gpr[a0].lo = 1;
                     // The pose update's joint number at its last joint, k
                     // past the jump table.
                     c.gpr[s7].lo = 28;
                     c.gpr[s2].lo = 78;  // the channel loops' last joint
                     // The list record load works on record 0 (its return points through
                     // s2); the player loops run their last pass; one player's images go
                     // to slot 0.
                     if (at >= 0x3DC870 && at < 0x3DC908) {
                       c.gpr[a0].lo = 0;
                       c.gpr[s1].lo = 0;
                       c.gpr[s2].lo = 0x1FC4930;
                     }
                     if (at >= 0x3DD0C8 && at < 0x3DD158) {
                       c.gpr[s0].lo = 1;
                       c.gpr[s4].lo = 2;
                     }
                     if (at == 0x3DD158) c.gpr[a0].lo = 0;
                     if (at >= 0x3DD228 && at < 0x3DD268) c.gpr[s4].lo = 1;  // the item panel's last skip
                     // The list panel: five items, item 0, no move, one string to skip, one row left.
                     if (at >= 0x3DCB8C && at < 0x3DD098) {
                       c.gpr[s6].lo = 5;
                       c.gpr[s4].lo = 0;
                       c.gpr[s3].lo = 1;
                       c.gpr[s1].lo = 0;  // d
                       wr32(kSp + 8, 1);
                       if (at >= 0x3DCEE0) c.gpr[s7].lo = 1;
                     }
                     // The rotated quad's return points keep p in s2.
                     if (at >= 0x3DFF30) c.gpr[s2].lo = kScratch;
                     c.gpr[v1].lo = 0x1000;
                   }),
                   // The scratch block the registers name, the address words
                   // below it that 0x3DE930's later entries store through s1,
                   // the descriptor table and the address words the starts
                   // fill, the register block and the two coefficients.
                   .writes = {{kScratch - 0x100, kScratchBytes + 0x100},
                              {kScratch - 0x50C0, 16},
                              {0x1FC4970, 0x70},
                              {kScratch + 0x8700, 0x2B00},  // an object record at the scratch block
                              {kScratch + 0x4980, 0xC0},    // attachment record 0 of the scratch block
                              {0x46AF40, 16},
                              {0x456790, 8},
                              {kGp - 0x67AC, 8},
                              {kGp - 0x6090, 12},  // the text globals
                              {0x1FC4930, 0x40},   // the list records
                              {kGp - 0x69C0, 0x10},  // the text state of the icon and captions
                              {0, 0x100},          // a slot's patch of a zero E
                              {kGp - 0x67C0, 6}},
                   .frame = 0x140};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<U>(written(), s)));
  EXPECT_EQ(written().size() - 1, 8u + 17u + 30u + 9u + 7u + 8u + 185u + 28u + 4u);
  EXPECT_EQ(written()[8], 8u);
  EXPECT_EQ(written()[9], 9u);
  EXPECT_EQ(written()[80], 80u);
  EXPECT_EQ(written().back(), 296u);
}

TEST_F(Entries, EveryOtherEntryIsAMiss) {
  EXPECT_EQ(expect_misses_outside<U>(written()), U::count - 296);
}

}  // namespace
