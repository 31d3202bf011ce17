// The DMA sequence's set-up, second GIF chain, mode test and idle wait in
// unit 0x35C000 (with the harness probes), on the real DMA controller with
// the channel routines of unit 0x340000; the kernel's wrappers (units
// 0x3FC000 and 0x400000) are recording stubs, so their calls show in order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/watched_stores.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u13_dma;
using watched::Store;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kSendGif2 = 0x35E100, kModeReady = 0x35E198, kInit = 0x35E400, kWaitIdle = 0x35E610;

class Sequence : public DmaTest {};

// Sets the five state bytes and fills the words from +0x08 to +0x24 with their own offsets, so
// word +0x08 holds 0xAB000008. A later check can then tell a word that was cleared from one that
// was left alone. Bytes +5 to +7 are not written.
void put_record(u8 pending, u8 armed, u8 vif1, u8 gif, u8 mode) {
  const u8 b[5] = {pending, armed, vif1, gif, mode};
  std::memcpy(ram(kSeq), b, 5);
  for (u32 w = 0x08; w < 0x28; w += 4) wr32(kSeq + w, 0xAB000000u + w);
}

// ---- the mode test and the idle wait -----------------------------------------------------------

TEST_F(Sequence, ModeReadyNeedsModeFiveAndThreeGifCompletions) {
  // The values sit on both sides of each threshold. 0xFF must count as above it, which a signed
  // byte read as -1 would not.
  for (const u32 mode : {0u, 4u, 5u, 6u, 0xFFu}) {
    for (const u32 gif : {0u, 2u, 3u, 4u, 0xFFu}) {
      const harness::Setup s = setup([&](EeContext&) { put_record(0, 0, 0, static_cast<u8>(gif), static_cast<u8>(mode)); }, {});
      const harness::Outcome o = harness::checked_run(kModeReady, s);
      const bool ready = mode >= 5 && gif >= 3;
      EXPECT_EQ(o.ctx.gpr[v0].lo, ready ? 1u : 0u) << mode << " " << gif;
      EXPECT_EQ(o.ctx.gpr[v1].lo, u64{kSeq});
      // Below mode 5 the cost is 8 whatever the GIF count, so the mode is tested first and the
      // count only matters after it passes.
      EXPECT_EQ(o.cycles, mode >= 5 ? 12u : 8u);
    }
  }
}

TEST_F(Sequence, WaitIdlePollsTheArmedCountAtSevenAPoll) {
  for (const u32 k : {1u, 2u, 6u}) {
    const harness::Setup s = setup([](EeContext&) { put_record(0, 3, 0, 0, 2); }, {});
    harness::Outcome o;
    {
      // Clears the armed count at the poll's head in place of an interrupt. The record starts with
      // 3 armed, so without this the wait would not end.
      Acting started({{0x35E618, k, 0, [] { ram(kSeq)[1] = 0; }}});
      o = plain(kWaitIdle, s);
    }
    ASSERT_TRUE(o.finished);
    // Two cycles in, seven for each poll and two out: k = 1 gives 11 and k = 6 gives 46.
    EXPECT_EQ(o.cycles, 2u + 7u * k + 2u);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[v1].lo, u64{kSeq});
  }
  // With nothing armed one poll is still paid, 2 + 7 + 2 = 11.
  EXPECT_EQ(harness::checked_run(kWaitIdle, setup([](EeContext&) { put_record(0, 0, 0, 0, 6); }, {})).cycles, 11u);
}

// Left at the poll's head by the budget, the wait resumes there and sees
// the count an interrupt cleared in between.
TEST_F(Sequence, WaitIdleLeavesAtItsHeadAndResumes) {
  harness::Outcome out;
  EeContext& c = ps2::live_context;
  clear_devices();
  put_record(0, 1, 0, 0, 2);
  c.gpr[ra].lo = 0x1000;
  c.pc = kWaitIdle;
  harness::drive(harness::Mode::forced_leave, 5, out);
  EXPECT_FALSE(out.finished);
  // The saved pc is the poll's head 0x35E618 with its low bit set. The second drive continues from
  // it, so pc must not be touched in between.
  EXPECT_EQ(c.pc, 0x35E619u);
  ram(kSeq)[1] = 0;
  harness::drive(harness::Mode::forced_leave, 10, out);
  EXPECT_TRUE(out.finished);
  EXPECT_EQ(c.gpr[v0].lo, 0u);
}

