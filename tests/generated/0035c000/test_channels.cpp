// The DMA channel start and wait routines of unit 0x35C000 (with the harness
// probes) on the real DMA controller, with the real channel wait of unit
// 0x340000: the order and values of their register stores as the write
// watch sees them, the transfers those stores start, the polls' charges with
// a register that clears after k reads, and the entry sweep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "hw/hw.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/generated/common/watched_stores.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u13_dma;
using watched::Store;
using L = kit::UnitInfo<0x35C000>;

constexpr u32 kNoteWait = 0x35E370, kPcrSelect = 0x35E388, kPcrReset = 0x35E3B0, kWaitNoted = 0x35E3E0,
              kSendNormal = 0x35E588, kBusy = 0x35E600, kFromSprStart = 0x35E640, kGifChain = 0x35E6B8,
              kGifNormal = 0x35E758;

class Channels : public DmaTest {};

// ---- D_PCR -----------------------------------------------------------------------------------

TEST_F(Channels, PcrSelectKeepsTheUpperHalfAndSelectsOneChannel) {
  const struct {
    u64 a0;
    u32 old, bit;
  } cases[] = {{9, 0xABCD03FF, 1u << 9}, {33, 0x12340000, 1u << 1}, {0, 0xFFFFFFFF, 1u}, {31, 0x0000FFFF, 1u << 31},
               {15, 0x55550001, 1u << 15}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.a0);
    const u32 want = (k.old & 0xFFFF0000u) | k.bit;
    auto init = [&](EeContext& c) {
      dmac_write_reg(kDPcr, k.old);
      c.gpr[a0].lo = k.a0;
    };
    const harness::Setup s = setup(init, {{kDPcr, 4}});
    ASSERT_TRUE(harness::same_in_all_modes(kPcrSelect, s));
    harness::Outcome o;
    EXPECT_EQ(watched::stores(kDStat, kDPcr + 4, [&] { o = plain(kPcrSelect, s); }),
              (std::vector<Store>{{kDPcr, want}}));
    EXPECT_EQ(dmac_read_reg(kDPcr), want);
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(k.bit));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(k.old & 0xFFFF0000u));
    EXPECT_EQ(o.ctx.gpr[a1].lo, u64{kDPcr});
    EXPECT_EQ(o.ctx.gpr[a2].lo, sx(want));
    EXPECT_EQ(o.cycles, 10u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
  }
}

// The condition field cleared first, then exactly its channels acknowledged.
TEST_F(Channels, PcrResetClearsTheFieldThenAcknowledgesItsChannels) {
  const struct {
    u32 old, pending;
  } cases[] = {{0xABCD0305, 0x307}, {0x1234FFFF, 0x3FF}, {0xFFFF0000, 0x006}, {0x00000200, 0x200}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.old);
    auto init = [&](EeContext& c) {
      (void)c;
      dmac_write_reg(kDPcr, k.old);
      for (u32 ch = 0; ch < 10; ++ch)
        if (k.pending >> ch & 1) ps2::hw::dmac_stat_set(ch);
    };
    const harness::Setup s = setup(init, {{kDPcr, 4}, {kDStat, 4}});
    ASSERT_TRUE(harness::same_in_all_modes(kPcrReset, s));
    harness::Outcome o;
    EXPECT_EQ(watched::stores(kDStat, kDPcr + 4, [&] { o = plain(kPcrReset, s); }),
              (std::vector<Store>{{kDPcr, k.old & 0xFFFF0000u}, {kDStat, k.old & 0x3FFu}}));
    EXPECT_EQ(dmac_read_reg(kDPcr), k.old & 0xFFFF0000u);
    EXPECT_EQ(ps2::hw::dstat_read() & 0x3FFu, k.pending & ~k.old & 0x3FFu);
    EXPECT_EQ(o.ctx.gpr[v0].lo, u64{k.old & 0x3FFu});
    EXPECT_EQ(o.ctx.gpr[a1].lo, sx(k.old & 0xFFFF0000u));
    EXPECT_EQ(o.ctx.gpr[a0].lo, u64{kDPcr});
    EXPECT_EQ(o.ctx.gpr[v1].lo, u64{kDStat});
    EXPECT_EQ(o.cycles, 11u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, sp, ra}));
  }
}

// ---- the noted channel ------------------------------------------------------------------------

