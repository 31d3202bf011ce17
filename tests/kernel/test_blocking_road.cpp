// The blocking road end to end: translated code's SYSCALL blocks a thread in
// WaitSema, the unit unwinds, another thread signals, and the waiter resumes
// at the entry after its SYSCALL with v0 = the semaphore id.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/interrupts.h"
#include "runtime/dispatch.h"
#include "tests/kernel/k1_fixture.h"
#include "tests/kernel/k1_unit.h"

namespace {

using namespace k1test;
using k1unit::Tag;

class BlockingRoad : public Kernel {
 protected:
  void SetUp() override {
    Kernel::SetUp();
    k1unit::log.clear();
    k1unit::register_unit();
    ps2::kernel::boot_main_thread(k1unit::kWaiter, 0, 0, 0x800);
    ps2::rebase_clock(ctx(), 20000);
    ASSERT_EQ(create_sema(0), 0);
    ASSERT_EQ(create_sema(0), 1);
  }

  // The signaller as thread 2, both threads on semaphore 1.
  void add_signaller(i32 prio) {
    const i32 t = create(prio, k1unit::kSignaller);
    ASSERT_EQ(t, 2);
    sys(sc::kStartThread, 2);
    thread(2)->context.gpr[16].lo = 1;
    ctx().gpr[16].lo = 1;
    ctx().pc = k1unit::kWaiter;
  }

  // The run loop's part: clear the unwind bit, deliver, dispatch at depth 0.
  int run(int max_turns = 50) {
    EeContext& c = ctx();
    int dispatches = 0;
    for (int turn = 0; turn < max_turns; ++turn) {
      c.pc &= ~1u;
      ps2::kernel::deliver(c);
      if (c.pc == 0x1010 && current() == 0) break;
      if (c.budget <= 0) ps2::start_slice(c);
      ee_dispatch(c, 0, 0);
      ++dispatches;
    }
    return dispatches;
  }

  static std::vector<std::pair<Tag, i32>> trail() {
    std::vector<std::pair<Tag, i32>> r;
    for (const auto& e : k1unit::log) r.emplace_back(e.tag, e.thread);
    return r;
  }
};

TEST_F(BlockingRoad, WaitSwitchSignalResume) {
  add_signaller(1);
  const int dispatches = run();
  using P = std::pair<Tag, i32>;
  EXPECT_EQ(trail(), (std::vector<P>{{k1unit::kWaiterBefore, 1},
                                     {k1unit::kSignallerBefore, 2},
                                     {k1unit::kWaiterAfter, 1},
                                     {k1unit::kSignallerAfter, 2}}));
  // Each resumed at the entry after its SYSCALL with its answer in v0.
  ASSERT_EQ(k1unit::log.size(), 4u);
  EXPECT_EQ(k1unit::log[2].v0, 1u);
  EXPECT_EQ(k1unit::log[3].v0, 1u);
  EXPECT_EQ(dispatches, 4);
  EXPECT_EQ(thread(1)->status, ps2::kernel::kDormant);
  EXPECT_EQ(thread(2)->status, ps2::kernel::kDormant);
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(k().semas[1].count, 0);
  EXPECT_TRUE(k().semas[1].waiters.empty());
}

TEST_F(BlockingRoad, ALessUrgentWakerGoesOnFirst) {
  // The signaller is more urgent: its SignalSema does not switch, and the
  // instruction after it runs in the same activation.
  add_signaller(0);
  sys(sc::kChangeThreadPriority, 0, 0);
  ctx().pc = k1unit::kWaiter;
  run();
  using P = std::pair<Tag, i32>;
  EXPECT_EQ(trail(), (std::vector<P>{{k1unit::kWaiterBefore, 1},
                                     {k1unit::kSignallerBefore, 2},
                                     {k1unit::kSignallerAfter, 2},
                                     {k1unit::kWaiterAfter, 1}}));
  EXPECT_EQ(k1unit::log[3].v0, 1u);
}

TEST_F(BlockingRoad, AWaitThatDoesNotBlockGoesOnAfterTheSyscall) {
  sys(sc::kSignalSema, 1);
  ctx().gpr[16].lo = 1;
  ctx().pc = k1unit::kWaiter;
  run();
  using P = std::pair<Tag, i32>;
  // WaitSema takes the count and the next instruction runs at once; the
  // ExitThread then idles the EE.
  EXPECT_EQ(trail(), (std::vector<P>{{k1unit::kWaiterBefore, 1}, {k1unit::kWaiterAfter, 1}}));
  EXPECT_EQ(k1unit::log[1].v0, 1u);
  EXPECT_EQ(current(), 0);
}

}  // namespace
