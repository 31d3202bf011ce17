// The thread step of delivery: a thread function returning to 0x1010, the
// idle state, and the reschedule request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kernel/kernel.h"
#include "runtime/options.h"
#include "tests/kernel/delivery_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using guest::handler;
using k2test::Delivery;
using k2test::kEnabled;
using ps2::kernel::EeThread;

constexpr u32 kIdle = 0x1010;

class DeliverThreads : public Delivery {
 protected:
  void SetUp() override {
    Delivery::SetUp();
    ps2::kernel::boot_main_thread(0x290000, 0, 0, 0x800);
    ctx().cop0[12] = kEnabled;
    ps2::rebase_clock(ctx(), 20000);
    ps2::options.trace_threads = true;
  }
  // A READY thread with its saved pc, as StartThread leaves one.
  static EeThread& ready_thread(i32 id, i32 prio, u32 pc) {
    auto t = std::make_unique<EeThread>();
    t->id = id;
    t->status = ps2::kernel::kReady;
    t->current_priority = t->initial_priority = prio;
    t->ready_sequence = ++k().ready_sequence;
    t->context.pc = pc;
    k().threads[id] = std::move(t);
    return *k().threads[id];
  }
};

TEST_F(DeliverThreads, AReturnedThreadWithNoOtherReadyLeavesTheEeIdleOnce) {
  ctx().pc = kIdle;  // the thread function returned to its ra
  testsupport::StderrCapture cap;
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(k().threads[1]->status, ps2::kernel::kDormant);
  EXPECT_EQ(k().current, 0);
  EXPECT_EQ(ctx().pc, kIdle);
  // Further idle turns run the scheduler but print nothing.
  ps2::kernel::deliver(ctx());
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[thread] -> idle"});
  EXPECT_EQ(ctx().pc, kIdle);
}

TEST_F(DeliverThreads, AReturnedThreadHandsTheEeToTheNextReady) {
  ready_thread(2, 64, 0x290100);
  ctx().pc = kIdle;
  testsupport::StderrCapture cap;
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(k().threads[1]->status, ps2::kernel::kDormant);
  EXPECT_EQ(k().current, 2);
  EXPECT_EQ(k().threads[2]->status, ps2::kernel::kRun);
  EXPECT_EQ(ctx().pc, 0x290100u) << "entered with bit 0 cleared";
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[thread] -> 2 at 0x00290100"});
}

TEST_F(DeliverThreads, TheIdleEeWakesWhenAThreadBecomesReady) {
  ctx().pc = kIdle;
  ps2::kernel::deliver(ctx());
  ASSERT_EQ(k().current, 0);
  ready_thread(3, 10, 0x290200);  // an iWakeupThread from a handler, say
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(k().current, 3);
  EXPECT_EQ(ctx().pc, 0x290200u);
}

TEST_F(DeliverThreads, TheRequestFlagSwitchesToAMoreUrgentThread) {
  k().threads[1]->current_priority = 50;
  ready_thread(2, 10, 0x290300);
  ctx().pc = 0x290040;
  // No request: the running thread goes on.
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(k().current, 1);
  EXPECT_EQ(ctx().pc, 0x290040u);
  k().reschedule = true;
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(k().current, 2);
  EXPECT_EQ(ctx().pc, 0x290300u);
  EXPECT_EQ(k().threads[1]->status, ps2::kernel::kReady);
  EXPECT_EQ(k().threads[1]->context.pc, 0x290040u);
  EXPECT_FALSE(k().reschedule);
}

TEST_F(DeliverThreads, AHandlerWakingAThreadSwitchesAfterTheInterrupts) {
  k().threads[1]->current_priority = 50;
  EeThread& waiter = ready_thread(2, 10, 0x290300);
  waiter.status = ps2::kernel::kWait;
  add_intc(2, handler(0));
  // The handler readies the waiter the way the interrupt forms of the calls
  // do: status and the request flag, no switch.
  guest::hooks[handler(0)] = [](EeContext&) {
    k().threads[2]->status = ps2::kernel::kReady;
    k().threads[2]->ready_sequence = ++k().ready_sequence;
    k().reschedule = true;
    EXPECT_EQ(k().current, 1);
    return 0u;
  };
  raise_intc(2);
  ctx().pc = 0x290040;
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0)}));
  EXPECT_EQ(k().current, 2);
  EXPECT_EQ(ctx().pc, 0x290300u);
}

TEST_F(DeliverThreads, AnAlarmHandlerAsksForTheScheduler) {
  k().threads[1]->current_priority = 50;
  ready_thread(2, 10, 0x290300);
  k().alarms[4] = ps2::kernel::EeAlarm{handler(0), 0, 0, 0, 0};
  k().fired_alarms.push_back(4);
  ctx().pc = 0x290040;
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0)}));
  EXPECT_EQ(k().current, 2);
}

}  // namespace
