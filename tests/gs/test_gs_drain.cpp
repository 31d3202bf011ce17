/*
 * Exercises drain_commands, the consuming end of the GS command ring. Tests post commands directly
 * or through GS calls, mostly drain them on the same thread, and then look at the registers,
 * memory or counters the commands changed. The result tells why a call ended: the ring ran empty,
 * a present was handed to the callback, or the time budget was used up. One test drains on a
 * second thread, to pass an error back to the thread that asked for a state section.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gs/command_ring.h"
#include "gs/display.h"
#include "gs/gs.h"
#include "gs/gs_state.h"
#include "gs/local_memory.h"
#include "gs/ring_consumer.h"
#include "gs/transfer.h"
#include "hw/hw.h"
#include "state/stream.h"

namespace {
std::atomic<int> raises{0};
void count_raise(u32) { raises.fetch_add(1); }
}  // namespace

namespace {

namespace gs = ps2::gs;
using gs::DisplayRegs;

class GsDrain : public ::testing::Test {
 protected:
  void SetUp() override {
    gs::init();
    // While a ring exists, calls such as gs::reset and gs::on_vblank post commands for the
    // consumer, which most of these tests depend on.
    gs::init_gs_ring();
    ps2::hw::intc_raise_observer = count_raise;
    raises = 0;
  }
  static ps2::Rendered drain(double budget = 8.0) {
    return gs::drain_commands([this_frames = &frames](const DisplayRegs& r) {
      this_frames->push_back(r);
    }, budget);
  }
  static void post(RingCommand c, i32 a0 = 0, i32 a1 = 0, const void* p = nullptr, u32 n = 0) {
    gs_ring.post(c, a0, a1, p, n);
  }
  static inline std::vector<DisplayRegs> frames;
};

TEST_F(GsDrain, EmptyRingReturnsAtOnce) {
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_EQ(ps2::gs::presents_finished(), 0u);
}

// A present ends the call even with more records waiting: the first call stops after a, the second
// delivers b and the third finds nothing.
TEST_F(GsDrain, EachPresentEndsACall) {
  DisplayRegs a{}, b{};
  a.pmode = 1;
  b.pmode = 2;
  post(RingCommand::Present, 0, 0, &a, sizeof a);
  post(RingCommand::Present, 0, 0, &b, sizeof b);
  EXPECT_EQ(drain(), ps2::Rendered::Presented);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].pmode, 1u);
  EXPECT_EQ(gs::presents_finished(), 1u);
  EXPECT_EQ(gs_ring.consume_count(), 1u) << "the present is released before the call returns";
  EXPECT_EQ(drain(), ps2::Rendered::Presented);
  EXPECT_EQ(frames.at(1).pmode, 2u);
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_EQ(gs::presents_finished(), 2u);
}

TEST_F(GsDrain, BudgetIsTestedBeforeEveryEighthRecord) {
  for (int i = 0; i < 20; ++i) post(RingCommand::Fence);  // not the render thread's
  const u32 before = gs_ring.consume_count();
  // A budget of zero is spent from the start, but the clock is first looked at before record 8, so
  // seven records go through. The second call takes the other 13.
  EXPECT_EQ(drain(0.0), ps2::Rendered::Budget);
  EXPECT_EQ(gs_ring.consume_count() - before, 7u);
  EXPECT_EQ(drain(1e9), ps2::Rendered::Empty);
  EXPECT_EQ(gs_ring.consume_count() - before, 20u);
  EXPECT_EQ(thread_role(), 2);
}

TEST_F(GsDrain, UnknownCommandsAreReleased) {
  gs_ring.post(99, 1, 2, nullptr, 0);
  const u32 payload[4] = {1, 2, 3, 4};
  // Skipping an unknown record must step over its payload too, or the next header would be read
  // from the middle of this data.
  gs_ring.post(77, 0, 0, payload, sizeof payload);
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_TRUE(gs_ring.empty());
}

// Fails every transfer after the section tag.
class FailingStream final : public ps2::state::Stream {
 public:
  FailingStream() : Stream(true) {}
  void io(void*, std::size_t) override {
    // The first call passes and later ones throw. A test that sets calls to 1 beforehand makes the
    // first transfer throw as well.
    if (calls++ > 0) throw std::runtime_error("disk on fire");
  }
  // The largest value keeps a length check from failing before io does.
  std::size_t remaining() const override { return SIZE_MAX; }
  int calls = 0;
};

TEST_F(GsDrain, AFailingStateSectionStillCountsAndCarriesItsText) {
  FailingStream s;
  s.calls = 1;
  ps2::state::Stream* p = &s;
  const u32 before = gs::state_sections_done.load();
  // The payload is the address of the stream, not its contents, so s has to outlive the drain.
  post(RingCommand::GsState, 0, 0, &p, sizeof p);
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  // A failed section is counted like a finished one, so that a thread waiting on the counter can
  // go on and pick up the error text.
  EXPECT_EQ(gs::state_sections_done.load(), before + 1);
  EXPECT_EQ(gs::take_state_error(), "disk on fire");
}

TEST_F(GsDrain, TheEmulationThreadRaisesTheRenderThreadsError) {
  std::atomic<bool> stop{false};
  std::thread render([&] {
    // Stands in for the render thread: drains until stopped and sleeps on the ring when it is
    // empty.
    while (!stop.load()) {
      if (drain() == ps2::Rendered::Empty) gs_ring.wait(2);
    }
  });
  FailingStream s;
  try {
    // The stream throws on the other thread, yet the exception has to surface here with the same
    // text.
    gs::serialize_section(s);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "disk on fire");
  }
  // The next section starts without the old error.
  ps2::state::Writer w;
  w.version = 7;
  EXPECT_NO_THROW(gs::serialize_section(w));
  // The section holds all of local memory plus the registers, so it must be larger than that
  // memory.
  EXPECT_GT(w.buffer.size(), gs::kLocalMemorySize);
  stop = true;
  // The flag is set before the wake, so a consumer asleep in wait sees it as soon as it returns.
  gs_ring.wake();
  render.join();
}

TEST_F(GsDrain, EventRegistersAreIgnoredOnTheRenderThread) {
  const u64 csr = gs::read_priv(gs::kCsrAddr);
  // The high word is the write mask and the low word the ID. With a full mask, acting on this
  // would leave 5 in SIGLBLID, which must read 0.
  gs::write_reg(gs::kSIGNAL, 0xFFFFFFFF00000005ull);
  gs::write_reg(gs::kFINISH, 0);
  gs::write_reg(gs::kLABEL, 0xFFFFFFFF00000007ull);
  EXPECT_EQ(gs::read_priv(gs::kCsrAddr), csr);
  EXPECT_EQ(gs::read_priv(gs::kSiglblidAddr), 0u);
  EXPECT_EQ(raises.load(), 0);
  EXPECT_EQ(gs::write_count(gs::kSIGNAL), 1u) << "still counted";
}

TEST_F(GsDrain, VblankIsPostedAndToggledOnTheEmulationThread) {
  const u64 field = (gs::read_priv(gs::kCsrAddr) >> 13) & 1;
  gs::on_vblank(true);
  // Bit 13 of CSR is FIELD. It flips at once on the calling thread, before the posted command is
  // drained.
  EXPECT_EQ((gs::read_priv(gs::kCsrAddr) >> 13) & 1, field ^ 1);
  RingHeader h;
  const u8* payload = nullptr;
  // Peeking leaves the record in the ring, so the drain below still consumes it.
  ASSERT_TRUE(gs_ring.peek(h, payload));
  EXPECT_EQ(h.command, static_cast<i32>(RingCommand::Vblank));
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
}

// The CSR reset clears the drawing registers but keeps the CLUT and local memory, while gs::reset
// clears those as well. Either way the drawing registers hold their old values until the drain,
// and the privileged DISPLAY register survives both.
TEST_F(GsDrain, ResetsTravelAsCommands) {
  gs::regs.prim = 5;
  gs::regs.clut[3] = 0x1234;
  gs::local_memory()[100] = 9;
  gs::priv_regs.display[0] = 0xABC;
  gs::write_priv(gs::kCsrAddr, 1u << 9);  // CSR RESET
  EXPECT_EQ(gs::regs.prim, 5u) << "the render thread clears the registers";
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_EQ(gs::regs.prim, 0u);
  EXPECT_EQ(gs::regs.clut[3], 0x1234u);
  EXPECT_EQ(gs::local_memory()[100], 9);

  gs::regs.prim = 6;
  gs::reset();
  // FIELD is masked out, so the comparison holds for either field.
  EXPECT_EQ(gs::read_priv(gs::kCsrAddr) & ~(u64{1} << 13), gs::kCsrAfterReset);
  EXPECT_EQ(gs::read_priv(gs::kImrAddr), gs::kImrAfterReset);
  EXPECT_EQ(gs::regs.prim, 6u);
  RingHeader h;
  const u8* payload = nullptr;
  ASSERT_TRUE(gs_ring.peek(h, payload));
  EXPECT_EQ(h.command, static_cast<i32>(RingCommand::GsReset));
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_EQ(gs::regs.prim, 0u);
  EXPECT_EQ(gs::regs.clut[3], 0u);
  EXPECT_EQ(gs::local_memory()[100], 0);
  EXPECT_EQ(gs::primitive_count(), 0u);
  EXPECT_EQ(gs::priv_regs.display[0], 0xABCu);
}

TEST_F(GsDrain, GifPacketsAreDecodedHere) {
  // GIFtag: NLOOP 1, EOP, PACKED, NREG 1, descriptor A+D (0xE).
  const u64 tag_lo = 1 | (u64{1} << 15) | (u64{1} << 60);
  // The tag comes first, then one A+D quadword: the value in its low half and the register number
  // in its high half.
  const u64 qw[4] = {tag_lo, 0xE, 0x0000000000001234ull, gs::kFRAME_1};
  post(RingCommand::GifPacket, 3, 2, qw, sizeof qw);
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_EQ(gs::regs.ctx[0].frame, 0x1234u);
}

TEST_F(GsDrain, AFifoReadWithoutADestinationStillWakesTheReader) {
  // Compared with its earlier value because the counter is global and may already have advanced.
  const u32 before = gs::fifo_reads_done.load();
  post(RingCommand::FifoRead, 4, 0);
  EXPECT_EQ(drain(), ps2::Rendered::Empty);
  EXPECT_EQ(gs::fifo_reads_done.load(), before + 1);
}

}  // namespace