TEST_F(Channels, NoteWaitChannelNamesToSpr) {
  const harness::Setup s = setup([](EeContext&) {}, {{kNotedChannel, 4}});
  const harness::Outcome o = harness::checked_run(kNoteWait, s);
  EXPECT_EQ(ee_load32(kNotedChannel), kToSpr);
  EXPECT_EQ(o.ctx.gpr[v0].lo, u64{kToSpr});
  EXPECT_EQ(o.ctx.gpr[at].lo, u64{0x70000000});
  EXPECT_EQ(o.cycles, 5u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, at, sp, ra}));
}

// None noted: back at once. Noted: the channel wait of unit 0x340000 polls
// it, 7 a poll, and returns to this routine's caller with the value read.
TEST_F(Channels, WaitNotedChannelPollsUntilStrClears) {
  {
    const harness::Setup s = setup([](EeContext&) {}, {});
    const harness::Outcome o = harness::checked_run(kWaitNoted, s);
    EXPECT_EQ(o.ctx.gpr[a0].lo, 0u);
    EXPECT_EQ(o.cycles, 6u);
    EXPECT_TRUE(o.calls.empty());
  }
  for (const u32 k : {1u, 2u, 5u}) {
    SCOPED_TRACE(k);
    auto init = [](EeContext&) {
      ee_store32(kNotedChannel, kRamChannel);
      wr32(kRamChannel, 0x8000A1FF);
    };
    const harness::Setup s = setup(init, {});
    harness::Outcome o;
    {
      Acting clear({{0x343278, k, 0, [] { wr32(kRamChannel, 0x8000A0FF); }}});
      o = plain(kWaitNoted, s);
    }
    ASSERT_TRUE(o.finished);
    EXPECT_EQ(o.ctx.gpr[a0].lo, u64{kRamChannel});
    EXPECT_EQ(o.ctx.gpr[v0].lo, sx(0x8000A0FF));
    EXPECT_EQ(o.ctx.gpr[v1].lo, sx(0x8000A0FF));
    EXPECT_EQ(o.cycles, 6u + 7u * k + 2u);
    // The tail jump keeps the caller's return address and depth.
    EXPECT_EQ(o.ctx.gpr[ra].lo, 0x1000u);
  }
  // With the real fromSPR idle: one poll.
  const harness::Setup s = setup([](EeContext&) { ee_store32(kNotedChannel, kFromSpr); }, {});
  const harness::Outcome o = harness::checked_run(kWaitNoted, s);
  EXPECT_EQ(o.cycles, 6u + 7u + 2u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, u64{dmac_read_reg(kFromSpr)});
}

// ---- starts ----------------------------------------------------------------------------------

TEST_F(Channels, SendNormalConvertsTheAddressAndStartsLast) {
  const struct {
    u32 address, converted;
  } cases[] = {{0x70000100, 0x80000100}, {0x20100000, 0x00100000}, {0x00123450, 0x00123450}, {0x30100000, 0x00100000}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.address);
    auto init = [&](EeContext& c) {
      wr32(kRamChannel, 0xF00000CF);  // STR clear; MOD and DIR set
      c.gpr[a0].lo = kRamChannel, c.gpr[a1].lo = k.address, c.gpr[a2].lo = 7;
    };
    const harness::Setup s = setup(init, channel(kRamChannel, {kMadr, kQwc, kChcr}));
    ASSERT_TRUE(harness::same_in_all_modes(kSendNormal, s));
    harness::Outcome o;
    EXPECT_EQ(watched::stores(kRamChannel, kRamChannel + 0x100, [&] { o = plain(kSendNormal, s); }),
              (std::vector<Store>{{kRamChannel + kMadr, k.converted}, {kRamChannel + kQwc, 7}, {kRamChannel, 0xF00001C2}}));
    // 13 to the call, the wait's poll and return, 12 after.
    EXPECT_EQ(o.cycles, 13u + 9u + 12u);
    EXPECT_EQ(harness::own_cycles(kSendNormal, kSendNormal, 0x35E600, s).own, 25u);
    EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
  // On the real toSPR: the CHCR store runs the transfer of the seven quadwords.
  auto real = [](EeContext& c) {
    dmac_write_reg(kToSpr + kSadr, 0x400);
    for (u32 q = 0; q < 8; ++q) wr32(0x104000 + 16 * q, 0xC0 + q);
    c.gpr[a0].lo = kToSpr, c.gpr[a1].lo = 0x20104000, c.gpr[a2].lo = 7;
  };
  const harness::Setup s = setup(real, channel(kToSpr, {kMadr, kQwc, kChcr}));
  ASSERT_TRUE(harness::same_in_all_modes(kSendNormal, s));
  const u64 starts = dmac_start_count(9);
  EXPECT_EQ(watched::stores(kToSpr, kToSpr + 0x100, [&] { plain(kSendNormal, s); }),
            (std::vector<Store>{{kToSpr + kMadr, 0x104000}, {kToSpr + kQwc, 7}, {kToSpr, 0x100}}));
  EXPECT_EQ(dmac_start_count(9) - starts, 1u);
  for (u32 q = 0; q < 7; ++q) EXPECT_EQ(ee_load32(0x70000400 + 16 * q), 0xC0 + q) << q;
  EXPECT_EQ(ee_load32(0x70000470), 0u);
  EXPECT_EQ(dmac_read_reg(kToSpr) & 0x100u, 0u);
}

