/*
 * Checks how interrupt handlers are registered, when work counts as pending, and what one delivery
 * turn does with it. Handlers sit in an INTC and a DMAC list whose order is the calling order, and
 * a raised line or channel waits until deliver() finds Status open and no handler running. A turn
 * serves DMAC channels before INTC causes, 16 causes at the most, and leaves the rest for the next
 * turn. Guest routines log the registers they start with, and a hook can give a routine a body and
 * a result. The last tests cover the VSync flag, which is stored once per registration.
 */
#include <gtest/gtest.h>

#include <vector>

#include "generated/helpers/ee_memory.h"
#include "runtime/dispatch.h"
#include "tests/kernel/delivery_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using guest::handler;
using k2test::Delivery;
using k2test::kEnabled;
using k2test::kThreadPc;
using ps2::kernel::EeHandlerEntry;

// Reduces a list to its ids, front to back, so a test can compare order without spelling out the
// other fields.
std::vector<i32> ids(const std::vector<EeHandlerEntry>& list) {
  std::vector<i32> r;
  for (const EeHandlerEntry& e : list) r.push_back(e.id);
  return r;
}

// ---- handler lists ------------------------------------------------------------

TEST_F(Delivery, AddHandlerPlacesByNext) {
  struct Case {
    const char* name;
    std::vector<i32> nexts;  // a2 of each call; a value > 0 names an earlier call's id
    std::vector<i32> order;  // ids front to back
  };
  const Case cases[] = {
      {"appended in call order", {-1, -1, -1}, {1, 2, 3}},
      {"zero twice: second, first", {0, 0}, {2, 1}},
      {"before the entry with that id", {-1, -1, 2}, {1, 3, 2}},
      {"before the first entry", {-1, -1, 1}, {3, 1, 2}},
      {"unknown id appends", {-1, -1, 7}, {1, 2, 3}},
      {"other negative values append", {-1, -5}, {1, 2}},
  };
  for (const Case& c : cases) {
    // The ids in the table are call numbers counted from 1, so both the list and the id counter
    // must start over for each case. With {-1, -1, 2} the third call asks to go before id 2, which
    // turns 1, 2 into 1, 3, 2.
    k().intc_handlers.clear();
    k().next_handler_id = 1;
    for (i32 next : c.nexts) add_intc(2, handler(0), next);
    EXPECT_EQ(ids(k().intc_handlers), c.order) << c.name;
  }
}

TEST_F(Delivery, AddHandlerFillsTheEntryAndAnswersTheNewId) {
  // A sign-extended 64-bit gp: the entry keeps the low 32 bits, 0x80123456, taken from the live
  // register at the time of the call.
  ctx().gpr[28].lo = 0xFFFFFFFF80123456ull;
  const i32 id = add_intc(5, handler(1), -1, 0xCAFEF00D);
  EXPECT_EQ(id, 1);
  ASSERT_EQ(k().intc_handlers.size(), 1u);
  const EeHandlerEntry& e = k().intc_handlers[0];
  EXPECT_EQ(e.id, 1);
  EXPECT_EQ(e.cause, 5u);
  EXPECT_EQ(e.handler, handler(1));
  EXPECT_EQ(e.argument, 0xCAFEF00Du);
  EXPECT_EQ(e.gp, 0x80123456u);
  EXPECT_EQ(k().next_handler_id, 2);
}

// One counter serves both lists. Id 2 is removed from the DMAC list before the next add, and that
// add still gets 3.
TEST_F(Delivery, HandlerIdsAreSharedBetweenListsAndNeverReused) {
  EXPECT_EQ(add_intc(2, handler(0)), 1);
  EXPECT_EQ(add_dmac(5, handler(1)), 2);
  set_args(0, 2, 0, 0);
  ps2::kernel::remove_handler(ctx(), k().dmac_handlers);
  EXPECT_EQ(add_dmac(5, handler(1)), 3);
  EXPECT_EQ(add_intc(3, handler(2)), 4);
}

