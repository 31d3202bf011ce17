// The group choice of unit 0x374000 (compiled with the harness probes): a
// (side, kind, group, index) choice becomes a request through 0x374C60,
// which runs real and, with the queue mode word set, puts the code into the
// delayed queue. The kind entries, group lists and block flags are fixtures;
// every other unit is a recording stub.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/generated/u15_requests.h"

namespace {

using namespace u15;
using L = kit::UnitInfo<0x374000>;

constexpr u32 kGroup = 0x375AA8, kRecordCall = 0x365BB0;
constexpr u32 kKindEntries = 0x501808, kEcho = 0x5007D8, kWriteIndex = kGp - 0x71B4;
constexpr u32 kList = 0x120000;   // kind 2's group list
constexpr u32 kShort = 0x120100;  // kind 3's: group 0 of five codes
constexpr u32 kBlock0 = 0x879640, kBlockStride = 0xB8A0, kFlag = 0xB6;

// Sizes 6, 2, 3 and 0, the codes 0x101-0x106, 0x201-0x202, 0x301-0x303.
void place_lists() {
  wr32(kKindEntries + 16 * 2, kList);
  const i16 list[4 + 11] = {6, 2, 3, 0, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x201, 0x202, 0x301, 0x302, 0x303};
  for (u32 i = 0; i < 15; ++i) wr16(kList + 2 * i, static_cast<u16>(list[i]));
  wr32(kKindEntries + 16 * 3, kShort);
  const i16 short_list[4 + 6] = {5, 1, 0, 0, 0x111, 0x112, 0x113, 0x114, 0x115, 0x116};
  for (u32 i = 0; i < 10; ++i) wr16(kShort + 2 * i, static_cast<u16>(short_list[i]));
}

class Groups : public RequestTest {};

TEST_F(Groups, AChoiceBecomesItsGroupsCode) {
  const struct {
    const char* what;
    u64 side, kind, choice;
    u16 flag0, flag1;  // the block flags of records 0 and 1
    u32 code;          // 0: nothing requested
    u64 v0;            // when nothing is requested
    u64 own;
  } cases[] = {
      {"0x2005: group 0, code 5", 0, 2, 0x2005, 0, 0, 0x106, 0, 36},
      {"0x2000: group 0, code 0", 1, 2, 0x2000, 0, 0, 0x101, 0, 36},
      {"0x2006: past group 0", 0, 2, 0x2006, 0, 0, 0, kList, 30},
      {"0x2005 with five codes: nothing", 0, 3, 0x2005, 0, 0, 0, kShort, 30},
      {"0x2004 with five codes", 0, 3, 0x2004, 0, 0, 0x115, 0, 36},
      {"0x3001: group 1 after six", 0, 2, 0x3001, 0, 0, 0x202, 0, 44},
      {"0x4002: group 2 after eight", 1, 2, 0x4002, 0, 0, 0x303, 0, 51},
      {"0x5000: group 3 is empty", 0, 2, 0x5000, 0, 0, 0, kList + 6, 30},
      {"0x1000: group -1", 0, 2, 0x1000, 0, 0, 0, 0, 23},
      {"0x6000: group 4", 0, 2, 0x6000, 0, 0, 0, 0, 23},
      {"bits above 15 ignored", 0, 2, 0x7F2003, 0, 0, 0x104, 0, 36},
      {"side 3 is side 1", 3, 2, 0x2001, 0, 0, 0x102, 0, 36},
      {"side 1 blocked", 1, 2, 0x2005, 0, 1, 0, kBlock0, 11},
      {"side 0 blocked, whatever the choice", 2, 2, 0x6000, 0xFFFF, 0, 0, kBlock0, 11},
      {"the other side blocked", 0, 2, 0x2005, 0, 1, 0x106, 0, 36},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s{.init =
                               [&k](EeContext& c) {
                                 start(c);
                                 place_lists();
                                 set_gate(0, 0);
                                 wr32(kQueueMode, 1);
                                 wr32(kWriteIndex, 0);
                                 wr16(kEcho, 40);
                                 wr16(kBlock0 + kFlag, k.flag0);
                                 wr16(kBlock0 + kBlockStride + kFlag, k.flag1);
                                 c.gpr[a0].lo = k.side;
                                 c.gpr[a1].lo = k.kind;
                                 c.gpr[a2].lo = k.choice;
                               },
                           .memory = request_regions(),
                           .writes = {{kQueue, kQueueRecords * 8}, {kWriteIndex, 4}}};
    const harness::Outcome o = harness::checked_run(kGroup, s);
    const u64 side = k.side & 1;
    if (k.code) {
      ASSERT_EQ(call_targets(o), (std::vector<u32>{kRecordCall}));
      EXPECT_EQ(o.calls[0].a[0], k.code);
      EXPECT_EQ(o.calls[0].a[1], side);
      // Queued: the code and the side as its parameter, the echo's countdown.
      EXPECT_EQ(rd16(kQueue + 4), k.code);
      EXPECT_EQ(rd16(kQueue + 6), side);
      EXPECT_EQ(rd16(kQueue + 2), 40u);
      EXPECT_EQ(rd32(kWriteIndex), 1u);
    } else {
      EXPECT_TRUE(o.calls.empty());
      EXPECT_TRUE(o.stores.empty());
      EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    }
    EXPECT_EQ(harness::own_cycles(kGroup, kGroup, 0x375B60, s).own, k.own);
  }
}

TEST_F(Groups, TheSweepOfItsEntries) {
  testsupport::StderrCapture quiet;
  const harness::Setup s{.init =
                             [](EeContext& c) {
                               start(c);
                               place_lists();
                               wr32(kQueueMode, 1);
                               wr32(kWriteIndex, 0);
                               c.gpr[a0].lo = 0;
                               c.gpr[a1].lo = 2;
                               c.gpr[a2].lo = 0x3001;
                               // The loop's registers: the list, g = 2, the index, s so far.
                               c.gpr[t0].lo = kList;
                               c.gpr[a3].lo = 2;
                               c.gpr[t1].lo = 1;
                               c.gpr[t2].lo = 0;
                               c.gpr[v1].lo = 0;
                               c.gpr[a0].lo = 0;
                             },
                         .max_dispatches = 1000,
                         .writes = {{kQueue, kQueueRecords * 8}, {kWriteIndex, 4}}};
  const std::vector<u32> mine = harness::entries_in<L>({{kGroup, 0x375B60}});
  EXPECT_EQ(mine.size() - 1, 2u);
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
