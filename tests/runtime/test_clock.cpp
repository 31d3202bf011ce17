/*
 * Checks the emulated clock, the event queue, the IOP catch-up, slice sizing and the halt flag.
 * Time is not held in one variable: it is cycle_base + slice - budget, so the helpers set those
 * three values and the tests read the time back with cycle_now(). Events carry absolute cycle
 * numbers, and run_due_events() lets the IOP catch up, then runs the events the clock has reached.
 * The tests share run_state, live_context and the queue, and count on starting with an empty
 * queue, zero IOP counts and no halt.
 */
#include "runtime/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "iop/iop_run.h"
#include "runtime/options.h"
#include "runtime/state_request.h"
#include "tests/support/capture_stderr.h"

namespace {

using ps2::live_context;
using ps2::run_state;

// Puts the clock at `now` with `budget` left of a slice that began at `base`.
void set_clock(u64 base, u64 slice, i32 budget) {
  run_state.cycle_base = base;
  run_state.slice = slice;
  live_context.budget = budget;
}

// A budget of 0 means the slice is fully spent, so time is (now - 1000) + 1000. Below 1000 the u64
// base wraps and the addition wraps it back, so 0 works too.
void set_now(u64 now) { set_clock(now - 1000, 1000, 0); }

// Moves time forward as if translated code spent `cycles`.
void spend(i32 cycles) { live_context.budget -= cycles; }

std::vector<i32> queued_ids() {
  std::vector<i32> ids;
  for (const ScheduledEvent& e : ps2::event_queue()) ids.push_back(e.id);
  return ids;
}

// Empties the queue without running the old actions (their captures may be gone).
void clear_queue() {
  // Rescheduling an id replaces its event, action included, which drops the old action. Moving the
  // clock to kNoEvent then makes those events due, so the run takes them out. The clock stays
  // there, and callers must set it again.
  for (i32 id : queued_ids()) ps2::schedule_event(id, ps2::kNoEvent, nullptr);
  set_now(ps2::kNoEvent);
  ps2::run_due_events();
}

// Records the order in which events run.
struct RunLog {
  std::vector<i32> order;
  // The returned action keeps a pointer to this log, so the log has to stay alive at the same
  // address while the action may still run.
  std::function<void()> record(i32 id) {
    return [this, id] { order.push_back(id); };
  }
};

// ---- clock ----

struct NowCase {
  const char* name;
  u64 base;
  u64 slice;
  i32 budget;
  u64 expected;
};

// The budget counts as a signed number: -5 left of 100 from 1000 gives 1000 + 100 + 5 = 1105. The
// last case starts at 2^64 - 10, so 100 cycles later the u64 has wrapped to 90.
TEST(Clock, NowCountsSpentBudgetIncludingOvershoot) {
  const NowCase cases[] = {
      {"slice start", 1000, 100, 100, 1000},
      {"slice end", 1000, 100, 0, 1100},
      {"overshoot", 1000, 100, -5, 1105},
      {"far overshoot", 1000, 100, INT32_MIN, 1100 + (1ull << 31)},
      {"largest budget", 1000, 0x7FFFFFFF, 0x7FFFFFFF, 1000},
      {"wraps past 2^64", ~0ull - 9, 100, 0, 90},
  };
  for (const NowCase& c : cases) {
    SCOPED_TRACE(c.name);
    set_clock(c.base, c.slice, c.budget);
    EXPECT_EQ(ps2::cycle_now(), c.expected);
  }
}

TEST(Clock, ScanlineFollowsVideoMode) {
  struct Case {
    bool pal;
    u64 one;
    u64 twenty_two;
  };
  const Case cases[] = {{true, 18874, 415228}, {false, 18724, 411928}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pal ? "PAL" : "NTSC");
    ps2::options.pal = c.pal;
    EXPECT_EQ(ps2::scanline_cycles(), c.one);
    EXPECT_EQ(22 * ps2::scanline_cycles(), c.twenty_two);
  }
}

// Rebasing makes the current time the new base and opens a full slice. With -37 left of 100 from
// 5000 the base becomes 5137, and slice and budget both become 777.
TEST(Clock, RebaseKeepsTime) {
  const i32 budgets[] = {100, 0, -37};
  for (i32 b : budgets) {
    SCOPED_TRACE(b);
    set_clock(5000, 100, b);
    const u64 before = ps2::cycle_now();
    ps2::rebase_clock(live_context, 777);
    EXPECT_EQ(ps2::cycle_now(), before);
    EXPECT_EQ(run_state.cycle_base, before);
    EXPECT_EQ(run_state.slice, 777u);
    EXPECT_EQ(live_context.budget, 777);
  }
}

