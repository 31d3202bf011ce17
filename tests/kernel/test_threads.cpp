// Guest threads: the scheduler as scenario tables of system calls, and the
// single calls with their edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/interrupts.h"
#include "tests/kernel/k1_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using namespace k1test;
using ps2::kernel::kDormant;
using ps2::kernel::kReady;
using ps2::kernel::kRun;
using ps2::kernel::kSuspend;
using ps2::kernel::kWait;
using ps2::kernel::kWaitSuspend;

// Marks a step whose answer is not checked, as for the exit calls, which never return to their
// caller.
constexpr i64 kAny = 0x7FFF0000;
constexpr i32 kCreate = -1000;  // step: CreateThread with priority a0
constexpr i32 kNewSema = -1001;  // step: CreateSema with initial count a0

// One system call of the current thread: what it answers and who runs after.
struct Step {
  // A kernel call number, or one of the negative pseudo steps above, which run() turns into the
  // create helpers.
  i32 n;
  u32 a0;
  u32 a1;
  // Expected answer; a kCreate step also uses it as the id from which the new thread's entry
  // address is derived.
  i64 v0;
  // Expected thread id after the call, with 0 for idle; the next step is then issued by that
  // thread.
  i32 current;
};

// A scenario starts with thread 1 current at priority 0. The first thread it creates gets id 2 and
// the first semaphore id 0, so the steps can name ids as plain numbers.
struct Scenario {
  const char* name;
  std::vector<Step> steps;
};

// Tests that need several fresh kernels call SetUp() again in their own body, so it must bring
// back the boot state however often it runs.
class Threads : public Kernel {
 protected:
  void SetUp() override {
    Kernel::SetUp();
    boot();
  }

  // Plays the steps in order and checks the answer, the current thread and the live pc after each
  // one. The pc check tells a thread's first run from a resumption, so the history of who has run
  // is kept alongside.
  void run(const Scenario& s) {
    SCOPED_TRACE(s.name);
    // Indexed directly by thread id; 255 is the highest id the kernel hands out.
    std::vector<bool> ran(256, false);  // has run: resumes after its SYSCALL
    // Thread 1 is already running at boot, so a switch back to it must land after its SYSCALL and
    // not at an entry address.
    ran[1] = true;
    for (std::size_t i = 0; i < s.steps.size(); ++i) {
      const Step& st = s.steps[i];
      SCOPED_TRACE("step " + std::to_string(i));
      // Read before the call, because the call itself may change who is current.
      const i32 caller = current();
      i64 v0;
      if (st.n == kCreate)
        v0 = create(static_cast<i32>(st.a0), entry_of(static_cast<i32>(st.v0)));
      else if (st.n == kNewSema)
        v0 = create_sema(static_cast<i32>(st.a0));
      else
        v0 = sys(st.n, st.a0, st.a1);
      // A caller switched away keeps its answer in its record.
      if (current() != caller && thread(caller) != nullptr) v0 = static_cast<i64>(saved_v0(caller));
      // v0 has to be fetched from the record when the caller was switched away: the live register
      // then belongs to the thread that runs now. After an exit-delete there is no record left,
      // and such steps carry kAny.
      if (st.v0 != kAny) {
        EXPECT_EQ(v0, st.v0);
      }
      // Fatal, since the remaining steps would otherwise be issued by the wrong thread.
      ASSERT_EQ(current(), st.current);
      if (st.current != 0) {
        // After a switch translated code must unwind.
        if (st.current != caller) {
          // A switch sets bit 0 on top of the target address: entry_of(id) for a first run,
          // kSyscallPc + 4 for a thread that was switched out in a call.
          EXPECT_EQ(ctx().pc, (ran[st.current] ? kSyscallPc + 4 : entry_of(st.current)) | 1u);
          ran[st.current] = true;
        } else {
          // Without a switch the pc simply moves past the SYSCALL, with no bit added.
          EXPECT_EQ(ctx().pc, kSyscallPc + 4);
        }
      } else {
        // Idle is address 0x1010, again with bit 0 set by the switch.
        EXPECT_EQ(ctx().pc, 0x1011u);
      }
    }
  }
};