TEST_F(Delivery, RemoveHandlerDropsEveryEntryWithTheIdAndIgnoresA0) {
  add_intc(2, handler(0));
  add_intc(2, handler(1));
  add_intc(3, handler(2));
  // The same id twice, as a restored state might hold it.
  k().intc_handlers.push_back(k().intc_handlers[1]);
  // A value the call would not produce, so the 0 expected below shows that v0 was written.
  ctx().gpr[2].lo = 77;
  // The id to remove travels in a1. The list holds 1, 2, 3, 2 at this point, and both entries with
  // id 2 must go.
  set_args(9 /* not the cause */, 2, 0, 0);
  ps2::kernel::remove_handler(ctx(), k().intc_handlers);
  EXPECT_EQ(v0(), 0);
  EXPECT_EQ(ids(k().intc_handlers), (std::vector<i32>{1, 3}));
  // An id that is not there: nothing changes, still 0.
  set_args(0, 42, 0, 0);
  ps2::kernel::remove_handler(ctx(), k().intc_handlers);
  EXPECT_EQ(v0(), 0);
  EXPECT_EQ(k().intc_handlers.size(), 2u);
}

// ---- the pending test ---------------------------------------------------------

TEST_F(Delivery, InterruptPendingAsksInItsOrder) {
  // The order of precedence: a running handler hides everything; a reschedule request or a fired
  // alarm then counts whatever Status says; lines and channels count last, and need IE and EIE set
  // with EXL and ERL clear.
  struct Case {
    const char* name;
    bool in_handler, reschedule, fired;
    u32 status;
    bool intc, dmac;
    bool expected;
  };
  const Case cases[] = {
      {"nothing", false, false, false, kEnabled, false, false, false},
      {"in a handler, everything due", true, true, true, kEnabled, true, true, false},
      {"reschedule, interrupts off", false, true, false, 0, false, false, true},
      {"fired alarm, interrupts off", false, false, true, 0x70010C03, false, false, true},
      {"intc line", false, false, false, kEnabled, true, false, true},
      {"dmac channel", false, false, false, kEnabled, false, true, true},
      {"intc line, EXL set", false, false, false, kEnabled | 2, true, false, false},
      {"dmac channel, ERL set", false, false, false, kEnabled | 4, false, true, false},
      {"intc line, IE clear", false, false, false, kEnabled & ~1u, true, false, false},
      {"dmac channel, EIE clear", false, false, false, kEnabled & ~0x10000u, false, true, false},
  };
  for (const Case& c : cases) {
    // Both states start fresh for each case, otherwise a line or alarm left by the case before
    // would still be due.
    k() = ps2::kernel::KernelState{};
    ps2::hw::state = ps2::hw::HwState{};
    k().in_handler = c.in_handler;
    if (c.fired) k().fired_alarms.push_back(3);
    ctx().cop0[12] = c.status;
    if (c.intc) raise_intc(4);
    if (c.dmac) raise_dmac(9);
    // Must follow the raises. If the request they set were left on, the cases with interrupts off
    // would answer true because of the request, and the Status test behind it would go unchecked.
    k().reschedule = c.reschedule;  // raising an unmasked line sets it
    EXPECT_EQ(ps2::kernel::interrupt_pending(), c.expected) << c.name;
  }
}

// Raising a masked line records it without making it pending or asking for the scheduler. Opening
// the mask is enough to make the recorded line pending; no second raise is needed.
TEST_F(Delivery, MaskedLinesAreNotPending) {
  ps2::hw::intc_raise(2);     // mask bit clear
  ps2::hw::dmac_stat_set(3);  // mask bit clear
  EXPECT_FALSE(ps2::kernel::interrupt_pending());
  EXPECT_FALSE(ps2::kernel::reschedule_requested());
  ps2::hw::intc_set_mask(2, true);
  EXPECT_TRUE(ps2::kernel::interrupt_pending());
}

TEST_F(Delivery, RescheduleRequestLivesInTheKernelState) {
  ps2::kernel::request_reschedule();
  EXPECT_TRUE(k().reschedule);
  EXPECT_TRUE(ps2::kernel::reschedule_requested());
  ps2::kernel::clear_reschedule_request();
  EXPECT_FALSE(k().reschedule);
  // An unmasked line asks for it.
  raise_intc(9);
  EXPECT_TRUE(k().reschedule);
}

