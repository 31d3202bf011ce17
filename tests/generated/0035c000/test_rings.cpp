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
#include "runtime/cop.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/watched_stores.h"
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
               {1, 0x10, 0, 1, 7},      {0, 0xFFFFFFFF, 0, 0, 10}, {5, 0x100000, 0, 5, 7},
               // a count past 2 GB as its register holds it, sign-extended: too many, unsigned
               {0, 0xFFFFFFFF80000000ull, 0, 0, 10}, {0, 0xFFFFFFFFFFFFFFFFull, 0, 0, 10}};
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
      // compared unsigned: a signed compare would call it caught up at once
      {"ahead with its top bit set", 0x80000000 + kRing + 0x180, 2, 0, 4, 34 + 9 * 3, kRing + 0x100},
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

// ---- the ring's first packet and the VIF1 ring ---------------------------------------------------

// Template 16 of the table at 0x4362A0 is game data: the scripted copy puts
// a fixture record at the write pointer and advances the pointer word.
constexpr u8 kTemplate[16] = {0x11, 0x22, 0x00, 0x30, 0x44, 0x55, 0x66, 0x77,
                              0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};

TEST_F(Rings, PrimePushesOnePacketIntoTheRingThroughItsBranch) {
  const u32 frame = kSp - 0x30;
  auto init = [](EeContext&) {
    harness::script(0x398718, {0, 0,
                               {{ps2::ee_scratchpad + 0x100, std::vector<u8>(kTemplate, kTemplate + 16)},
                                {ps2::ee_ram + kSp - 0x30, {0x10, 0x01, 0x00, 0x70}}}});
    // A VIF1 ring with room for the packet.
    dmac_write_reg(kDRbor, 0x300000);
    dmac_write_reg(kDRbsr, 0x3FFF0);
    dmac_write_reg(kDCtrl, 0x09);
    dmac_write_reg(kFromSpr + kMadr, 0x300000);
    ee_store32(0x70000010, 0x100);
    ee_store32(0x70000014, kVif1);
    for (u32 q = 1; q < 8; ++q) ee_store32(0x70000100 + 16 * q, 0xE0 + q);
  };
  const Spans writes = Spans{{0x70000000, 0x10}, {0x70000100, 0x10}, {0x70000010, 4}} +
                       channel(kFromSpr, {kSadr, kQwc, kChcr});
  const harness::Setup s = setup(init, writes);
  ASSERT_TRUE(harness::same_in_all_modes(0x35DA70, s));
  const harness::Outcome o = plain(0x35DA70, s);
  ASSERT_TRUE(o.finished);
  ASSERT_EQ(o.calls.size(), 1u);
  EXPECT_EQ(o.calls[0].target, 0x398718u);
  EXPECT_EQ(o.calls[0].a[0], u64{frame});
  EXPECT_EQ(o.calls[0].a[1], 0x10u);
  // The template with its halfword +2 cleared, then the seven quadwords after it.
  u8 want[16];
  std::memcpy(want, kTemplate, 16);
  want[2] = want[3] = 0;
  EXPECT_EQ(0, std::memcmp(ram(0x300000), want, 16));
  for (u32 q = 1; q < 8; ++q) EXPECT_EQ(rd32(0x300000 + 16 * q), 0xE0 + q) << q;
  EXPECT_EQ(dmac_read_reg(kFromSpr + kMadr), 0x300080u);
  EXPECT_EQ(ee_load32(0x70000010), 0x100u - 8);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // The branch's 2, then the routine's own 25.
  EXPECT_EQ(harness::own_cycles(0x35DA70, 0x35DA70, 0x35DA78, s).own, 2u);
  EXPECT_EQ(harness::own_cycles(0x35DA70, 0x35DA08, 0x35DA70, s).own, 25u);
}