// A lower number is more urgent, and a thread of equal priority does not preempt. The 0x80 bit of
// a priority argument is dropped: rotating 0x85 answers 5, and a priority set as 0x86 reads back
// as 6 at the next change.
TEST_F(Threads, SchedulerScenarios) {
  using namespace sc;
  // Columns are call, a0, a1, expected v0 and the thread current afterwards. In the first table 3
  // is started before 2, both at priority 5, so the sleep of 1 hands over to 3, the exit of 3 to
  // 2, and the exit of 2 to idle.
  const Scenario scenarios[] = {
      {"equal priorities run in the order they were readied",
       {{kCreate, 5, 0, 2, 1},
        {kCreate, 5, 0, 3, 1},
        {kStartThread, 3, 0, 3, 1},
        {kStartThread, 2, 0, 2, 1},
        {kSleepThread, 0, 0, 1, 3},
        {kExitThread, 0, 0, kAny, 2},
        {kExitThread, 0, 0, kAny, 0}}},
      {"a preempted thread resumes before a later-readied equal",
       {{kCreate, 5, 0, 2, 1},
        {kCreate, 5, 0, 3, 1},
        {kCreate, 1, 0, 4, 1},
        {kStartThread, 2, 0, 2, 1},
        {kSleepThread, 0, 0, 1, 2},
        {kStartThread, 3, 0, 3, 2},
        {kStartThread, 4, 0, 4, 4},
        {kExitThread, 0, 0, kAny, 2},
        {kExitThread, 0, 0, kAny, 3},
        {kExitThread, 0, 0, kAny, 0}}},
      {"rotating the current priority hands the EE on",
       {{kCreate, 5, 0, 2, 1},
        {kCreate, 5, 0, 3, 1},
        {kStartThread, 2, 0, 2, 1},
        {kStartThread, 3, 0, 3, 1},
        {kChangeThreadPriority, 0, 5, 0, 1},
        {kRotateThreadReadyQueue, 5, 0, 5, 2},
        {kRotateThreadReadyQueue, 0x85, 0, 5, 3},
        {kRotateThreadReadyQueue, 5, 0, 5, 1}}},
      {"rotating another priority only reorders it",
       {{kCreate, 5, 0, 2, 1},
        {kCreate, 5, 0, 3, 1},
        {kCreate, 5, 0, 4, 1},
        {kStartThread, 2, 0, 2, 1},
        {kStartThread, 3, 0, 3, 1},
        {kStartThread, 4, 0, 4, 1},
        {kRotateThreadReadyQueue, 9, 0, 9, 1},
        {kRotateThreadReadyQueue, 5, 0, 5, 1},
        {kSleepThread, 0, 0, 1, 3},
        {kExitThread, 0, 0, kAny, 4},
        {kExitThread, 0, 0, kAny, 2},
        {kExitThread, 0, 0, kAny, 0}}},
      {"sleep returns at once twice after two wakeups and blocks on the third",
       {{kCreate, 5, 0, 2, 1},
        {kStartThread, 2, 0, 2, 1},
        {kWakeupThread, 0, 0, 1, 1},
        {kWakeupThread, 1, 0, 1, 1},
        {kSleepThread, 0, 0, 1, 1},
        {kSleepThread, 0, 0, 1, 1},
        {kSleepThread, 0, 0, 1, 2},
        {kWakeupThread, 1, 0, 1, 1}}},
      {"a more urgent priority change switches at once",
       {{kCreate, 5, 0, 2, 1},
        {kStartThread, 2, 0, 2, 1},
        {kChangeThreadPriority, 0, 0x86, 0, 2},
        {kChangeThreadPriority, 1, 1, 6, 1},
        {kChangeThreadPriority, 2, 0, 5, 2}}},
      {"resuming a suspended ready thread lets it run",
       {{kCreate, 5, 0, 2, 1},
        {kStartThread, 2, 0, 2, 1},
        {kSuspendThread, 2, 0, 2, 1},
        {kSuspendThread, 2, 0, 2, 1},
        {kChangeThreadPriority, 0, 10, 0, 1},
        {kResumeThread, 2, 0, 2, 1},
        {kResumeThread, 2, 0, 2, 2}}},
      {"the woken waiter of a semaphore runs when it is more urgent",
       {{kNewSema, 0, 0, 0, 1},
        {kCreate, 5, 0, 2, 1},
        {kStartThread, 2, 0, 2, 1},
        {kChangeThreadPriority, 0, 10, 0, 2},
        {kWaitSema, 0, 0, 0, 1},
        {kWakeupThread, 2, 0, 2, 1},
        {kSignalSema, 0, 0, 0, 2}}},
      {"exit-delete hands over to the next ready thread",
       {{kCreate, 5, 0, 2, 1},
        {kStartThread, 2, 0, 2, 1},
        {kExitDeleteThread, 0, 0, kAny, 2},
        {kGetThreadId, 0, 0, 2, 2},
        {kExitDeleteThread, 0, 0, kAny, 0}}},
  };
  for (const Scenario& s : scenarios) {
    // Ids start over with the new kernel; without this the second table would not get thread 2
    // from its first create.
    SetUp();
    run(s);
    // An ASSERT inside run() only leaves run(), so the loop has to stop by itself.
    if (HasFatalFailure()) return;
  }
}