TEST_F(Delivery, InterruptsEnabledIsOffInsideAHandler) {
  EXPECT_TRUE(ps2::kernel::interrupts_enabled());
  raise_intc(2);
  ps2::hw::intc_ack(2);  // delivered: the latch keeps it
  EXPECT_EQ(ps2::hw::intc_stat_read(), 4u);
  k().in_handler = true;
  EXPECT_FALSE(ps2::kernel::interrupts_enabled());
  EXPECT_EQ(ps2::hw::intc_stat_read(), 0u);
  EXPECT_TRUE(ps2::kernel::in_handler());
}

// ---- delivery -----------------------------------------------------------------

TEST_F(Delivery, HandlersOfACauseRunFrontToBackWithTheirArguments) {
  // gp is captured at registration. It is changed between the two adds for cause 2 and again
  // before delivery, so the logged values tell a stored gp from the live one.
  ctx().gpr[28].lo = 0x00345600;
  add_intc(2, handler(0), -1, 0x1111);
  add_intc(3, handler(1), -1, 0x2222);  // another cause: not called
  ctx().gpr[28].lo = 0;                 // gp 0 leaves the live gp alone
  // The 0 in the third argument puts this entry at the front, so it runs first although it was
  // registered last.
  add_intc(2, handler(2), 0, 0x3333);
  ctx().gpr[28].lo = 0x00777700;
  raise_intc(2);
  ps2::kernel::deliver(ctx());
  ASSERT_EQ(routines(), (std::vector<u32>{handler(2), handler(0)}));
  const guest::Entry& first = guest::log[0];
  EXPECT_EQ(first.a[0], 2u);
  EXPECT_EQ(first.a[1], 0x3333u);
  EXPECT_EQ(first.a[2], 0u);
  EXPECT_EQ(first.a[3], 0u);
  // This entry stored gp 0, so its handler sees the value that was live when deliver() was called.
  EXPECT_EQ(first.gp, 0x00777700u);
  EXPECT_EQ(guest::log[1].gp, 0x00345600u);
  EXPECT_EQ(guest::log[1].a[1], 0x1111u);
  // Acknowledged: the status bit is gone, the latch keeps it for the guest.
  EXPECT_EQ(ps2::hw::state.intc_status, 0u);
  EXPECT_EQ(ps2::hw::state.intc_latch, 4u);
}

TEST_F(Delivery, ANegativeResultEndsThatPassOnly) {
  add_intc(2, handler(0));
  add_intc(2, handler(1));
  add_intc(3, handler(2));
  // 0xFFFFFFFF is -1 as a signed result. It skips handler(1), the rest of the list for cause 2,
  // while cause 3 still gets its own pass.
  guest::hooks[handler(0)] = [](EeContext&) { return 0xFFFFFFFFu; };
  raise_intc(2);
  raise_intc(3);
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0), handler(2)}));
  // Positive and large results go on.
  guest::reset();
  // The largest positive signed value: it is the sign that ends a pass, not merely a nonzero
  // result.
  guest::hooks[handler(0)] = [](EeContext&) { return 0x7FFFFFFFu; };
  raise_intc(2);
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0), handler(1)}));
}

TEST_F(Delivery, DmacChannelGoesBeforeIntcCauseAndBothRunInOneTurn) {
  add_intc(2, handler(0), -1, 0xAA);
  add_dmac(5, handler(1), -1, 0xBB);
  add_dmac(6, handler(2));  // another channel: not called
  raise_intc(2);
  raise_dmac(5);
  ps2::kernel::deliver(ctx());
  // Each pair is the routine and its a0, which holds the channel number for a DMAC handler and the
  // cause number for an INTC one.
  ASSERT_EQ(calls(), (std::vector<std::pair<u32, u32>>{{handler(1), 5}, {handler(0), 2}}));
  EXPECT_EQ(guest::log[0].a[1], 0xBBu);
  EXPECT_EQ(ps2::hw::dmac_pending(), 0u);
  // The low ten bits of the register are the channel status bits, so delivery has acknowledged
  // channel 5 here.
  EXPECT_EQ(ps2::hw::state.dstat & 0x3FF, 0u);
  EXPECT_EQ(ps2::hw::intc_pending(), 0u);
}

