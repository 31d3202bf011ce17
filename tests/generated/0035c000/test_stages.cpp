// The DMA sequence's stages, its gated chain starts, the kick and the two
// DMAC handlers of unit 0x35C000 (with the harness probes), on the real
// DMA controller with the channel routines of unit 0x340000; the kernel's
// wrappers (units 0x3FC000 and 0x400000) are recording stubs.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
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

// The chain starts from kVif1a to kGif2 are listed in address order, and the gated test relies on
// that: the next one's address is where the previous one's cycle window ends.
constexpr u32 kMode2 = 0x35DB90, kMode4 = 0x35DDE0, kMode5 = 0x35DE68, kVif1a = 0x35DF68, kVif1b = 0x35DFA8,
              kGif1 = 0x35DFF0, kVif1c = 0x35E048, kGif2 = 0x35E100, kKick = 0x35E1C8, kVif1Handler = 0x35E228,
              kGifHandler = 0x35E2E8;
// The chains' tags: an end tag of no quadwords each, one per record word.
constexpr u32 kTags = 0x104000;
// The only call a handler is expected to make: the cases with `disables` set compare the recorded
// target with it.
constexpr u32 kIDisableDmac = 0x400CA8;

// Field order and width matter: record() copies five raw bytes of memory over this struct, so a
// wider or reordered field would shift each one after it. The case tables below also fill it by
// position.
struct Record {
  u8 pending, armed, vif1, gif, mode;
};

// The record with each tag word naming its own end tag, and a ring at
// 0x200000 whose producer is past the tag at its start (for the chains a
// stage routes through it).
void put_record(const Record& r) {
  const u8 b[5] = {r.pending, r.armed, r.vif1, r.gif, r.mode};
  std::memcpy(ram(kSeq), b, 5);
  // Tags lie 4 * w bytes up, so neighbouring record words get tags one quadword apart: word 0x08
  // names kTags + 0x20, 0x0C names + 0x30, 0x10 names + 0x40 and 0x18 names + 0x60. A wrong word
  // picked by a routine therefore shows up as a wrong TADR.
  for (u32 w = 0x08; w <= 0x18; w += 4) {
    wr32(kSeq + w, kTags + 4 * w);
    wr32(kTags + 4 * w, 0x70000000);
  }
  // This replaces the tag the loop just gave word 0x14, so it has to come after the loop. The
  // third VIF1 chain then starts at the ring's base.
  wr32(kSeq + 0x14, kRing);
  wr32(kRing, 0x70000000);
  dmac_write_reg(kDRbor, kRing);
  // The mask 0xFFF0 with quadword steps makes a ring of 0x10000 bytes from the base.
  dmac_write_reg(kDRbsr, 0xFFF0);
  // One quadword past the tag at kRing. This is also the value that the stages are later expected
  // to copy into the record as the ring position.
  dmac_write_reg(kFromSpr + kMadr, kRing + 0x10);
  // Only the DMA enable bit. It also takes away the ring drain setting (0x9) that an earlier case
  // may have left, so that a later write of it is seen as new.
  dmac_write_reg(kDCtrl, 0x1);
}
// Reads the five bytes back from memory, so it shows what the last run left there and must be
// called after it.
Record record() {
  Record r;
  std::memcpy(&r, ram(kSeq), 5);
  return r;
}

// Bit 16 of Status is the EIE bit, which DI clears and EI sets.
bool eie(const EeContext& c) { return (c.cop0[kCop0Status] & 0x10000u) != 0; }

// What every routine here may store: the record's bytes, the header's
// words, D_CTRL and the two channels' chain starts.
const Spans kWrites = Spans{{kSeq, 5}, {kSeq + 0x0C, 4}, {kSeq + 0x14, 8}, {0x70000014, 8}, {0x415E94, 4}, {kDCtrl, 4}} +
                      channel(kVif1, {kTadr, kQwc, kChcr}) + channel(kGif, {kTadr, kQwc, kChcr});