// Follows one switch from both sides: what the new thread finds in the live registers, and what
// the sleeping one leaves in its record.
TEST_F(Threads, ASwitchKeepsTheBudgetAndSavesTheOutgoingRegisters) {
  const i32 t = create(5, 0x00300200, 0x00100000, 0x1000, 0x00888000);
  // Marker values in the outgoing thread; they must turn up in its record and, for r16, be gone
  // from the live registers.
  ctx().gpr[16].lo = 0x1234;
  ctx().fpr[3] = 0x3F800000;
  sys(sc::kStartThread, static_cast<u32>(t), 0xABCD);
  const i32 before = ctx().budget;
  sys(sc::kSleepThread);
  EXPECT_EQ(current(), t);
  // The budget is not swapped with the registers: the new thread goes on with what the old one had
  // left, less 300 cycles for the call.
  EXPECT_EQ(ctx().budget, before - 300);
  // The new thread's initial registers.
  EXPECT_EQ(ctx().pc, 0x00300201u);
  // a0 is the argument given to StartThread.
  EXPECT_EQ(ctx().gpr[4].lo, 0xABCDu);
  EXPECT_EQ(ctx().gpr[28].lo, 0x00888000u);
  // The stack pointer starts 672 bytes below the stack's end: 0x00100000 + 0x1000 - 672 =
  // 0x00100D60.
  EXPECT_EQ(ctx().gpr[29].lo, 0x00101000u - 672);
  // A thread whose entry function returns jumps to 0x1010, where deliver() makes it dormant.
  EXPECT_EQ(ctx().gpr[31].lo, 0x1010u);
  EXPECT_EQ(ctx().gpr[16].lo, 0u);
  // The sleeper's registers, pc after its SYSCALL, v0 its id.
  const auto& saved = thread(1)->context;
  EXPECT_EQ(saved.pc, kSyscallPc + 4);
  EXPECT_EQ(saved.gpr[16].lo, 0x1234u);
  // SleepThread answers the sleeper's own id, stored in the record before anyone wakes it.
  EXPECT_EQ(saved.gpr[2].lo, 1u);
  EXPECT_EQ(saved.fpr[3], 0x3F800000u);
  EXPECT_EQ(thread(1)->status, kWait);
  // Wait type 1 is sleep; a semaphore wait is 2.
  EXPECT_EQ(thread(1)->wait_type, 1);
  EXPECT_EQ(thread(t)->status, kRun);
}

TEST_F(Threads, CreateThreadTakesTheLowestFreeIdAndTraces) {
  ps2::options.trace_threads = true;
  // Puts the caller's heap end at 0x00500000 + 0x1000 = 0x00501000, which the new thread's record
  // must show as its own heap_end.
  sys(sc::kSetupHeap, 0x00500000, 0x1000);
  {
    testsupport::StderrCapture cap;
    EXPECT_EQ(create(7, 0x00301000, 0x00120000, 0x4000, 0x00777000, 0x11, 0x22), 2);
    EXPECT_EQ(cap.lines(), std::vector<std::string>{
                               "[thread] create 2 entry 0x00301000 stack 0x00120000+0x4000 prio 7"});
  }
  const auto* t = thread(2);
  EXPECT_EQ(t->status, kDormant);
  EXPECT_EQ(t->current_priority, 7);
  EXPECT_EQ(t->initial_priority, 7);
  EXPECT_EQ(t->entry, 0x00301000u);
  EXPECT_EQ(t->stack, 0x00120000u);
  EXPECT_EQ(t->stack_size, 0x4000u);
  EXPECT_EQ(t->gp, 0x00777000u);
  EXPECT_EQ(t->attr, 0x11u);
  EXPECT_EQ(t->option, 0x22u);
  EXPECT_EQ(t->heap_end, 0x00501000u);

  // Tracing is still on, so the creates that follow would print hundreds of lines.
  testsupport::StderrCapture quiet;
  // With thread 1 and the 2 created above, ids 3 to 255 fill the table and one more create answers
  // -1. Freeing 17 makes it the only free id, so the next create has to return it.
  for (i32 id = 3; id <= 255; ++id) ASSERT_EQ(create(1, 0), id);
  EXPECT_EQ(create(1, 0), -1);
  EXPECT_EQ(sys(sc::kDeleteThread, 17), 0);
  EXPECT_EQ(create(1, 0), 17);
}

TEST_F(Threads, TheMainThreadAtBoot) {
  // A leftover value that the boot has to clear.
  ctx().gpr[9].lo = 77;
  ps2::kernel::boot_main_thread(0x00400000, 0x00555000, 0x80000003u, 0x800);
  const EeContext& c = ctx();
  EXPECT_EQ(c.pc, 0x00400000u);
  // argc is sign-extended to the 64-bit register: 0x80000003 becomes 0xFFFFFFFF80000003.
  EXPECT_EQ(c.gpr[4].lo, 0xFFFFFFFF80000003ull);
  EXPECT_EQ(c.gpr[5].lo, 0x800u);
  EXPECT_EQ(c.gpr[9].lo, 0u);
  // The gp argument goes into the thread record only; the live register starts at 0.
  EXPECT_EQ(c.gpr[28].lo, 0u);
  EXPECT_EQ(c.cop0[12], 0x70010C01u);
  EXPECT_EQ(c.cop0[15], 0x2E20u);
  // vf0 is the VU's constant register (0, 0, 0, 1.0), with w at index 3.
  EXPECT_EQ(c.vu0.vf[0][3], 0x3F800000u);
  EXPECT_EQ(c.vu0.vf[0][0], 0u);
  EXPECT_EQ(current(), 1);
  const auto* t = thread(1);
  EXPECT_EQ(t->status, kRun);
  EXPECT_EQ(t->entry, 0x00400000u);
  EXPECT_EQ(t->gp, 0x00555000u);
  EXPECT_EQ(t->current_priority, 0);
  EXPECT_EQ(k().boot_argc, 0x80000003u);
  EXPECT_EQ(k().boot_argv, 0x800u);
}

