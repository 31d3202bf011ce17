// The DMA sequence of unit 0x35C000 on the whole machine: the real kernel
// (the wrappers of units 0x3FC000 and 0x400000 make its AddDmacHandler,
// DisableDmac, EnableDmac and iDisableDmac calls), the real DMA controller,
// VIF1 and GIF, and the channel routines of unit 0x340000. Completion
// interrupts are delivered where the run loop would take them: at the
// labels the translated code passes, whenever Status enables them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "dmac/dmac.h"
#include "gs/gif.h"
#include "generated/helpers/ee_memory.h"
#include "kernel/interrupts.h"
#include "kernel/kernel_state.h"
#include "runtime/cop.h"
#include "tests/generated/common/fresh_machine.h"
#include "tests/generated/common/dma_fixture.h"
#include "tests/generated/common/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u13_dma;

constexpr u32 kInit = 0x35E400, kBegin = 0x35D790, kSeqEnd = 0x35DEF0, kMode2 = 0x35DB90, kGifRing = 0x35DC58,
              kMode4 = 0x35DDE0, kMode5 = 0x35DE68;
constexpr u32 kVif1Handler = 0x35E228, kGifHandler = 0x35E2E8;

// Every label may take a pending DMAC interrupt, as a budget check would.
// `g_feed` runs once, the first time the label `g_feed_at` is reached.
std::vector<u32> g_handlers_run;
void (*g_saved_probe)(EeContext&, u32) = nullptr;
u32 g_feed_at = 0;
std::function<void()> g_feed;
void delivering_probe(EeContext& c, u32 addr) {
  g_saved_probe(c, addr);
  if (addr == kVif1Handler || addr == kGifHandler) g_handlers_run.push_back(addr);
  if (addr == g_feed_at && g_feed) std::exchange(g_feed, nullptr)();
  if (!ps2::kernel::in_handler() && ps2::hw::dmac_pending() != 0) ps2::kernel::deliver(c);
}

// fromSPR fills the ring as the game's producers do: `qwords` quadwords from
// the scratchpad at 0x70002000, which the test has written.
void produce(u32 qwords) {
  dmac_write_reg(kFromSpr + kSadr, 0x2000);
  dmac_write_reg(kFromSpr + kQwc, qwords);
  dmac_write_reg(kFromSpr, 0x100);
}
void put_spr(u32 q, u32 w0, u32 w1 = 0) {
  ee_store32(0x70002000 + 16 * q, w0);
  ee_store32(0x70002004 + 16 * q, w1);
  ee_store32(0x70002008 + 16 * q, 0);
  ee_store32(0x7000200C + 16 * q, 0);
}

const Spans kMachineWrites =
    Spans{{kSeq, 0x28}, {0x70000000, 0x20}, {0x70000100, 0x10}, {kDCtrl, 4}, {kDStat, 4}, {kDPcr, 4},
          {kDRbsr, 4},  {kDRbor, 4},        {kDEnableW, 4}} +
    channel(kVif0, {kChcr}) + channel(kVif1, {kTadr, kQwc, kChcr}) + channel(kGif, {kTadr, kQwc, kChcr}) +
    channel(kToSpr, {kMadr, kSadr, kQwc, kChcr}) + channel(kFromSpr, {kMadr, kSadr, kQwc, kChcr});

class Frame : public DmaTest {
 protected:
  void SetUp() override {
    DmaTest::SetUp();
    EeContext& c = ps2::live_context;
    u11_machine::fresh_machine(c, {.gs = u11_machine::Gs::reset, .dma = true, .sp = kSp});
    clear_devices();
    c.cop0[kCop0Status] = kStatusEie | 1;  // interrupts on, as on the game's thread
    g_handlers_run.clear();
    g_feed_at = 0;
    g_feed = nullptr;
    g_saved_probe = kit::probe_hook;
    kit::probe_hook = &delivering_probe;
  }
  void TearDown() override { kit::probe_hook = g_saved_probe; }
  // Runs the routine at `start` on the live machine to its return.
  static void call(u32 start, u64 arg = 0) {
    EeContext& c = ps2::live_context;
    c.gpr[a0].lo = arg;
    c.gpr[sp].lo = kSp;
    c.gpr[ra].lo = 0x1000;
    c.pc = start;
    harness::Outcome o;
    harness::drive(harness::Mode::plain, 100000, o, kMachineWrites);
    ASSERT_TRUE(o.finished) << std::hex << start;
  }
};