TEST_F(Rings, Vif1RingOpensTheRingAndTriesTheFirstChain) {
  for (const u8 gif : {u8{0}, u8{1}}) {
    SCOPED_TRACE(int{gif});
    auto init = [gif](EeContext&) {
      dmac_write_reg(kDCtrl, 0x5);
      const u8 b[5] = {0, 0, 0, gif, 0};
      std::memcpy(ram(kSeq), b, 5);
    };
    const Spans writes = Spans{{kSeq, 5}, {kSeq + 8, 4}, {0x7000000F, 0x0D}, {kDCtrl, 4}, {kDRbsr, 4}, {kDRbor, 4}} +
                         channel(kFromSpr, {kMadr}) + channel(kVif1, {kTadr, kQwc, kChcr});
    const harness::Setup s = setup(init, writes);
    ASSERT_TRUE(harness::same_in_all_modes(0x35DA78, s));
    harness::Outcome o;
    const std::vector<Store> stores = watched::stores(kVif1, kDRbor + 4, [&] { o = plain(0x35DA78, s); });
    ASSERT_TRUE(o.finished);
    std::vector<Store> want = {{kDRbor, 0x300000}, {kDRbsr, 0x3FFF0}, {kDCtrl, 0x9},
                               {kFromSpr + kMadr, 0x300000}, {kVif1 + kTadr, 0x300000}};
    if (gif) want.insert(want.end(), {{kVif1 + kTadr, 0x300000}, {kVif1 + kQwc, 0}, {kVif1, 0x105}});
    EXPECT_EQ(stores, want);
    EXPECT_EQ(ee_load32(0x70000018), kFromSpr);
    EXPECT_EQ(ee_load32(0x70000014), kVif1);
    EXPECT_EQ(ee_load32(0x70000010), 0u);
    EXPECT_EQ(ee_load8(0x7000000F), 18u);
    EXPECT_EQ(ram(kSeq)[4], 1u);
    EXPECT_EQ(ram(kSeq)[1], gif ? 0u : 1u);
    EXPECT_EQ(rd32(kSeq + 8), 0x300000u);
    // 18, the bit search's 18 steps of 7 and its last of 5, 5, 3 and 27.
    EXPECT_EQ(harness::own_cycles(0x35DA78, 0x35DA78, 0x35DB90, s).own, 18u + 18u * 7u + 5u + 5u + 3u + 27u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// The VIF1 ring open and drained (its chains all started, VIF1 idle at
// fromSPR's MADR); the GIF ring takes its place.
TEST_F(Rings, GifRingClosesTheVif1RingAndOpensTheGifRing) {
  const struct {
    const char* what;
    u32 reserved, begun;
    u8 vif1;
    bool starts;
    u64 own;
  } cases[] = {
      {"1 MB, begun with 0: started here", 0, 0, 0, true, 221},
      {"512 KB, begun with 0", 0x280000, 0, 0, true, 214},
      {"begun with 1, one VIF1 chain ended: left to the handler", 0, 1, 1, false, 223},
      {"begun with 1, two VIF1 chains ended", 0, 1, 2, true, 226},
  };
  for (const auto& k : cases) {
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(testing::Message() << k.what << " EIE " << enabled);
      auto init = [&](EeContext& c) {
        dmac_write_reg(kDRbor, 0x300000);
        dmac_write_reg(kDRbsr, 0x3FFF0);
        dmac_write_reg(kDCtrl, 0x09);
        dmac_write_reg(kFromSpr + kMadr, 0x300400);
        dmac_write_reg(kVif1 + kTadr, 0x300400);
        ee_store32(0x70000014, kVif1);
        const u8 b[5] = {0, 0, k.vif1, 0, 2};
        std::memcpy(ram(kSeq), b, 5);
        wr32(kSeq + 0x20, k.reserved);
        wr32(kSeq + 0x24, k.begun);
        ee_set_eie(c, enabled);
      };
      const Spans writes = kEndWrites + Spans{{kSeq, 5}, {kSeq + 0x10, 4}, {0x7000000F, 0x0D}, {kDRbsr, 4},
                                              {kDRbor, 4}} +
                           channel(kFromSpr, {kMadr}) + channel(kGif, {kTadr, kQwc});
      const harness::Setup s = setup(init, writes);
      ASSERT_TRUE(harness::same_in_all_modes(0x35DC58, s));
      harness::Outcome o;
      const u64 gif = dmac_start_count(2);
      {
        testsupport::StderrCapture quiet;
        o = plain(0x35DC58, s);
      }
      ASSERT_TRUE(o.finished);
      EXPECT_EQ(dmac_read_reg(kDRbor), 0x200000u);
      EXPECT_EQ(dmac_read_reg(kDRbsr), k.reserved ? 0x7FFF0u : 0xFFFF0u);
      EXPECT_EQ(dmac_read_reg(kDCtrl), 0xDu);
      EXPECT_EQ(dmac_read_reg(kFromSpr + kMadr), 0x200000u);
      EXPECT_EQ(ee_load8(0x7000000F), k.reserved ? 19u : 20u);
      EXPECT_EQ(ee_load32(0x70000014), kGif);
      EXPECT_EQ(ee_load32(0x70000018), kFromSpr);
      EXPECT_EQ(ee_load32(0x70000010), 0u);
      EXPECT_EQ(ram(kSeq)[4], 3u);
      EXPECT_EQ(ram(kSeq)[0], k.starts ? 0u : 1u);
      EXPECT_EQ(ram(kSeq)[1], k.starts ? 0u : 1u);
      EXPECT_EQ(rd32(kSeq + 0x10), 0x200000u);
      EXPECT_EQ(dmac_start_count(2) - gif, k.starts ? 1u : 0u);
      EXPECT_EQ(dmac_read_reg(kGif + kTadr), 0x200000u) << "the chain waits at the empty ring's start";
      EXPECT_TRUE((o.ctx.cop0[kCop0Status] & 0x10000u) != 0) << "EI at the end";
      EXPECT_EQ(harness::own_cycles(0x35DC58, 0x35DC58, 0x35DDE0, s).own, k.own);
    }
  }
}

// ---- the sequence's start ----------------------------------------------------------------------

TEST_F(Rings, BeginReadiesTheChannelsAndOpensTheVif1Ring) {
  for (const bool reserved : {false, true}) {
    SCOPED_TRACE(reserved);
    auto init = [reserved](EeContext& c) {
      const u8 b[5] = {1, 5, 3, 4, 6};
      std::memcpy(ram(kSeq), b, 5);
      wr32(kSeq + 0x1C, reserved ? 1 : 0);
      wr32(kSeq + 0x20, 0x12345678);
      dmac_write_reg(kDCtrl, 0x3);
      dmac_write_reg(kDPcr, 0xABCD0007);
      ps2::hw::dmac_stat_set(1);
      ps2::hw::dmac_stat_set(2);
      ps2::hw::dmac_stat_set(5);
      // The bottom of the frame the routine makes: the quadword it sends.
      for (u32 i = 0; i < 4; ++i) wr32(kSp - 0x60 + 4 * i, 0xB0B0B000 + i);
      c.gpr[a0].lo = 0x77;
    };
    const Spans writes = Spans{{kSeq, 5}, {kSeq + 8, 4}, {kSeq + 0x1C, 0x0C}, {0x70000000, 0x20}, {kDCtrl, 4},
                               {kDStat, 4}, {kDPcr, 4}, {kDRbsr, 4}, {kDRbor, 4}} +
                         channel(kToSpr, {kMadr, kSadr, kQwc, kChcr}) + channel(kFromSpr, {kMadr}) +
                         channel(kVif1, {kTadr});
    const harness::Setup s = setup(init, writes);
    ASSERT_TRUE(harness::same_in_all_modes(0x35D790, s));
    harness::Outcome o;
    const u64 spr = dmac_start_count(9);
    const std::vector<Store> stores = watched::stores(kVif1, kDRbor + 4, [&] { o = plain(0x35D790, s); });
    ASSERT_TRUE(o.finished);
    std::vector<u32> order;
    for (const Store& st : stores) order.push_back(st.addr);
    EXPECT_EQ(order, (std::vector<u32>{kToSpr + kSadr, kToSpr + kMadr, kToSpr + kQwc, kToSpr, kDPcr, kDCtrl, kDStat,
                                       kDStat, kDRbor, kDRbsr, kDCtrl, kFromSpr + kMadr, kVif1 + kTadr}));
    ASSERT_EQ(stores.size(), 13u);
    EXPECT_EQ(stores[0].value, 0x70000100u);
    EXPECT_EQ(stores[1].value, kSp - 0x60);
    EXPECT_EQ(stores[2].value, 1u);
    EXPECT_EQ(stores[4].value, 0xABCD0200u) << "only toSPR selected";
    EXPECT_EQ(stores[5].value, 0x1u) << "RELE cleared";
    EXPECT_EQ(stores[6].value, 2u);
    EXPECT_EQ(stores[7].value, 4u);
    EXPECT_EQ(dmac_start_count(9) - spr, 1u);
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(ee_load32(0x70000100 + 4 * i), 0xB0B0B000 + i) << i;
    EXPECT_EQ(ps2::hw::dstat_read() & 0x3FFu, 0x220u) << "VIF1 and GIF acknowledged; toSPR's own completion";
    // The record begun, then mode 1 with the first VIF1 chain armed.
    const u8 want[5] = {0, 1, 0, 0, 1};
    EXPECT_EQ(0, std::memcmp(ram(kSeq), want, 5));
    EXPECT_EQ(rd32(kSeq + 0x1C), 0u);
    EXPECT_EQ(rd32(kSeq + 0x20), reserved ? 0x280000u : 0u);
    EXPECT_EQ(rd32(kSeq + 0x24), 0x77u);
    EXPECT_EQ(rd32(kSeq + 0x08), 0x300000u);
    // EnableDmac for VIF1, then the GIF.
    ASSERT_EQ(o.calls.size(), 2u);
    EXPECT_EQ(o.calls[0].target, 0x400B08u);
    EXPECT_EQ(o.calls[0].a[0], 1u);
    EXPECT_EQ(o.calls[1].target, 0x400B08u);
    EXPECT_EQ(o.calls[1].a[0], 2u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(harness::own_cycles(0x35D790, 0x35D790, 0x35D8C8, s).own, reserved ? 78u : 75u);
  }
}

// ---- the entry sweep ----------------------------------------------------------------------

TEST_F(Rings, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  const std::vector<u32> mine = harness::entries_in<L>(
      {{kReserve, 0x35D6E0}, {0x35D790, 0x35DB90}, {kEndVif1Ring, 0x35DDE0}, {kSeqEnd, 0x35DF68}});
  EXPECT_EQ(mine.size() - 1, 3u + 11u + 8u + 6u + 4u + 2u + 7u + 4u);
  harness::Setup s = setup(
      [](EeContext& c) {
        dmac_write_reg(kDCtrl, 0x0D);
        ee_store32(0x70000014, kGif);
        dmac_write_reg(kGif + kTadr, kRing + 0x100);
        dmac_write_reg(kFromSpr + kMadr, kRing + 0x100);
        ram(kSeq)[4] = 3;
        // The ring's packet: the template copy scripted, room to spare.
        // (The pointer word of a frame made at the entry, or the one already made.)
        harness::script(0x398718, {0, 0, {{ps2::ee_ram + kSp - 0x90, {0x10, 0x01, 0x00, 0x70}},
                                          {ps2::ee_ram + kSp - 0x60, {0x10, 0x01, 0x00, 0x70}}}});
        ee_store32(0x70000010, 0x100);
        sweep_registers(c, kSeq);
        // The ring's end works on the GIF; the drain wait's loop on its TADR.
        c.gpr[s2].lo = kGif;
        c.gpr[s1].lo = kRing + 0x100;
        c.gpr[a0].lo = kGif;
        c.gpr[a1].lo = 6;
        c.gpr[sp].lo = kSp - 0x60;
        for (u32 off = 0; off < 0x60; off += 0x10) wr64(kSp - 0x60 + off, 0x1000);
        // Inside the packet's routine the frame's first word is its write pointer.
        const u32 at = harness::sweep_address();
        if (at >= 0x35DA08 && at < 0x35DA70) wr64(kSp - 0x60, 0x70000110);
        // Inside the VIF1 ring's opening: s1 the record, the bit search on its size.
        if ((at >= 0x35DA78 && at < 0x35DB90) || (at >= 0x35DC58 && at < 0x35DDE0)) {
          c.gpr[s1].lo = kSeq;
          c.gpr[s0].lo = 0x300000;
          c.gpr[a0].lo = 0x40000;
          c.gpr[a3].lo = 0x100000;
          c.gpr[v1].lo = 0;
          c.gpr[a1].lo = 1;
        }
        // Inside the start: s1 the record, s3 toSPR's CHCR.
        if (at >= 0x35D790 && at < 0x35D8C8) {
          c.gpr[s1].lo = kSeq;
          c.gpr[s2].lo = 0;
          c.gpr[s3].lo = kToSpr;
        }
        // Inside the GIF ring's opening: s0 the header, then the ring's mask; s2 its base.
        if (at >= 0x35DC58 && at < 0x35DDE0) {
          c.gpr[s0].lo = at == 0x35DC7C ? 0x70000000 : 0xFFFF0;
          c.gpr[s2].lo = kRing;
        }
      },
      kEndWrites + Spans{{kSeq, 0x28}, {0x70000000, 0x20}, {0x70000100, 0x10}, {kDRbsr, 4}, {kDRbor, 4}} +
          channel(kFromSpr, {kMadr, kSadr, kQwc, kChcr}) + channel(kVif1, {kTadr, kQwc}) + channel(kGif, {kTadr, kQwc}) +
          channel(kToSpr, {kMadr, kSadr, kQwc, kChcr}) + Spans{{kDStat, 4}, {kDPcr, 4}},
      0x60);
  s.max_dispatches = 200;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