TEST_F(Threads, SwitchTraceLines) {
  ps2::options.trace_threads = true;
  const i32 t = create(5, 0x00300200);
  sys(sc::kStartThread, static_cast<u32>(t));
  // Capture starts only now, which keeps the lines of the create and start calls out of the
  // comparison.
  testsupport::StderrCapture cap;
  sys(sc::kSleepThread);
  sys(sc::kExitThread);
  // The traced address is the plain entry, without the bit 0 that the live pc carries after a
  // switch.
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[thread] -> 2 at 0x00300200", "[thread] -> idle"}));
}

TEST_F(Threads, AReturnedThreadGoesDormantAndIdleIsTracedOnce) {
  ps2::options.trace_threads = true;
  ctx().pc = 0x1010;  // thread 1 returned to its ra
  testsupport::StderrCapture cap;
  // The first turn retires thread 1 and prints the line; the other three find the kernel already
  // idle and must stay silent.
  for (int turn = 0; turn < 4; ++turn) ps2::kernel::deliver(ctx());
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[thread] -> idle"});
  EXPECT_EQ(thread(1)->status, kDormant);
  EXPECT_EQ(current(), 0);
  // deliver() leaves the plain address 0x1010, where a system call that ends in idle leaves
  // 0x1011.
  EXPECT_EQ(ctx().pc, 0x1010u);
}

TEST_F(Threads, AReturnedThreadHandsOverToAReadyOne) {
  const i32 t = create(5, 0x00300200);
  sys(sc::kStartThread, static_cast<u32>(t));
  ctx().pc = 0x1010;
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(thread(1)->status, kDormant);
  EXPECT_EQ(current(), t);
  // Here too the pc comes without bit 0, since the switch was made by deliver() and not by a
  // system call.
  EXPECT_EQ(ctx().pc, 0x00300200u);
}

TEST_F(Threads, ExitDeleteThreadIntoIdle) {
  ps2::options.trace_threads = true;
  testsupport::StderrCapture cap;
  sys(sc::kExitDeleteThread);
  EXPECT_EQ(thread(1), nullptr);
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(ctx().pc, 0x1011u);
  // The exit call has already traced the change to idle, so these turns must add no second line.
  ps2::kernel::deliver(ctx());
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[thread] -> idle"});
  // Idle is left as soon as a thread is ready.
  ps2::options.trace_threads = false;
  EXPECT_EQ(current(), 0);
}

// Brings t into the state that the call under test can end, with thread 1 current, and then checks
// that t becomes ready while 1 keeps running. The request is left in the reschedule flag for the
// next deliver().
TEST_F(Threads, TheInterruptFormsOnlyAskForTheSwitch) {
  using namespace sc;
  struct Case {
    const char* name;
    i32 n;
  };
  const Case cases[] = {{"iWakeupThread", kIWakeupThread},
                        {"iReleaseWaitThread", kIReleaseWaitThread},
                        {"iResumeThread", kIResumeThread}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const i32 t = create(0, 0x00300200);
    sys(kStartThread, static_cast<u32>(t));
    // Thread 1 drops from 0 to 10, so t at priority 0 takes over at once.
    sys(kChangeThreadPriority, 0, 10);  // t runs
    ASSERT_EQ(current(), t);
    if (c.n == kIResumeThread) {
      // Suspending the current thread has no effect, so t first has to yield: at 20 it falls
      // behind thread 1 at 10.
      sys(kChangeThreadPriority, 0, 20);  // t gives way to 1...
      ASSERT_EQ(current(), 1);
      sys(kSuspendThread, static_cast<u32>(t));
      sys(kChangeThreadPriority, 0, 0);
    } else {
      sys(kSleepThread);  // t sleeps, 1 runs
    }
    ASSERT_EQ(current(), 1);
    // Cleared right before the call, so that a set flag below can only come from it.
    k().reschedule = false;
    EXPECT_EQ(sys(c.n, static_cast<u32>(t)), t);
    EXPECT_EQ(current(), 1);
    EXPECT_EQ(ctx().pc, kSyscallPc + 4);
    EXPECT_EQ(thread(t)->status, kReady);
    EXPECT_TRUE(k().reschedule);
    // The next turn switches.
    if (c.n != kIResumeThread) {
      // Skipped for iResumeThread: there t has priority 20 and thread 1 has 0, so a turn would
      // leave 1 running.
      ps2::kernel::deliver(ctx());
      EXPECT_EQ(current(), t);
    }
  }
  // iChangeThreadPriority and iRotateThreadReadyQueue only set the flag.
  SetUp();
  const i32 t = create(5, 0x00300200);
  sys(kStartThread, static_cast<u32>(t));
  k().reschedule = false;
  // Thread 1 falls to 9 while t is ready at 5, which in the plain call would switch at once.
  EXPECT_EQ(sys(kIChangeThreadPriority, 0, 9), 0);
  EXPECT_EQ(current(), 1);
  EXPECT_TRUE(k().reschedule);
  k().reschedule = false;
  EXPECT_EQ(sys(kIRotateThreadReadyQueue, 9), 9);
  EXPECT_EQ(current(), 1);
  EXPECT_TRUE(k().reschedule);
}

