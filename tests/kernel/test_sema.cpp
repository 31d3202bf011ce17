// Semaphores: ids, counts, FIFO waiters, deletion and the handler warning.
#include <gtest/gtest.h>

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

// Runs the semaphore calls on a booted kernel and checks their answers, the count and queue they
// leave, and the thread that runs afterwards. waiter() parks a thread on a semaphore, and
// status_record() reads the state back through guest memory. A thread's v0 is in ctx() while it is
// current and in its saved context otherwise, so a check after a switch must look in the right
// place. Several tests edit the kernel state directly to reach cases that plain calls would not
// set up.
class Sema : public Kernel {
 protected:
  void SetUp() override {
    Kernel::SetUp();
    boot();
  }
  // A started thread of priority 0 that waits on `s`; thread 1 (priority 10)
  // runs again afterwards.
  i32 waiter(i32 s) {
    // Thread 1 goes to priority 0 first so that starting an equally urgent thread does not preempt
    // it. A second waiter would otherwise take over at StartThread, because thread 1 was left at
    // 10, and the next priority change would act on the new thread instead.
    sys(sc::kChangeThreadPriority, 0, 0);
    const i32 t = create(0, 0x00300000 + 0x100 * static_cast<u32>(k().current));
    sys(sc::kStartThread, static_cast<u32>(t));
    sys(sc::kChangeThreadPriority, 0, 10);
    EXPECT_EQ(current(), t);
    sys(sc::kWaitSema, static_cast<u32>(s));
    EXPECT_EQ(current(), 1);
    return t;
  }
  std::vector<u32> status_record(i32 s) {
    // Six words come back: count, max, initial count, number of waiters, then the last two
    // arguments given to create_sema.
    EXPECT_EQ(sys(sc::kReferSemaStatus, static_cast<u32>(s), kRecord), s);
    std::vector<u32> w;
    for (u32 i = 0; i < 6; ++i) w.push_back(r32(kRecord + 4 * i));
    return w;
  }
};

TEST_F(Sema, IdsStartAtZeroAndTheLowestFreeIsReused) {
  EXPECT_EQ(create_sema(0), 0);
  EXPECT_EQ(create_sema(0), 1);
  EXPECT_EQ(sys(sc::kDeleteSema, 0), 0);
  // With 0 freed and 1 still live, the hole at 0 is filled before 2 is handed out.
  EXPECT_EQ(create_sema(0), 0);
  EXPECT_EQ(create_sema(0), 2);
  // Ids 0 to 2 are live here, so this fills the remaining 253 of 256 and the next create must
  // fail.
  for (i32 id = 3; id < 256; ++id) ASSERT_EQ(create_sema(0), id);
  EXPECT_EQ(create_sema(0), -1);
  EXPECT_EQ(k().semas.size(), 256u);
  EXPECT_EQ(sys(sc::kDeleteSema, 300), -1);
  EXPECT_EQ(sys(sc::kDeleteSema, 0xFFFFFFFFu), -1);
}

TEST_F(Sema, TheRecordsInitialCountStartsIt) {
  const i32 s = create_sema(2, 5, 0x10, 0x20);
  w32(kParam, 5);  // the count word of the record is not used
  // The 2 appears twice, as the current count and as the initial count.
  EXPECT_EQ(status_record(s), (std::vector<u32>{2, 5, 2, 0, 0x10, 0x20}));
}

TEST_F(Sema, SignalStopsAtTheMaxCount) {
  const i32 s = create_sema(1, 3);
  // Starting from 1, the two forms raise the count to 2 and then to 3, the max.
  EXPECT_EQ(sys(sc::kSignalSema, static_cast<u32>(s)), s);
  EXPECT_EQ(sys(sc::kISignalSema, static_cast<u32>(s)), s);
  EXPECT_EQ(status_record(s)[0], 3u);
  // At the max a signal still answers the id but leaves the count.
  EXPECT_EQ(sys(sc::kSignalSema, static_cast<u32>(s)), s);
  EXPECT_EQ(sys(sc::kISignalSema, static_cast<u32>(s)), s);
  EXPECT_EQ(status_record(s)[0], 3u);
}

