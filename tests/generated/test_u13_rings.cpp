// The DMA sequence's reservation, the MFIFO drain wait and end, and the ring
// closings of unit 0x35C000 (with the harness probes), on the real DMA
// controller and D_ENABLER/D_ENABLEW, with the channel routines of unit
// 0x340000: the register stores in order, the drain channel stopped and
// restarted only when it ran, the polls' charges and the entry sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "hw/io.h"
#include "tests/generated/u13_dma_fixture.h"
#include "tests/generated/unit_test.h"
#include "tests/generated/watched_stores.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u13_dma;
using watched::Store;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kReserve = 0x35D698, kReservedArea = 0x35D6D0, kDrainWait = 0x35D8C8, kMfifoEnd = 0x35D958,
              kEndVif1Ring = 0x35DC20, kSeqEnd = 0x35DEF0, kEndNote = 0x35DF38;

class Rings : public DmaTest {};

// ---- the reservation ----------------------------------------------------------------------------

TEST_F(Rings, ReserveTakesUpToOneMegabyteOnce) {
  const struct {
    u32 flag;
    u64 bytes;
    u64 v0;
    u32 flag_after;
    u64 cycles;
  } cases[] = {{0, 0x100000, 1, 1, 10}, {0, 0, 1, 1, 10},           {0, 0x100001, 0, 0, 10},
               {1, 0x10, 0, 1, 7},      {0, 0xFFFFFFFF, 0, 0, 10}, {5, 0x100000, 0, 5, 7}};
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.flag << " " << k.bytes);
    const harness::Setup s = setup(
        [&](EeContext& c) {
          wr32(kSeq + 0x1C, k.flag);
          c.gpr[a0].lo = k.bytes;
        },
        {{kSeq + 0x1C, 4}});
    const harness::Outcome o = harness::checked_run(kReserve, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(rd32(kSeq + 0x1C), k.flag_after);
    EXPECT_EQ(o.ctx.gpr[a1].lo, u64{kSeq});
    EXPECT_EQ(o.cycles, k.cycles);
  }
  for (const u32 area : {0u, 0x280000u, 0x80000000u}) {
    const harness::Setup s = setup([area](EeContext&) { wr32(kSeq + 0x20, area); }, {});
    const harness::Outcome o = harness::checked_run(kReservedArea, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(area));
    EXPECT_EQ(o.ctx.gpr[v1].lo, 0x410000u);
    EXPECT_EQ(o.cycles, 3u);
  }
}

// ---- the drain wait -----------------------------------------------------------------------------

// The drain channel a register block in RAM (its TADR at +0x30), fromSPR's
// MADR at 0x200100.
void drain_fixture(u32 tadr, u8 armed, u32 chcr) {
  ee_store32(0x70000014, kRamChannel);
  wr32(kRamChannel, chcr);
  wr32(kRamChannel + kTadr, tadr);
  dmac_write_reg(kFromSpr + kMadr, kRing + 0x100);
  ram(kSeq)[1] = armed;
}

TEST_F(Rings, DrainWaitReturnsOnceTheDrainHasCaughtUp) {
  const struct {
    const char* what;
    u32 tadr;
    u8 armed;
    u32 chcr;
    u32 k;  // the head's turn at which the drain catches up (TADR at MADR)
    u64 cycles;
    u64 v0;
  } cases[] = {
      {"caught up", kRing + 0x100, 0, 0, 0, 34, kRing + 0x100},
      {"behind it", kRing + 0x80, 3, 0x100, 0, 34, kRing + 0x80},
      {"ahead, chains armed: 9 a poll", kRing + 0x180, 2, 0, 4, 34 + 9 * 3, kRing + 0x100},
      {"ahead, nothing armed, idle: the drain word", kRing + 0x180, 0, 0, 0, 49, kRamChannel},
      {"ahead, nothing armed, running", kRing + 0x180, 0, 0x100, 2, 34 + 18, kRing + 0x100},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const harness::Setup s = setup([&](EeContext&) { drain_fixture(k.tadr, k.armed, k.chcr); }, {});
    harness::Outcome o;
    {
      Acting caught({{0x35D900, k.k, 0, [] { wr32(kRamChannel + kTadr, kRing + 0x100); }}});
      o = plain(kDrainWait, s);
    }
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.v0);
    EXPECT_EQ(o.cycles, k.cycles);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, sp, ra}));
  }
  const harness::Setup s = setup([](EeContext&) { drain_fixture(kRing + 0x100, 0, 0); }, {});
  EXPECT_TRUE(harness::same_in_all_modes(kDrainWait, s));
}

