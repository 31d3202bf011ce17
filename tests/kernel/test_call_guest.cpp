/*
 * Checks how the kernel runs a guest routine from host code. call_guest saves the thread's
 * registers, enters the routine with its own arguments, stack and return address, keeps
 * dispatching until it returns or cannot go on, then restores the registers and answers the
 * routine's v0. Tests fill the registers with a pattern, let a hook spoil them and compare the
 * saved part before and after. Others cover nesting, exhausted budgets, halts and routines that
 * never return.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "generated/helpers/ee_memory.h"
#include "tests/kernel/delivery_fixture.h"
#include "tests/support/capture_stderr.h"

namespace {

using guest::handler;
using k2test::Delivery;
using k2test::kEnabled;
using k2test::sext;

class CallGuest : public Delivery {
 protected:
  // A recognisable value in every register a thread switch saves.
  static void fill_pattern(EeContext& c) {
    for (int i = 0; i < 32; ++i) {
      // A different value per register, so two swapped registers are noticed: r1 gets
      // 0x0202020202020202, and the upper half is the complement of the lower.
      c.gpr[i].lo = 0x0101010101010101ull * static_cast<u64>(i + 1);
      c.gpr[i].hi = ~c.gpr[i].lo;
      c.fpr[i] = 0x3F800000u + static_cast<u32>(i);
    }
    // r0 reads as zero on the EE, so the pattern must not stay in it.
    c.gpr[0] = Reg128{0, 0};
    c.hi = Reg128{0x1111, 0x2222};
    c.lo = Reg128{0x3333, 0x4444};
    c.sa = 0x50;
    c.acc = 0x40400000;
    c.fcr31 = 0x00800000;
    c.pc = 0x290010;
  }
  static void scramble(EeContext& c) {
    // Starts at 1 to leave r0 at zero.
    for (int i = 1; i < 32; ++i) c.gpr[i] = Reg128{0xBADBADBADull + static_cast<u64>(i), 0xF00D};
    for (u32& f : c.fpr) f = 0xDEAD;
    c.hi = c.lo = Reg128{7, 7};
    c.sa = 3;
    c.acc = 1;
    c.fcr31 = 0;
    // The status is not part of fill_pattern, so tests compare it with kEnabled separately.
    c.cop0[12] = 0;
  }
  static EeThreadContext thread_part(const EeContext& c) {
    EeThreadContext t;
    // Uses the kernel's own conversion, so the comparison covers just what a thread switch saves.
    ps2::ee_context_to_thread(c, t);
    return t;
  }
  static bool same(const EeThreadContext& a, const EeThreadContext& b) {
    // Compares raw bytes, so floating-point registers are matched by their bits, not by value.
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  static u32 call(u32 routine, u32 a0 = 0, u32 a1 = 0, u32 a2 = 0, u32 gp = 0, u32 a3 = 0) {
    // gp comes before a3 in call_guest, so a fourth argument has to be passed after it.
    return ps2::kernel::call_guest(ctx(), routine, a0, a1, a2, gp, a3);
  }
};

TEST_F(CallGuest, EntersTheRoutineWithItsArgumentsOnTheHostCallStack) {
  ctx().cop0[12] = kEnabled | 4;  // ERL is kept
  call(handler(3), 0x80000000u, 0xFFFFFFFFu, 1, 0x80001000u, 0x7FFFFFFFu);
  ASSERT_EQ(guest::log.size(), 1u);
  const guest::Entry& e = guest::log[0];
  EXPECT_EQ(e.routine, handler(3));
  // Arguments arrive sign-extended: 0x80000000 gets ones above bit 31, while 0x7FFFFFFF in a3 does
  // not.
  EXPECT_EQ(e.a[0], 0xFFFFFFFF80000000ull);
  EXPECT_EQ(e.a[1], 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(e.a[2], 1u);
  EXPECT_EQ(e.a[3], 0x7FFFFFFFu);
  EXPECT_EQ(e.gp, 0xFFFFFFFF80001000ull);
  EXPECT_EQ(e.sp, 0x80000u);
  // The routine's return address, 0x1000, marks the end of the call; going there tells call_guest
  // that the routine is done.
  EXPECT_EQ(e.ra, 0x1000u);
  // EIE, IE and EXL are cleared and EXL set again: 0x70010C05 becomes 0x70000C04, then 0x70000C06.
  // ERL stays, and interrupts are off inside the routine.
  EXPECT_EQ(e.status, ((kEnabled | 4) & ~0x10003u) | 2u);
  EXPECT_TRUE(e.in_handler);
  EXPECT_EQ(e.handler_depth, 1u);
  EXPECT_EQ(e.handler_top, handler(3));
}

TEST_F(CallGuest, RestoresTheLiveRegistersStatusAndFlagAndAnswersV0) {
  fill_pattern(ctx());
  ctx().pc |= 1;  // an unwind mark is not kept
  const EeThreadContext before = thread_part(ctx());
  const i32 budget_before = ctx().budget;
  guest::hooks[handler(0)] = [](EeContext& c) {
    // Also zeroes the status, so finding kEnabled afterwards shows that it was restored and not
    // merely left alone.
    scramble(c);
    c.cop0[9] = 0x1234;  // COP0 and VU0 are not part of the saved registers
    c.vu0.vi[1] = 0x55;
    return 0xDEADBEEFu;
  };
  EXPECT_EQ(call(handler(0), 1, 2, 3, 0x100, 4), 0xDEADBEEFu);
  EXPECT_TRUE(same(thread_part(ctx()), before));
  EXPECT_EQ(ctx().pc, 0x290010u);
  EXPECT_EQ(ctx().cop0[12], kEnabled);
  EXPECT_EQ(ctx().cop0[9], 0x1234u);
  EXPECT_EQ(ctx().vu0.vi[1], 0x55);
  EXPECT_FALSE(k().in_handler);
  EXPECT_TRUE(k().handler_stack.empty());
  EXPECT_LT(ctx().budget, budget_before) << "the routine's cycles stay spent";
}

TEST_F(CallGuest, GpZeroKeepsTheLiveGp) {
  ctx().gpr[28].lo = 0x00ABC000;
  call(handler(0), 0, 0, 0, 0, 0);
  EXPECT_EQ(guest::log.at(0).gp, 0x00ABC000u);
}

TEST_F(CallGuest, NestedCallsRunOnTheSecondStackAndKeepTheOuterRegisters) {
  struct Seen {
    u64 a0, sp, ra, s0;
    bool in_handler;
    std::size_t depth;
  } after_inner{};
  guest::hooks[handler(0)] = [&after_inner](EeContext& c) {
    c.gpr[16].lo = 0x5050;
    const u32 r = ps2::kernel::call_guest(c, handler(1), 7, 0, 0, 0, 0);
    // Taken straight after the inner call, when the outer routine's registers, flag and depth must
    // be back although the inner one overwrote r16 and sp.
    after_inner = {c.gpr[4].lo, c.gpr[29].lo, c.gpr[31].lo, c.gpr[16].lo, k().in_handler,
                   k().handler_stack.size()};
    return r + 1;
  };
  guest::hooks[handler(1)] = [](EeContext& c) {
    c.gpr[16].lo = 0;  // the inner routine clobbers what the outer keeps
    c.gpr[29].lo = 0x12345;
    // A third level reuses the nested stack.
    ps2::kernel::call_guest(c, handler(2), 0, 0, 0, 0, 0);
    return 41u;
  };
  // 41 from the inner routine plus 1 from the outer, so the answer passed through both levels.
  EXPECT_EQ(call(handler(0), 3), 42u);
  ASSERT_EQ(routines(), (std::vector<u32>{handler(0), handler(1), handler(2)}));
  EXPECT_EQ(guest::log[0].sp, 0x80000u);
  // The nested stack starts 0x4000 bytes below the first one's top at 0x80000.
  EXPECT_EQ(guest::log[1].sp, 0x7C000u);
  EXPECT_EQ(guest::log[2].sp, 0x7C000u);
  EXPECT_EQ(guest::log[1].handler_depth, 2u);
  EXPECT_EQ(guest::log[2].handler_depth, 3u);
  EXPECT_EQ(guest::log[2].handler_top, handler(2));
  EXPECT_EQ(after_inner.a0, 3u);
  EXPECT_EQ(after_inner.sp, 0x80000u);
  EXPECT_EQ(after_inner.ra, 0x1000u);
  EXPECT_EQ(after_inner.s0, 0x5050u);
  EXPECT_TRUE(after_inner.in_handler);
  EXPECT_EQ(after_inner.depth, 1u);
  EXPECT_FALSE(k().in_handler);
}

TEST_F(CallGuest, NothingIsPendingWhileARoutineRuns) {
  bool pending = true, enabled = true;
  guest::hooks[handler(0)] = [&](EeContext&) {
    // Sets three reasons for delivery at once; none may be reported until the routine has ended.
    raise_intc(2);
    k().reschedule = true;
    k().fired_alarms.push_back(1);
    pending = ps2::kernel::interrupt_pending();
    enabled = ps2::kernel::interrupts_enabled();
    return 0u;
  };
  call(handler(0));
  EXPECT_FALSE(pending);
  EXPECT_FALSE(enabled);
  // Inside the routine the reasons were held back, not lost, so they count again once it has
  // returned.
  EXPECT_TRUE(ps2::kernel::interrupt_pending());
}

TEST_F(CallGuest, ANonPositiveBudgetStartsAFreshSlice) {
  ctx().budget = -7;
  const u64 before = ps2::cycle_now();
  call(handler(0));
  EXPECT_EQ(ps2::run_state.slice, 20000u);
  // The budget counts down from the slice length, so the difference is what the routine used since
  // the new slice began.
  const u64 spent = 20000 - static_cast<u64>(ctx().budget);
  EXPECT_GT(spent, 0u);
  EXPECT_EQ(ps2::cycle_now(), before + spent) << "no time lost or gained by the new slice";
}

TEST_F(CallGuest, ALongRoutineRunsToItsEndAcrossBudgetChecks) {
  ps2::run_state.iop_mark = ~0ull;
  // 30000 passes are more than a 20000-cycle slice holds, so the loop crosses budget checks on its
  // way.
  EXPECT_EQ(call(guest::kLoop, 30000), 30000u);
}

TEST_F(CallGuest, RoutineUnwoundAtItsBudgetChecksResumesAtTheMark) {
  ps2::run_state.iop_mark = ~0ull;
  // Every budget check now tells translated code to leave.
  ps2::run_state.save_due = true;
  // The loop leaves through its head with the count in r2 and is entered again there, so the
  // answer equals that of an undisturbed run.
  EXPECT_EQ(call(guest::kLoop, 30000), 30000u);
  EXPECT_EQ(ctx().pc, k2test::kThreadPc);
}

TEST_F(CallGuest, AHaltEndsTheRoutineAtOnceAndStillRestores) {
  ps2::run_state.iop_mark = ~0ull;
  fill_pattern(ctx());
  const EeThreadContext before = thread_part(ctx());
  // Fires 3000 cycles on, during the loop, which is far too long to finish on its own.
  ps2::schedule_event(9, ps2::cycle_now() + 3000, [] { ps2::halt("test halt"); });
  testsupport::StderrCapture cap;
  const u32 r = call(guest::kLoop, 1000000000);
  EXPECT_EQ(cap.lines(), std::vector<std::string>{"[ee] halted: test halt"});
  // The answer is the count reached when the halt came, hence neither zero nor the target.
  EXPECT_GT(r, 0u);
  EXPECT_LT(r, 1000000000u);
  EXPECT_TRUE(same(thread_part(ctx()), before));
  EXPECT_FALSE(k().in_handler);
  EXPECT_TRUE(k().handler_stack.empty());
  // Halted already: nothing runs, the answer is whatever v0 held.
  guest::reset();
  // A recognisable v0 shows that a call made after the halt hands back the register untouched.
  ctx().gpr[2].lo = 0x77;
  EXPECT_EQ(call(handler(0)), 0x77u);
  EXPECT_TRUE(guest::log.empty());
}

TEST_F(CallGuest, ARoutineWithoutCodeHaltsAndEnds) {
  testsupport::StderrCapture cap;
  call(0x2A0000);
  const std::vector<std::string> lines = cap.lines();
  ASSERT_FALSE(lines.empty());
  // The ra in the message is the return address call_guest gave the routine, not one of the
  // thread's.
  EXPECT_EQ(lines[0], "[ee] no translated code at 0x002A0000 (ra 0x00001000)");
  EXPECT_TRUE(ps2::is_halted());
  EXPECT_FALSE(k().in_handler);
}

// The idle address holds no code; a routine that goes there cannot go on.
TEST_F(CallGuest, ARoutineThatJumpsToTheIdleAddressEnds) {
  fill_pattern(ctx());
  const EeThreadContext before = thread_part(ctx());
  call(guest::kToIdle);
  EXPECT_TRUE(same(thread_part(ctx()), before));
  // Unlike a jump to an address without code, reaching 0x1010 ends the call without halting the
  // machine.
  EXPECT_FALSE(ps2::is_halted());
  EXPECT_FALSE(k().in_handler);
}

// A handler's SYSCALL to a number with a SetSyscall vector: the routine runs
// nested, on the second stack, and the handler goes on with its registers.
TEST_F(CallGuest, AHandlerCallsASetSyscallRoutineOnTheNestedStack) {
  constexpr u32 kCall = 100;
  // The vector table has one word per call number, so number 100 is at 0x1800 + 0x190 = 0x1990.
  ee_store32(0x1800 + 4 * kCall, handler(4));
  guest::hooks[guest::kSyscaller] = [](EeContext& c) {
    // The hook runs before the routine's SYSCALL, so these registers are what the kernel sees as
    // number and arguments.
    c.gpr[3].lo = kCall;
    c.gpr[4].lo = 0x11, c.gpr[5].lo = 0x22, c.gpr[6].lo = 0x33, c.gpr[7].lo = 0x44;
    c.gpr[16].lo = 0x1616;
    return 0u;
  };
  guest::hooks[handler(4)] = [](EeContext& c) {
    c.gpr[16].lo = 0;
    // Spoils a0 on purpose; the record made after the SYSCALL must still show 0x11.
    c.gpr[4].lo = 0;
    return 0x80000001u;
  };
  add_intc(2, guest::kSyscaller);
  raise_intc(2);
  ctx().gpr[2].lo = 0x5A;
  ps2::kernel::deliver(ctx());
  // Three records: the handler on entry, the nested routine, and the handler again after its
  // SYSCALL.
  ASSERT_EQ(guest::log.size(), 3u);
  const guest::Entry& inner = guest::log[1];
  EXPECT_EQ(inner.routine, handler(4));
  EXPECT_EQ(inner.sp, 0x7C000u);
  EXPECT_EQ(inner.ra, 0x1000u);
  EXPECT_EQ(inner.a[0], 0x11u);
  EXPECT_EQ(inner.a[1], 0x22u);
  EXPECT_EQ(inner.a[2], 0x33u);
  EXPECT_EQ(inner.a[3], 0x44u);
  EXPECT_EQ(inner.handler_depth, 2u);
  const guest::Entry& after = guest::log[2];
  EXPECT_TRUE(after.after_syscall);
  EXPECT_EQ(after.sp, 0x80000u);
  EXPECT_EQ(after.ra, 0x1000u);
  EXPECT_EQ(after.a[0], 0x11u);
  // v0 is the one register here that carries the nested routine's result back instead of its old
  // value.
  EXPECT_EQ(after.v0, 0xFFFFFFFF80000001ull) << "the routine's result, sign-extended";
  EXPECT_EQ(after.handler_depth, 1u);
  EXPECT_EQ(ctx().gpr[2].lo, 0x5Au) << "the thread's v0 comes back";
  EXPECT_FALSE(k().in_handler);
}

}  // namespace
