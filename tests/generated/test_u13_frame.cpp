// The DMA sequence of unit 0x35C000 on the whole machine: the real kernel
// (the wrappers of units 0x3FC000 and 0x400000 make its AddDmacHandler,
// DisableDmac, EnableDmac and iDisableDmac calls), the real DMA controller,
// VIF1 and GIF, and the channel routines of unit 0x340000. Completion
// interrupts are delivered where the run loop would take them: at the
// labels the translated code passes, whenever Status enables them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dmac/dmac.h"
#include "generated/helpers/ee_memory.h"
#include "kernel/interrupts.h"
#include "kernel/kernel_state.h"
#include "runtime/cop.h"
#include "tests/generated/u11_machine.h"
#include "tests/generated/u13_dma_fixture.h"
#include "tests/generated/unit_test.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace unit_test;
using namespace u13_dma;

constexpr u32 kInit = 0x35E400, kBegin = 0x35D790, kSeqEnd = 0x35DEF0;
constexpr u32 kVif1Handler = 0x35E228, kGifHandler = 0x35E2E8;

// Every label may take a pending DMAC interrupt, as a budget check would.
std::vector<u32> g_handlers_run;
void (*g_saved_probe)(EeContext&, u32) = nullptr;
void delivering_probe(EeContext& c, u32 addr) {
  g_saved_probe(c, addr);
  if (addr == kVif1Handler || addr == kGifHandler) g_handlers_run.push_back(addr);
  if (!ps2::kernel::in_handler() && ps2::hw::dmac_pending() != 0) ps2::kernel::deliver(c);
}

const Spans kMachineWrites =
    Spans{{kSeq, 0x28}, {0x70000000, 0x20}, {0x70000100, 0x10}, {kDCtrl, 4}, {kDStat, 4}, {kDPcr, 4},
          {kDRbsr, 4},  {kDRbor, 4},        {kDEnableW, 4}} +
    channel(kVif0, {kChcr}) + channel(kVif1, {kTadr, kQwc, kChcr}) + channel(kGif, {kTadr, kQwc, kChcr}) +
    channel(kToSpr, {kMadr, kSadr, kQwc, kChcr}) + channel(kFromSpr, {kMadr});

class Frame : public DmaTest {
 protected:
  void SetUp() override {
    DmaTest::SetUp();
    EeContext& c = ps2::live_context;
    u11_machine::fresh_machine(c, {.gs = u11_machine::Gs::reset, .dma = true, .sp = kSp});
    clear_devices();
    c.cop0[kCop0Status] = kStatusEie | 1;  // interrupts on, as on the game's thread
    g_handlers_run.clear();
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

}  // namespace