// ---- the ring's end -------------------------------------------------------------------------------

// The GIF draining a ring at 0x200000 that fromSPR filled to 0x200100: a
// chain that has read all of it waits there with STR set; the end tag after
// it is in RAM, where the restarted channel reads it.
void waiting_gif_chain() {
  dmac_write_reg(kDRbor, kRing);
  dmac_write_reg(kDRbsr, 0xFFF0);
  dmac_write_reg(kFromSpr + kMadr, kRing + 0x100);
  dmac_write_reg(kDCtrl, 0x0D);
  ee_store32(0x70000014, kGif);
  for (u32 q = 0; q < 0x100; q += 0x10) wr32(kRing + q, 0x10000000);  // cnt, no quadwords
  wr32(kRing + 0x100, 0x70000000);                                    // end, no quadwords
  dmac_write_reg(kGif + kQwc, 0);
  dmac_write_reg(kGif + kTadr, kRing);
  dmac_write_reg(kGif, 0x105);
}

const Spans kEndWrites = Spans{{kSeq + 4, 1}, {kDCtrl, 4}, {kDEnableW, 4}} + channel(kGif, {kChcr}) +
                         channel(kVif1, {kChcr});

TEST_F(Rings, MfifoEndStopsAndRestartsARunningDrainOnlyUnderSuspend) {
  testsupport::StderrCapture quiet;  // the first D_ENABLEW access is reported
  for (const bool running : {true, false}) {
    SCOPED_TRACE(running);
    auto init = [running](EeContext& c) {
      if (running) {
        waiting_gif_chain();
      } else {
        dmac_write_reg(kDCtrl, 0x0D);
        ee_store32(0x70000014, kGif);
        dmac_write_reg(kGif + kTadr, kRing + 0x100);
        dmac_write_reg(kFromSpr + kMadr, kRing + 0x100);
      }
      ram(kSeq)[4] = 3;
      c.gpr[a0].lo = kGif;
      c.gpr[a1].lo = 0x106;  // the low byte is the mode
    };
    const harness::Setup s = setup(init, kEndWrites);
    ASSERT_TRUE(harness::same_in_all_modes(kMfifoEnd, s));
    harness::Outcome o;
    const u64 starts = dmac_start_count(2);
    const std::vector<Store> stores = watched::stores(kGif, kDEnableW + 4, [&] { o = plain(kMfifoEnd, s); });
    ASSERT_TRUE(o.finished);
    std::vector<u32> order;
    for (const Store& st : stores) order.push_back(st.addr);
    if (running) {
      EXPECT_EQ(order, (std::vector<u32>{kDEnableW, kGif, kDEnableW, kDCtrl, kGif}));
      ASSERT_EQ(stores.size(), 5u);
      EXPECT_EQ(stores[1].value & 0x100u, 0u) << "stopped";
      EXPECT_EQ(stores[4].value & 0x100u, 0x100u) << "restarted";
      EXPECT_EQ(dmac_start_count(2) - starts, 2u) << "the fixture's start and the restart";
      EXPECT_EQ(dmac_read_reg(kGif) & 0x100u, 0u) << "ended from memory";
    } else {
      EXPECT_EQ(order, (std::vector<u32>{kDEnableW, kDEnableW, kDCtrl}));
      EXPECT_EQ(dmac_start_count(2), starts);
    }
    EXPECT_EQ(stores[0].value, 0x10000u);
    EXPECT_EQ(dmac_read_reg(kDCtrl), 0x1u) << "MFIFO off";
    EXPECT_EQ(ram(kSeq)[4], 6u);
    EXPECT_EQ(ps2::hw::io_read32(kDEnableR), 0u) << "resumed";
    EXPECT_EQ(harness::own_cycles(kMfifoEnd, kMfifoEnd, 0x35DA08, s).own, running ? 42u : 33u);
  }
}

