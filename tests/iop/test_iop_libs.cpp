/*
 * Calls the vblank, timrman, dmacman and heaplib exports from the host by loading the guest
 * registers and dispatching the handler, with no guest code in between. Results are checked twice,
 * in v0 and in the emulator's own state: handler and waiter lists, timer records, queued events,
 * DMA registers and heap maps. Each test begins with a reset, so ids, addresses and clock values
 * can be written as constants. Time moves through iop_run, which takes EE cycles, eight to one IOP
 * cycle. The last test instead loads a built module and lets guest code make the calls.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "iop/boot.h"
#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/guest_call.h"
#include "iop/heap.h"
#include "iop/hle.h"
#include "iop/iop_run.h"
#include "iop/kernel/dmacman.h"
#include "iop/kernel/heaplib.h"
#include "iop/kernel/timrman.h"
#include "iop/kernel/vblank.h"
#include "iop/loader.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "tests/iop/irx_build.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kRa;
using ps2::iop::kSp;
using ps2::iop::kV0;
using testsupport::StderrCapture;

class IopLibs : public ::testing::Test {
 protected:
  void SetUp() override {
    // Several tests compare captured stderr line for line, so trace output has to be off.
    iop_set_trace(false, false);
    iop_reset();
  }

  // Calls an export as a module's stub would; returns v0.
  static u32 call(const char* lib, u32 number, std::vector<u32> args = {}) {
    const i32 id = hle_lookup(lib, number);
    EXPECT_GE(id, 0) << lib << " #" << number;
    // EXPECT_GE records the failure but does not stop, so this return keeps a negative id from
    // being cast and dispatched.
    if (id < 0) return 0xDEADBEEF;
    // Registers for omitted arguments are not cleared; they keep what the previous call left
    // there.
    for (size_t i = 0; i < args.size() && i < 4; ++i) iop_cpu.gpr[kA0 + i] = args[i];
    if (args.size() > 4) {
      // The fifth argument on the guest stack.
      iop_cpu.gpr[kSp] = 0x1E000;
      // The MIPS o32 convention reserves 16 bytes at sp for the four register arguments, which
      // puts the fifth at sp + 16.
      iop_write32(0x1E000 + 16, args[4]);
    }
    iop_cpu.gpr[kRa] = iop_cpu.pc = 0x30000;
    iop_cpu.npc = 0x30004;
    // An export that fails to set v0 shows up as 0xDEADBEEF instead of passing on an older result.
    iop_cpu.gpr[kV0] = 0xDEADBEEF;
    hle_dispatch(iop_cpu, static_cast<u32>(id));
    return iop_cpu.gpr[kV0];
  }

  // A running thread, current, with the live registers its own.
  static i32 running_thread() {
    const i32 t = iop_create_thread(0x30000, 0x800, 10, 0, 0, 0);
    iop_start_thread(t, 0, 0);
    iop_sched.reschedule = false;
    // No guest code is running that could trigger the switch, so the scheduler is called directly
    // to make the thread current.
    iop_reschedule();
    return t;
  }

  // A guest function whose only instruction is the trap to `body`.
  static u32 guest_fn(u32 at, std::function<void(Cpu&)> body) {
    // The counter outlives each test, so every registration gets an export number of its own under
    // "test".
    static u32 n = 0;
    const u32 id = hle_register("test", n++, std::move(body));
    // The trap is opcode 0x3F in the top six bits with the handler id below it; id 5 gives
    // 0xFC000005.
    const u32 word = 0xFC000000u | id;
    // Copied straight into RAM, so `at` has to be a plain RAM offset, not a mirrored address.
    std::memcpy(&iop_ram[at], &word, 4);
    return at;
  }
};

TEST_F(IopLibs, FixedAnswers) {
  struct Case {
    const char* lib;
    u32 number;
    u32 v0;
  };
  const Case cases[] = {
      {"timrman", 5, 1},  {"timrman", 6, 0},  {"timrman", 16, 14}, {"dmacman", 16, 0},
      {"dmacman", 17, 0}, {"dmacman", 33, 1}, {"dmacman", 34, 1},  {"dmacman", 35, 1},
  };
  // No timer or channel is set up first: these answers must hold straight after a reset, here with
  // 3 as the first argument.
  for (const Case& c : cases)
    EXPECT_EQ(call(c.lib, c.number, {3, 0, 0, 0}), c.v0) << c.lib << " " << c.number;
  for (const char* lib : {"vblank", "timrman", "dmacman", "heaplib"})
    EXPECT_EQ(hle_library_versions().at(lib), 0x101u);
}

TEST_F(IopLibs, VblankHandlersRegisterAndReleaseTogether) {
  // The arguments are the edge (0 for start), a value not checked here, the handler address and
  // the handler's argument.
  EXPECT_EQ(call("vblank", 8, {0, 99, 0x31000, 1}), 0u);
  EXPECT_EQ(call("vblank", 8, {1, 99, 0x32000, 2}), 0u);
  EXPECT_EQ(call("vblank", 8, {0, 99, 0x31000, 3}), 0u);
  EXPECT_EQ(call("vblank", 8, {0, 99, 0x33000, 4}), 0u);
  ASSERT_EQ(iop_vblank_handlers().size(), 4u);
  // A release names the edge and the address but not the argument, so the entries with arguments 1
  // and 3 both go. The other two keep their registration order.
  EXPECT_EQ(call("vblank", 9, {0, 0x31000}), 0u);
  ASSERT_EQ(iop_vblank_handlers().size(), 2u);
  EXPECT_EQ(iop_vblank_handlers()[0].handler, 0x32000u);
  EXPECT_EQ(iop_vblank_handlers()[1].argument, 4u);
}

TEST_F(IopLibs, VblankEdgesRaiseLinesAndCallTheirHandlers) {
  std::vector<std::pair<char, u32>> seen;
  const u32 start = guest_fn(0x31000, [&](Cpu& c) {
    seen.emplace_back('s', c.gpr[kA0]);
    // Releasing during the walk changes the list, not the walk.
    iop_vblank_handlers().clear();
    c.gpr[kV0] = 0;
  });
  const u32 end = guest_fn(0x31010, [&](Cpu& c) { seen.emplace_back('e', c.gpr[kA0]); });
  call("vblank", 8, {0, 0, start, 5});
  // An edge value of 7 does not count as start: this handler stays silent during the start edge
  // below.
  call("vblank", 8, {7, 0, end, 6});
  call("vblank", 8, {0, 0, start, 8});
  iop_vblank_edge(true);
  // Both start handlers ran although the first one emptied the list, so the walk cannot depend on
  // the live list.
  EXPECT_EQ(seen, (std::vector<std::pair<char, u32>>{{'s', 5}, {'s', 8}}));
  EXPECT_EQ(iop_read32(0x1F801070), 1u << 0);
  EXPECT_TRUE(iop_vblank_handlers().empty());
  call("vblank", 8, {1, 0, end, 6});
  iop_vblank_edge(false);
  EXPECT_EQ(seen.back(), (std::pair<char, u32>{'e', 6}));
  EXPECT_EQ(iop_read32(0x1F801070), (1u << 0) | (1u << 11));
}

TEST_F(IopLibs, VblankWaitsBlockUntilTheirEdge) {
  struct Case {
    u32 number;
    u32 wait_id;
  };
  // Exports 4 and 6 wait for the start edge (wait id 0), 5 and 7 for the end edge (wait id 1).
  for (const Case& c : {Case{4, 0}, Case{5, 1}, Case{6, 0}, Case{7, 1}}) {
    iop_reset();
    const i32 t = running_thread();
    EXPECT_EQ(call("vblank", c.number), 0u);
    // The reference is taken after the reset and the thread's creation, as each round builds a new
    // thread.
    IopThread& th = *iop_find_thread(t);
    ASSERT_EQ(th.status, static_cast<u32>(kIopThreadWait)) << c.number;
    EXPECT_EQ(th.wait_kind, static_cast<u32>(kIopWaitVblank));
    EXPECT_EQ(th.wait_id, c.wait_id);
    // Switches the blocked thread out, so that its registers live in th.context and the wake
    // result is looked for there.
    iop_reschedule();
    iop_sched.reschedule = false;
    // The other edge leaves it waiting.
    iop_vblank_edge(c.wait_id == 1);
    EXPECT_EQ(th.status, static_cast<u32>(kIopThreadWait));
    EXPECT_FALSE(iop_sched.reschedule);
    // A marker other than 0, so the 0 checked below must have been written by the edge.
    th.context.gpr[kV0] = 0x77;
    iop_vblank_edge(c.wait_id == 0);
    EXPECT_EQ(th.status, static_cast<u32>(kIopThreadReady)) << c.number;
    EXPECT_EQ(th.context.gpr[kV0], 0u);
    EXPECT_TRUE(iop_sched.reschedule);
    EXPECT_TRUE(iop_vblank_start_waiters().empty());
    EXPECT_TRUE(iop_vblank_end_waiters().empty());
  }
}

// After a reset there is no current thread to block. The export still answers 0, lists no waiter
// and prints nothing, unlike the refusal inside a guest call.
TEST_F(IopLibs, VblankWaitOutsideAThreadReturnsAtOnce) {
  StderrCapture cap;
  EXPECT_EQ(call("vblank", 4), 0u);
  EXPECT_TRUE(iop_vblank_start_waiters().empty());
  EXPECT_TRUE(cap.lines().empty());
}

TEST_F(IopLibs, VblankWaitInsideAGuestCallIsRefusedAndNotListed) {
  const i32 t = running_thread();
  const u32 fn = guest_fn(0x31000, [](Cpu& c) {
    hle_dispatch(c, static_cast<u32>(hle_lookup("vblank", 4)));
  });
  StderrCapture cap;
  // The guest function runs on top of the current thread, which cannot be suspended halfway
  // through a host call. The block is refused with a message and the thread stays in the run
  // state.
  EXPECT_EQ(iop_call_guest(fn, 0, 0, 0, 0), 0u);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] blocking call outside a thread (kind 7)"});
  // A waiter left behind here would make the next start edge act on a thread that never stopped.
  EXPECT_TRUE(iop_vblank_start_waiters().empty());
  EXPECT_EQ(iop_find_thread(t)->status, static_cast<u32>(kIopThreadRun));
}

TEST_F(IopLibs, VblankEdgeLeavesAThreadThatNowWaitsForSomethingElse) {
  const i32 t = running_thread();
  call("vblank", 4);
  IopThread& th = *iop_find_thread(t);
  // Released by another path, then blocked on a semaphore.
  iop_wake(th, -418);
  th.status = kIopThreadWait;
  th.wait_kind = kIopWaitSema;
  th.wait_id = 3;
  // The edge has to go by what the thread waits for now, not by its having once waited for vblank;
  // otherwise it would end the semaphore wait.
  iop_vblank_edge(true);
  EXPECT_EQ(th.status, static_cast<u32>(kIopThreadWait));
  EXPECT_EQ(th.wait_kind, static_cast<u32>(kIopWaitSema));
}

TEST_F(IopLibs, TimerAllocationAndSetup) {
  // Arguments are source, width and prescale. Ids count up from 1.
  EXPECT_EQ(call("timrman", 4, {4, 32, 0}), 1u);
  EXPECT_EQ(call("timrman", 4, {1, 16, 5}), 2u);
  EXPECT_EQ(iop_timers().at(1).source, 4u);
  // A prescale of 0 is stored as 1 by the allocation.
  EXPECT_EQ(iop_timers().at(1).prescale, 1u);
  EXPECT_EQ(iop_timers().at(2).prescale, 5u);
  EXPECT_EQ(call("timrman", 22, {7, 1, 99, 0}), 0u);  // created by the lookup
  EXPECT_EQ(iop_timers().at(7).source, 1u);
  // This export stores the 0 as given, unlike the allocation above, so iop_timer_unit has to turn
  // it into 1 before it serves as a divisor.
  EXPECT_EQ(iop_timers().at(7).prescale, 0u);
  EXPECT_EQ(iop_timer_unit(iop_timers().at(7)), 1u);
  // Unknown ids are not created by the counter exports.
  EXPECT_EQ(call("timrman", 10, {9}), 0u);
  EXPECT_EQ(call("timrman", 9, {9, 100}), 0u);
  EXPECT_EQ(iop_timers().count(9), 0u);
}

TEST_F(IopLibs, HblankTimerCountsPer2343Cycles) {
  // The prescale of 7 has no effect on source 4: the steps below still count one per 2343 cycles.
  const u32 t = call("timrman", 4, {4, 32, 7});
  call("timrman", 23, {t});
  struct Step {
    u64 to;
    u32 count;
  };
  for (const Step s : {Step{2342, 0}, Step{2343, 1}, Step{4685, 1}, Step{4686, 2}, Step{23430, 10}}) {
    // Steps are absolute IOP times, so only the distance from the current target is run, times
    // eight for EE cycles. 4685 is one cycle short of 2 * 2343, hence still a count of 1.
    iop_run((s.to - iop_clock.target) * 8);
    ASSERT_EQ(iop_now(), s.to);
    EXPECT_EQ(call("timrman", 10, {t}), s.count) << s.to;
  }
  // Prescaled counting for another source.
  const u32 p = call("timrman", 4, {1, 32, 100});
  call("timrman", 23, {p});
  iop_run(250 * 8);
  // 250 cycles at a prescale of 100 give 2; the half count is dropped.
  EXPECT_EQ(call("timrman", 10, {p}), 2u);
}

TEST_F(IopLibs, SetTimerCounterNeverMovesTheBaseBelowZero) {
  const u32 t = call("timrman", 4, {1, 32, 1});
  iop_run(1000 * 8);
  // A count of 5000 at cycle 1000 would need a base of -4000. The base stops at 0 instead, so the
  // counter reads 1000.
  EXPECT_EQ(call("timrman", 9, {t, 5000}), 0u);
  EXPECT_EQ(iop_timer_bases().at(t), 0u);
  EXPECT_EQ(call("timrman", 10, {t}), 1000u);
  call("timrman", 9, {t, 300});
  // The base is the clock minus the wanted count: 1000 - 300 = 700. The timer counts although it
  // was never started.
  EXPECT_EQ(iop_timer_bases().at(t), 700u);
  EXPECT_EQ(call("timrman", 10, {t}), 300u);
}

TEST_F(IopLibs, TimerStatusIsReadOnce) {
  const u32 t = call("timrman", 4, {1, 32, 1});
  call("timrman", 7, {t, 0x70});
  iop_timers().at(t).status |= 0x800;  // as a compare of an interrupt timer leaves it
  // The read returns 0x800 together with the mode bits and then clears it, so the second read
  // gives just 0x70.
  EXPECT_EQ(call("timrman", 8, {t}), 0x870u);
  EXPECT_EQ(call("timrman", 8, {t}), 0x70u);
}

TEST_F(IopLibs, ArmingSchedulesOneLiveCompare) {
  // Starts at cycle 100 so that event times show the timer's base as well as its compare.
  iop_run(100 * 8);
  const u32 t = call("timrman", 4, {1, 32, 3});
  const auto events = [] { return iop_events_in_order(); };

  // Running with a handler but no compare value: nothing.
  call("timrman", 23, {t});
  // Starting bumps the generation even when no compare gets queued.
  EXPECT_EQ(iop_timers().at(t).generation, 1u);
  EXPECT_TRUE(events().empty());
  // Sets the compare value, the handler and its argument in one call, and arms because the timer
  // is already running.
  call("timrman", 20, {t, 50, 0x31000, 9});
  ASSERT_EQ(events().size(), 1u);
  IopEvent e = events()[0];
  EXPECT_EQ(e.kind, 1u);
  // One count lasts three cycles, so compare 50 falls due at 100 + 150 = 250.
  EXPECT_EQ(e.time, 100u + 50 * 3);
  EXPECT_EQ(e.a, t);
  // The event carries the generation current when it was armed. A later bump makes it stale
  // without having to search the queue.
  EXPECT_EQ(e.b, 2u);
  EXPECT_EQ(e.c, 0u);

  // A compare change without interrupts does not re-arm; a stop bumps.
  call("timrman", 11, {t, 10});
  EXPECT_EQ(iop_timers().at(t).generation, 2u);
  call("timrman", 24, {t});
  EXPECT_EQ(iop_timers().at(t).generation, 3u);
  EXPECT_FALSE(iop_timers().at(t).running);

  // SetTimerMode with interrupt bits runs and arms; without them it stops.
  call("timrman", 7, {t, 0x30});
  EXPECT_TRUE(iop_timers().at(t).running);
  EXPECT_TRUE(iop_timers().at(t).interrupt_enabled);
  EXPECT_EQ(iop_timers().at(t).generation, 4u);
  // The clock has not moved since cycle 100, so the base equals that time.
  EXPECT_EQ(iop_timer_bases().at(t), 100u);
  call("timrman", 11, {t, 20});
  EXPECT_EQ(iop_timers().at(t).generation, 5u);
  // Stale compares stay queued; the live one carries the generation.
  const auto live = [&](u64 gen) {
    for (const IopEvent& ev : events())
      if (ev.a == t && ev.b == static_cast<u32>(gen)) return ev.time;
    return u64{0};
  };
  EXPECT_EQ(live(5), 100u + 20 * 3);
  call("timrman", 7, {t, 0});
  EXPECT_FALSE(iop_timers().at(t).running);
  EXPECT_EQ(iop_timers().at(t).generation, 6u);

  // An interrupt timer without handler arms; a stopped one does not.
  const size_t n = events().size();
  // The timer is stopped, so the queue must not grow.
  iop_timer_arm(t);
  EXPECT_EQ(events().size(), n);
  iop_timer_arm(42);  // unknown: a default record
  EXPECT_EQ(iop_timers().at(42).generation, 1u);
  EXPECT_EQ(events().size(), n);

  // The hblank unit, and a large compare in 64 bits.
  const u32 h = call("timrman", 4, {4, 32, 1});
  call("timrman", 7, {h, 0x10});
  call("timrman", 11, {h, 0xFFFFFFFF});
  EXPECT_EQ(events().back().a, h);
  // The product is about 10^13 cycles, far beyond 32 bits. It is also the latest event, which is
  // why it is last in order.
  EXPECT_EQ(events().back().time, 100u + 0xFFFFFFFFull * 2343);
}

TEST_F(IopLibs, DmaChannelsThroughTheBus) {
  // Channel, address, block size, block count and direction; the direction is the fifth argument
  // and travels on the guest stack.
  EXPECT_EQ(call("dmacman", 28, {2, 0x12340, 0x10, 4, 1}), 1u);
  EXPECT_EQ(iop_read32(0x1F8010A0), 0x12340u);
  // The block count goes in the upper half and the block size in the lower: 4 << 16 | 0x10.
  EXPECT_EQ(iop_read32(0x1F8010A4), 0x00040010u);
  EXPECT_EQ(iop_dma_directions()[2], 1u);
  // Sets the interrupt enable bits and the master enable, so that completion can raise the
  // channel's flag.
  iop_write32(0x1F8010F4, 0x00FF0000);
  {
    StderrCapture cap;
    EXPECT_EQ(call("dmacman", 32, {2}), 1u);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop-dma] channel 2 start madr 0x00012340 bcr "
                                                    "0x00040010 chcr 0x01000201 (not emulated)"});
  }
  // The start bit, 1 << 24, is gone once the transfer completes, while mode and direction stay.
  EXPECT_EQ(iop_read32(0x1F8010A8), 0x00000201u);
  // Channel flags begin at bit 24, so channel 2 is bit 26.
  EXPECT_NE(iop_read32(0x1F8010F4) & (1u << 26), 0u);

  // Channel 10, direction 0, and a0's upper bits ignored.
  EXPECT_EQ(call("dmacman", 28, {0x1A, 0x20000, 0x20, 0, 0}), 1u);
  StderrCapture cap;
  EXPECT_EQ(call("dmacman", 32, {10}), 1u);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop-dma] channel 10 start madr 0x00020000 bcr "
                                                  "0x00000020 chcr 0x01000200 (not emulated)"});
  // The second bank begins with channel 7 at 0x1F801500, so channel 10 has its control word at
  // 0x30 + 8. Its flag below is bit 24 + 3.
  EXPECT_EQ(iop_read32(0x1F801538), 0x00000200u);
  EXPECT_NE(iop_read32(0x1F801574) & (1u << 27), 0u);
  EXPECT_NE(iop_read32(0x1F801070) & (1u << 3), 0u);
}

TEST_F(IopLibs, DmaNumbersPastTheChannelsAreRefused) {
  const u32 dicr2 = iop_read32(0x1F801574);
  // Channels end at 13. Counted on in 16-byte steps, channel 14 would land on 0x1F801570 and
  // 0x1F801574, the control registers checked afterwards, so a missing range check would overwrite
  // them.
  for (u32 n : {14u, 15u}) {
    EXPECT_EQ(call("dmacman", 28, {n, 0xFFFFFFFF, 0xFFFF, 0xFFFF, 1}), 0u);
    EXPECT_EQ(call("dmacman", 32, {n}), 0u);
  }
  EXPECT_EQ(iop_read32(0x1F801574), dicr2);
  EXPECT_EQ(iop_read32(0x1F801570), 0u);
}

TEST_F(IopLibs, Heaps) {
  const u32 h = call("heaplib", 4, {0x1000, 0});
  // The kernel area continues after the boot's four stubs.
  EXPECT_EQ(h, 0x1040u);
  // A heap takes 0x10 bytes of the kernel area whatever size is asked for, as its address serves
  // as the handle.
  EXPECT_EQ(call("heaplib", 4, {0x1000, 0}), 0x1050u);
  EXPECT_EQ(iop_kernel_bump(), 0x1060u);
  ASSERT_EQ(iop_heaps().count(h), 1u);
  EXPECT_TRUE(iop_heaps().at(h).empty());

  const u32 a = call("heaplib", 6, {h, 100});
  const u32 b = call("heaplib", 6, {h, 0x300});
  EXPECT_EQ(a, 0x20000u);
  // The 100-byte block occupies 0x100 bytes, which puts the next one at 0x20100.
  EXPECT_EQ(b, 0x20100u);
  EXPECT_EQ(iop_heaps().at(h), (std::set<u32>{a, b}));

  // Freeing a block never allocated changes nothing in the IOP heap.
  const std::map<u32, u32> before = iop_heap_blocks();
  EXPECT_EQ(call("heaplib", 7, {h, 0x50000}), 0u);
  EXPECT_EQ(iop_heap_blocks(), before);

  EXPECT_EQ(call("heaplib", 7, {h, a}), 0u);
  EXPECT_EQ(iop_heaps().at(h), std::set<u32>{b});
  EXPECT_EQ(iop_heap_blocks().count(a), 0u);

  // Unknown heaps are made on use.
  const u32 c = call("heaplib", 6, {0x5550, 16});
  EXPECT_EQ(iop_heaps().at(0x5550), std::set<u32>{c});

  // Deleting a heap also frees the blocks it still holds, here b, and leaves c, which belongs to
  // another heap.
  EXPECT_EQ(call("heaplib", 5, {h}), 0u);
  EXPECT_EQ(iop_heaps().count(h), 0u);
  EXPECT_EQ(iop_heap_blocks().count(b), 0u);
  EXPECT_EQ(iop_heap_blocks().count(c), 1u);
  EXPECT_EQ(call("heaplib", 5, {0x9990}), 0u);

  StderrCapture cap;
  EXPECT_EQ(call("heaplib", 6, {h, 0x1F0000}), 0u);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[iop] out of memory allocating 0x1F0000"});
  // Allocation makes unknown heaps on use, but a failed one must not bring the deleted handle
  // back.
  EXPECT_EQ(iop_heaps().count(h), 0u);
}

TEST_F(IopLibs, ModuleUsingHeapAndTimerRunsToItsResult) {
  IRX_REQUIRE();
  irx::Sources s;
  // The guest counts in block[1] while it polls the hblank timer, so a positive count shows that
  // the loop ran and the timer moved on underneath it.
  s.files["main.c"] = R"(
extern int CreateHeap(int size, int flags);
extern int *AllocHeapMemory(int heap, int size);
extern int FreeHeapMemory(int heap, int *block);
extern int AllocHardTimer(int source, int width, int prescale);
extern int StartHardTimer(int timer);
extern unsigned GetTimerCounter(int timer);
int _start(int argc, char **argv) {
  int heap = CreateHeap(0x1000, 0);
  int *block = AllocHeapMemory(heap, 64);
  int timer;
  if (!block) return -1;
  timer = AllocHardTimer(4, 32, 1);
  StartHardTimer(timer);
  while (GetTimerCounter(timer) < 3) block[1]++;
  block[0] = 0x1234;
  FreeHeapMemory(heap, block);
  return (block[0] == 0x1234 && block[1] > 0) ? 0x102 : -2;
}
)";
  // The import tables bind the names used in main.c to export numbers; a wrong number would call
  // another export.
  s.files["heaplib.s"] = irx::import_table(
      "heaplib", {{"CreateHeap", 4}, {"AllocHeapMemory", 6}, {"FreeHeapMemory", 7}});
  s.files["timrman.s"] = irx::import_table(
      "timrman", {{"AllocHardTimer", 4}, {"StartHardTimer", 23}, {"GetTimerCounter", 10}});
  irx::Build b(s);
  const std::vector<u8> elf = b.elf(0);
  ASSERT_TRUE(b.ok()) << b.error();

  std::vector<std::pair<i32, i32>> reports;
  StderrCapture cap;
  const i32 id = iop_load_module(elf, "cdrom0:\\MODULES\\TIMED.IRX;1", "",
                                 [&](i32 m, i32 r) { reports.emplace_back(m, r); });
  ASSERT_EQ(id, 1);
  // Runs in steps of 1000 IOP cycles and gives up after 100 of them, so a hung guest fails the
  // test instead of blocking it.
  for (int i = 0; i < 100 && reports.empty(); ++i) iop_run(8 * 1000);
  EXPECT_EQ(reports, (std::vector<std::pair<i32, i32>>{{1, 0x102}}));
  // Three hblank counts take at least 7029 cycles.
  EXPECT_GE(iop_now(), 3u * 2343);
  EXPECT_TRUE(cap.lines().empty());
  // The module name is the file name without path, extension and version suffix.
  EXPECT_EQ(iop_module_map().at(id).name, "TIMED");
  // The image stays (result & 3 == 2); the heaplib block went back.
  EXPECT_EQ(iop_heap_blocks().count(iop_module_map().at(id).base), 1u);
  // The guest never deletes its heap, so the record remains, with no blocks in it.
  EXPECT_TRUE(iop_heaps().begin()->second.empty());
}

}  // namespace
