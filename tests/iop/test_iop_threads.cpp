// IOP threads: creation, start, deletion, the scheduling order, blocking and
// waking (the result of a wake reaches a thread that is still current), and
// guest calls.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/guest_call.h"
#include "iop/heap.h"
#include "iop/interrupts.h"
#include "iop/iop_run.h"
#include "iop/threads.h"
#include "iop/trace.h"
#include "tests/iop/iop_guest.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace iopguest;
using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kGp;
using ps2::iop::kRa;
using ps2::iop::kSp;
using ps2::iop::kV0;

// The value a test passes to iop_wake. It differs from the 0 that a blocking body leaves in v0, so
// the two results can't be confused.
constexpr i32 kReleased = -418;

std::vector<std::string> g_log;

// Logs the tag with the clock, once per scheduling round. The clock stands still within a round,
// so the repeated calls of a loop give equal lines and the comparison with the last entry drops
// them. A first call on the third instruction still logs "A@0".
u32 slice_logger(const std::string& tag) {
  return host("slice-" + tag, [tag](Cpu&) {
    const std::string line = tag + "@" + std::to_string(iop_now());
    if (g_log.empty() || g_log.back() != line) g_log.push_back(line);
  });
}

// The 0 stands in v0 until a wake replaces it, so a thread that resumes with 0 has lost its wake
// result.
u32 blocker(const std::string& name) {
  return host("block-" + name, [](Cpu& cpu) {
    cpu.gpr[kV0] = 0;  // a blocking body sets its result first
    iop_block(cpu, kIopWaitSleep, 0);
  });
}

class Threads : public IopFixture {
 protected:
  void SetUp() override {
    IopFixture::SetUp();
    // The log is a global that the host bodies append to, so it outlives a test and has to be
    // emptied before the next one.
    g_log.clear();
  }
};

TEST_F(Threads, CreateRoundsTheStackAndTakesItFromTheTopOfTheHeap) {
  // Sizes round up to a multiple of 0x100, and the stack ends at 0x200000. For 0x4001 that is
  // 0x4100 bytes, starting at 0x200000 - 0x4100 = 0x1FBF00.
  const struct {
    u32 size, rounded, stack;
  } cases[] = {
      {0x4000, 0x4000, 0x1FC000},
      {0x4001, 0x4100, 0x1FBF00},
      {1, 0x100, 0x1FFF00},
  };
  for (const auto& c : cases) {
    // Without the reset the previous case would still hold the top of the heap, and the id would
    // not be 1 again.
    iop_reset();
    const i32 id = iop_create_thread(0x40000, c.size, 12, 0x8000, 0x2000000, 0x77);
    EXPECT_EQ(id, 1);
    const IopThread& t = thread(id);
    EXPECT_EQ(t.stack, c.stack) << std::hex << c.size;
    EXPECT_EQ(t.stack_size, c.rounded) << std::hex << c.size;
    EXPECT_EQ(t.status, kIopThreadDormant);
    EXPECT_EQ(t.priority, 12);
    EXPECT_EQ(t.initial_priority, 12);
    EXPECT_EQ(t.entry, 0x40000u);
    EXPECT_EQ(t.gp, 0x8000u);
    EXPECT_EQ(t.attr, 0x2000000u);
    EXPECT_EQ(t.option, 0x77u);
    EXPECT_FALSE(t.on_exit);
    iop_start_thread(id, 0, 0);
    // The first stack pointer lies 16 bytes below the end of the stack: for size 1 it is 0x1FFF00
    // + 0x100 - 16 = 0x1FFFF0.
    EXPECT_EQ(t.context.gpr[kSp], c.stack + c.rounded - 16);
  }
  // The thread of the last case still exists with id 1, so the next one gets 2.
  EXPECT_EQ(iop_create_thread(0x40000, 0x100, 1, 0, 0, 0), 2);
}