class Stages : public DmaTest {};

// ---- the gated chain starts --------------------------------------------------------------------

TEST_F(Stages, ChainStartsRunOnlyWhenTheModeAndCountsAllow) {
  // Refused cases sit just below a limit: vif1a starts from mode 1, vif1b from 2, gif1 from 3 and
  // vif1c from 4, each with its own completion counts or pending byte. `tag` is the TADR expected,
  // `own` the cycles spent in the routine itself, and channel 0 stands for no start. The two vif1c
  // starts cost 45 and 36 cycles; the 9 between them go with the D_CTRL write that mode 6 leaves
  // out.
  const struct {
    const char* what;
    u32 start;
    Record before;
    bool starts;
    u32 channel, tag;
    u64 own;
  } cases[] = {
      {"vif1a: mode 0", kVif1a, {0, 1, 0, 1, 0}, false, 0, 0, 6},
      {"vif1a: no GIF completion", kVif1a, {0, 1, 0, 0, 1}, false, 0, 0, 9},
      {"vif1a", kVif1a, {0, 1, 0, 1, 1}, true, kVif1, kTags + 0x20, 14},
      {"vif1a: the count wraps", kVif1a, {0, 0, 0, 1, 6}, true, kVif1, kTags + 0x20, 14},
      {"vif1b: mode 1", kVif1b, {0, 1, 1, 0, 1}, false, 0, 0, 7},
      {"vif1b: no VIF1 completion", kVif1b, {0, 1, 0, 0, 2}, false, 0, 0, 10},
      {"vif1b", kVif1b, {0, 2, 1, 0, 2}, true, kVif1, kTags + 0x30, 15},
      {"gif1: not pending", kGif1, {0, 1, 0, 0, 3}, false, 0, 0, 9},
      {"gif1: mode 2", kGif1, {1, 1, 0, 0, 2}, false, 0, 0, 13},
      {"gif1", kGif1, {1, 1, 0, 0, 3}, true, kGif, kTags + 0x40, 21},
      {"vif1c: mode 3", kVif1c, {0, 1, 2, 2, 3}, false, 0, 0, 12},
      {"vif1c: one VIF1 completion", kVif1c, {0, 1, 1, 2, 4}, false, 0, 0, 16},
      {"vif1c: one GIF completion", kVif1c, {0, 1, 2, 1, 4}, false, 0, 0, 20},
      {"vif1c: mode 4, through the ring", kVif1c, {0, 1, 2, 2, 4}, true, kVif1, kRing, 16 + 9 + 7 + 6 + 2 + 5},
      {"vif1c: mode 6, D_CTRL kept", kVif1c, {0, 1, 2, 2, 6}, true, kVif1, kRing, 16 + 7 + 6 + 2 + 5},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    // The record is put back for each run, because a start changes `armed` and, for gif1,
    // `pending`; without this a second run would meet a different gate.
    auto init = [&](EeContext& c) {
      put_record(k.before);
      c.gpr[a0].lo = kSeq;
    };
    const harness::Setup s = setup(init, kWrites);
    ASSERT_TRUE(harness::same_in_all_modes(k.start, s));
    harness::Outcome o;
    // Read after the comparison of the modes, whose runs start chains too. Taken earlier, the
    // differences below would count those as well.
    const u64 vif1 = dmac_start_count(1), gif = dmac_start_count(2);
    // The window runs from VIF1's registers through D_CTRL, so the GIF channel's stores are caught
    // too and the list keeps their order.
    const std::vector<Store> stores = watched::stores(kVif1, kDCtrl + 4, [&] { o = plain(k.start, s); });
    ASSERT_TRUE(o.finished);
    std::vector<Store> want;
    if (k.starts) {
      // The ring drain must be on before the channel starts, so D_CTRL comes first. 0x9 is the
      // enable bit plus the drain field set to VIF1.
      if (k.start == kVif1c && k.before.mode <= 5) want.push_back({kDCtrl, 0x9});
      // CHCR comes last because its 0x100 bit starts the transfer, and TADR and QWC must be in
      // place by then. 0x105 is that bit, chain mode (0x4) and the direction from memory (0x1).
      // QWC is 0 so that the channel begins by fetching the tag.
      want.insert(want.end(), {{k.channel + kTadr, k.tag}, {k.channel + kQwc, 0}, {k.channel, 0x105}});
    }
    // For a refused case `want` is empty, which means that not one watched register may be
    // written, not even with its old value.
    EXPECT_EQ(stores, want);
    EXPECT_EQ(dmac_start_count(1) - vif1, k.starts && k.channel == kVif1 ? 1u : 0u);
    EXPECT_EQ(dmac_start_count(2) - gif, k.starts && k.channel == kGif ? 1u : 0u);
    const Record after = record();
    // The cast gives the byte's wrap: in the case that starts with `armed` at 0, one start leaves
    // 255.
    EXPECT_EQ(after.armed, static_cast<u8>(k.before.armed - (k.starts ? 1 : 0)));
    // Only the first GIF chain uses up `pending`; the other starts must leave it as they found it.
    EXPECT_EQ(after.pending, k.start == kGif1 && k.starts ? 0 : k.before.pending);
    EXPECT_EQ(after.mode, k.before.mode);
    if (k.start == kVif1c && k.starts) {
      // The scratchpad word at 0x14 names the channel that empties the ring, by its register
      // address.
      EXPECT_EQ(ee_load32(0x70000014), kVif1) << "VIF1 drains the ring";
      EXPECT_EQ(o.ctx.gpr[v0].lo, 0x70000000u);
    }
    if (k.channel != 0) {
      // CHCR's start bit has dropped again, since the end tag carries no data and the chain runs
      // out at once. Refused cases have no channel to look at.
      EXPECT_EQ(dmac_read_reg(k.channel) & 0x100u, 0u) << "the chain ended";
    }
    // The routine that follows in memory closes the window, so cycles spent in anything called
    // outside it are left out of `own`. For vif1a that is 0x35DF68 up to 0x35DFA8.
    const u32 end = k.start == kVif1a ? kVif1b : k.start == kVif1b ? kGif1 : k.start == kGif1 ? kVif1c : kGif2;
    EXPECT_EQ(harness::own_cycles(k.start, k.start, end, s).own, k.own);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// Clearing `pending` is what makes the start happen once. `armed` begins at 2, so a second start
// would be seen as a drop from 1 to 0.
TEST_F(Stages, TheFirstGifChainStartsOnce) {
  const harness::Outcome first = plain(kGif1, setup(
                                                  [](EeContext& c) {
                                                    put_record({1, 2, 0, 0, 3});
                                                    c.gpr[a0].lo = kSeq;
                                                  },
                                                  kWrites));
  ASSERT_TRUE(first.finished);
  EXPECT_EQ(record().armed, 1u);
  // Again on the record as the first call left it.
  const u64 gif = dmac_start_count(2);
  // This setup is built by hand with no put_record, which would set `pending` to 1 again and hide
  // the effect. It therefore sets the stack pointer itself.
  const harness::Outcome o = plain(kGif1, {.init =
                                               [](EeContext& c) {
                                                 c.gpr[sp].lo = kSp;
                                                 c.gpr[a0].lo = kSeq;
                                               },
                                           .writes = kWrites});
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(dmac_start_count(2), gif);
  EXPECT_EQ(record().armed, 1u);
  EXPECT_EQ(record().pending, 0u);
  EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
}

// ---- the stages -------------------------------------------------------------------------------

TEST_F(Stages, StagesArmUnderTheDiLoopAndEnableOnReturn) {
  // Each stage has two cases that differ only in the VIF1 count: 2 lets mode 4's chain go and 1
  // holds it, 3 lets mode 5's go and 2 holds it. `word` is the record offset where the stage notes
  // the ring position.
  const struct {
    u32 start;
    u8 mode;
    u32 word;
    Record before;
    u32 started;  // the channel that starts, 0 for none
  } cases[] = {
      {kMode4, 4, 0x14, {0, 0, 2, 2, 3}, kVif1},
      {kMode4, 4, 0x14, {0, 0, 1, 2, 3}, 0},
      {kMode5, 5, 0x18, {0, 0, 3, 3, 4}, kGif},
      {kMode5, 5, 0x18, {0, 0, 2, 3, 4}, 0},
  };
  for (const auto& k : cases) {
    // Entering with EIE off as well shows that the stage does not put the old state back: it
    // returns with interrupts enabled either way.
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(testing::Message() << std::hex << k.start << " started " << k.started << " EIE " << enabled);
      auto init = [&](EeContext& c) {
        put_record(k.before);
        // The ring position the stage records, with the chain's end tag there.
        dmac_write_reg(kFromSpr + kMadr, kRing + 0x10);
        // Cleared first, so that finding kFromSpr there afterwards proves the stage stored it in
        // this run.
        ee_store32(0x70000018, 0);
        ee_set_eie(c, enabled);
      };
      const harness::Setup s = setup(init, kWrites + Spans{{0x70000018, 4}});
      ASSERT_TRUE(harness::same_in_all_modes(k.start, s));
      const u64 vif1 = dmac_start_count(1), gif = dmac_start_count(2);
      const harness::Outcome o = plain(k.start, s);
      ASSERT_TRUE(o.finished);
      EXPECT_TRUE(eie(o.ctx));
      const Record after = record();
      EXPECT_EQ(after.mode, k.mode);
      // The stage adds one to `armed` and a chain that starts takes it off again: 0, 1, 0 when it
      // starts, and 1 left for a handler to use when it does not.
      EXPECT_EQ(after.armed, k.started ? 0u : 1u);
      EXPECT_EQ(rd32(kSeq + k.word), kRing + 0x10);
      EXPECT_EQ(ee_load32(0x70000018), kFromSpr);
      EXPECT_EQ(dmac_start_count(1) - vif1, k.started == kVif1 ? 1u : 0u);
      EXPECT_EQ(dmac_start_count(2) - gif, k.started == kGif ? 1u : 0u);
      // The stage's own: 8, two NOPs, one DI turn of 7, 8 arming, the call's
      // 2 and the tail's 4.
      EXPECT_EQ(harness::own_cycles(k.start, k.start, k.start + 0x88, s).own, 8u + 2u + 7u + 8u + 2u + 4u);
    }
  }
}

// The ring packet is not written yet: the head stops there; from its return
// point (the frame made) the stage arms the second VIF1 chain.
TEST_F(Stages, Mode2PushesARingPacketFirstThenArmsTheSecondVif1Chain) {
  {
    // The whole stage: the packet's eight quadwords go to fromSPR's MADR
    // (the template copy scripted, room to spare), then +0x0C records where
    // they end.
    auto init = [](EeContext& c) {
      // One VIF1 completion is already counted, so the gate of the second VIF1 chain is open as
      // soon as the stage sets mode 2 and arms it.
      put_record({0, 0, 1, 0, 1});
      harness::script(0x398718, {0, 0, {{ps2::ee_ram + kSp - 0x50, {0x10, 0x01, 0x00, 0x70}}}});
      ee_store32(0x70000010, 0x100);
      ee_set_eie(c, false);
    };
    // The push stores more than the other routines do: the head of the scratchpad, one quadword at
    // 0x100 and the fromSPR channel's registers. These spans are added here and kept out of
    // kWrites.
    const harness::Setup s = setup(init, kWrites + Spans{{0x70000000, 0x20}, {0x70000100, 0x10}} + channel(kFromSpr, {kSadr, kQwc, kChcr}));
    ASSERT_TRUE(harness::same_in_all_modes(kMode2, s));
    const harness::Outcome o = plain(kMode2, s);
    ASSERT_TRUE(o.finished);
    // Eight quadwords are 0x80 bytes, counted from the producer's place at kRing + 0x10.
    EXPECT_EQ(rd32(kSeq + 0x0C), kRing + 0x10 + 0x80) << "the second VIF1 chain's tag after the packet";
    EXPECT_EQ(record().mode, 2u);
    // Zero after an arm and a start, not for want of arming; `mode` having moved to 2 shows that
    // the stage ran.
    EXPECT_EQ(record().armed, 0u);
    EXPECT_TRUE(eie(o.ctx));
    ASSERT_EQ(o.calls.size(), 1u);
    EXPECT_EQ(o.calls[0].target, 0x398718u);
  }
  auto init = [](EeContext& c) {
    put_record({0, 0, 1, 0, 1});
    // Cleared so that the word checked below can only come from the stage, not from put_record.
    wr32(kSeq + 0x0C, 0);
    c.gpr[s0].lo = kSeq;
    // Entering past the prologue means building its frame by hand: 0x20 bytes, the caller's s0 at
    // the bottom and the return address 0x10 above it. With either one missing the epilogue would
    // restore rubbish.
    c.gpr[sp].lo = kSp - 0x20;
    wr64(kSp - 0x20, 0x5050505050505050);
    wr64(kSp - 0x10, 0x1000);
    ee_set_eie(c, true);
  };
  const harness::Setup s = setup(init, kWrites + Spans{{0x70000018, 4}}, 0x20);
  ASSERT_TRUE(harness::same_in_all_modes(0x35DBA8, s));
  const u64 vif1 = dmac_start_count(1);
  const harness::Outcome o = plain(0x35DBA8, s);
  ASSERT_TRUE(o.finished);
  EXPECT_EQ(record().mode, 2u);
  EXPECT_EQ(record().armed, 0u);
  // No packet is pushed on this path, so MADR has not moved from where put_record set it; the
  // whole stage above ends 0x80 further on.
  EXPECT_EQ(rd32(kSeq + 0x0C), kRing + 0x10) << "the fromSPR MADR past the packet";
  EXPECT_EQ(dmac_start_count(1) - vif1, 1u);
  EXPECT_TRUE(eie(o.ctx));
  // The marker from the frame is back in s0, so the epilogue restored the caller's value over the
  // record pointer that the stage worked with.
  EXPECT_EQ(o.ctx.gpr[s0].lo, 0x5050505050505050u);
  EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
}

// ---- the kick ---------------------------------------------------------------------------------

TEST_F(Stages, KickStartsTheFirstGifChainWithInterruptsHeldOff) {
  for (const bool reserved : {false, true}) {
    for (const bool enabled : {true, false}) {
      SCOPED_TRACE(testing::Message() << "reserved " << reserved << " EIE " << enabled);
      auto init = [&](EeContext& c) {
        // Pending and mode already satisfy the first GIF chain's gate, which leaves the word at
        // 0x20 as the one thing that decides.
        put_record({1, 1, 0, 0, 3});
        // Any start is refused while this word is not zero. The value itself comes back in v1, so
        // it differs from the other numbers in use.
        wr32(kSeq + 0x20, reserved ? 0x280000 : 0);
        ee_set_eie(c, enabled);
      };
      const harness::Setup s = setup(init, kWrites);
      ASSERT_TRUE(harness::same_in_all_modes(kKick, s));
      const u64 gif = dmac_start_count(2);
      const harness::Outcome o = plain(kKick, s);
      EXPECT_EQ(dmac_start_count(2) - gif, reserved ? 0u : 1u);
      EXPECT_EQ(record().pending, reserved ? 1u : 0u);
      if (reserved) {
        // The refusal comes before interrupts are touched, so both starting states must survive.
        EXPECT_EQ(eie(o.ctx), enabled) << "nothing done: Status as it was";
        EXPECT_EQ(o.ctx.gpr[v0].lo, u64{kSeq});
        EXPECT_EQ(o.ctx.gpr[v1].lo, 0x280000u);
        // The whole run can be counted here because nothing else is called. The other branch goes
        // on into the first GIF chain's start, so there only the kick's own 21 cycles are
        // compared.
        EXPECT_EQ(o.cycles, 10u);
      } else {
        EXPECT_TRUE(eie(o.ctx));
        EXPECT_EQ(harness::own_cycles(kKick, kKick, kVif1Handler, s).own, 7u + 1u + 7u + 2u + 4u);
      }
    }
  }
}

// ---- the handlers -----------------------------------------------------------------------------

struct HandlerCase {
  const char* what;
  u32 handler;
  // The channel number the handler receives in a0, 1 for VIF1 and 2 for GIF, and not a register
  // address as in `starts`.
  u64 channel;
  Record before;
  // The handler's own counter after the call. The test does not use it when `channel` belongs to
  // the other handler, and expects the old count instead.
  u8 count_after;
  std::vector<u32> starts;  // channels whose chains start
  bool disables;            // iDisableDmac of its channel
  bool enables;             // EI at the common tail
};

TEST_F(Stages, HandlersCountCompletionsAndStartTheNextChains) {
  // `before` holds the count ahead of the interrupt; the gates see it one higher. In the second
  // case VIF1 goes from 1 to 2, which releases the pending GIF chain and, with two GIF completions
  // in mode 4, the third VIF1 chain, so `armed` falls from 2 to 0. A count of 3 or more, or one
  // that wraps to 0, turns the channel off.
  const HandlerCase cases[] = {
      {"VIF1 1: the second VIF1 chain", kVif1Handler, 1, {0, 1, 0, 0, 2}, 1, {kVif1}, false, true},
      {"VIF1 2: the first GIF chain, the third VIF1 chain", kVif1Handler, 1, {1, 2, 1, 2, 4}, 2, {kGif, kVif1}, false,
       true},
      {"VIF1 2 in mode 3: the GIF chain only", kVif1Handler, 1, {1, 2, 1, 2, 3}, 2, {kGif}, false, true},
      {"VIF1 3: the second GIF chain, then disabled", kVif1Handler, 1, {0, 1, 2, 0, 6}, 3, {kGif}, true, true},
      {"VIF1 4: disabled only", kVif1Handler, 1, {0, 1, 3, 3, 6}, 4, {}, true, true},
      {"VIF1 5: disabled only", kVif1Handler, 1, {0, 1, 4, 3, 6}, 5, {}, true, true},
      {"VIF1 255 + 1 = 0: disabled", kVif1Handler, 1, {0, 1, 255, 3, 6}, 0, {}, true, true},
      {"VIF1 handler for channel 2", kVif1Handler, 2, {0, 1, 0, 0, 2}, 0, {}, false, false},
      {"GIF 1: the first VIF1 chain", kGifHandler, 2, {0, 1, 0, 0, 1}, 1, {kVif1}, false, true},
      {"GIF 2: the third VIF1 chain", kGifHandler, 2, {0, 1, 2, 1, 4}, 2, {kVif1}, false, true},
      {"GIF 2 in mode 3: nothing", kGifHandler, 2, {0, 1, 2, 1, 3}, 2, {}, false, true},
      {"GIF 3: disabled", kGifHandler, 2, {0, 1, 2, 2, 6}, 3, {}, true, true},
      {"GIF 255 + 1 = 0: disabled", kGifHandler, 2, {0, 1, 2, 255, 6}, 0, {}, true, true},
      {"GIF handler for channel 1", kGifHandler, 1, {0, 1, 0, 0, 1}, 0, {}, false, false},
  };
  for (const HandlerCase& k : cases) {
    SCOPED_TRACE(k.what);
    const bool vif1_handler = k.handler == kVif1Handler;
    auto init = [&](EeContext& c) {
      put_record(k.before);
      // Mode 6 reads the second GIF chain's tag as given.
      wr32(kSeq + 0x18, kTags + 0x60);
      // Interrupts are off on entry, so finding them on afterwards can only be the handler's own
      // EI. A call for the other channel has to leave them off.
      ee_set_eie(c, false);
      c.gpr[a0].lo = k.channel;
    };
    const harness::Setup s = setup(init, kWrites);
    ASSERT_TRUE(harness::same_in_all_modes(k.handler, s));
    const u64 vif1 = dmac_start_count(1), gif = dmac_start_count(2);
    const harness::Outcome o = plain(k.handler, s);
    ASSERT_TRUE(o.finished);
    u32 want_vif1 = 0, want_gif = 0;
    for (u32 ch : k.starts) (ch == kVif1 ? want_vif1 : want_gif) += 1;
    EXPECT_EQ(dmac_start_count(1) - vif1, want_vif1);
    EXPECT_EQ(dmac_start_count(2) - gif, want_gif);
    const Record after = record();
    const bool own = k.channel == (vif1_handler ? 1u : 2u);
    EXPECT_EQ(vif1_handler ? after.vif1 : after.gif, own ? k.count_after : (vif1_handler ? k.before.vif1 : k.before.gif));
    // One is taken off for each chain started, so the length of `starts` also gives the change in
    // `armed`.
    EXPECT_EQ(after.armed, static_cast<u8>(k.before.armed - k.starts.size()));
    if (k.disables) {
      ASSERT_EQ(o.calls.size(), 1u);
      EXPECT_EQ(o.calls[0].target, kIDisableDmac);
      // The stub is given the channel's number, the same one the handler was called with.
      EXPECT_EQ(o.calls[0].a[0], vif1_handler ? 1u : 2u);
    } else {
      EXPECT_TRUE(o.calls.empty());
    }
    EXPECT_EQ(eie(o.ctx), k.enables);
    EXPECT_EQ(o.ctx.gpr[v0].lo, 0u);
    EXPECT_EQ(o.ctx.gpr[sp].lo, kSp);
  }
}

// ---- the entry sweep ----------------------------------------------------------------------

TEST_F(Stages, TheEntrySweepEndsFromEveryEntry) {
  testsupport::StderrCapture quiet;  // entries 0 and N + 1, the ring packet's miss
  const std::vector<u32> mine = harness::entries_in<L>(
      {{kMode2, 0x35DC20}, {kMode4, 0x35DEF0}, {kVif1a, kGif2}, {kKick, 0x35E370}});
  // Pins the number of entries at 31, so a range that stops covering a routine fails here and does
  // not just shrink the sweep.
  EXPECT_EQ(mine.size() - 1, 4u + 6u + 8u + 13u);
  harness::Setup s = setup(
      [](EeContext& c) {
        // With every count at 1 and mode 6 the bytes suit entries in the middle of a routine too.
        // The scripted address below is 0x20 lower than in the whole-stage test (kSp - 0x70
        // against kSp - 0x50), in step with the 0x20 bytes of frame passed to setup().
        put_record({1, 1, 1, 1, 6});
        // Mode 2's ring packet: the template copy scripted, room to spare.
        harness::script(0x398718, {0, 0, {{ps2::ee_ram + kSp - 0x70, {0x10, 0x01, 0x00, 0x70}}}});
        ee_store32(0x70000010, 0x100);
        sweep_registers(c, kSeq);
      },
      kWrites + Spans{{0x70000000, 0x20}, {0x70000100, 0x10}} + channel(kFromSpr, {kSadr, kQwc, kChcr}), 0x20);
  // Bounds each run, since an entry inside a loop can begin with registers that the loop's head
  // never prepared.
  s.max_dispatches = 200;
  EXPECT_TRUE(harness::no_failures(harness::sweep_entries<L>(mine, s)));
}

}  // namespace