// ---- the second GIF chain ----------------------------------------------------------------------

// A ring at 0x200000 whose producer has written the chain: an end tag and a
// GIFtag with EOP.
void chain_in_ring() {
  // The from-SPR address marks how far the producer has written. At 0x20 past the ring's start it
  // covers two quadwords, the tag and its one quadword of data, so the drain has the whole chain
  // available.
  dmac_write_reg(kDRbor, kRing);
  dmac_write_reg(kDRbsr, 0xFFF0);
  dmac_write_reg(kFromSpr + kMadr, kRing + 0x20);
  // Tag id 7 (end) in bits 28 to 30 and a count of 1: the one quadword that follows the tag is the
  // last.
  wr32(kRing, 0x70000001);
  // Bit 15 is EOP and the loop count is 0, so the GIF expects no data after this tag.
  wr32(kRing + 0x10, 0x8000);
}

TEST_F(Sequence, SendGif2StartsOnlyFromModeFiveAndThreeVif1Completions) {
  const struct {
    const char* what;
    u8 armed, vif1, mode;
    u32 lent;
    bool starts;
    u64 own;
  } cases[] = {
      {"mode 4", 2, 3, 4, 0, false, 12},
      {"two VIF1 completions", 2, 2, 5, 0, false, 16},
      {"mode 5: through the ring", 2, 3, 5, 0, true, 38},
      {"mode 5, header lent", 1, 4, 5, 1, true, 38},
      {"mode 6: no wait, D_CTRL kept", 0, 3, 6, 0, true, 31},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto init = [&](EeContext& c) {
      chain_in_ring();
      dmac_write_reg(kDCtrl, 0x1);
      // The GIF count stays 0 in every case, so a start shows that this gate reads the VIF1 count,
      // unlike the mode test above.
      put_record(1, k.armed, k.vif1, 0, k.mode);
      wr32(kSeq + 0x18, kRing);
      wr32(kLent, k.lent);
      // Both header copies get the same marker, so the check can show that the drain channel went
      // into the selected copy and the other was not touched.
      ee_store32(0x70000014, 0x12345678);
      wr32(kCopy + 0x14, 0x12345678);
      c.gpr[a0].lo = kSeq;
    };
    const u32 header = k.lent ? kCopy : 0x70000000;
    const harness::Setup s =
        setup(init, Spans{{kSeq + 1, 1}, {kDCtrl, 4}, {header + 0x14, 4}} + channel(kGif, {kTadr, kQwc, kChcr}));
    ASSERT_TRUE(harness::same_in_all_modes(kSendGif2, s));
    harness::Outcome o;
    // The counter is cumulative and the runs in all modes above may have moved it, so only the
    // difference over the plain run is compared.
    const u64 starts = dmac_start_count(2);
    const std::vector<Store> stores = watched::stores(kGif, kDCtrl + 4, [&] { o = plain(kSendGif2, s); });
    ASSERT_TRUE(o.finished);
    std::vector<Store> want;
    if (k.starts) {
      // Mode 5 turns D_CTRL from 0x1 into 0xD, adding 0xC, which selects the GIF as the ring's
      // drain. It has to come before the channel is started.
      if (k.mode == 5) want.push_back({kDCtrl, 0xD});
      // CHCR goes last because 0x105 sets the start bit along with chain mode. TADR must already
      // be in place, and a zero QWC makes the channel begin by fetching the tag.
      want.insert(want.end(), {{kGif + kTadr, kRing}, {kGif + kQwc, 0}, {kGif, 0x105}});
    }
    EXPECT_EQ(stores, want);
    EXPECT_EQ(dmac_start_count(2) - starts, k.starts ? 1u : 0u);
    // One armed transfer is used up per start, as a byte: 2 becomes 1, and the mode 6 case goes
    // from 0 to 0xFF.
    EXPECT_EQ(ram(kSeq)[1], k.starts ? static_cast<u8>(k.armed - 1) : k.armed);
    EXPECT_EQ(rd32(kSeq + 0x18), kRing);
    const u32 drain = k.lent ? rd32(kCopy + 0x14) : ee_load32(0x70000014);
    EXPECT_EQ(drain, k.starts ? kGif : 0x12345678u);
    EXPECT_EQ(k.lent ? ee_load32(0x70000014) : rd32(kCopy + 0x14), 0x12345678u) << "the other copy kept";
    if (k.starts) {
      // The chain went through the GIF and ended.
      EXPECT_EQ(dmac_read_reg(kGif) & 0x100u, 0u);
    }
    EXPECT_EQ(harness::own_cycles(kSendGif2, kSendGif2, kModeReady, s).own, k.own);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
  }
}