// The budget comes from the context passed in: 5000 + 100 + 20 = 5120. Using live_context, with 60
// left, would give 5040.
TEST(Clock, RebaseReadsTheGivenContext) {
  set_clock(5000, 100, 60);
  EeContext other{};
  other.budget = -20;
  ps2::rebase_clock(other, 300);
  EXPECT_EQ(run_state.cycle_base, 5120u);
  EXPECT_EQ(other.budget, 300);
  EXPECT_EQ(live_context.budget, 60);
}

// With 64 cycles or fewer left nothing changes, so shortening never adds cycles. With 65 left of
// 20000 from 9000, the time 28935 becomes the base and 64 cycles remain.
TEST(Clock, ShortenSliceOnlyAboveSixtyFour) {
  struct Case {
    i32 budget;
    bool rebases;
  };
  const Case cases[] = {{-4, false}, {0, false}, {64, false}, {65, true}, {20000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    set_clock(9000, 20000, c.budget);
    const u64 before = ps2::cycle_now();
    ps2::shorten_slice();
    EXPECT_EQ(ps2::cycle_now(), before);
    if (c.rebases) {
      EXPECT_EQ(run_state.cycle_base, before);
      EXPECT_EQ(run_state.slice, 64u);
      EXPECT_EQ(live_context.budget, 64);
    } else {
      EXPECT_EQ(run_state.cycle_base, 9000u);
      EXPECT_EQ(run_state.slice, 20000u);
      EXPECT_EQ(live_context.budget, c.budget);
    }
  }
}

// ---- queue ----

TEST(EventQueue, RescheduleLeavesOneEventPlacedLast) {
  // The second call for id 2 replaces its event and puts it at the back, although 50 is the
  // earliest due. Queue order is therefore scheduling order, not time order.
  ps2::schedule_event(1, 100, nullptr);
  ps2::schedule_event(2, 200, nullptr);
  ps2::schedule_event(3, 300, nullptr);
  ps2::schedule_event(2, 50, nullptr);
  EXPECT_EQ(queued_ids(), (std::vector<i32>{1, 3, 2}));
  EXPECT_EQ(ps2::event_due(2), 50u);
  EXPECT_EQ(ps2::event_due(1), 100u);
  EXPECT_EQ(ps2::event_due(4), ps2::kNoEvent);
  EXPECT_EQ(ps2::event_due(-1), ps2::kNoEvent);
}

struct OrderCase {
  const char* name;
  std::vector<std::pair<i32, u64>> scheduled;  // in scheduling order
  u64 now;
  std::vector<i32> runs;
  std::vector<i32> left;
};

// Order is by due time, then by place in the queue: dues 20, 10, 20, 10 for ids 1 to 4 run as 2,
// 4, 1, 3. An event due exactly now runs, and one due a cycle later waits.
TEST(EventQueue, RunsDueEventsEarliestFirstTiesInQueueOrder) {
  const OrderCase cases[] = {
      {"ties in scheduling order", {{3, 50}, {1, 50}, {2, 50}}, 100, {3, 1, 2}, {}},
      {"earliest first", {{1, 90}, {2, 10}, {3, 50}}, 100, {2, 3, 1}, {}},
      {"mixed dues and ties", {{1, 20}, {2, 10}, {3, 20}, {4, 10}}, 100, {2, 4, 1, 3}, {}},
      {"due now runs, later stays", {{1, 101}, {2, 100}, {3, 200}, {4, 99}}, 100, {4, 2}, {1, 3}},
      {"rescheduled id moves behind its tie",
       {{1, 10}, {2, 10}, {3, 10}, {1, 10}},
       100,
       {2, 3, 1},
       {}},
      {"nothing due", {{1, 101}, {2, 150}}, 100, {}, {1, 2}},
      {"never due", {{1, ps2::kNoEvent}}, ~0ull - 1, {}, {1}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case may have left events whose actions point at its destroyed log, so they go
    // before anything runs.
    clear_queue();
    RunLog log;
    for (auto [id, due] : c.scheduled) ps2::schedule_event(id, due, log.record(id));
    set_now(c.now);
    ps2::run_due_events();
    EXPECT_EQ(log.order, c.runs);
    EXPECT_EQ(queued_ids(), c.left);
  }
}

TEST(EventQueue, OverdueEventRunsOnceAndNotEarly) {
  int runs = 0;
  ps2::schedule_event(7, 500, [&] { ++runs; });
  set_now(499);
  ps2::run_due_events();
  EXPECT_EQ(runs, 0);
  set_now(900);
  ps2::run_due_events();
  EXPECT_EQ(runs, 1);
  ps2::run_due_events();
  set_now(5000);
  ps2::run_due_events();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(ps2::event_queue().empty());
}

// The next event is picked afresh after each action, so 3 (due 400) runs ahead of 2 (due 1000)
// although it was added later. Event 4 is due at 1001 and stays.
TEST(EventQueue, ActionSchedulingAtOrBeforeNowRunsInSameCall) {
  RunLog log;
  set_now(1000);
  ps2::schedule_event(1, 1000, [&] {
    log.order.push_back(1);
    ps2::schedule_event(2, 1000, log.record(2));  // due now
    ps2::schedule_event(3, 400, log.record(3));   // already overdue
    ps2::schedule_event(4, 1001, log.record(4));  // one cycle late
  });
  ps2::run_due_events();
  EXPECT_EQ(log.order, (std::vector<i32>{1, 3, 2}));
  EXPECT_EQ(queued_ids(), (std::vector<i32>{4}));
}

// The event has to leave the queue before its action runs, or removing it afterwards would take
// the new schedule with it. The third run asks for 1500, which ends the loop.
TEST(EventQueue, ActionCanRescheduleItself) {
  set_now(1000);
  int runs = 0;
  std::function<void()> tick = [&] {
    ++runs;
    // Twice more at the current time, then once far ahead.
    ps2::schedule_event(5, runs < 3 ? 1000 : 1500, tick);
  };
  ps2::schedule_event(5, 990, tick);
  ps2::run_due_events();
  EXPECT_EQ(runs, 3);
  ASSERT_EQ(ps2::event_queue().size(), 1u);
  EXPECT_EQ(ps2::event_due(5), 1500u);
}

// Event 2 is moved from 20 to 5000 before its turn, so it must not run. The loop cannot keep a
// position in the queue across an action that adds 64 events. Those and event 2 make 65.
TEST(EventQueue, ActionMayReshapeTheQueue) {
  RunLog log;
  set_now(1000);
  ps2::schedule_event(1, 10, [&] {
    log.order.push_back(1);
    ps2::schedule_event(2, 5000, log.record(2));  // pushes a due event out
    for (i32 id = 100; id < 164; ++id) ps2::schedule_event(id, 9000, nullptr);  // regrows the queue
  });
  ps2::schedule_event(2, 20, log.record(2));
  ps2::schedule_event(3, 30, log.record(3));
  ps2::run_due_events();
  EXPECT_EQ(log.order, (std::vector<i32>{1, 3}));
  EXPECT_EQ(ps2::event_due(2), 5000u);
  EXPECT_EQ(ps2::event_queue().size(), 65u);
}

// Event 1 moves the clock from 1000 to 1050, so the event at 1030 becomes due within the same
// call, while the one at 1051 is a cycle too late.
TEST(EventQueue, TimeMovedByAnActionIsSeenBeforeTheNextEvent) {
  RunLog log;
  set_now(1000);
  ps2::schedule_event(1, 1000, [&] {
    log.order.push_back(1);
    spend(50);
  });
  ps2::schedule_event(2, 1030, log.record(2));
  ps2::schedule_event(3, 1051, log.record(3));
  ps2::run_due_events();
  EXPECT_EQ(log.order, (std::vector<i32>{1, 2}));
  EXPECT_EQ(queued_ids(), (std::vector<i32>{3}));
}

// ---- IOP catch-up ----

TEST(IopCatchUp, AdvancesOnlyWhenTimeHasPassedTheMark) {
  set_now(0);
  ps2::run_due_events();
  EXPECT_EQ(iop_cycles_run(), 0u);
  EXPECT_EQ(run_state.iop_mark, 0u);

  // One IOP cycle is owed for every 8 clock cycles: 100 gives 12, and the 4 left over are kept for
  // the next catch-up.
  set_now(100);
  ps2::run_due_events();
  EXPECT_EQ(iop_cycles_run(), 12u);
  EXPECT_EQ(iop_cycle_remainder(), 4u);
  EXPECT_EQ(run_state.iop_mark, 100u);

  ps2::run_due_events();  // no time passed
  EXPECT_EQ(iop_cycles_run(), 12u);
  EXPECT_EQ(iop_cycle_remainder(), 4u);

  set_now(105);  // the remainder carries: 4 + 5 owed
  ps2::iop_catch_up();
  EXPECT_EQ(iop_cycles_run(), 13u);
  EXPECT_EQ(iop_cycle_remainder(), 1u);
  EXPECT_EQ(run_state.iop_mark, 105u);

  // The two times must be compared before they are subtracted, since an unsigned 600 - 1000 would
  // wrap to a huge cycle count.
  run_state.iop_mark = 1000;  // a mark ahead of the clock is left alone
  set_now(600);
  ps2::run_due_events();
  EXPECT_EQ(iop_cycles_run(), 13u);
  EXPECT_EQ(run_state.iop_mark, 1000u);
}

TEST(IopCatchUp, CatchUpAloneRunsNoEvents) {
  int runs = 0;
  ps2::schedule_event(1, 10, [&] { ++runs; });
  set_now(800);
  ps2::iop_catch_up();
  EXPECT_EQ(runs, 0);
  EXPECT_EQ(iop_cycles_run(), 100u);
  EXPECT_EQ(run_state.iop_mark, 800u);
}

// The IOP catches up to 800 before the first event. The 160 cycles the two actions spend are not
// passed on in this call, so the mark stays behind the clock.
TEST(IopCatchUp, NotRepeatedBetweenEvents) {
  set_now(800);
  ps2::schedule_event(1, 10, [] { spend(80); });
  ps2::schedule_event(2, 20, [] { spend(80); });
  ps2::run_due_events();
  EXPECT_EQ(ps2::cycle_now(), 960u);
  EXPECT_EQ(run_state.iop_mark, 800u);
  EXPECT_EQ(iop_cycles_run(), 100u);
}

// ---- budget_expired ----

struct SliceCase {
  const char* name;
  std::vector<u64> ahead;  // dues relative to now, one event each
  u64 slice;
};

// The new slice is the distance to the earliest due, capped at 20000: dues 900, 50 and 300 ahead
// give 50. The clock starts at 9800 + 100 + 100 = 10000, and that overshoot must carry into the
// new base.
TEST(BudgetExpired, SliceReachesTheEarliestFutureEvent) {
  const SliceCase cases[] = {
      {"empty queue", {}, 20000},
      {"one ahead", {1}, 1},
      {"two ahead", {2}, 2},
      {"fifty ahead", {50}, 50},
      {"earliest not first", {900, 50, 300}, 50},
      {"just under the cap", {19999}, 19999},
      {"at the cap", {20000}, 20000},
      {"far ahead", {1000000}, 20000},
  };
  const u64 now = 10000;
  for (const SliceCase& c : cases) {
    SCOPED_TRACE(c.name);
    i32 id = 0;
    set_clock(now - 200, 100, -100);  // overshot the slice by 100
    for (u64 a : c.ahead) ps2::schedule_event(++id, now + a, nullptr);
    EXPECT_FALSE(ps2::budget_expired(live_context));
    EXPECT_EQ(ps2::cycle_now(), now);
    EXPECT_EQ(run_state.cycle_base, now);
    EXPECT_EQ(run_state.slice, c.slice);
    EXPECT_EQ(live_context.budget, static_cast<i32>(c.slice));
    clear_queue();
  }
}

// Event 2 runs first, then event 1 puts itself back at 3005. Sizing comes after both, so the slice
// is 5.
TEST(BudgetExpired, DueEventsRunBeforeTheSliceIsSized) {
  set_now(3000);
  int runs = 0;
  ps2::schedule_event(1, 3000, [&] {
    ++runs;
    ps2::schedule_event(1, 3005, nullptr);
  });
  ps2::schedule_event(2, 2000, [&] { ++runs; });
  EXPECT_FALSE(ps2::budget_expired(live_context));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(run_state.slice, 5u);
}

// What the run loop sees when it sizes a slice with events still waiting.
TEST(StartSlice, SliceTable) {
  struct Case {
    const char* name;
    std::vector<u64> dues;
    u64 slice;
  };
  const u64 now = 70000;
  // The slice is at least 1, even for an event due now or 500 cycles ago, where due - now would be
  // 0 or wrap. Dues beyond now + 20000 are cut to 20000.
  const Case cases[] = {
      {"empty queue", {}, 20000},
      {"never due", {ps2::kNoEvent}, 20000},
      {"due now", {now}, 1},
      {"overdue", {now - 500, now + 40}, 1},
      {"one ahead", {now + 1}, 1},
      {"fifty ahead", {now + 60, now + 50}, 50},
      {"at the cap", {now + 20000}, 20000},
      {"beyond the cap", {now + 20001}, 20000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    i32 id = 0;
    for (u64 d : c.dues) ps2::schedule_event(++id, d, nullptr);
    set_clock(now - 30, 20, -10);
    ps2::start_slice(live_context);
    EXPECT_EQ(ps2::cycle_now(), now);
    EXPECT_EQ(run_state.cycle_base, now);
    EXPECT_EQ(run_state.slice, c.slice);
    EXPECT_EQ(live_context.budget, static_cast<i32>(c.slice));
    EXPECT_EQ(ps2::event_queue().size(), c.dues.size());  // sizing runs nothing
    clear_queue();
  }
}

// A halt, a due save or a pending request is each enough for a true result. Each case writes all
// three, so nothing carries over from the one before.
TEST(BudgetExpired, ReturnsTrueWhenTheRunMustLeave) {
  struct Case {
    const char* name;
    bool halted;
    bool save_due;
    u32 request;
    bool leave;
  };
  const Case cases[] = {
      {"nothing pending", false, false, 0, false},
      {"halted", true, false, 0, true},
      {"save due", false, true, 0, true},
      {"save requested", false, false, 1, true},
      {"load requested", false, false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run_state.halted.store(c.halted);
    run_state.save_due = c.save_due;
    ps2::state_request.kind.store(c.request);
    set_now(100);
    EXPECT_EQ(ps2::budget_expired(live_context), c.leave);
  }
}

// ---- halt ----

TEST(Halt, FirstReasonPrintedLatestKept) {
  EXPECT_FALSE(ps2::is_halted());
  EXPECT_EQ(ps2::halt_reason(), "");
  testsupport::StderrCapture cap;
  ps2::halt("first");
  ps2::halt("second");
  auto lines = cap.lines();
  EXPECT_EQ(lines, (std::vector<std::string>{"[ee] halted: first"}));
  EXPECT_TRUE(ps2::is_halted());
  EXPECT_EQ(ps2::halt_reason(), "second");
}

TEST(Halt, HaltFromAnotherThreadIsSeen) {
  testsupport::StderrCapture cap;
  std::thread t([] { ps2::halt("from the window"); });
  while (!ps2::is_halted()) std::this_thread::yield();
  // This read comes before join(), so the reason must already be stored once is_halted() returns
  // true.
  EXPECT_EQ(ps2::halt_reason(), "from the window");
  t.join();
  EXPECT_EQ(cap.lines(), (std::vector<std::string>{"[ee] halted: from the window"}));
}

TEST(Halt, RacingHaltsPrintOneLine) {
  constexpr int kThreads = 8;
  constexpr int kEach = 20;
  std::set<std::string> reasons;
  for (int i = 0; i < kThreads; ++i) reasons.insert("thread " + std::to_string(i));

  testsupport::StderrCapture cap;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&go, i] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (int k = 0; k < kEach; ++k) ps2::halt("thread " + std::to_string(i));
    });
  go.store(true, std::memory_order_release);
  while (!ps2::is_halted()) std::this_thread::yield();
  const std::string seen = ps2::halt_reason();  // read while others may still write
  for (std::thread& t : threads) t.join();

  auto lines = cap.lines();
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_EQ(lines[0].rfind("[ee] halted: ", 0), 0u);
  // The prefix is 13 characters long, and the rest must be one complete reason. Text mixed from
  // two threads' writes would not be in the set.
  EXPECT_EQ(reasons.count(lines[0].substr(13)), 1u);
  EXPECT_EQ(reasons.count(seen), 1u);
  EXPECT_EQ(reasons.count(ps2::halt_reason()), 1u);
}

}  // namespace