TEST_F(Delivery, SixteenCausesPerTurnTheRestInTheNext) {
  struct Case {
    const char* name;
    u32 dmac, intc;                   // channels 0..dmac-1, lines 0..intc-1
    std::size_t first_turn, second_turn;
  };
  const Case cases[] = {
      {"20 intc lines", 0, 20, 16, 4},
      {"10 dmac channels, 10 intc lines", 10, 10, 16, 4},
      {"exactly 16", 6, 10, 16, 0},
  };
  for (const Case& c : cases) {
    k() = ps2::kernel::KernelState{};
    ps2::hw::state = ps2::hw::HwState{};
    guest::reset();
    // One handler per channel and per line, so the number of logged calls equals the number of
    // causes served.
    for (u32 ch = 0; ch < c.dmac; ++ch) add_dmac(ch, handler(1));
    for (u32 line = 0; line < c.intc; ++line) add_intc(line, handler(0));
    for (u32 ch = 0; ch < c.dmac; ++ch) raise_dmac(ch);
    for (u32 line = 0; line < c.intc; ++line) raise_intc(line);
    ps2::kernel::deliver(ctx());
    const std::vector<std::pair<u32, u32>> first = calls();
    ASSERT_EQ(first.size(), c.first_turn) << c.name;
    // Every channel, lowest first, then the lines, lowest first.
    for (std::size_t i = 0; i < first.size(); ++i) {
      const bool dma = i < c.dmac;
      EXPECT_EQ(first[i].first, dma ? handler(1) : handler(0)) << c.name << " " << i;
      EXPECT_EQ(first[i].second, dma ? i : i - c.dmac) << c.name << " " << i;
    }
    guest::reset();
    ps2::kernel::deliver(ctx());
    EXPECT_EQ(calls().size(), c.second_turn) << c.name;
    if (c.second_turn > 0) {
      EXPECT_EQ(calls().back().second, c.intc - 1) << c.name;
    }
    EXPECT_FALSE(ps2::kernel::interrupt_pending()) << c.name;
  }
}

TEST_F(Delivery, AHandlerThatChangesTheListsDuringTheWalkChangesTheNextTurn) {
  add_intc(2, handler(0));
  const i32 second = add_intc(2, handler(1));
  // The first handler removes the second and adds two more for the cause.
  static bool done;
  // The hook runs again in the second turn, where it must leave the lists alone. The flag is
  // static, so it is cleared here in case the test is repeated in the same process.
  done = false;
  guest::hooks[handler(0)] = [second](EeContext& c) {
    if (done) return 0u;
    done = true;
    c.gpr[4].lo = 0;
    // The hook loads the argument registers itself, as a guest call would: a1 is the id for a
    // removal and the handler address for an add.
    c.gpr[5].lo = static_cast<u64>(second);
    ps2::kernel::remove_handler(c, k().intc_handlers);
    // a2 of all ones is -1 and appends, giving handler(0), handler(2). The second add reuses a0
    // and a3 and passes a2 = 0, which puts handler(3) in front of both.
    c.gpr[4].lo = 2, c.gpr[5].lo = handler(2), c.gpr[6].lo = ~0ull, c.gpr[7].lo = 0;
    ps2::kernel::add_handler(c, k().intc_handlers);
    c.gpr[6].lo = 0;
    c.gpr[5].lo = handler(3);
    ps2::kernel::add_handler(c, k().intc_handlers);
    return 0u;
  };
  raise_intc(2);
  ps2::kernel::deliver(ctx());
  // The walk went over the old list.
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0), handler(1)}));
  guest::reset();
  raise_intc(2);
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(3), handler(0), handler(2)}));
}