// Set up, begun, the first VIF1 chain armed in the ring; a GIF transfer of
// other code completes, and the interrupts run the GIF handler (count 1: the
// first VIF1 chain starts from the ring) and then the VIF1 handler (count 1:
// the second chain is not yet armed). The end closes the ring in mode 6.
TEST_F(Frame, CompletionInterruptsRunTheHandlersAndTheSequenceEnds) {
  call(kInit);
  const auto& handlers = ps2::kernel::kstate().dmac_handlers;
  ASSERT_EQ(handlers.size(), 2u);
  EXPECT_EQ(ram(kSeq)[4], 6u);

  call(kBegin, 0);
  EXPECT_EQ(ram(kSeq)[4], 1u);
  EXPECT_EQ(ram(kSeq)[1], 1u) << "the first VIF1 chain armed, not started (no GIF completion yet)";
  EXPECT_EQ(rd32(kSeq + 8), 0x300000u);

  // The ring's producer: an end tag and one quadword of VIF NOPs.
  wr32(0x300000, 0x70000001);
  for (u32 w = 1; w < 8; ++w) wr32(0x300000 + 4 * w, 0);
  dmac_write_reg(kFromSpr + kMadr, 0x300020);
  // Other code's GIF transfer: one GIFtag with EOP.
  wr32(0x104000, 0x8000);
  const u64 vif1 = dmac_start_count(1);
  dmac_write_reg(kGif + kMadr, 0x104000);
  dmac_write_reg(kGif + kQwc, 1);
  dmac_write_reg(kGif, 0x101);
  ASSERT_NE(ps2::hw::dmac_pending(), 0u);

  call(kSeqEnd);
  EXPECT_EQ(g_handlers_run, (std::vector<u32>{kGifHandler, kVif1Handler}));
  EXPECT_EQ(ram(kSeq)[3], 1u);
  EXPECT_EQ(ram(kSeq)[2], 1u);
  EXPECT_EQ(ram(kSeq)[1], 0u) << "every armed chain started";
  EXPECT_EQ(ram(kSeq)[4], 6u);
  EXPECT_EQ(dmac_start_count(1) - vif1, 1u);
  EXPECT_EQ(dmac_read_reg(kVif1) & 0x100u, 0u) << "the chain ended";
  EXPECT_EQ(dmac_read_reg(kDCtrl) & 0xCu, 0u) << "the MFIFO off";
  EXPECT_EQ(ps2::hw::dmac_pending(), 0u);
  EXPECT_NE(ps2::live_context.cop0[kCop0Status] & kStatusEie, 0u);
}

// One frame's sequence: init, begin, mode 2, the GIF ring, modes 4 and 5 and
// the end, the chains' data produced into the ring by fromSPR as each stage
// waits for it. A GIF transfer of other code completes first: the first
// VIF1 chain waits for a GIF completion.
TEST_F(Frame, OneFramesSequenceRunsEveryChainAndEndsIdle) {
  // Template 16 (game data): a fixture of no quadwords (refe, its halfword +2
  // cleared by the routine).
  harness::script(0x398718, {0, 0,
                             {{ps2::ee_scratchpad + 0x100, std::vector<u8>(16, 0)},
                              {ps2::ee_ram + kSp - 0x50, {0x10, 0x01, 0x00, 0x70}}}});
  const u64 gif_tags = gif_tag_count(3, 0);
  call(kInit);
  call(kBegin, 0);
  ee_store32(0x70000010, 0x100);  // room the producer noted
  // The first VIF1 chain in the ring: an end tag and a quadword of VIF NOPs.
  put_spr(0, 0x70000001);
  put_spr(1, 0);
  produce(2);
  wr32(0x104000, 0x8000);
  dmac_write_reg(kGif + kMadr, 0x104000);
  dmac_write_reg(kGif + kQwc, 1);
  dmac_write_reg(kGif, 0x101);
  call(kMode2);
  EXPECT_EQ(ram(kSeq)[4], 2u);
  // The GIF ring: its first chain (an end tag, a GIFtag with EOP) produced
  // while the ring opens, after the first GIF chain's start.
  call(kGifRing);
  EXPECT_EQ(ram(kSeq)[4], 3u);
  put_spr(0, 0x70000001);
  put_spr(1, 0x8000);
  produce(2);
  call(kMode4);
  EXPECT_EQ(ram(kSeq)[4], 4u);
  // The third VIF1 chain's data arrives while the end waits; the second GIF
  // chain's end tag is in RAM after it, where the drain reads it once the
  // MFIFO is off.
  g_feed_at = 0x35E618;
  g_feed = [] {
    put_spr(0, 0x70000001);
    put_spr(1, 0);
    produce(2);
  };
  call(kMode5);
  EXPECT_EQ(ram(kSeq)[4], 5u);
  wr32(rd32(kSeq + 0x18) + 0x20, 0x70000000);
  call(kSeqEnd);
  EXPECT_EQ(ram(kSeq)[1], 0u) << "every armed chain started";
  EXPECT_EQ(ram(kSeq)[4], 6u);
  // Completions in order: GIF 1 (the first VIF1 chain), VIF1 1, VIF1 2
  // (the second chain's end after the VIF1 ring's close), GIF 2, VIF1 3 (the
  // second GIF chain, then channel 1 disabled), GIF 3 (channel 2 disabled).
  EXPECT_EQ(g_handlers_run, (std::vector<u32>{kGifHandler, kVif1Handler, kVif1Handler, kGifHandler, kVif1Handler,
                                              kGifHandler}));
  EXPECT_EQ(ram(kSeq)[2], 3u);
  EXPECT_EQ(ram(kSeq)[3], 3u);
  EXPECT_EQ(ps2::hw::dstat_read() & 0x60000u, 0u) << "both channels' interrupts disabled";
  EXPECT_EQ(dmac_read_reg(kVif1) & 0x100u, 0u);
  EXPECT_EQ(dmac_read_reg(kGif) & 0x100u, 0u);
  EXPECT_EQ(dmac_read_reg(kDCtrl) & 0xCu, 0u) << "the MFIFO off";
  // Other code's GIFtag and the first GIF chain's; the second GIF chain
  // starts where the third VIF1 chain did (nothing was produced between
  // modes 4 and 5), so the GIF reads that chain's zero quadword as a GIFtag.
  EXPECT_EQ(gif_tag_count(3, 0) - gif_tags, 3u);
  EXPECT_EQ(ps2::hw::dmac_pending(), 0u);
}

}  // namespace
