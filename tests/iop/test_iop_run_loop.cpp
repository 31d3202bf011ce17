// The IOP catch-up loop: EE-to-IOP cycle conversion, slices cut by events,
// masked rounds, idle jumps and the idle test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/interrupts.h"
#include "iop/iop_run.h"
#include "iop/threads.h"
#include "tests/iop/iop_guest.h"

namespace {

using namespace iopguest;

// Events, slices and interrupts all write to this one log, so its order is the order in which they
// ran.
std::vector<std::string> g_log;

// Writes kind, first argument and clock, as in "E11:7@100".
void log_event(const IopEventArgs& e) {
  g_log.push_back("E" + std::to_string(e.kind) + ":" + std::to_string(e.a) + "@" +
                  std::to_string(iop_now()));
}

// The handler of a=1 adds a=4 for a time already past.
void log_and_schedule(const IopEventArgs& e) {
  log_event(e);
  if (e.a == 1) iop_schedule_event(90, IopEventArgs{kIopEventSifCall, 4, 0, 0, 0});
}

// One line per slice: a trap sees the clock at the start of its slice.
u32 slice_logger(const std::string& tag) {
  // The trap returns to the guest loop, so it fires many times in one slice.
  return host("slice-" + tag, [tag](ps2::iop::Cpu&) {
    const std::string line = tag + "@" + std::to_string(iop_now());
    // The clock stands still during a slice, so repeated traps give the same line and only the
    // first is kept.
    if (g_log.empty() || g_log.back() != line) g_log.push_back(line);
  });
}

class RunLoop : public IopFixture {
 protected:
  void SetUp() override {
    IopFixture::SetUp();
    g_log.clear();
    // Every kind from 1 up gets the logger; a test that needs another handler replaces it
    // afterwards.
    for (u32 kind = 1; kind < kIopEventKinds; ++kind) iop_set_event_handler(kind, log_event);
  }
};

TEST(IopUsec, ConvertsToWholeCycles) {
  // One microsecond is 36.864 cycles and the fraction is dropped: 50 give 1843.2, stored as 1843.
  const struct {
    u64 usec, cycles;
  } cases[] = {{0, 0}, {1, 36}, {50, 1843}, {400, 14745}, {1000, 36864}, {1'000'000, 36'864'000}};
  for (const auto& c : cases) EXPECT_EQ(iop_usec_to_cycles(c.usec), c.cycles) << c.usec;
}

TEST_F(RunLoop, EeCyclesCarryTheirRemainder) {
  // Seven EE cycles are less than one IOP cycle, so the clock stays put and the remainder waits
  // for the next call.
  iop_run(7);
  EXPECT_EQ(iop_clock.target, 0u);
  EXPECT_EQ(iop_clock.remainder, 7u);
  EXPECT_EQ(iop_now(), 0u);
  iop_run(1);
  EXPECT_EQ(iop_clock.target, 1u);
  EXPECT_EQ(iop_clock.remainder, 0u);
  EXPECT_EQ(iop_now(), 1u);
  // 43 EE cycles add five IOP cycles to the target and leave 3 over.
  iop_run(8 * 5 + 3);
  EXPECT_EQ(iop_clock.target, 6u);
  EXPECT_EQ(iop_clock.remainder, 3u);
}

TEST_F(RunLoop, BusyThreadRunsSlicesOf512) {
  loop_calling(0x40000, slice_logger("S"));
  thread_at(0x40000, 10);
  // 2000 is three slices of 512 and one of 464.
  iop_run(2000 * 8);
  EXPECT_EQ(g_log, (std::vector<std::string>{"S@0", "S@512", "S@1024", "S@1536"}));
  EXPECT_EQ(iop_now(), 2000u);
  // The last slice was cut to 464 by the target; the next one starts there.
  iop_run(600 * 8);
  EXPECT_EQ(g_log,
            (std::vector<std::string>{"S@0", "S@512", "S@1024", "S@1536", "S@2000", "S@2512"}));
  EXPECT_EQ(iop_now(), 2600u);
}

TEST_F(RunLoop, EventCutsTheSliceAndRunsBeforeTheNext) {
  loop_calling(0x40000, slice_logger("S"));
  thread_at(0x40000, 10);
  // Ends the first slice at 100 instead of 512. The next slice is a full one again, from 100 to
  // 612.
  iop_schedule_event(100, IopEventArgs{kIopEventSifCall, 7, 0, 0, 0});
  iop_run(1000 * 8);
  EXPECT_EQ(g_log, (std::vector<std::string>{"S@0", "E11:7@100", "S@100", "S@612"}));
  EXPECT_EQ(iop_now(), 1000u);
}

TEST_F(RunLoop, EqualTimesRunInSchedulingOrderWithLateAdditionsInTheSameStep) {
  iop_set_event_handler(kIopEventSifCall, log_and_schedule);
  loop_calling(0x40000, slice_logger("S"));
  thread_at(0x40000, 10);
  // Event 1 adds event 4 for time 90, which sorts ahead of event 2 still waiting at 100. The order
  // is therefore 1, 4, 2, all before the guest runs again at 100.
  iop_schedule_event(100, IopEventArgs{kIopEventSifCall, 1, 0, 0, 0});
  iop_schedule_event(100, IopEventArgs{kIopEventSifCall, 2, 0, 0, 0});
  iop_schedule_event(50, IopEventArgs{kIopEventSifCall, 3, 0, 0, 0});
  iop_run(200 * 8);
  EXPECT_EQ(g_log, (std::vector<std::string>{"S@0", "E11:3@50", "S@50", "E11:1@100", "E11:4@100",
                                             "E11:2@100", "S@100"}));
}

TEST_F(RunLoop, MaskedRoundRunsOnlyDeviceEventsAndNeitherDeliversNorSwitches) {
  put(0x40000, {j(0x40000), kNop});
  const i32 a = thread_at(0x40000, 10);
  // One cycle makes the thread current before interrupts are masked; afterwards no switch would
  // take place.
  iop_run(8);
  ASSERT_EQ(iop_sched.current, a);
  iop_set_intr_disabled(true);

  // Due at 40: the SPU2 batch and the DMA completion run, the read
  // completions wait and come back in the order they were due.
  iop_schedule_event(50, IopEventArgs{kIopEventCdvdRead, 1, 0, 0, 0});
  iop_schedule_event(40, IopEventArgs{kIopEventSpu2Batch, 0, 0, 0, 0});
  iop_schedule_event(40, IopEventArgs{kIopEventDma, 4, 0, 0, 0});
  iop_schedule_event(40, IopEventArgs{kIopEventCdvdRead, 2, 0, 0, 0});
  // An interrupt pending with a handler, and a more urgent thread ready.
  put(0x41000, {host("irq", [](ps2::iop::Cpu& cpu) {
        g_log.push_back("I@" + std::to_string(iop_now()));
        cpu.gpr[ps2::iop::kV0] = 1;
      })});
  iop_register_intr(kIopLineVblankStart, 0x41000, 0, 0);
  iop_intc_enable(kIopLineVblankStart, true);
  iop_intc_raise(kIopLineVblankStart);
  loop_calling(0x42000, slice_logger("B"));
  const i32 b = thread_at(0x42000, 5);

  // Brings the clock to 200, past every due time, with interrupts still masked.
  iop_run(199 * 8);
  EXPECT_EQ(g_log, (std::vector<std::string>{"E5:0@40", "E6:4@40"}));
  EXPECT_EQ(iop_sched.current, a);
  EXPECT_EQ(iop_now(), 200u);
  // The two read completions are back in the queue, and the interrupt below is still pending.
  ASSERT_EQ(iop_clock.heap.size(), 2u);
  EXPECT_EQ(iop_intc_next(), static_cast<i32>(kIopLineVblankStart));

  iop_set_intr_disabled(false);
  iop_run(10 * 8);
  // On unmasking, the kept events run first, 2 (due at 40) before 1 (due at 50), then the
  // interrupt, then the switch to the more urgent thread. All of it happens at cycle 200, before
  // any guest slice.
  EXPECT_EQ(g_log, (std::vector<std::string>{"E5:0@40", "E6:4@40", "E7:2@200", "E7:1@200", "I@200",
                                             "B@200"}));
  EXPECT_EQ(iop_sched.current, b);
  EXPECT_EQ(thread(a).status, kIopThreadReady);
}

TEST_F(RunLoop, KeptAsideEventsKeepTheirSequence) {
  put(0x40000, {j(0x40000), kNop});
  thread_at(0x40000, 10);
  iop_run(8);
  iop_set_intr_disabled(true);
  iop_schedule_event(20, IopEventArgs{kIopEventCdvdRead, 1, 0, 0, 0});
  // Holds the number of the event just scheduled, since the counter moves by one per event.
  const u64 first_sequence = iop_clock.sequence;
  iop_schedule_event(20, IopEventArgs{kIopEventCdvdRead, 2, 0, 0, 0});
  iop_run(49 * 8);
  // Putting events aside and back must not hand out new numbers: with equal times the sequence
  // alone decides their order.
  EXPECT_EQ(iop_clock.sequence, first_sequence + 1);
  const std::vector<IopEvent> pending = iop_events_in_order();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].a, 1u);
  EXPECT_EQ(pending[0].sequence, first_sequence);
  EXPECT_EQ(pending[1].a, 2u);
  EXPECT_EQ(pending[1].sequence, first_sequence + 1);
  EXPECT_TRUE(g_log.empty());
}