TEST_F(Delivery, InterruptsWaitWhileStatusDisablesThem) {
  add_intc(2, handler(0));
  add_dmac(1, handler(1));
  // One status for each bit that can hold interrupts back: EXL set, ERL set, IE clear, EIE clear.
  for (u32 status : {kEnabled | 2u, kEnabled | 4u, kEnabled & ~1u, kEnabled & ~0x10000u}) {
    ctx().cop0[12] = status;
    raise_intc(2);
    raise_dmac(1);
    ctx().pc = kThreadPc | 1;
    ps2::kernel::deliver(ctx());
    EXPECT_TRUE(guest::log.empty()) << std::hex << status;
    EXPECT_EQ(ctx().pc, kThreadPc) << "pc bit 0 is cleared all the same";
    EXPECT_EQ(ps2::hw::intc_pending(), 4u);
    EXPECT_EQ(ps2::hw::dmac_pending(), 2u);
  }
  ctx().cop0[12] = kEnabled;
  ps2::kernel::deliver(ctx());
  // Both were raised four times while held back, yet each handler runs once, since a repeated
  // raise sets the same bit.
  EXPECT_EQ(routines(), (std::vector<u32>{handler(1), handler(0)}));
}

TEST_F(Delivery, StatusIsTestedOnceBeforeThePasses) {
  add_intc(2, handler(0));
  add_intc(3, handler(1));
  // The first handler turns interrupts off in the live Status for good; the
  // call's own restore puts it back, and the passes go on.
  guest::hooks[handler(0)] = [](EeContext& c) {
    c.cop0[12] = 0;
    return 0u;
  };
  raise_intc(2);
  raise_intc(3);
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0), handler(1)}));
  // The handler's write of 0 does not outlast its call, so the interrupted code gets its own
  // Status back.
  EXPECT_EQ(ctx().cop0[12], kEnabled);
}

TEST_F(Delivery, NothingAtAllHappensInsideAHandler) {
  add_intc(2, handler(0));
  raise_intc(2);
  k().fired_alarms.push_back(1);
  k().alarms[1] = ps2::kernel::EeAlarm{handler(1), 0, 0, 0, 0};
  k().reschedule = true;
  // A handler invocation that is still open outranks an alarm, a reschedule request and a raised
  // line, all of which must be left as they were.
  k().in_handler = true;
  ctx().pc = kThreadPc | 1;
  ps2::kernel::deliver(ctx());
  EXPECT_TRUE(guest::log.empty());
  EXPECT_EQ(ctx().pc, kThreadPc | 1) << "not even pc bit 0 is cleared";
  EXPECT_EQ(k().fired_alarms.size(), 1u);
  EXPECT_TRUE(k().reschedule);
  EXPECT_EQ(ps2::hw::intc_pending(), 4u);
}

TEST_F(Delivery, HandlersRunInHandlerModeWithNothingPending) {
  add_intc(2, handler(0));
  add_intc(4, handler(1));
  raise_intc(2);
  raise_intc(4);
  ps2::kernel::deliver(ctx());
  ASSERT_EQ(guest::log.size(), 2u);
  for (const guest::Entry& e : guest::log) {
    EXPECT_TRUE(e.in_handler);
    EXPECT_FALSE(e.pending) << "line 4 was still raised while line 2's handler ran";
    // The handler's Status has IE and EIE cleared and EXL set, which is why nothing is pending
    // while it runs.
    EXPECT_EQ(e.status, (kEnabled & ~0x10003u) | 2u);
    EXPECT_EQ(e.sp, 0x80000u);
    EXPECT_EQ(e.ra, 0x1000u);
    // The depth is one for both handlers, so the first is taken off the stack before the second is
    // put on.
    EXPECT_EQ(e.handler_depth, 1u);
    EXPECT_EQ(e.handler_top, e.routine);
  }
  EXPECT_FALSE(k().in_handler);
  EXPECT_TRUE(k().handler_stack.empty());
  EXPECT_EQ(ctx().pc, kThreadPc);
}

TEST_F(Delivery, ClearsPcBitZeroAfterDelivering) {
  ctx().pc = kThreadPc | 1;
  ps2::kernel::deliver(ctx());
  EXPECT_EQ(ctx().pc, kThreadPc);
}

TEST_F(Delivery, DmaTraceIsQuietWithoutItsVariable) {
  add_dmac(3, handler(0));
  raise_dmac(3);
  testsupport::StderrCapture cap;
  ps2::kernel::deliver(ctx());
  EXPECT_TRUE(cap.lines().empty());
  // The handler did run, so the empty output is not due to a missed delivery.
  EXPECT_EQ(guest::log.size(), 1u);
}