TEST_F(Sema, WaitAndPollTakeTheCount) {
  const i32 s = create_sema(2);
  // A count of 2 lets one wait and one poll succeed without blocking, which leaves 0 for the
  // failing polls below.
  EXPECT_EQ(sys(sc::kWaitSema, static_cast<u32>(s)), s);
  EXPECT_EQ(sys(sc::kPollSema, static_cast<u32>(s)), s);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(k().semas[s].count, 0);
  // At zero PollSema fails although the semaphore exists.
  EXPECT_EQ(sys(sc::kPollSema, static_cast<u32>(s)), -1);
  EXPECT_EQ(sys(sc::kIPollSema, static_cast<u32>(s)), -1);
  EXPECT_EQ(k().semas[s].count, 0);
  EXPECT_EQ(current(), 1);
}

TEST_F(Sema, MissingSemaphoresAnswerMinusOne) {
  const i32 s = create_sema(1);
  // The ids are the one just after a live semaphore, the last one the table can hold, the first
  // one past it, and -1.
  for (u32 id : {static_cast<u32>(s) + 1, 255u, 256u, 0xFFFFFFFFu}) {
    for (i32 n : {sc::kSignalSema, sc::kISignalSema, sc::kWaitSema, sc::kPollSema, sc::kIPollSema,
                  sc::kReferSemaStatus, sc::kIReferSemaStatus, sc::kDeleteSema})
      EXPECT_EQ(sys(n, id, kRecord), -1) << n << " " << id;
  }
  // None of the failed calls may have touched the live neighbour.
  EXPECT_EQ(k().semas[s].count, 1);
  // A deleted id is gone from the direct table too.
  sys(sc::kDeleteSema, static_cast<u32>(s));
  EXPECT_EQ(sys(sc::kSignalSema, static_cast<u32>(s)), -1);
  EXPECT_EQ(sys(sc::kWaitSema, static_cast<u32>(s)), -1);
}

TEST_F(Sema, WaitersAreReleasedInTheOrderTheyCame) {
  const i32 s = create_sema(0);
  const i32 a = waiter(s);
  const i32 b = waiter(s);
  const i32 c = waiter(s);
  EXPECT_EQ(status_record(s)[3], 3u);
  EXPECT_EQ(k().semas[s].waiters, (std::deque<i32>{a, b, c}));
  for (i32 t : {a, b, c}) {
    SCOPED_TRACE(t);
    sys(sc::kSignalSema, static_cast<u32>(s));
    // The woken thread preempts thread 1 inside the call, so the answer to SignalSema is in thread
    // 1's saved context and not in ctx().
    EXPECT_EQ(saved_v0(1), static_cast<u64>(s));
    // The woken thread runs at once with v0 = the semaphore id.
    EXPECT_EQ(current(), t);
    EXPECT_EQ(ctx().gpr[2].lo, static_cast<u64>(s));
    EXPECT_EQ(thread(t)->wait_type, 0);
    // It lets thread 1 run again.
    sys(sc::kExitThread);
    ASSERT_EQ(current(), 1);
  }
  // Each signal went straight to a waiter, so none of the three was added to the count.
  EXPECT_EQ(k().semas[s].count, 0);
}

TEST_F(Sema, SignalSemaRunsTheSchedulerEvenWhenNothingChanged) {
  const i32 s = create_sema(0);
  const i32 t = create(5, 0x00300200);
  sys(sc::kStartThread, static_cast<u32>(t));
  // Writing the priorities directly leaves thread 1 current although t is now more urgent. No
  // thread waits on the semaphore, so the later switch can come only from SignalSema running the
  // scheduler.
  thread(t)->current_priority = 0;  // more urgent, without a scheduler run
  thread(1)->current_priority = 1;
  sys(sc::kISignalSema, static_cast<u32>(s));
  EXPECT_EQ(current(), 1);
  sys(sc::kSignalSema, static_cast<u32>(s));
  EXPECT_EQ(current(), t);
}

