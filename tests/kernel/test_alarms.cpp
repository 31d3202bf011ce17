/*
 * Checks guest alarms from arming to the handler call. SetAlarm stores a record under an id and
 * queues an event in slot 17 + id; when the clock reaches it, the event puts the id on
 * fired_alarms, and deliver later calls the handler and drops the record. The record and the event
 * have separate lives, so several tests release or re-arm an id between those steps. Time moves by
 * run_until, which fires events but calls no alarm handler.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/kernel/delivery_fixture.h"

namespace {

using guest::handler;
using k2test::Delivery;
using k2test::kEnabled;

class Alarms : public Delivery {
 protected:
  void SetUp() override {
    Delivery::SetUp();
    // Puts the mark at the far end of the clock, where no test gets.
    run_state().iop_mark = ~0ull;  // no IOP in these tests
  }
  static RunState& run_state() { return ps2::run_state; }

  // SetAlarm(a0 scanlines, a1 handler, a2 argument) → v0.
  static i32 set_alarm(u32 a0, u32 routine, u32 arg = 0) {
    set_args(a0, routine, arg, 0);
    ps2::kernel::set_alarm(ctx());
    return static_cast<i32>(v0());
  }
  static i32 release_alarm(i32 id) {
    // A value the kernel does not answer here, so the 0 that tests expect must have been written
    // by release_alarm.
    ctx().gpr[2].lo = 99;
    set_args(static_cast<u32>(id), 0, 0, 0);
    ps2::kernel::release_alarm(ctx());
    return static_cast<i32>(v0());
  }
  // Moves the clock to `t` and runs what is due.
  static void run_until(u64 t) {
    // Moves the clock base rather than spending budget. The difference is unsigned and wraps, so
    // the sum still lands on t.
    run_state().cycle_base += t - ps2::cycle_now();
    ps2::run_due_events();
  }
};

TEST_F(Alarms, SetAlarmArmsTheLowestFreeIdScanlinesAhead) {
  const u64 now = ps2::cycle_now();
  ctx().gpr[28].lo = 0x00456700;
  // Only the low 16 bits count as scanlines: 0x10003 & 0xFFFF is 3, as the due time below shows.
  EXPECT_EQ(set_alarm(0x10003, handler(0), 0xABCD), 1);
  ASSERT_EQ(k().alarms.count(1), 1u);
  const ps2::kernel::EeAlarm& a = k().alarms[1];
  EXPECT_EQ(a.handler, handler(0));
  EXPECT_EQ(a.argument, 0xABCDu);
  EXPECT_EQ(a.gp, 0x00456700u);
  EXPECT_EQ(a.due, now + 3 * ps2::scanline_cycles());
  // Event slots follow the id: 17 + 1 = 18.
  EXPECT_EQ(ps2::event_due(18), a.due);

  EXPECT_EQ(set_alarm(0, handler(1)), 2);
  EXPECT_EQ(k().alarms[2].due, now) << "zero scanlines: due at once";
  // The longest delay that 16 bits can hold.
  EXPECT_EQ(set_alarm(0xFFFF, handler(1)), 3);
  EXPECT_EQ(k().alarms[3].due, now + 0xFFFF * ps2::scanline_cycles());
  EXPECT_EQ(release_alarm(2), 0);
  EXPECT_EQ(set_alarm(1, handler(1)), 2) << "a released id is free again";
}

TEST_F(Alarms, SixtyThreeArmedLeaveNoRoom) {
  for (i32 id = 1; id <= 63; ++id) ASSERT_EQ(set_alarm(100, handler(0)), id);
  // Clears the id left by the last call, so the -1 must come from the refused one.
  ctx().gpr[2].lo = 0;
  EXPECT_EQ(set_alarm(5, handler(1)), -1);
  EXPECT_EQ(k().alarms.size(), 63u);
  EXPECT_EQ(k().alarms.count(64), 0u);
  // Slot 81 would belong to id 64; a refused alarm must leave neither a record nor an event.
  EXPECT_EQ(ps2::event_due(17 + 64), ps2::kNoEvent);
  EXPECT_EQ(ps2::event_queue().size(), 63u);
}

TEST_F(Alarms, FiresOnceWithIdTimeAndArgumentWhateverTheStatus) {
  ctx().gpr[28].lo = 0x00456700;
  set_alarm(2, handler(0));  // id 1, not the one looked at
  release_alarm(1);
  // Id 1 is free again, so this alarm gets the same id and takes over the event slot of the
  // released one.
  const i32 id = set_alarm(0x10003, handler(2), 0x5150);
  ASSERT_EQ(id, 1);
  const u64 due = k().alarms[id].due;
  // Differs from the gp at arming time, so the entry shows which of the two the handler got;
  // afterwards the live one must be back.
  ctx().gpr[28].lo = 0x00999900;
  ctx().cop0[12] = kEnabled | 2;  // EXL: interrupts off, alarms go on

  // One cycle early nothing may fire, which pins the due time exactly.
  run_until(due - 1);
  EXPECT_TRUE(k().fired_alarms.empty());
  EXPECT_FALSE(ps2::kernel::interrupt_pending());
  run_until(due + 5);
  EXPECT_EQ(k().fired_alarms, std::deque<i32>{id});
  EXPECT_TRUE(ps2::kernel::interrupt_pending());

  ps2::kernel::deliver(ctx());
  ASSERT_EQ(guest::log.size(), 1u);
  const guest::Entry& e = guest::log[0];
  EXPECT_EQ(e.routine, handler(2));
  EXPECT_EQ(e.a[0], static_cast<u64>(id));
  EXPECT_EQ(e.a[1], (due + 5) / ps2::scanline_cycles());
  EXPECT_EQ(e.a[2], 0x5150u);
  EXPECT_EQ(e.a[3], 0u);
  EXPECT_EQ(e.gp, 0x00456700u);
  EXPECT_EQ(k().alarms.count(id), 0u) << "an alarm fires once";
  EXPECT_TRUE(k().fired_alarms.empty());
  EXPECT_EQ(ctx().gpr[28].lo, 0x00999900u);

  guest::reset();
  // Ten scanlines on, a repeating alarm would have fired again.
  run_until(due + 10 * ps2::scanline_cycles());
  ps2::kernel::deliver(ctx());
  EXPECT_TRUE(guest::log.empty());
}

TEST_F(Alarms, TheTimeInScanlinesIsCutAfterTheDivision) {
  // Past 2^32 cycles the low word of the time divided would be far off.
  run_state().cycle_base = (5ull << 32) + 12345;
  const i32 id = set_alarm(1, handler(0));
  const u64 due = k().alarms[id].due;
  run_until(due);
  ps2::kernel::deliver(ctx());
  ASSERT_EQ(guest::log.size(), 1u);
  EXPECT_EQ(guest::log[0].a[1], k2test::sext(static_cast<u32>(due / ps2::scanline_cycles())));
  // Cutting first would divide little more than 12345 cycles plus one scanline, losing the 5 *
  // 2^32 above them.
  EXPECT_NE(static_cast<u32>(guest::log[0].a[1]),
            static_cast<u32>(due) / static_cast<u32>(ps2::scanline_cycles()));
}

TEST_F(Alarms, AGpOfZeroLeavesTheLiveGp) {
  ctx().gpr[28].lo = 0;
  set_alarm(0, handler(0));
  // Set after arming, so the handler can only have this value if gp was taken at delivery.
  ctx().gpr[28].lo = 0x00111100;
  // The clock stays where it is; an alarm due at once still needs the event run to reach
  // fired_alarms.
  run_until(ps2::cycle_now());
  ps2::kernel::deliver(ctx());
  ASSERT_EQ(guest::log.size(), 1u);
  EXPECT_EQ(guest::log[0].gp, 0x00111100u);
}

TEST_F(Alarms, ReleasedBeforeDueTheEventFiresAndNothingIsCalled) {
  const i32 id = set_alarm(3, handler(0));
  const u64 due = k().alarms[id].due;
  EXPECT_EQ(release_alarm(id), 0);
  // Release removes the record alone. The event later finds no record for its id and does nothing.
  EXPECT_EQ(ps2::event_due(17 + id), due) << "the queued event stays";
  run_until(due);
  EXPECT_EQ(ps2::event_due(17 + id), ps2::kNoEvent);
  EXPECT_TRUE(k().fired_alarms.empty());
  ps2::kernel::deliver(ctx());
  EXPECT_TRUE(guest::log.empty());
  EXPECT_EQ(release_alarm(id), 0) << "no record: still 0";
  EXPECT_EQ(release_alarm(77), 0);
}

TEST_F(Alarms, ReleasedAfterFiringBeforeDeliveryIsSkipped) {
  const i32 first = set_alarm(1, handler(0));
  const i32 second = set_alarm(1, handler(1));
  // Both alarms have the same due time, so one step fires the two.
  run_until(k().alarms[first].due);
  EXPECT_EQ(k().fired_alarms.size(), 2u);
  release_alarm(first);
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(calls(), (std::vector<std::pair<u32, u32>>{{handler(1), static_cast<u32>(second)}}));
}

TEST_F(Alarms, ReArmingAnIdReplacesItsOldEvent) {
  const i32 id = set_alarm(1, handler(0));
  const u64 early = k().alarms[id].due;
  release_alarm(id);
  // The id is reused while the old event is still queued. Both would use slot 17 + id, so arming
  // must replace the event.
  EXPECT_EQ(set_alarm(10, handler(1)), id);
  run_until(early);
  EXPECT_TRUE(k().fired_alarms.empty()) << "the old event must not fire the new alarm early";
  // With the start as 0, the old event was at scanline 1, the new one is at 10, and this moves the
  // clock to 11.
  run_until(early + 10 * ps2::scanline_cycles());
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(1)}));
}

TEST_F(Alarms, FiredAlarmsRunOldestFirstBeforeInterrupts) {
  add_intc(2, handler(3));
  set_alarm(5, handler(0));  // 1
  set_alarm(2, handler(1));  // 2, fires first
  set_alarm(2, handler(2));  // 3
  run_until(ps2::cycle_now() + 5 * ps2::scanline_cycles());
  // Ordered by due time, not by id: 2 and 3 at two scanlines, in the order they were armed, then 1
  // at five.
  EXPECT_EQ(k().fired_alarms, (std::deque<i32>{2, 3, 1}));
  raise_intc(2);
  ps2::kernel::deliver(ctx());
  // The last pair is the interrupt handler, whose a0 is the cause, 2; for the alarms it is the id.
  EXPECT_EQ(calls(), (std::vector<std::pair<u32, u32>>{
                         {handler(1), 2}, {handler(2), 3}, {handler(0), 1}, {handler(3), 2}}));
}

TEST_F(Alarms, AnAlarmDueInsideAHandlerOnlyJoinsTheList) {
  const i32 id = set_alarm(1, handler(1));
  const u64 due = k().alarms[id].due;
  add_intc(2, handler(0));
  // The interrupt handler runs past the alarm's time; events run at its
  // budget checks.
  guest::hooks[handler(0)] = [due](EeContext&) {
    // The event runs while the handler is active, so the id is queued, but its handler must not be
    // entered from here.
    run_until(due);
    return 0u;
  };
  raise_intc(2);
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0)}));
  EXPECT_EQ(k().fired_alarms, std::deque<i32>{id});
  EXPECT_TRUE(ps2::kernel::interrupt_pending());
  // The alarm left over from the first delivery is taken by the next one.
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0), handler(1)}));
}

TEST_F(Alarms, AlarmActionRebuildsTheFiring) {
  // The record is written by hand with no event queued, so the action has to work from the id
  // alone.
  k().alarms[7] = ps2::kernel::EeAlarm{handler(0), 0, 0, 0, 0};
  ps2::kernel::alarm_action(7)();
  ps2::kernel::alarm_action(8)();  // no record: nothing
  EXPECT_EQ(k().fired_alarms, std::deque<i32>{7});
  // Queues just the event, in slot 17 + 7 = 24, for the record already there.
  ps2::kernel::arm_alarm(7, ps2::cycle_now() + 40);
  EXPECT_EQ(ps2::event_due(24), ps2::cycle_now() + 40);
  run_until(ps2::cycle_now() + 40);
  // One entry from the direct call, one from the event; the list does not drop duplicates.
  EXPECT_EQ(k().fired_alarms, (std::deque<i32>{7, 7}));
  // Delivered once: the second id finds no record.
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0)}));
}

}  // namespace