TEST_F(Channels, SendNormalWaitsForTheChannelFirst) {
  for (const u32 k : {1u, 3u}) {
    auto init = [](EeContext& c) {
      wr32(kRamChannel, 0x1FF);
      c.gpr[a0].lo = kRamChannel, c.gpr[a1].lo = 0x1000, c.gpr[a2].lo = 1;
    };
    const harness::Setup s = setup(init, channel(kRamChannel, {kMadr, kQwc, kChcr}));
    harness::Outcome o;
    {
      Acting clear({{0x343278, k, 0, [] { wr32(kRamChannel, 0xFF); }}});
      o = plain(kSendNormal, s);
    }
    EXPECT_EQ(o.cycles, 13u + 7u * k + 2u + 12u);
    EXPECT_EQ(rd32(kRamChannel), 0x1F2u);
  }
}

TEST_F(Channels, ChannelBusyIsTheStrBit) {
  const struct {
    u32 chcr;
    u64 busy;
  } cases[] = {{0x100, 1}, {0xFFFFFEFF, 0}, {0x1FF, 1}, {0x80000100, 1}, {0, 0}};
  for (const auto& k : cases) {
    const harness::Setup s = setup(
        [&](EeContext& c) {
          wr32(kRamChannel, k.chcr);
          c.gpr[a0].lo = kRamChannel;
        },
        {});
    const harness::Outcome o = harness::checked_run(kBusy, s);
    EXPECT_EQ(o.ctx.gpr[v0].lo, k.busy) << std::hex << k.chcr;
    EXPECT_EQ(o.cycles, 4u);
  }
  const harness::Setup s = setup([](EeContext& c) { c.gpr[a0].lo = kGif; }, {});
  EXPECT_EQ(harness::checked_run(kBusy, s).ctx.gpr[v0].lo, 0u);
}

// The scratchpad offset keeps bits 4-13; the memory address goes to MADR as given.
TEST_F(Channels, FromSprStoresTheAddressUnconvertedAndStarts) {
  auto init = [](EeContext& c) {
    for (u32 q = 0; q < 4; ++q) ee_store32(0x70002340 + 16 * q, 0xD0 + q);
    c.gpr[a0].lo = 0x1234F, c.gpr[a1].lo = 0x20106000, c.gpr[a2].lo = 3;
  };
  const harness::Setup s = setup(init, channel(kFromSpr, {kMadr, kSadr, kQwc, kChcr}));
  ASSERT_TRUE(harness::same_in_all_modes(kFromSprStart, s));
  harness::Outcome o;
  const u64 starts = dmac_start_count(8);
  EXPECT_EQ(watched::stores(kFromSpr, kFromSpr + 0x100, [&] { o = plain(kFromSprStart, s); }),
            (std::vector<Store>{{kFromSpr + kMadr, 0x20106000},
                                {kFromSpr + kSadr, 0x2340},
                                {kFromSpr + kQwc, 3},
                                {kFromSpr, 0x101}}));
  EXPECT_EQ(dmac_start_count(8) - starts, 1u);
  for (u32 q = 0; q < 3; ++q) EXPECT_EQ(rd32(0x106000 + 16 * q), 0xD0 + q) << q;
  EXPECT_EQ(rd32(0x106030), 0u);
  EXPECT_EQ(o.cycles, 13u + 9u + 16u);
  EXPECT_TRUE(harness::registers_kept(o.ctx, {v0, v1, a0, a1, a2, sp, ra}));
  EXPECT_EQ(o.ctx.gpr[a0].lo, u64{kFromSpr});
}

// ---- the GIF routines ------------------------------------------------------------------------

