// Unit 0x374000 as a whole (with the harness probes): the entry sweep over
// the request machinery's entries 12-189, and every other entry answering
// the miss at its own address. The remote-command routine is the recording
// stand-in, every other unit a recording stub; the game's tables are
// fixtures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/generated/00374000/requests.h"
#include "tests/support/capture_stderr.h"

REMOTE_COMMAND_STUB_UNIT()

namespace {

using namespace u15;
using L = kit::UnitInfo<0x374000>;

// Written: 0x374520-0x375AA7.
std::vector<u32> written() { return harness::entries_in<L>({{0x374520, 0x375AA8}}); }

bool in_ticker(u32 a) { return a >= 0x375290 && a < 0x375368; }

TEST(U15Unit, TheEntrySweepOverTheRequestMachinery) {
  use_every_unit();
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = written();
  EXPECT_EQ(mine.size() - 1, 178u);
  EXPECT_EQ(L::addr[mine[1]], 0x374520u);
  EXPECT_EQ(mine.back(), 189u);
  place_search_table(kSearchFixture);
  clear_ranges();
  set_range(0, 0x600000, 0, 0, 0x40);
  for (u32 k = 0; k < 6; ++k) wr32(0x500900 + 4 * k, 0x3756B8);
  for (u32 k = 0; k < 227; ++k) wr32(0x500920 + 4 * k, 0x375860);
  wr16(0x5007D8, 3);
  harness::Setup s{
      .init = unit_test::from_marked(kSp, kGp,
                                     [](EeContext& c) {
                                       remote_command::clear();
                                       const u32 at = harness::sweep_address();
                                       fill_slots([](u32 i) -> u16 { return static_cast<u16>(i % 11); });
                                       // One register image that ends every loop and points every
                                       // store of a mid-routine entry into the request records.
                                       for (u32 r : {v0, t0, t1, s0, s2, s4, s5, s7}) c.gpr[r].lo = 0;
                                       c.gpr[a1].lo = kStatusCopy;
                                       c.gpr[a0].lo = 24;
                                       c.gpr[a2].lo = 10;
                                       c.gpr[a3].lo = 22;
                                       c.gpr[v1].lo = kDescriptors;
                                       c.gpr[s1].lo = kSlots;
                                       c.gpr[s3].lo = 24;
                                       c.gpr[s6].lo = kSp + 0x30;
                                       c.gpr[fp].lo = 1;
                                       if (at == 0x37523C || in_ticker(at)) c.gpr[v0].lo = 0x5007D8;
                                       if (in_ticker(at)) {  // the record pointer and the pair loop's count
                                         c.gpr[s0].lo = kQueue;
                                         c.gpr[a1].lo = 3;
                                         c.gpr[a2].lo = 0;
                                       }
                                       // The frames the inner entries find: ra words at every offset a
                                       // routine of the family keeps it.
                                       std::memset(ram(kSp), 0, 0x100);
                                       for (u32 off : {0x00u, 0x10u, 0x20u, 0x30u, 0x40u, 0x60u, 0x80u, 0xD0u, 0xE0u})
                                         wr32(kSp + off, 0x1000);
                                     }),
      .memory = request_regions(),
      .max_dispatches = 2000,
      // The request records from the status copy to the queue's end,
      // the words below gp they keep.
      .writes = {{kStatusCopy, kQueue + kQueueRecords * 8 - kStatusCopy},
                 {kGp - 0x7478, 2},
                 {kGp - 0x721C, 0x1C},
                 {kGp - 0x71B8, 0x10}},
      .frame = 0x100};
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

// The kinds kept beside the list: 77 routine starts (76 call targets and the
// closing of 0x373E38 at entry 1), 160 return points, 95 other entries.
TEST(U15Unit, TheListsKindsGiveTheStatedCounts) {
  u32 calls = 0, returns = 0, others = 0;
  for (const kit::Entry& e : L::entries) {
    if (e.kind == kit::Kind::call_target || e.addr == 0x374000) {
      ++calls;
    } else if (e.kind == kit::Kind::return_point) {
      ++returns;
      EXPECT_EQ(e.site + 8, e.addr) << std::hex << e.addr;
    } else {
      ++others;
    }
  }
  EXPECT_EQ(calls, 77u);
  EXPECT_EQ(returns, 160u);
  EXPECT_EQ(others, 95u);
}

// The unit is written whole: the walk over the entries outside its routines
// finds none left to miss (the routines' entries are swept by their own tests).
TEST(U15Unit, NoEntryMissesAnyMore) {
  use_every_unit();
  const std::vector<u32> all = harness::entries_in<L>({{0x374000, 0x378000}});
  EXPECT_EQ(all.size() - 1, L::count);
  EXPECT_EQ(unit_test::expect_misses_outside<L>(all), 0u);
}

}  // namespace