// A wakeup ends only a sleep. Sent to a thread that waits for a semaphore it is counted for a
// later SleepThread, and the wait goes on.
TEST_F(Threads, WakeupOfASemaphoreWaiterOnlyCounts) {
  const i32 s = create_sema(0);
  const i32 t = create(0, 0x00300200);
  sys(sc::kStartThread, static_cast<u32>(t));
  sys(sc::kChangeThreadPriority, 0, 10);
  ASSERT_EQ(current(), t);
  sys(sc::kWaitSema, static_cast<u32>(s));
  ASSERT_EQ(current(), 1);
  EXPECT_EQ(sys(sc::kWakeupThread, static_cast<u32>(t)), t);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(thread(t)->status, kWait);
  EXPECT_EQ(thread(t)->wakeup_count, 1);
  EXPECT_EQ(sys(sc::kReferThreadStatus, static_cast<u32>(t), kRecord), kWait);
  EXPECT_EQ(r32(kRecord + 36), 2u);  // wait type
  // Word 10 of the record names the semaphore waited for, and word 11 holds the wakeup count.
  EXPECT_EQ(r32(kRecord + 40), static_cast<u32>(s));
  EXPECT_EQ(r32(kRecord + 44), 1u);
  // Cancelling answers the old count and sets it to zero, so the second call, in its interrupt
  // form, gets 0.
  EXPECT_EQ(sys(sc::kCancelWakeupThread, static_cast<u32>(t)), 1);
  EXPECT_EQ(sys(sc::kICancelWakeupThread, static_cast<u32>(t)), 0);
}

TEST_F(Threads, SuspendingTheCurrentThreadChangesNothing) {
  for (i32 n : {sc::kSuspendThread, sc::kISuspendThread}) {
    // Id 0 stands for the caller, so both calls name thread 1.
    EXPECT_EQ(sys(n, 0), 1);
    EXPECT_EQ(sys(n, 1), 1);
    EXPECT_EQ(thread(1)->status, kRun);
    EXPECT_EQ(thread(1)->suspend_count, 0);
  }
}

// A suspended waiter needs two events before it runs: the signal ends the wait, the resume ends
// the suspension.
TEST_F(Threads, SuspendAndResumeAWaitingThread) {
  const i32 s = create_sema(0);
  const i32 t = create(0, 0x00300200);
  sys(sc::kStartThread, static_cast<u32>(t));
  sys(sc::kChangeThreadPriority, 0, 10);
  sys(sc::kWaitSema, static_cast<u32>(s));
  ASSERT_EQ(current(), 1);
  EXPECT_EQ(sys(sc::kSuspendThread, static_cast<u32>(t)), t);
  EXPECT_EQ(thread(t)->status, kWaitSuspend);
  // The signal reaches t although it is suspended. Its state goes from waiting and suspended to
  // suspended only, so it is not yet a candidate to run.
  EXPECT_EQ(sys(sc::kSignalSema, static_cast<u32>(s)), s);
  EXPECT_EQ(thread(t)->status, kSuspend);
  EXPECT_EQ(current(), 1);
  // The answer of WaitSema, the semaphore id, is already in the record while t is still suspended.
  EXPECT_EQ(saved_v0(t), static_cast<u64>(s));
  // t has priority 0 against 10 for thread 1, so it preempts the caller; each then has its own
  // answer, thread 1 in its record and t in the live v0.
  sys(sc::kResumeThread, static_cast<u32>(t));
  EXPECT_EQ(current(), t);
  EXPECT_EQ(saved_v0(1), static_cast<u64>(t));
  EXPECT_EQ(ctx().gpr[2].lo, static_cast<u64>(s));
  // Resuming a thread that is not suspended changes nothing.
  EXPECT_EQ(sys(sc::kResumeThread, 1), 1);
  EXPECT_EQ(thread(1)->status, kReady);
}