// ---- dma_seq_init ---------------------------------------------------------------------------

TEST_F(Sequence, InitStoresInOrderPreparesTheChannelsAndAddsBothHandlers) {
  auto init = [](EeContext&) {
    put_record(1, 7, 3, 4, 2);
    // Fills the 13 header bytes with a nonzero value, so the zeros expected later must have been
    // stored by the run.
    for (u32 a = 0x7000000F; a < 0x7000001C; ++a) ee_store8(a, 0xA5);
    dmac_write_reg(kDCtrl, 0x7);
    dmac_write_reg(kDPcr, 0xABCD0003);
    ps2::hw::dmac_stat_set(0);
    ps2::hw::dmac_stat_set(1);
    ps2::hw::dmac_stat_set(9);
    // Each channel starts with bit 0x40 opposite to what is expected, except that the GIF alone
    // must lose it: 0x1 becomes 0x41, 0x45 becomes 0x05. The other bits must survive.
    dmac_write_reg(kVif0, 0x1);
    dmac_write_reg(kVif1, 0x0);
    dmac_write_reg(kGif, 0x45);
    dmac_write_reg(kToSpr, 0x4);
  };
  // The second span runs from +0x0C to +0x28, leaving out +0x08, which the set-up must not write.
  const Spans writes = Spans{{kSeq, 5}, {kSeq + 0x0C, 0x1C}, {0x7000000F, 0x0D}, {kDCtrl, 4}, {kDPcr, 4}, {kDStat, 4}} +
                       channel(kVif0, {kChcr}) + channel(kVif1, {kChcr}) + channel(kGif, {kChcr}) +
                       channel(kToSpr, {kChcr});
  const harness::Setup s = setup(init, writes);
  ASSERT_TRUE(harness::same_in_all_modes(kInit, s));
  harness::Outcome o;
  const std::vector<Store> devices = watched::stores(kVif0, kDPcr + 4, [&] { o = plain(kInit, s); });
  ASSERT_TRUE(o.finished);
  // The record's and header's stores (the frame's aside), then the controller's.
  std::vector<u32> order;
  // The unsigned subtraction drops the 0x20 bytes of frame below the stack pointer; an address
  // under the frame wraps to a large value and is kept. Device registers fall between the two
  // ranges and are checked separately.
  for (const harness::Span& st : o.stores)
    if (st.addr < 0x10000000 ? st.addr - (kSp - 0x20) >= 0x20 : st.addr >= 0x70000000) order.push_back(st.addr);
  EXPECT_EQ(order, (std::vector<u32>{kSeq, kSeq + 1, kSeq + 2, kSeq + 3, kSeq + 4, kSeq + 0x0C, kSeq + 0x10,
                                     kSeq + 0x14, 0x70000018, kSeq + 0x24, 0x70000014, 0x70000010, 0x7000000F,
                                     kSeq + 0x18, kSeq + 0x1C, kSeq + 0x20}));
  // D_PCR loses its low two bits and keeps its upper half. D_STAT clears the bits written as one,
  // so 0x3 acknowledges channels 0 and 1 and leaves bit 9, giving 0x200 below.
  EXPECT_EQ(devices, (std::vector<Store>{{kDCtrl, 0x5},
                                         {kDPcr, 0xABCD0000},
                                         {kDStat, 0x3},
                                         {kVif0, 0x41},
                                         {kVif1, 0x40},
                                         {kGif, 0x05},
                                         {kToSpr, 0x44}}));
  EXPECT_EQ(ps2::hw::dstat_read() & 0x3FFu, 0x200u) << "only the selected channels acknowledged";
  const u8 want_bytes[5] = {0, 0, 0, 0, 6};
  EXPECT_EQ(0, std::memcmp(ram(kSeq), want_bytes, 5));
  EXPECT_EQ(rd32(kSeq + 0x08), 0xAB000008u) << "the first VIF1 tag is left";
  for (u32 w = 0x0C; w < 0x28; w += 4) EXPECT_EQ(rd32(kSeq + w), 0u) << std::hex << w;
  EXPECT_EQ(ee_load32(0x70000018), kToSpr);
  EXPECT_EQ(ee_load32(0x70000014), 0u);
  EXPECT_EQ(ee_load32(0x70000010), 0u);
  EXPECT_EQ(ee_load8(0x7000000F), 0u);
  // AddDmacHandler for channel 1, its DisableDmac, AddDmacHandler for
  // channel 2, and the DisableDmac of channel 2 as the tail jump.
  ASSERT_EQ(o.calls.size(), 4u);
  const struct {
    u32 target;
    u64 a0, a1, a2;
    // Depth 0 marks the last call as a jump made after the frame is gone; the other three are made
    // from inside it.
    u32 depth;
  } calls[] = {{0x3FFEF0, 1, 0x35E228, 0, 1}, {0x400AA0, 1, 0, 0, 1}, {0x3FFEF0, 2, 0x35E2E8, 0, 1}, {0x400AA0, 2, 0, 0, 0}};
  for (u32 i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(o.calls[i].target, calls[i].target);
    EXPECT_EQ(o.calls[i].a[0], calls[i].a0);
    // Only the handler calls have a1 and a2 compared; the zeros in the other rows are fillers.
    if (calls[i].target == 0x3FFEF0) {
      EXPECT_EQ(o.calls[i].a[1], calls[i].a1);
      EXPECT_EQ(o.calls[i].a[2], calls[i].a2);
    }
    EXPECT_EQ(o.calls[i].depth, calls[i].depth);
  }
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  // 33 to the reset's call, its 11, 25 to the first handler, 2, 5 and the tail's 5.
  EXPECT_EQ(o.cycles, 33u + 11u + 25u + 2u + 5u + 5u);
}