TEST_F(Sema, ISignalSemaLeavesTheSwitchToTheNextTurn) {
  const i32 s = create_sema(0);
  const i32 t = waiter(s);
  // Cleared so that the request seen at the end must come from ISignalSema and not from setting up
  // the waiter.
  k().reschedule = false;
  EXPECT_EQ(sys(sc::kISignalSema, static_cast<u32>(s)), s);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(ctx().pc, kSyscallPc + 4);
  EXPECT_EQ(thread(t)->status, kReady);
  // The waiter's result is already stored in its saved context, before it gets to run.
  EXPECT_EQ(saved_v0(t), static_cast<u64>(s));
  EXPECT_TRUE(k().reschedule);
}

// SignalSema inside a handler cannot switch; its request must survive until
// the delivery after the handler.
TEST_F(Sema, SignalSemaInsideAHandlerSwitchesAfterIt) {
  const i32 s = create_sema(0);
  const i32 t = waiter(s);
  k().in_handler = true;
  EXPECT_EQ(sys(sc::kSignalSema, static_cast<u32>(s)), s);
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(thread(t)->status, kReady);
  EXPECT_TRUE(k().reschedule);
  k().in_handler = false;
  // The switch held back by the handler happens here, once in_handler is clear.
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(current(), t);
  EXPECT_EQ(ctx().gpr[2].lo, static_cast<u64>(s));
}

TEST_F(Sema, DeleteWithTwoWaitersReadiesBothWithMinus425) {
  const i32 s = create_sema(0);
  const i32 a = waiter(s);
  const i32 b = waiter(s);
  sys(sc::kDeleteSema, static_cast<u32>(s));
  // Thread 1 has been preempted by a waiter, so its own answer is read from its saved context.
  EXPECT_EQ(saved_v0(1), static_cast<u64>(s));
  EXPECT_EQ(k().semas.count(s), 0u);
  // Both ready; the older waiter was requeued first and runs.
  EXPECT_EQ(current(), a);
  EXPECT_EQ(static_cast<i64>(ctx().gpr[2].lo), -425);
  EXPECT_EQ(thread(b)->status, kReady);
  EXPECT_EQ(static_cast<i64>(saved_v0(b)), -425);
  EXPECT_EQ(thread(b)->wait_type, 0);
}

TEST_F(Sema, DeleteKeepsASuspendedWaiterSuspended) {
  const i32 s = create_sema(0);
  const i32 a = waiter(s);
  sys(sc::kSuspendThread, static_cast<u32>(a));
  sys(sc::kDeleteSema, static_cast<u32>(s));
  EXPECT_EQ(current(), 1);
  // The delete ends the wait but not the suspension. The thread has its -425 ready yet stays off
  // the processor, although it is more urgent than thread 1.
  EXPECT_EQ(thread(a)->status, kSuspend);
  EXPECT_EQ(static_cast<i64>(saved_v0(a)), -425);
}

TEST_F(Sema, ASignalToADeletedWaiterIsUsedUp) {
  const i32 s = create_sema(0);
  const i32 a = waiter(s);
  const i32 b = waiter(s);
  // Deleting the thread leaves its id at the front of the queue. The signal removes that id, wakes
  // no thread and adds nothing to the count, so b keeps waiting.
  sys(sc::kDeleteThread, static_cast<u32>(a));
  EXPECT_EQ(sys(sc::kSignalSema, static_cast<u32>(s)), s);
  EXPECT_EQ(k().semas[s].count, 0);
  EXPECT_EQ(k().semas[s].waiters, (std::deque<i32>{b}));
  EXPECT_EQ(current(), 1);
  EXPECT_EQ(thread(b)->status, kWait);
}