TEST_F(Threads, CreateWithoutRoomStillMakesTheThread) {
  testsupport::StderrCapture err;
  // 0x300000 bytes is more than everything below the heap's top at 0x200000. The thread is still
  // made and findable, with stack 0 as the mark of the failure.
  const i32 id = iop_create_thread(0x40000, 0x300000, 10, 0, 0, 0);
  const std::vector<std::string> lines = err.lines();
  ASSERT_NE(iop_find_thread(id), nullptr);
  EXPECT_EQ(thread(id).stack, 0u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[iop] out of memory allocating"), std::string::npos);
  // A size that would wrap when rounded is refused too.
  testsupport::StderrCapture err2;
  // Adding 0xFF to this size in 32 bits gives 0xFE, which would round down to 0 and look like a
  // tiny request that fits.
  EXPECT_EQ(thread(iop_create_thread(0x40000, 0xFFFFFFFF, 10, 0, 0, 0)).stack, 0u);
}

TEST_F(Threads, CreateTraceLineOnlyWithTheSwitch) {
  {
    testsupport::StderrCapture err;
    iop_create_thread(0x40000, 0x800, 10, 0, 0, 0);
    EXPECT_TRUE(err.lines().empty());
  }
  iop_set_trace(true, false);
  testsupport::StderrCapture err;
  // The untraced creation above took id 1, so this one is thread 2. The negative priority checks
  // that it is printed as a signed number.
  iop_create_thread(0x41230, 0x800, -3, 0, 0, 0);
  EXPECT_EQ(err.lines(), (std::vector<std::string>{"[iop] thread 2 entry 0x00041230 prio -3"}));
  iop_set_trace(false, false);
}

TEST_F(Threads, StartClearsTheContextAndQueuesTheThread) {
  const i32 id = iop_create_thread(0x40000, 0x1000, 10, 0x8800, 0, 0);
  IopThread& t = thread(id);
  // Garbage in each register, so that anything the start fails to clear shows up in the memcmp
  // below.
  std::memset(&t.context, 0xAB, sizeof t.context);
  // These three fields hold what an earlier life of the thread could leave behind. The start must
  // put the priority back to the initial 10 and clear the other two.
  t.priority = 30;
  t.wakeup_count = 3;
  t.wait_kind = kIopWaitSema;
  const u64 ticket = iop_sched.ready_sequence;
  iop_sched.reschedule = false;

  iop_start_thread(id, 0x11, 0x22);
  Cpu want{};
  want.gpr[kA0] = 0x11;
  want.gpr[kA1] = 0x22;
  want.gpr[kGp] = 0x8800;
  want.gpr[kSp] = t.stack + 0x1000 - 16;
  // A thread whose entry function returns lands in the exit stub through ra, so the start has to
  // plant that address.
  want.gpr[kRa] = iop_sched.exit_stub;
  want.pc = 0x40000;
  want.npc = 0x40004;
  want.status = 0x401;
  EXPECT_EQ(std::memcmp(&t.context, &want, sizeof want), 0);
  EXPECT_NE(iop_sched.exit_stub, 0u);
  EXPECT_EQ(t.priority, 10);
  EXPECT_EQ(t.wakeup_count, 0u);
  EXPECT_EQ(t.wait_kind, 0u);
  EXPECT_EQ(t.status, kIopThreadReady);
  EXPECT_EQ(t.ready_sequence, ticket + 1);
  EXPECT_TRUE(iop_sched.reschedule);

  iop_sched.reschedule = false;
  // An unknown id changes nothing and must not ask for a reschedule either.
  iop_start_thread(99, 0, 0);
  EXPECT_FALSE(iop_sched.reschedule);
}

TEST_F(Threads, ThreadEndsThroughTheExitStub) {
  put(0x40000, {0x03E00008u, kNop});  // jr ra: returns at once
  const i32 id = thread_at(0x40000, 10);
  bool exited = false;
  thread(id).on_exit = [&] { exited = true; };
  // iop_run takes eight units per IOP instruction, so this allows 100 instructions, enough for the
  // return and the exit stub.
  iop_run(100 * 8);
  EXPECT_TRUE(exited);
  EXPECT_EQ(thread(id).status, kIopThreadDormant);
  EXPECT_EQ(iop_sched.current, 0);
  EXPECT_TRUE(iop_delete_thread(id));
}

TEST_F(Threads, DeleteOnlyADormantThreadThatIsNotCurrent) {
  // A jump to itself keeps the running thread busy without a trap, so it stays current for as long
  // as the test needs.
  put(0x40000, {j(0x40000), kNop});
  const i32 running = thread_at(0x40000, 10);
  const i32 ready = thread_at(0x40000, 20);
  const i32 dormant = iop_create_thread(0x40000, 0x2000, 10, 0, 0, 0);
  const i32 dormant_current = iop_create_thread(0x40000, 0x2000, 10, 0, 0, 0);
  iop_run(8);
  ASSERT_EQ(iop_sched.current, running);

  EXPECT_FALSE(iop_delete_thread(77));
  // Id 0 stands for the current thread in a lookup, and that thread is running, so this must fail
  // as well.
  EXPECT_FALSE(iop_delete_thread(0));
  EXPECT_FALSE(iop_delete_thread(running));
  EXPECT_FALSE(iop_delete_thread(ready));

  const u32 stack = thread(dormant).stack;
  bool ran = false;
  // The exit callback belongs to a thread that ends. Deleting a dormant one frees its stack block
  // but must not call it.
  thread(dormant).on_exit = [&] { ran = true; };
  ASSERT_EQ(iop_heap_blocks().count(stack), 1u);
  EXPECT_TRUE(iop_delete_thread(dormant));
  EXPECT_EQ(iop_find_thread(dormant), nullptr);
  EXPECT_EQ(iop_heap_blocks().count(stack), 0u);
  EXPECT_FALSE(ran);

  // Ended but still current until the next switch.
  const i32 saved = iop_sched.current;
  // Sets up by hand the moment after a thread has ended and before the scheduler has moved on. The
  // dormant status alone must not be enough for deletion then.
  iop_sched.current = dormant_current;
  thread(dormant_current).status = kIopThreadDormant;
  EXPECT_FALSE(iop_delete_thread(dormant_current));
  iop_sched.current = saved;
}

TEST_F(Threads, FindThreadZeroIsTheCurrentOne) {
  EXPECT_EQ(iop_find_thread(0), nullptr);
  EXPECT_EQ(iop_current_thread(), nullptr);
  put(0x40000, {j(0x40000), kNop});
  const i32 id = thread_at(0x40000, 10);
  iop_run(8);
  EXPECT_EQ(iop_find_thread(0), iop_find_thread(id));
  EXPECT_EQ(iop_current_thread(), iop_find_thread(id));
  EXPECT_EQ(iop_find_thread(id + 1), nullptr);
}

TEST_F(Threads, WakeChangesOnlyWaitingThreads) {
  // A plain wait becomes ready, takes a new ticket and asks for a reschedule. A suspended wait
  // loses only its wait: it stays suspended, so it gets no ticket and no request. The other states
  // must come through untouched, v0 and wait kind included.
  const struct {
    u32 before, after;
    bool woken, new_ticket;
  } cases[] = {
      {kIopThreadWait, kIopThreadReady, true, true},
      {kIopThreadWaitSuspend, kIopThreadSuspend, true, false},
      {kIopThreadReady, kIopThreadReady, false, false},
      {kIopThreadDormant, kIopThreadDormant, false, false},
      {kIopThreadSuspend, kIopThreadSuspend, false, false},
      {kIopThreadRun, kIopThreadRun, false, false},
  };
  for (const auto& c : cases) {
    const i32 id = iop_create_thread(0x40000, 0x100, 10, 0, 0, 0);
    IopThread& t = thread(id);
    t.status = c.before;
    t.wait_kind = kIopWaitMbx;
    t.context.gpr[kV0] = 5;
    // A value the scheduler's counter won't hold here, so the two are equal only if the wake
    // handed out a ticket.
    t.ready_sequence = ~u64{0};
    iop_sched.reschedule = false;
    iop_wake(t, kReleased);
    EXPECT_EQ(t.status, c.after) << c.before;
    EXPECT_EQ(t.context.gpr[kV0], c.woken ? static_cast<u32>(kReleased) : 5u) << c.before;
    EXPECT_EQ(t.wait_kind, c.woken ? 0u : u32{kIopWaitMbx}) << c.before;
    EXPECT_EQ(t.ready_sequence == iop_sched.ready_sequence, c.new_ticket) << c.before;
    EXPECT_EQ(iop_sched.reschedule, c.new_ticket) << c.before;
  }
}

TEST_F(Threads, BlockOutsideAThreadOnlyPrints) {
  testsupport::StderrCapture err;
  iop_block(iop_cpu, kIopWaitSema, 4);
  EXPECT_EQ(err.lines(),
            (std::vector<std::string>{"[iop] blocking call outside a thread (kind 3)"}));
  EXPECT_FALSE(iop_sched.reschedule);
}

TEST_F(Threads, BlockInsideAGuestCallOnlyPrints) {
  // With a thread current, the block is refused because a guest call is in progress: the call must
  // run to its end on top of that thread. The body goes on after the message, and its 9 still
  // comes back as the result.
  put(0x41000, {host("block-in-call", [](Cpu& cpu) {
        cpu.gpr[kV0] = 9;
        iop_block(cpu, kIopWaitDelay, 0);
      })});
  put(0x40000, {j(0x40000), kNop});
  const i32 id = thread_at(0x40000, 10);
  iop_run(8);
  ASSERT_EQ(iop_sched.current, id);
  testsupport::StderrCapture err;
  EXPECT_EQ(iop_call_guest(0x41000, 0, 0, 0, 0), 9u);
  EXPECT_EQ(err.lines(),
            (std::vector<std::string>{"[iop] blocking call outside a thread (kind 2)"}));
  EXPECT_EQ(thread(id).status, kIopThreadRun);
  EXPECT_EQ(thread(id).wait_kind, 0u);
  EXPECT_FALSE(iop_sched.reschedule);
}

TEST_F(Threads, PriorityThenTicketAndAPreemptedThreadKeepsItsPlace) {
  loop_calling(0x40000, slice_logger("A"));
  loop_calling(0x40100, slice_logger("B"));
  put(0x40200, {blocker("C")});
  const i32 a = thread_at(0x40000, 10);
  const i32 b = thread_at(0x40100, 10);
  iop_run(1000 * 8);
  // Rounds last up to 512 instructions, so A logs at 0 and 512 within the 1000. B has the same
  // priority but a later ticket, and gets no turn while A stays runnable.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A@0", "A@512"}));
  EXPECT_EQ(iop_sched.current, a);

  // A more urgent thread preempts at the next round, then blocks at once:
  // the preempted thread goes on before the other one of its priority.
  const i32 c = thread_at(0x40200, 9);
  iop_run(600 * 8);
  EXPECT_EQ(thread(c).status, kIopThreadWait);
  EXPECT_EQ(iop_sched.current, a);
  EXPECT_EQ(thread(b).status, kIopThreadReady);
  // C's single trap takes the instruction at 1000, so A resumes at 1001 and starts its next round
  // at 1001 + 512 = 1513. A new ticket on preemption would have put A behind B.
  EXPECT_EQ(g_log, (std::vector<std::string>{"A@0", "A@512", "A@1001", "A@1513"}));
}

TEST_F(Threads, EqualPriorityAndTicketGoesToTheLowerId) {
  put(0x40000, {j(0x40000), kNop});
  const i32 a = thread_at(0x40000, 10);
  const i32 b = thread_at(0x40000, 10);
  // Starts hand out different tickets, so the tie has to be forced for the id to decide.
  thread(b).ready_sequence = thread(a).ready_sequence;
  iop_reschedule();
  EXPECT_EQ(iop_sched.current, a);
  // Now a has 11 against b's 10. The smaller number is more urgent, so priority decides before the
  // id is looked at.
  thread(a).priority = 11;
  thread(a).status = kIopThreadReady;
  iop_reschedule();
  EXPECT_EQ(iop_sched.current, b);
}

TEST_F(Threads, StartingAMoreUrgentThreadSwitchesAtTheNextRoundNotInTheTrap) {
  loop_calling(0x40100, slice_logger("B"));
  const i32 b = iop_create_thread(0x40100, 0x800, 5, 0, 0, 0);
  i32 a = 0;
  call_two(0x40000,
           host("starter",
                [&](Cpu&) {
                  iop_start_thread(b, 0, 0);
                  g_log.push_back("started, current " + std::to_string(iop_sched.current));
                }),
           slice_logger("A"));
  a = thread_at(0x40000, 10);
  iop_run(100 * 8);
  // The starter's trap is the third instruction after jal and nop, and it still sees a as current.
  // The round ends there, so B starts at 3, and its endless loop at priority 5 keeps A's logger
  // from running.
  EXPECT_EQ(g_log, (std::vector<std::string>{"started, current " + std::to_string(a), "B@3"}));
  EXPECT_EQ(iop_sched.current, b);
}

TEST_F(Threads, ReschedulingToNothingClearsTheInterruptFlag) {
  put(0x40000, {blocker("only")});
  const i32 a = thread_at(0x40000, 10);
  // One instruction is just the blocking trap. The thread now waits but stays current until the
  // next run switches away, so the flag set next is saved as its own.
  iop_run(8);
  iop_set_intr_disabled(true);
  iop_run(8);
  EXPECT_EQ(iop_sched.current, 0);
  EXPECT_FALSE(iop_intr_disabled());
  EXPECT_EQ(thread(a).intr_disabled, 1);
  // It comes back with the flag it had.
  iop_wake(thread(a), 0);
  iop_run(8);
  EXPECT_EQ(iop_sched.current, a);
  EXPECT_TRUE(iop_intr_disabled());
}

// The wake result of a thread that blocked and is still current when it is
// woken: the next switch saves its live registers, which must carry it.
class WakeResult : public Threads {
 protected:
  void SetUp() override {
    Threads::SetUp();
    // The second body records v0 as the thread sees it on resuming, then blocks again, so each
    // wake adds one entry to the results.
    call_two(kCode, blocker("A"), host("record", [this](Cpu& cpu) {
               results.push_back(static_cast<i32>(cpu.gpr[kV0]));
               iop_block(cpu, kIopWaitSleep, 0);
             }));
  }
  static constexpr u32 kCode = 0x40000;
  std::vector<i32> results;
};

TEST_F(WakeResult, FromTheEeSideBetweenTwoCatchUps) {
  const i32 a = thread_at(kCode, 10);
  iop_run(3 * 8);  // jal, nop, the blocking trap: the target is reached
  ASSERT_EQ(iop_sched.current, a);
  ASSERT_EQ(thread(a).status, kIopThreadWait);
  iop_wake(thread(a), kReleased);
  iop_run(100 * 8);
  EXPECT_EQ(results, (std::vector<i32>{kReleased}));
}

TEST_F(WakeResult, FromAnInterruptHandlerRunByDelivery) {
  i32 a = 0;
  i32 seen_current = -1;
  i32 seen_depth = -1;
  // During delivery the live registers are the handler's, while the interrupted thread is still
  // current at depth 1. The handler sets v0 to 1 after the wake, so reading -418 later proves that
  // the result went to the thread's own registers and not to the handler's.
  put(0x41000, {host("waker", [&](Cpu& cpu) {
        seen_current = iop_sched.current;
        seen_depth = iop_sched.depth;
        iop_wake(thread(a), kReleased);
        cpu.gpr[kV0] = 1;
      })});
  iop_register_intr(kIopLineVblankStart, 0x41000, 0, 0);
  iop_intc_enable(kIopLineVblankStart, true);
  a = thread_at(kCode, 10);
  iop_run(3 * 8);
  ASSERT_EQ(thread(a).status, kIopThreadWait);
  iop_intc_raise(kIopLineVblankStart);
  iop_run(100 * 8);
  EXPECT_EQ(seen_current, a);
  EXPECT_EQ(seen_depth, 1);
  EXPECT_EQ(results, (std::vector<i32>{kReleased}));
}

TEST_F(WakeResult, RaisedInTheSameCatchUp) {
  i32 a = 0;
  put(0x41000, {host("waker", [&](Cpu& cpu) {
        iop_wake(thread(a), kReleased);
        cpu.gpr[kV0] = 1;
      })});
  iop_register_intr(kIopLineVblankStart, 0x41000, 0, 0);
  iop_intc_enable(kIopLineVblankStart, true);
  // The blocking call raises the line: delivery comes in the very next round.
  call_two(kCode,
           host("block-and-raise",
                [](Cpu& cpu) {
                  cpu.gpr[kV0] = 0;
                  iop_block(cpu, kIopWaitSleep, 0);
                  iop_intc_raise(kIopLineVblankStart);
                }),
           host("record2", [this](Cpu& cpu) {
             results.push_back(static_cast<i32>(cpu.gpr[kV0]));
             iop_block(cpu, kIopWaitSleep, 0);
           }));
  a = thread_at(kCode, 10);
  iop_run(100 * 8);
  EXPECT_EQ(results, (std::vector<i32>{kReleased}));
}

TEST_F(WakeResult, AfterTheSwitch) {
  const i32 a = thread_at(kCode, 10);
  iop_run(100 * 8);
  // The switch has already saved the registers, so here the wake result must go into the saved
  // context, from which the thread is loaded later.
  ASSERT_EQ(iop_sched.current, 0);
  ASSERT_EQ(thread(a).status, kIopThreadWait);
  EXPECT_TRUE(results.empty());
  iop_wake(thread(a), kReleased);
  iop_run(100 * 8);
  EXPECT_EQ(results, (std::vector<i32>{kReleased}));
}

TEST_F(WakeResult, WaitSuspendedStillCurrentKeepsItForLater) {
  const i32 a = thread_at(kCode, 10);
  iop_run(3 * 8);
  // Suspends the waiting thread by hand before the switch. The wake then leaves it suspended, and
  // the next switch must save the result with its registers.
  thread(a).status = kIopThreadWaitSuspend;
  iop_wake(thread(a), kReleased);
  iop_run(100 * 8);
  EXPECT_EQ(thread(a).status, kIopThreadSuspend);
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(thread(a).context.gpr[kV0], static_cast<u32>(kReleased));
  thread(a).status = kIopThreadReady;
  // Writing the status directly asks for nothing, unlike a wake, so the reschedule has to be
  // requested here.
  iop_request_reschedule();
  iop_run(100 * 8);
  EXPECT_EQ(results, (std::vector<i32>{kReleased}));
}

TEST_F(Threads, StartingTheCurrentThreadLetsItGoOnAfterTheCall) {
  int starts = 0;
  int after = 0;
  call_two(0x40000,
           host("self-start",
                [&](Cpu& cpu) {
                  ++starts;
                  // Id 0 names the caller itself. The start resets its priority and wakeup count,
                  // but the live registers carry on, so the thread doesn't begin again and a0
                  // stays 0 instead of becoming 0x55.
                  iop_start_thread(0, 0x55, 0x66);
                  cpu.gpr[kV0] = 0;
                }),
           host("after", [&](Cpu& cpu) {
             ++after;
             g_log.push_back("a0 " + std::to_string(cpu.gpr[kA0]));
           }));
  const i32 a = thread_at(0x40000, 10);
  thread(a).priority = 20;
  thread(a).wakeup_count = 2;
  iop_run(100 * 8);
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a0 0"}));
  EXPECT_EQ(thread(a).priority, 10);
  EXPECT_EQ(thread(a).wakeup_count, 0u);
  EXPECT_EQ(iop_sched.current, a);
}

TEST_F(Threads, GuestCallsNestOnTheirOwnStacksAndRestoreTheCaller) {
  std::vector<u32> sps;
  std::vector<u32> args;
  put(0x41100, {host("inner", [&](Cpu& cpu) {
        sps.push_back(cpu.gpr[kSp]);
        cpu.gpr[kV0] = 77;
      })});
  put(0x41000, {host("outer", [&](Cpu& cpu) {
        sps.push_back(cpu.gpr[kSp]);
        args = {cpu.gpr[kA0], cpu.gpr[kA1], cpu.gpr[kA2], cpu.gpr[kA3]};
        EXPECT_TRUE(iop_in_interrupt());
        // The host trap has already returned through ra when its body runs, so pc is at the return
        // stub.
        EXPECT_EQ(cpu.pc, iop_sched.return_stub);
        cpu.gpr[kV0] = iop_call_guest(0x41100, 0, 0, 0, 0) + 1;
      })});
  // A different value in each register makes any that is not restored visible in the memcmp.
  for (int r = 0; r < 32; ++r) iop_cpu.gpr[r] = 0x1000u + static_cast<u32>(r);
  iop_cpu.pc = 0x12340;
  iop_cpu.npc = 0x12344;
  iop_cpu.hi = 5;
  const Cpu before = iop_cpu;
  iop_clock.now = 1234;

  EXPECT_EQ(iop_call_guest(0x41000, 1, 2, 3, 4), 78u);
  // Each nesting level gets a stack 0x1000 below the one outside it.
  EXPECT_EQ(sps, (std::vector<u32>{0x1F000, 0x1E000}));
  EXPECT_EQ(args, (std::vector<u32>{1, 2, 3, 4}));
  EXPECT_EQ(std::memcmp(&iop_cpu, &before, sizeof before), 0);
  EXPECT_EQ(iop_sched.depth, 0);
  EXPECT_FALSE(iop_sched.returned);
  EXPECT_FALSE(iop_in_interrupt());
  // Guest calls cost no guest time: the clock reads the same after both of them.
  EXPECT_EQ(iop_now(), 1234u);
}

TEST_F(Threads, GuestCallRunsNoEventAndKeepsRescheduleRequestsForAfter) {
  iop_set_event_handler(kIopEventSifRpcEnd, [](const IopEventArgs&) { g_log.push_back("event"); });
  // Due at time 0, so it could run at once. It must still be in the queue after the three calls.
  iop_schedule_event(0, IopEventArgs{kIopEventSifRpcEnd, 0, 0, 0, 0});
  // Starts as true, so that false afterwards shows that the body ran and read the flag.
  bool flag_inside = true;
  put(0x41000, {host("asks", [&](Cpu&) {
        flag_inside = iop_sched.reschedule;
        iop_request_reschedule();
      })});
  put(0x41100, {host("quiet", [](Cpu&) {})});

  iop_sched.reschedule = false;
  iop_call_guest(0x41000, 0, 0, 0, 0);
  EXPECT_FALSE(flag_inside);
  EXPECT_TRUE(iop_sched.reschedule);

  // A request made before the call survives it.
  iop_call_guest(0x41100, 0, 0, 0, 0);
  EXPECT_TRUE(iop_sched.reschedule);
  iop_sched.reschedule = false;
  iop_call_guest(0x41100, 0, 0, 0, 0);
  EXPECT_FALSE(iop_sched.reschedule);

  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(iop_clock.heap.size(), 1u);
  EXPECT_EQ(iop_now(), 0u);
}

TEST_F(Threads, GuestCallThatNeverReturnsStopsAtItsAllowance) {
  u64 traps = 0;
  loop_calling(0x41000, host("count", [&](Cpu&) { ++traps; }));
  for (int r = 0; r < 32; ++r) iop_cpu.gpr[r] = 0x2000u + static_cast<u32>(r);
  const Cpu before = iop_cpu;

  testsupport::StderrCapture err;
  iop_call_guest(0x41000, 0, 0, 0, 0);
  EXPECT_EQ(err.lines(),
            (std::vector<std::string>{"[iop] guest call to 0x00041000 did not return"}));
  // Full rounds of 512 cost 513 each: 97,466 rounds reach the allowance,
  // 49,902,592 instructions, a trap in every five from the third on.
  EXPECT_EQ(traps, (49'902'592u - 3) / 5 + 1);
  // Giving up on the call must restore the caller's registers just as a normal return does.
  EXPECT_EQ(std::memcmp(&iop_cpu, &before, sizeof before), 0);
  EXPECT_EQ(iop_sched.depth, 0);
}

TEST_F(Threads, GuestCallsNestAtMostFourDeep) {
  std::vector<u32> sps;
  put(0x41000, {host("recurse", [&](Cpu& cpu) {
        sps.push_back(cpu.gpr[kSp]);
        cpu.gpr[kV0] = iop_call_guest(0x41000, 0, 0, 0, 0) + 1;
      })});
  testsupport::StderrCapture err;
  // The fifth call is refused and yields 0. Each of the four bodies then adds 1 on the way out,
  // which makes 4.
  EXPECT_EQ(iop_call_guest(0x41000, 0, 0, 0, 0), 4u);
  EXPECT_EQ(err.lines(),
            (std::vector<std::string>{"[iop] guest call to 0x00041000 nested too deep"}));
  EXPECT_EQ(sps, (std::vector<u32>{0x1F000, 0x1E000, 0x1D000, 0x1C000}));
  // The fourth stack reaches down to 0x1C000 - 0x1000 = 0x1B000 and must not run into the kernel
  // area below.
  EXPECT_GE(sps.back() - 0x1000, kIopKernelAreaEnd);
  EXPECT_EQ(iop_sched.depth, 0);
}

}  // namespace