// The whole road: an event raises a line while thread code runs; the code
// unwinds at its next budget check, the handler runs, the code resumes.
TEST_F(Delivery, ALineRaisedDuringThreadCodeIsServedBetweenTurns) {
  ps2::run_state.iop_mark = ~0ull;
  add_intc(9, handler(0));
  ps2::schedule_event(5, ps2::cycle_now() + 900, [] { raise_intc(9); });
  EeContext& c = ctx();
  c.gpr[4].lo = 20000;  // longer than one slice
  c.gpr[31].lo = 0x1000;
  c.pc = guest::kLoop;
  int turns = 0;
  // The turn limit makes a loop that fails to reach its return address end in a failed check, not
  // a hang.
  while (c.pc != 0x1000 && turns < 100) {
    // Bit 0 marks an unwind and is not part of the address, so it is dropped before the pc is used
    // again.
    c.pc &= ~1u;
    ps2::run_due_events();
    ps2::kernel::deliver(c);
    // A new slice starts only after delivery and only when the old budget is used up; otherwise
    // the remaining budget carries on.
    if (c.budget <= 0) ps2::start_slice(c);
    ee_dispatch(c, 0, 0);
    ++turns;
    if (turns == 1) {
      EXPECT_EQ(c.pc, 0x280205u) << "left at the loop head with the unwind bit";
      EXPECT_TRUE(guest::log.empty());
    }
  }
  EXPECT_EQ(c.pc, 0x1000u);
  EXPECT_EQ(c.gpr[2].lo, 20000u) << "the loop lost no iteration";
  EXPECT_EQ(routines(), (std::vector<u32>{handler(0)}));
  EXPECT_EQ(turns, 2);
}

// ---- SetVSyncFlag ----------------------------------------------------------------

TEST_F(Delivery, VsyncFlagStoresOneAndTheCsrOncePerRegistration) {
  // Both targets are filled first, so that the stores, and later their absence, can be seen.
  ee_store32(0x300000, 0xAAAAAAAA);
  ee_store64(0x300008, ~0ull);
  ctx().gpr[2].lo = 5;
  set_args(0x300000, 0x300008, 0, 0);
  ps2::kernel::set_vsync_flag(ctx());
  EXPECT_EQ(v0(), 0);
  EXPECT_EQ(k().vsync_flag_addr, 0x300000u);
  EXPECT_EQ(k().vsync_csr_addr, 0x300008u);
  ps2::kernel::vsync_flag_store();
  EXPECT_EQ(ee_load32(0x300000), 1u);
  EXPECT_EQ(ee_load64(0x300008), ps2::hw::gs_csr());
  // The store clears both addresses, which is what makes a registration good for one blank.
  EXPECT_EQ(k().vsync_flag_addr, 0u);
  EXPECT_EQ(k().vsync_csr_addr, 0u);
  // Answered: the next blank stores nothing.
  ee_store32(0x300000, 0);
  ps2::kernel::vsync_flag_store();
  EXPECT_EQ(ee_load32(0x300000), 0u);
}

// The flag address decides whether there is anything to answer. While it is 0 the CSR is not
// stored, and its address stays registered.
TEST_F(Delivery, VsyncFlagWithACsrAddressOnlyStoresNothingAndKeepsIt) {
  ee_store64(0x300008, 0x1234);
  set_args(0, 0x300008, 0, 0);
  ps2::kernel::set_vsync_flag(ctx());
  ps2::kernel::vsync_flag_store();
  EXPECT_EQ(ee_load64(0x300008), 0x1234u);
  EXPECT_EQ(k().vsync_csr_addr, 0x300008u);
}

// A CSR address of 0 leaves that store out, while the flag is still written and its registration
// is used up.
TEST_F(Delivery, VsyncFlagWithoutCsrStoresTheFlagOnly) {
  ee_store64(0x300008, 0x1234);
  set_args(0x300000, 0, 0, 0);
  ps2::kernel::set_vsync_flag(ctx());
  ps2::kernel::vsync_flag_store();
  EXPECT_EQ(ee_load32(0x300000), 1u);
  EXPECT_EQ(ee_load64(0x300008), 0x1234u);
  EXPECT_EQ(k().vsync_flag_addr, 0u);
}

}  // namespace