TEST_F(Threads, ReferThreadStatus) {
  const i32 t = create(9, 0x00300200, 0x00130000, 0x2000, 0x00999000, 0x5, 0x6);
  // Fill patterns show whether a call wrote anything, at the record and at address 0, which the
  // null record pointer below would hit.
  w32(kRecord, 0xAAAAAAAA);
  w32(0, 0xAAAAAAAA);
  struct Case {
    u32 id;
    u32 rec;
    i64 v0;
  };
  // Ids 7 and 255 lie within the table but are unused and answer 0; 300 and -1 lie outside it and
  // answer -1. The record stays untouched in both cases.
  const Case missing[] = {{7, kRecord, 0}, {255, kRecord, 0}, {300, kRecord, -1}, {0xFFFFFFFFu, kRecord, -1}};
  for (const Case& c : missing) {
    EXPECT_EQ(sys(sc::kReferThreadStatus, c.id, c.rec), c.v0) << c.id;
    EXPECT_EQ(r32(kRecord), 0xAAAAAAAAu);
  }
  // With a null record pointer only the status is returned.
  EXPECT_EQ(sys(sc::kReferThreadStatus, static_cast<u32>(t), 0), kDormant);
  EXPECT_EQ(r32(0), 0xAAAAAAAAu);
  EXPECT_EQ(sys(sc::kIReferThreadStatus, 0, kRecord), kRun);
  EXPECT_EQ(sys(sc::kReferThreadStatus, static_cast<u32>(t), kRecord), kDormant);
  // In order: status, entry, stack, stack size, gp, the two priorities, attr, option, wait type,
  // wait id and wakeup count.
  const u32 expected[12] = {16, 0x00300200, 0x00130000, 0x2000, 0x00999000, 9, 9, 5, 6, 0, 0, 0};
  for (u32 i = 0; i < 12; ++i) EXPECT_EQ(r32(kRecord + 4 * i), expected[i]) << i;
  // A wait type of neither sleep nor semaphore reads as 0.
  thread(t)->wait_type = 7;
  sys(sc::kReferThreadStatus, static_cast<u32>(t), kRecord);
  EXPECT_EQ(r32(kRecord + 36), 0u);
}

// Releases one sleeper and one semaphore waiter. Both see -418 as the answer of the call they were
// blocked in, which tells a forced release from a normal end of the wait.
TEST_F(Threads, ReleaseWaitThread) {
  const i32 s = create_sema(0);
  const i32 a = create(0, 0x00300200);
  const i32 b = create(0, 0x00300300);
  sys(sc::kStartThread, static_cast<u32>(a));
  sys(sc::kStartThread, static_cast<u32>(b));
  // Both are ready at 0 and a was started first, so a runs as soon as thread 1 drops to 10.
  sys(sc::kChangeThreadPriority, 0, 10);
  ASSERT_EQ(current(), a);
  sys(sc::kWaitSema, static_cast<u32>(s));  // a waits, b runs
  ASSERT_EQ(current(), b);
  sys(sc::kSleepThread);  // b sleeps, 1 runs
  ASSERT_EQ(current(), 1);

  // A thread that does not wait is left alone.
  EXPECT_EQ(sys(sc::kReleaseWaitThread, 1), 1);
  EXPECT_EQ(thread(1)->status, kRun);
  EXPECT_EQ(sys(sc::kReleaseWaitThread, 99), -1);

  EXPECT_EQ(sys(sc::kIReleaseWaitThread, static_cast<u32>(b)), b);
  EXPECT_EQ(thread(b)->status, kReady);
  EXPECT_EQ(saved_v0(b), static_cast<u64>(-418));
  EXPECT_EQ(current(), 1);

  // Both are ready now; b was requeued first.
  sys(sc::kReleaseWaitThread, static_cast<u32>(a));
  // The plain form switches at once, and the head of queue 0 is b, released one call earlier.
  EXPECT_EQ(current(), b);
  EXPECT_EQ(saved_v0(1), static_cast<u64>(a));
  EXPECT_EQ(static_cast<i64>(ctx().gpr[2].lo), -418);
  EXPECT_EQ(saved_v0(a), static_cast<u64>(-418));
  EXPECT_EQ(thread(a)->status, kReady);
  // The released thread must leave the waiter list, or a later signal would go to a thread that no
  // longer waits. The count stays 0 because a release is not a signal.
  EXPECT_TRUE(k().semas[s].waiters.empty());
  EXPECT_EQ(k().semas[s].count, 0);
}