TEST_F(RunLoop, IdleClockJumpsToTheNextEventThenToTheTarget) {
  iop_schedule_event(10'000, IopEventArgs{kIopEventSifRpcEnd, 3, 0, 0, 0});
  // With no thread to run, the clock goes straight to 10000, runs the event and then jumps to the
  // target.
  iop_run(50'000 * 8);
  EXPECT_EQ(g_log, (std::vector<std::string>{"E12:3@10000"}));
  EXPECT_EQ(iop_now(), 50'000u);
  iop_run(100 * 8);
  EXPECT_EQ(iop_now(), 50'100u);
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(RunLoop, EventAtOrBeforeTheClockRunsAtTheNextRound) {
  iop_run(500 * 8);
  iop_schedule_event(100, IopEventArgs{kIopEventSifRpcEnd, 1, 0, 0, 0});
  iop_run(8);
  // The due time of 100 has passed, and the clock does not go back: the handler sees 500.
  EXPECT_EQ(g_log, (std::vector<std::string>{"E12:1@500"}));
}

TEST_F(RunLoop, SliceEndingAfterOneInstructionAdvancesTheClockByOne) {
  put(0x40000, {host("block", [](ps2::iop::Cpu& cpu) { iop_block(cpu, kIopWaitSleep, 0); })});
  // Priority 5 beats 10, so this thread runs first and blocks on its only instruction.
  const i32 a = thread_at(0x40000, 5);
  loop_calling(0x42000, slice_logger("B"));
  thread_at(0x42000, 10);
  iop_run(100 * 8);
  ASSERT_FALSE(g_log.empty());
  // Only the executed instruction is charged. Charging the whole slice would start B at 100.
  EXPECT_EQ(g_log.front(), "B@1");
  EXPECT_EQ(thread(a).status, kIopThreadWait);
  EXPECT_EQ(iop_now(), 100u);
}

TEST_F(RunLoop, IdleOnlyWithoutCurrentThreadAndEvents) {
  EXPECT_TRUE(iop_idle());
  iop_schedule_event(50, IopEventArgs{kIopEventSifRpcEnd, 0, 0, 0, 0});
  EXPECT_FALSE(iop_idle());
  iop_run(100 * 8);
  EXPECT_TRUE(iop_idle());

  // A thread that blocks at the target's last cycle is still current.
  put(0x40000, {host("block", [](ps2::iop::Cpu& cpu) { iop_block(cpu, kIopWaitSleep, 0); })});
  const i32 a = thread_at(0x40000, 5);
  // The single cycle is used up by the blocking trap, and the loop ends at its target before
  // switching threads.
  iop_run(8);
  ASSERT_EQ(iop_sched.current, a);
  ASSERT_EQ(thread(a).status, kIopThreadWait);
  EXPECT_FALSE(iop_idle());
  // The next round makes the switch, and with nothing ready the current thread becomes 0.
  iop_run(8);
  EXPECT_EQ(iop_sched.current, 0);
  EXPECT_TRUE(iop_idle());
}

TEST_F(RunLoop, DroppedWhenAKindHasNoHandler) {
  iop_set_event_handler(kIopEventSifRpcEnd, nullptr);
  iop_schedule_event(10, IopEventArgs{kIopEventSifRpcEnd, 0, 0, 0, 0});
  iop_schedule_event(20, IopEventArgs{40, 0, 0, 0, 0});
  iop_run(100 * 8);
  EXPECT_TRUE(g_log.empty());
  // Events without a handler still leave the queue, so they neither hold up the clock nor keep the
  // IOP from being idle.
  EXPECT_TRUE(iop_clock.heap.empty());
  EXPECT_EQ(iop_now(), 100u);
}

}  // namespace