// Both call dma_seq_end first; with the sequence idle (mode 6) it returns at
// once (9), and the routine starts its transfer from RAM.
TEST_F(Channels, GifRoutinesEndTheSequenceFirst) {
  for (const auto& [start, own] : {std::pair{kGifChain, 40u}, std::pair{kGifNormal, 43u}}) {
    SCOPED_TRACE(start);
    auto init = [start = start](EeContext& c) {
      ram(0x415FC4)[0] = 6;
      wr32(0x104000, 0x70000001);  // end, one quadword: a GIFtag with EOP
      wr32(0x104010, 0x8000);
      c.gpr[a0].lo = start == kGifChain ? 0x104000 : 0x104010;
      c.gpr[a1].lo = 1;
    };
    const harness::Setup s = setup(init, channel(kGif, {kMadr, kTadr, kQwc, kChcr}));
    const u64 starts = dmac_start_count(2);
    const harness::Outcome o = harness::checked_run(start, s);
    EXPECT_EQ(dmac_start_count(2) - starts, 4u) << "one start in each of the four runs";
    EXPECT_EQ(o.cycles, own + 9u);
    EXPECT_EQ(dmac_read_reg(kGif) & 0x100u, 0u);
  }
}

// The GIF as the drain of an MFIFO ring at 0x200000 that is empty: a chain
// started on it waits with STR set until fromSPR fills the ring. `feed`
// copies a chain of an end tag and a GIFtag with EOP into the ring at `at`.
void open_gif_ring() {
  dmac_write_reg(kDRbor, 0x200000);
  dmac_write_reg(kDRbsr, 0xFFF0);
  dmac_write_reg(kFromSpr + kMadr, 0x200000);
  dmac_write_reg(kDCtrl, 0x0D);  // DMAE, MFIFO with the GIF draining
}
void feed(u32 at) {
  ee_store32(0x70000000, 0x70000001);  // end, one quadword
  for (u32 w = 1; w < 8; ++w) ee_store32(0x70000000 + 4 * w, 0);
  ee_store32(0x70000010, 0x00008000);  // NLOOP 0, EOP
  dmac_write_reg(kFromSpr + kSadr, 0);
  dmac_write_reg(kFromSpr + kQwc, 2);
  dmac_write_reg(kFromSpr, 0x100);
  ASSERT_EQ(dmac_read_reg(kFromSpr + kMadr), at + 0x20);
}

// Entered after the sequence end (its frame made): the wait before the
// start while an earlier chain drains (k1 polls of 8), the start, and the
// wait after it (k2 polls of 8): a chain on the ring waits for its data; a
// normal transfer reads no tags and ends in its CHCR store.
TEST_F(Channels, GifRoutinesWaitBeforeAndAfterTheStart) {
  struct Case {
    u32 ret, head1, head2, mode, frame, offset;
    u64 tail;
    u32 k1, k2;
  };
  const Case cases[] = {
      {0x35E6CC, 0x35E6E0, 0x35E728, 0x105, 0x20, kTadr, 4, 1, 1},
      {0x35E6CC, 0x35E6E0, 0x35E728, 0x105, 0x20, kTadr, 4, 3, 1},
      {0x35E6CC, 0x35E6E0, 0x35E728, 0x105, 0x20, kTadr, 4, 2, 4},
      {0x35E774, 0x35E788, 0x35E7D0, 0x101, 0x30, kMadr, 5, 1, 1},
      {0x35E774, 0x35E788, 0x35E7D0, 0x101, 0x30, kMadr, 5, 4, 1},
      // The GIF found busy again after the normal start (a chain begun on the
      // empty ring meanwhile): the wait polls until the ring is fed.
      {0x35E774, 0x35E788, 0x35E7D0, 0x101, 0x30, kMadr, 5, 2, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << k.ret << std::dec << " " << k.k1 << " " << k.k2);
    const bool chain = k.mode == 0x105;
    auto init = [&](EeContext& c) {
      open_gif_ring();
      // An earlier chain on the empty ring: the GIF busy.
      dmac_write_reg(kGif + kQwc, 0);
      dmac_write_reg(kGif + kTadr, 0x200000);
      dmac_write_reg(kGif, 0x105);
      // The normal transfer's quadword: a GIFtag with EOP.
      if (!chain) wr32(0x200030, 0x8000);
      // The frame as the head left it: s0 the argument, ra the caller's.
      c.gpr[sp].lo = kSp - k.frame;
      wr64(kSp - 0x10, 0x1000);
      wr64(kSp - k.frame, 0x5050505050505050);
      if (!chain) wr64(kSp - k.frame + 0x10, 0x5151515151515151);
      c.gpr[s0].lo = chain ? 0x20200020 : 0x30200030;
      c.gpr[s1].lo = 1;
    };
    const harness::Setup s = setup(init, channel(kGif, {k.offset, kQwc, kChcr}), k.frame);
    harness::Outcome o;
    std::vector<ActAt> acts = {{k.head1, k.k1, 0, [] { feed(0x200000); }}};
    if (chain) acts.push_back({k.head2, k.k2, 0, [] { feed(0x200020); }});
    if (!chain && k.k2 > 1) {
      acts.push_back({k.head2, 1, 0, [] {
                        dmac_write_reg(kGif + kQwc, 0);
                        dmac_write_reg(kGif + kTadr, 0x200020);
                        dmac_write_reg(kGif, 0x105);
                      }});
      acts.push_back({k.head2, k.k2, 0, [] { feed(0x200020); }});
    }
    std::vector<Store> stores;
    {
      Acting acting(acts);
      stores = watched::stores(kGif, kGif + 0x100, [&] { o = plain(k.ret, s); });
    }
    ASSERT_TRUE(o.finished);
    // The converted address, the count, then CHCR from the value last read.
    ASSERT_EQ(stores.size(), 3u);
    EXPECT_EQ(stores[0], (Store{kGif + k.offset, chain ? 0x200020u : 0x200030u}));
    EXPECT_EQ(stores[1], (Store{kGif + kQwc, chain ? 0u : 1u}));
    EXPECT_EQ(stores[2].addr, kGif);
    EXPECT_EQ(stores[2].value & 0xFFFFu, k.mode);
    EXPECT_EQ(dmac_read_reg(kGif) & 0x100u, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
    EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050505050505050u) << "restored from the frame";
    if (!chain) {
      EXPECT_EQ(o.ctx.gpr[s1].lo, 0x5151515151515151u);
    }
    EXPECT_EQ(o.cycles, 5u + 8u * k.k1 + 10u + 8u * k.k2 + k.tail);
  }
}