TEST_F(Threads, TerminateThreadNeverReschedules) {
  const i32 s = create_sema(0);
  const i32 a = create(0, 0x00300200);
  sys(sc::kStartThread, static_cast<u32>(a));
  sys(sc::kChangeThreadPriority, 0, 10);
  sys(sc::kWaitSema, static_cast<u32>(s));
  ASSERT_EQ(current(), 1);
  k().semas[s].waiters.push_back(a);  // twice in one queue: every occurrence goes
  EXPECT_EQ(sys(sc::kITerminateThread, static_cast<u32>(a)), 0);
  EXPECT_EQ(thread(a)->status, kDormant);
  EXPECT_EQ(thread(a)->wait_type, 0);
  EXPECT_TRUE(k().semas[s].waiters.empty());
  EXPECT_EQ(sys(sc::kTerminateThread, 42), -1);

  k().reschedule = false;
  // Id 0 is the caller itself: its record turns dormant, yet it stays current, returns normally
  // and no reschedule is requested.
  EXPECT_EQ(sys(sc::kTerminateThread, 0), 0);
  EXPECT_EQ(thread(1)->status, kDormant);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(ctx().pc, kSyscallPc + 4);
  EXPECT_FALSE(k().reschedule);
}

TEST_F(Threads, StartThreadResetsTheSavedContext) {
  const i32 t = create(3, 0x00300200, 0x00140000, 0x800, 0x00444000);
  // Values planted in the dormant record show which fields StartThread resets and which it keeps.
  thread(t)->context.gpr[9].lo = 99;
  thread(t)->wakeup_count = 4;
  thread(t)->suspend_count = 2;
  thread(t)->current_priority = 50;
  EXPECT_EQ(sys(sc::kStartThread, static_cast<u32>(t), 0x80000000u), t);
  const auto* r = thread(t);
  EXPECT_EQ(r->status, kReady);
  // Thread 1 at priority 0 stays ahead of t at 3, so the start state can be read from t's record,
  // with no bit 0 in the pc.
  EXPECT_EQ(r->context.pc, 0x00300200u);
  EXPECT_EQ(r->context.gpr[4].lo, 0xFFFFFFFF80000000ull);
  EXPECT_EQ(r->context.gpr[9].lo, 0u);
  EXPECT_EQ(r->context.gpr[28].lo, 0x00444000u);
  EXPECT_EQ(r->context.gpr[29].lo, 0x00140800u - 672);
  EXPECT_EQ(r->context.gpr[31].lo, 0x1010u);
  // The start puts the current priority back to the initial 3 and clears the wakeup count, but the
  // suspend count of 2 stays.
  EXPECT_EQ(r->current_priority, 3);
  EXPECT_EQ(r->wakeup_count, 0);
  EXPECT_EQ(r->suspend_count, 2);
  EXPECT_EQ(sys(sc::kStartThread, 88), -1);
}

TEST_F(Threads, SetupThreadWithTheDefaultStack) {
  // A stack of -1 asks for the default place, ending at 0x1FFF000: the base is 0x1FFF000 - 0x10000
  // = 0x1FEF000, and the answer is the stack pointer 672 bytes below the end.
  EXPECT_EQ(sysu(sc::kSetupThread, 0x00456000, 0xFFFFFFFFu, 0x10000, 0), 0x1FFF000u - 672);
  EXPECT_EQ(thread(1)->stack, 0x1FEF000u);
  EXPECT_EQ(thread(1)->stack_size, 0x10000u);
  EXPECT_EQ(thread(1)->gp, 0x00456000u);
  // The live gp and sp are not touched.
  EXPECT_EQ(ctx().gpr[28].lo, 0u);
  EXPECT_EQ(ctx().gpr[29].lo, 0u);
  // With an explicit base the end is base plus size, 0x00200000 + 0x1000.
  EXPECT_EQ(sysu(sc::kSetupThread, 0, 0x00200000, 0x1000, 0), 0x00201000u - 672);
  EXPECT_EQ(thread(1)->stack, 0x00200000u);
}

// The argument area holds the count, 16 pointer slots from offset 4 and 256 bytes of strings from
// offset 68, so its last byte is at offset 323.
TEST_F(Threads, SetupThreadCutsLongBootArgumentsAtTheAreasLastByte) {
  const std::string args[4] = {"abcdefghij", std::string(200, 'x'), std::string(100, 'y'), "zz"};
  u32 at = 0x2000;
  for (u32 i = 0; i < 4; ++i) {
    w32(0x800 + 4 * i, at);
    std::memcpy(ps2::ee_ram + at, args[i].c_str(), args[i].size() + 1);
    at += 0x100;
  }
  boot(4, 0x800);
  constexpr u32 kArea = 0x4000;
  // The fill makes a write past the area, or into an unused pointer slot, visible.
  std::memset(ps2::ee_ram + kArea, 0xAA, 400);
  sys(sc::kSetupThread, 0, 0xFFFFFFFFu, 0x1000, kArea);
  EXPECT_EQ(r32(kArea), 3u);  // the fourth string has no room left
  EXPECT_EQ(r32(kArea + 4), kArea + 68);
  // 68 + 10 characters + terminator = 79, then 79 + 200 + 1 = 280.
  EXPECT_EQ(r32(kArea + 8), kArea + 79);
  EXPECT_EQ(r32(kArea + 12), kArea + 280);
  EXPECT_EQ(r32(kArea + 16), 0xAAAAAAAAu);
  const char* base = reinterpret_cast<const char*>(ps2::ee_ram + kArea);
  EXPECT_STREQ(base + 68, "abcdefghij");
  EXPECT_EQ(std::string(base + 79), args[1]);
  // From 280 to the last byte at 323 there is room for 43 characters and the terminator, so 100
  // are cut to 43.
  EXPECT_EQ(std::string(base + 280), std::string(43, 'y'));
  EXPECT_EQ(ps2::ee_ram[kArea + 323], 0u);
  EXPECT_EQ(ps2::ee_ram[kArea + 324], 0xAAu);

  // No boot arguments: the count is 0.
  boot(0, 0x800);
  sys(sc::kSetupThread, 0, 0xFFFFFFFFu, 0x1000, kArea);
  EXPECT_EQ(r32(kArea), 0u);
}