// ---- the entry sweep ----------------------------------------------------------------------

TEST_F(Sequence, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1 are reported
  // The first range also takes in the mode test at 0x35E198, so all four routines are swept.
  const std::vector<u32> mine =
      harness::entries_in<L>({{kSendGif2, 0x35E1C8}, {kInit, 0x35E588}, {kWaitIdle, 0x35E640}});
  EXPECT_EQ(mine.size() - 1, 12u);
  harness::Setup s = setup(
      [](EeContext& c) {
        chain_in_ring();
        // Nothing armed lets the idle wait end at once, and mode 6 with three VIF1 completions
        // lets the GIF send run through to its start.
        put_record(1, 0, 3, 0, 6);
        wr32(kSeq + 0x18, kRing);
        sweep_registers(c, kSeq);
      },
      Spans{{kSeq, 0x28}, {0x7000000F, 0x0D}, {kCopy + 0x14, 4}, {kDCtrl, 4}, {kDPcr, 4}, {kDStat, 4}} +
          channel(kVif0, {kChcr}) + channel(kVif1, {kChcr}) + channel(kGif, {kTadr, kQwc, kChcr}) +
          channel(kToSpr, {kChcr}),
      0x20);
  // Bounds each run, so an entry that keeps looping cannot hang the sweep.
  s.max_dispatches = 200;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