// An id left in a queue by DeleteThread may name a new thread by the time
// the signal comes: that thread is not waiting and must not be woken.
TEST_F(Sema, AReusedIdInTheQueueIsNotWoken) {
  const i32 s = create_sema(0);
  const i32 a = waiter(s);
  sys(sc::kDeleteThread, static_cast<u32>(a));
  // The rest of the test depends on the new thread getting the old id, hence the assert.
  ASSERT_EQ(create(0, 0x00300700), a);
  sys(sc::kSignalSema, static_cast<u32>(s));
  EXPECT_EQ(thread(a)->status, kDormant);
  // A zero v0 shows that the semaphore id was not written into the new thread's registers either.
  EXPECT_EQ(saved_v0(a), 0u);
  EXPECT_EQ(k().semas[s].count, 0);
  EXPECT_EQ(current(), 1);

  // The same stale id, this time met by DeleteSema, which must not ready the new thread.
  const i32 s2 = create_sema(0);
  const i32 b = waiter(s2);
  sys(sc::kDeleteThread, static_cast<u32>(b));
  ASSERT_EQ(create(0, 0x00300800), b);
  sys(sc::kDeleteSema, static_cast<u32>(s2));
  EXPECT_EQ(thread(b)->status, kDormant);
  EXPECT_EQ(current(), 1);
}

TEST_F(Sema, WaitSemaInsideAHandlerWarnsAndReturns) {
  const i32 s = create_sema(0);
  k().in_handler = true;
  // The warning names the last entry, 0x00280020, and prints only the low 32 bits of ra.
  k().handler_stack = {0x00280010, 0x00280020};
  ctx().gpr[31].lo = 0xFFFFFFFF80123458ull;
  testsupport::StderrCapture cap;
  // The count is 0, yet the call answers the id at once, with no waiter queued and no count taken.
  EXPECT_EQ(sys(sc::kWaitSema, static_cast<u32>(s)), s);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[kernel] WaitSema(0) inside an interrupt handler (ra 0x80123458, "
                                                  "thread 1, handler 0x00280020)"});
  EXPECT_EQ(k().semas[s].count, 0);
  EXPECT_TRUE(k().semas[s].waiters.empty());
  EXPECT_EQ(thread(1)->status, kRun);
  EXPECT_EQ(ctx().pc, kSyscallPc + 4);
  // Inside a handler with no handler address known.
  k().handler_stack.clear();
  testsupport::StderrCapture cap2;
  sys(sc::kWaitSema, static_cast<u32>(s));
  EXPECT_EQ(cap2.lines(), std::vector<std::string>{"[kernel] WaitSema(0) inside an interrupt handler (ra 0x80123458, "
                                                   "thread 1, handler 0x00000000)"});
}

TEST_F(Sema, ReferSemaStatusReportsTheWaiters) {
  const i32 s = create_sema(0, 4, 1, 2);
  waiter(s);
  waiter(s);
  EXPECT_EQ(status_record(s), (std::vector<u32>{0, 4, 0, 2, 1, 2}));
  // Written at guest 0 too when a1 is 0.
  w32(0, 0xAAAAAAAA);
  EXPECT_EQ(sys(sc::kIReferSemaStatus, static_cast<u32>(s), 0), s);
  // Words 0 and 3 of the record are the count and the number of waiters.
  EXPECT_EQ(r32(0), 0u);
  EXPECT_EQ(r32(12), 2u);
}

TEST_F(Sema, TheDirectTableFollowsEveryChange) {
  for (int i = 0; i < 4; ++i) create_sema(i);
  sys(sc::kDeleteSema, 1);
  for (i32 id = 0; id < ps2::kernel::kMaxSemas; ++id) {
    // A direct entry must point at the map's own element, or be null where the map has no such id,
    // as at 1 after the delete.
    const auto it = k().semas.find(id);
    EXPECT_EQ(k().sema_direct[id], it == k().semas.end() ? nullptr : &it->second) << id;
  }
  ps2::kernel::reset();
  for (auto* p : k().sema_direct) EXPECT_EQ(p, nullptr);
  EXPECT_EQ(ps2::kernel::free_sema_id(), 0);
}

}  // namespace
