/*
 * Gives interrupt tests a clean machine. SetUp wipes the guest log and hooks, the kernel and
 * hardware state and the live registers, then starts a 20000-cycle slice. The add helpers place
 * arguments in the registers a guest caller uses, call the kernel and read v0 back. The raise
 * helpers set up hardware state, after which a test calls deliver to have handlers run, and then
 * reads what ran through routines() and calls().
 */
#pragma once
// A fresh kernel, interrupts enabled, the clock at a slice start and the
// guest routines of guest_routines.h registered.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hw/hw.h"
#include "kernel/interrupts.h"
#include "kernel/kernel_state.h"
#include "kernel/reschedule.h"
#include "runtime/clock.h"
#include "runtime/ee_context.h"
#include "tests/kernel/guest_routines.h"

namespace k2test {

inline constexpr u32 kEnabled = 0x70010C01;  // IE, EIE; EXL and ERL clear
inline constexpr u32 kThreadPc = 0x290000;   // anything but the markers

// EE registers hold 32-bit values sign-extended to 64 bits: 0x80000000 becomes 0xFFFFFFFF80000000,
// while 0x7FFFFFFF is unchanged.
inline u64 sext(u32 v) { return static_cast<u64>(static_cast<i64>(static_cast<i32>(v))); }

class Delivery : public testing::Test {
 protected:
  void SetUp() override {
    guest::reset();
    guest::register_unit();
    ps2::kernel::kstate() = ps2::kernel::KernelState{};
    ps2::hw::state = ps2::hw::HwState{};
    EeContext& c = ctx();
    std::memset(&c, 0, sizeof c);
    // Has to follow the memset, which would leave the status zero and interrupts disabled.
    c.cop0[12] = kEnabled;
    c.pc = kThreadPc;
    ps2::rebase_clock(c, 20000);
  }

  static EeContext& ctx() { return ps2::live_context; }
  static ps2::kernel::KernelState& k() { return ps2::kernel::kstate(); }

  static void set_args(u32 a0, u32 a1, u32 a2, u32 a3) {
    ctx().gpr[4].lo = sext(a0);
    ctx().gpr[5].lo = sext(a1);
    ctx().gpr[6].lo = sext(a2);
    ctx().gpr[7].lo = sext(a3);
  }
  static i64 v0() { return static_cast<i64>(ctx().gpr[2].lo); }

  // AddIntcHandler/AddDmacHandler(cause, handler, next, arg) as the guest calls it.
  static i32 add(std::vector<ps2::kernel::EeHandlerEntry>& list, u32 cause, u32 handler, i32 next,
                 u32 arg = 0) {
    set_args(cause, handler, static_cast<u32>(next), arg);
    ps2::kernel::add_handler(ctx(), list);
    return static_cast<i32>(v0());
  }
  static i32 add_intc(u32 cause, u32 handler, i32 next = -1, u32 arg = 0) {
    return add(k().intc_handlers, cause, handler, next, arg);
  }
  static i32 add_dmac(u32 ch, u32 handler, i32 next = -1, u32 arg = 0) {
    return add(k().dmac_handlers, ch, handler, next, arg);
  }

  static void raise_intc(u32 line) {
    // The mask is opened too, since a raised line that stays masked causes no interrupt.
    ps2::hw::intc_set_mask(line, true);
    ps2::hw::intc_raise(line);
  }
  static void raise_dmac(u32 ch) {
    ps2::hw::dmac_set_mask(ch, true);
    ps2::hw::dmac_stat_set(ch);
  }

  // Routines entered, in order.
  static std::vector<u32> routines() {
    std::vector<u32> r;
    for (const guest::Entry& e : guest::log) r.push_back(e.routine);
    return r;
  }
  // (routine, a0) pairs, in order.
  static std::vector<std::pair<u32, u32>> calls() {
    std::vector<std::pair<u32, u32>> r;
    // a0 is cut to its low word, so a sign-extended argument compares as a plain u32.
    for (const guest::Entry& e : guest::log) r.emplace_back(e.routine, static_cast<u32>(e.a[0]));
    return r;
  }
};

}  // namespace k2test