TEST_F(Threads, SetupThreadCopiesAtMostSixteenArguments) {
  for (u32 i = 0; i < 20; ++i) {
    w32(0x800 + 4 * i, 0x2000 + 4 * i);
    // Only the letter is written, so the string ends properly only if the RAM byte after it is
    // zero.
    ps2::ee_ram[0x2000 + 4 * i] = static_cast<u8>('a' + i);
  }
  boot(20, 0x800);
  sys(sc::kSetupThread, 0, 0xFFFFFFFFu, 0x1000, 0x4000);
  EXPECT_EQ(r32(0x4000), 16u);
  // Offset 64 is the sixteenth and last pointer slot; one letter and its terminator take 2 bytes,
  // so string 15 starts at 68 + 30 and holds 'a' + 15 = 'p'.
  EXPECT_EQ(r32(0x4000 + 64), 0x4000u + 68 + 2 * 15);
  EXPECT_STREQ(reinterpret_cast<const char*>(ps2::ee_ram + 0x4000 + 68 + 30), "p");
}

TEST_F(Threads, HeapCalls) {
  sys(sc::kSetupThread, 0, 0x00300000, 0x4000, 0);
  // A size of -1 lets the heap grow up to the base of the thread's stack, here 0x00300000; any
  // other size in this test gives base plus size.
  EXPECT_EQ(sysu(sc::kSetupHeap, 0x00400000, 0xFFFFFFFFu), 0x00300000u);
  EXPECT_EQ(sysu(sc::kEndOfHeap), 0x00300000u);
  EXPECT_EQ(sysu(sc::kSetupHeap, 0x00400000, 0x100), 0x00400100u);
  EXPECT_EQ(sysu(sc::kEndOfHeap), 0x00400100u);
}

TEST_F(Threads, CallsOfAThreadThatDeletedItself) {
  const i32 s = create_sema(0);
  // Thread 1 deletes its own record but stays current, so the calls below run with no record
  // behind them and must neither block nor queue the caller.
  EXPECT_EQ(sys(sc::kDeleteThread, 1), 0);
  ASSERT_EQ(thread(0), nullptr);
  ASSERT_EQ(current(), 1);
  EXPECT_EQ(sys(sc::kSleepThread), 1);
  EXPECT_EQ(sys(sc::kWaitSema, static_cast<u32>(s)), s);
  EXPECT_TRUE(k().semas[s].waiters.empty());
  EXPECT_EQ(sysu(sc::kSetupThread, 0, 0xFFFFFFFFu, 0x1000, 0), 0x1FFF000u - 672);
  EXPECT_EQ(sysu(sc::kSetupHeap, 0x1000, 0x20), 0x1020u);
  // The limit for size -1 would come from the stack in the record; with no record the answer is 0.
  EXPECT_EQ(sysu(sc::kSetupHeap, 0x1000, 0xFFFFFFFFu), 0u);
  EXPECT_EQ(sysu(sc::kEndOfHeap), 0u);
  EXPECT_EQ(sys(sc::kGetThreadId), 1);
  EXPECT_EQ(sys(sc::kSuspendThread, 0), -1);
  EXPECT_EQ(ctx().pc, kSyscallPc + 4);
}

TEST_F(Threads, ChangeThreadPriorityRequeuesAReadyThread) {
  const i32 a = create(5, 0x00300200);
  const i32 b = create(5, 0x00300300);
  sys(sc::kStartThread, static_cast<u32>(a));
  sys(sc::kStartThread, static_cast<u32>(b));
  // a moves behind b although its priority stays.
  EXPECT_EQ(sys(sc::kChangeThreadPriority, static_cast<u32>(a), 5), 5);
  EXPECT_EQ(thread(a)->initial_priority, 5);
  // The sleep of thread 1 reveals the order of queue 5: b comes first, although a was started
  // before it.
  sys(sc::kSleepThread);
  EXPECT_EQ(current(), b);
  EXPECT_EQ(sys(sc::kChangeThreadPriority, 77, 1), -1);
}

}  // namespace