// Without a ring the GIF ends each transfer in its CHCR store: one poll
// each, the same in the three modes (the forced leave resumes at each head).
TEST_F(Channels, GifRoutinesAgreeInTheThreeModes) {
  for (const auto& [ret, frame, offset] : {std::tuple{0x35E6CCu, 0x20u, u32{kTadr}}, std::tuple{0x35E774u, 0x30u, u32{kMadr}}}) {
    SCOPED_TRACE(ret);
    auto init = [frame](EeContext& c) {
      wr32(0x104000, 0x70000001);  // end, one quadword: a GIFtag with EOP
      wr32(0x104010, 0x8000);
      c.gpr[sp].lo = kSp - frame;
      wr64(kSp - 0x10, 0x1000);
      c.gpr[s0].lo = frame == 0x20 ? 0x104000 : 0x104010;
      c.gpr[s1].lo = 1;
    };
    const harness::Setup s = setup(init, channel(kGif, {offset, kQwc, kChcr}), frame);
    const harness::Outcome o = harness::checked_run(ret, s);
    EXPECT_EQ(o.cycles, 5u + 8u + 10u + 8u + (frame == 0x20 ? 4u : 5u));
    EXPECT_EQ(dmac_read_reg(kGif) & 0x100u, 0u);
  }
}

// ---- the entry sweep --------------------------------------------------------------------------

TEST_F(Channels, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1, the sequence end's miss
  const std::vector<u32> mine = harness::entries_in<L>({{kNoteWait, 0x35E400}, {kSendNormal, 0x35E610}, {kFromSprStart, 0x35E808}});
  EXPECT_EQ(mine.size() - 1, 17u);
  harness::Setup s = setup(
      [](EeContext& c) {
        ram(0x415FC4)[0] = 6;  // the sequence idle: its end returns at once
        c.gpr[a0].lo = kRamChannel;
        c.gpr[a1].lo = 0x104000;
        c.gpr[a2].lo = 1;
        c.gpr[s0].lo = 0x104000;
        c.gpr[s1].lo = kRamChannel;
        c.gpr[s2].lo = 1;
        c.gpr[s3].lo = 0x100;
        // Return points restore their frame: ra the caller's.
        c.gpr[sp].lo = kSp - 0x50;
        for (u32 off = 0; off < 0x50; off += 0x10) wr64(kSp - 0x50 + off, 0x1000);
      },
      channel(kRamChannel, {kMadr, kQwc, kChcr}) + channel(kGif, {kMadr, kQwc, kTadr, kChcr}) +
          channel(kFromSpr, {kMadr, kSadr, kQwc, kChcr}) + Spans{{kDPcr, 4}, {kDStat, 4}, {kNotedChannel, 4}},
      0x50);
  s.max_dispatches = 200;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