// The two closings enter the ring's end by a backward branch: the VIF1 ring
// keeps the mode, the sequence's end sets 6; mode 6 or above ends nothing.
TEST_F(Rings, TheClosingsEndTheirRingThroughMfifoEnd) {
  testsupport::StderrCapture quiet;
  const struct {
    u32 start;
    u8 mode;
    u32 drain;
    u8 mode_after;
    bool ends;
  } cases[] = {
      {kEndVif1Ring, 2, kVif1, 2, true}, {kSeqEnd, 3, kGif, 6, true},   {kSeqEnd, 5, kGif, 6, true},
      {kSeqEnd, 6, kGif, 6, false},      {kSeqEnd, 0xFF, kGif, 0xFF, false}, {kEndNote, 3, kGif, 6, true},
      {kEndNote, 6, kGif, 6, false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.start << " mode " << int{k.mode});
    auto init = [&](EeContext&) {
      dmac_write_reg(kDCtrl, k.drain == kVif1 ? 0x09 : 0x0D);
      ee_store32(0x70000014, k.drain);
      dmac_write_reg(k.drain + kTadr, kRing + 0x100);
      dmac_write_reg(kFromSpr + kMadr, kRing + 0x100);
      ram(kSeq)[4] = k.mode;
    };
    const harness::Setup s = setup(init, kEndWrites + Spans{{kNotedChannel, 4}});
    const harness::Outcome o = harness::checked_run(k.start, s);
    EXPECT_EQ(ram(kSeq)[4], k.mode_after);
    EXPECT_EQ(dmac_read_reg(kDCtrl), k.ends ? 0x1u : (k.drain == kVif1 ? 0x9u : 0xDu));
    if (k.start == kEndNote) {
      EXPECT_EQ(ee_load32(kNotedChannel), kFromSpr);
      EXPECT_EQ(o.ctx.gpr[v0].lo, u64{kFromSpr});
    }
    if (!k.ends && k.start == kSeqEnd) {
      EXPECT_EQ(o.ctx.gpr[v1].lo, k.mode);
      EXPECT_EQ(o.cycles, 9u);
    }
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the entry sweep ----------------------------------------------------------------------

TEST_F(Rings, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>(
      {{kReserve, 0x35D6E0}, {kDrainWait, 0x35DA08}, {kEndVif1Ring, 0x35DC58}, {kSeqEnd, 0x35DF68}});
  EXPECT_EQ(mine.size() - 1, 3u + 8u + 2u + 4u);
  harness::Setup s = setup(
      [](EeContext& c) {
        dmac_write_reg(kDCtrl, 0x0D);
        ee_store32(0x70000014, kGif);
        dmac_write_reg(kGif + kTadr, kRing + 0x100);
        dmac_write_reg(kFromSpr + kMadr, kRing + 0x100);
        ram(kSeq)[4] = 3;
        sweep_registers(c, kSeq);
        // The ring's end works on the GIF; the drain wait's loop on its TADR.
        c.gpr[s2].lo = kGif;
        c.gpr[s1].lo = kRing + 0x100;
        c.gpr[a0].lo = kGif;
        c.gpr[a1].lo = 6;
        c.gpr[sp].lo = kSp - 0x40;
        for (u32 off = 0; off < 0x40; off += 0x10) wr64(kSp - 0x40 + off, 0x1000);
      },
      kEndWrites + Spans{{kSeq + 0x1C, 4}, {kNotedChannel, 4}}, 0x40);
  s.max_dispatches = 200;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
