/*
 * Brings fired alarms, DMA channels and interrupt causes to guest handlers, and serves the calls
 * that register them. deliver runs once per run-loop turn: it drains the alarms, then the pending
 * hardware causes if Status allows, then lets the scheduler switch threads. The handlers it starts
 * run through call_guest, which borrows the live context, dispatches guest code until it returns
 * to a host address and puts the context back. The in_handler flag in the kernel state keeps a
 * second delivery from starting inside a handler.
 */
#include "kernel/interrupts.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "generated/helpers/ee_memory.h"
#include "hw/hw.h"
#include "kernel/kernel.h"
#include "runtime/clock.h"
#include "runtime/dispatch.h"

namespace ps2::kernel {

namespace {

constexpr int kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kV0 = 2, kGp = 28, kSp = 29, kRa = 31;
constexpr int kStatus = 12;
// Covers IE, EXL, ERL and EIE, of which just IE and EIE may be set. A Status of 0x10003 has EXL
// on, so it masks to 0x10003, differs from 0x10001 and counts as disabled.
constexpr u32 kStatusInterruptBits = 0x10007;
constexpr u32 kStatusInterruptsOn = 0x10001;
constexpr u32 kHostReturn = 0x1000;
constexpr u32 kIdlePc = 0x1010;
constexpr u64 kGuestCallSlice = 20000;
constexpr int kMaxPasses = 16;
// Added to the alarm id to give its event number, so alarms 1 to 63 own events 18 to 80.
constexpr i32 kAlarmEventBase = 17;
constexpr i32 kFirstAlarm = 1;
constexpr i32 kLastAlarm = kMaxAlarms - 1;

u32 reg32(const EeContext& ctx, int n) { return static_cast<u32>(ctx.gpr[n].lo); }
void set_reg(EeContext& ctx, int n, i32 v) { ctx.gpr[n].lo = static_cast<u64>(static_cast<i64>(v)); }
void set_reg_u(EeContext& ctx, int n, u32 v) { set_reg(ctx, n, static_cast<i32>(v)); }

bool status_enables(const EeContext& ctx) {
  return (ctx.cop0[kStatus] & kStatusInterruptBits) == kStatusInterruptsOn;
}

bool trace_dma() {
  static const bool on = std::getenv("PS2_TRACE_DMA") != nullptr;
  return on;
}

// Runs every handler of `list` registered for `cause`, over a copy so that a
// handler may change the list; a negative result ends the chain.
void run_chain(EeContext& ctx, const std::vector<EeHandlerEntry>& list, u32 cause) {
  const std::vector<EeHandlerEntry> copy = list;
  for (const EeHandlerEntry& e : copy) {
    if (e.cause != cause) continue;
    const u32 r = call_guest(ctx, e.handler, cause, e.argument, 0, e.gp, 0);
    if (static_cast<i32>(r) < 0) break;
  }
}

void deliver_alarms(EeContext& ctx) {
  KernelState& k = kstate();
  while (!k.fired_alarms.empty()) {
    const i32 id = k.fired_alarms.front();
    k.fired_alarms.pop_front();
    const auto it = k.alarms.find(id);
    if (it == k.alarms.end()) continue;  // released after it fired
    const EeAlarm alarm = it->second;
    // Erased before the call, so the handler may set a new alarm and get this same id. The copy
    // taken above keeps the arguments valid.
    k.alarms.erase(it);
    // The time in scanlines, cut to 32 bits after the division.
    const u32 scanlines = static_cast<u32>(ps2::cycle_now() / ps2::scanline_cycles());
    call_guest(ctx, alarm.handler, static_cast<u32>(id), scanlines, alarm.argument, alarm.gp, 0);
    k.reschedule = true;
  }
}

// Takes one cause per pass, DMA channels before interrupt causes and the lowest bit first: a
// pending mask of 0b100100 runs channel 2. The masks are read again on each pass, so a cause
// raised by a handler is seen too. After 16 passes the rest stays pending for a later turn, so a
// cause that keeps coming back can't hold the run loop.
void deliver_interrupts(EeContext& ctx) {
  KernelState& k = kstate();
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const u32 d = ps2::hw::dmac_pending();
    const u32 i = ps2::hw::intc_pending();
    if (d == 0 && i == 0) return;
    if (d != 0) {
      const u32 ch = static_cast<u32>(std::countr_zero(d));
      // Acknowledged before the chain runs, so that a request raised again by a handler is not
      // wiped out with the old one.
      ps2::hw::dmac_ack(ch);
      if (trace_dma()) std::fprintf(stderr, "[dmac] interrupt ch%u thread %d\n", ch, k.current);
      run_chain(ctx, k.dmac_handlers, ch);
    } else {
      const u32 cause = static_cast<u32>(std::countr_zero(i));
      ps2::hw::intc_ack(cause);
      run_chain(ctx, k.intc_handlers, cause);
    }
  }
}

}  // namespace

bool in_handler() { return kstate().in_handler; }

// Mirrors the tests in deliver. A reschedule request or a fired alarm counts even with interrupts
// off in Status; the hardware causes need them on.
bool interrupt_pending() {
  const KernelState& k = kstate();
  if (k.in_handler) return false;
  if (k.reschedule) return true;
  if (!k.fired_alarms.empty()) return true;
  if (!status_enables(live_context)) return false;
  if (ps2::hw::intc_pending() != 0) return true;
  return ps2::hw::dmac_pending() != 0;
}

void add_handler(EeContext& ctx, std::vector<EeHandlerEntry>& list) {
  KernelState& k = kstate();
  const EeHandlerEntry entry{k.next_handler_id++, reg32(ctx, kA0), reg32(ctx, kA1), reg32(ctx, kA3),
                             reg32(ctx, kGp)};
  // a2 picks the place: 0 the front, -1 the end, otherwise just before the handler with that id.
  // With ids 1 and 2 listed, adding 3 before 2 gives 1, 3, 2. An id that is not in the list falls
  // back to the end.
  const i32 next = static_cast<i32>(reg32(ctx, kA2));
  auto pos = list.end();
  if (next == 0) {
    pos = list.begin();
  } else if (next != -1) {
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->id == next) {
        pos = it;
        break;
      }
    }
  }
  list.insert(pos, entry);
  set_reg(ctx, kV0, entry.id);
}

void remove_handler(EeContext& ctx, std::vector<EeHandlerEntry>& list) {
  const i32 id = static_cast<i32>(reg32(ctx, kA1));
  std::erase_if(list, [id](const EeHandlerEntry& e) { return e.id == id; });
  set_reg(ctx, kV0, 0);
}

void set_alarm(EeContext& ctx) {
  KernelState& k = kstate();
  // Takes the lowest free id, and answers -1 when all 63 are in use.
  i32 id = kFirstAlarm;
  while (id <= kLastAlarm && k.alarms.count(id) != 0) ++id;
  if (id > kLastAlarm) {
    set_reg(ctx, kV0, -1);
    return;
  }
  EeAlarm& a = k.alarms[id];
  a.handler = reg32(ctx, kA1);
  a.argument = reg32(ctx, kA2);
  a.gp = reg32(ctx, kGp);
  a.reserved = 0;
  // The low 16 bits of a0 are a delay in scanlines, so 0x10002 waits 2 lines. The due time is an
  // absolute cycle count.
  a.due = ps2::cycle_now() + static_cast<u64>(reg32(ctx, kA0) & 0xFFFF) * ps2::scanline_cycles();
  arm_alarm(id, a.due);
  set_reg(ctx, kV0, id);
}

void release_alarm(EeContext& ctx) {
  kstate().alarms.erase(static_cast<i32>(reg32(ctx, kA0)));
  set_reg(ctx, kV0, 0);
}

void arm_alarm(i32 id, u64 due) { ps2::schedule_event(kAlarmEventBase + id, due, alarm_action(id)); }

std::function<void()> alarm_action(i32 alarm_id) {
  return [alarm_id] {
    KernelState& k = kstate();
    // A released alarm leaves its event queued; it finds no record here.
    if (k.alarms.count(alarm_id) != 0) k.fired_alarms.push_back(alarm_id);
  };
}

void set_vsync_flag(EeContext& ctx) {
  KernelState& k = kstate();
  k.vsync_flag_addr = reg32(ctx, kA0);
  k.vsync_csr_addr = reg32(ctx, kA1);
  set_reg(ctx, kV0, 0);
}

void vsync_flag_store() {
  KernelState& k = kstate();
  // Without a flag word the registration waits; one call, one answer.
  if (k.vsync_flag_addr == 0) return;
  ee_store32(k.vsync_flag_addr, 1);
  if (k.vsync_csr_addr != 0) ee_store64(k.vsync_csr_addr, ps2::hw::gs_csr());
  k.vsync_flag_addr = 0;
  k.vsync_csr_addr = 0;
}

void deliver(EeContext& ctx) {
  KernelState& k = kstate();
  if (k.in_handler) return;
  deliver_alarms(ctx);
  // Status is looked at once: handlers restore it on return anyway.
  if (status_enables(ctx)) deliver_interrupts(ctx);
  // The low bit is dropped before the comparison, so 0x1011 counts as the idle address too.
  const bool at_idle_pc = (ctx.pc & ~1u) == kIdlePc;
  EeThread* cur = current_thread();
  if (cur != nullptr && at_idle_pc) {
    // The thread function returned to its ra.
    if (cur->status == kRun) cur->status = kDormant;
    reschedule();
  } else if (k.reschedule || at_idle_pc) {
    reschedule();
  }
  ctx.pc &= ~1u;
}

// Register changes made by the routine are undone on return and v0 is handed back as the result;
// its writes to memory stay.
u32 call_guest(EeContext& ctx, u32 routine, u32 a0, u32 a1, u32 a2, u32 gp, u32 a3) {
  KernelState& k = kstate();
  EeThreadContext saved;
  ps2::ee_context_to_thread(ctx, saved);
  const bool nested = k.in_handler;
  k.in_handler = true;
  const u32 status = ctx.cop0[kStatus];
  ctx.cop0[kStatus] = (status & ~0x10003u) | 2u;  // IE, EIE off; EXL on

  set_reg_u(ctx, kA0, a0);
  set_reg_u(ctx, kA1, a1);
  set_reg_u(ctx, kA2, a2);
  set_reg_u(ctx, kA3, a3);
  if (gp != 0) set_reg_u(ctx, kGp, gp);
  // The two stack tops are 0x4000 bytes apart, so an outer routine has 16 KB before it reaches the
  // nested one's stack.
  set_reg_u(ctx, kSp, nested ? kNestedCallStack : kGuestCallStack);
  set_reg_u(ctx, kRa, kHostReturn);
  ctx.pc = routine;
  k.handler_stack.push_back(routine);

  while (!ps2::is_halted()) {
    ctx.pc &= ~1u;
    if (ctx.pc == kHostReturn) break;
    // Nothing runs at the idle address; a routine that lands there is over
    // rather than spinning here for ever.
    if (ctx.pc == kIdlePc) break;
    // The run loop does not turn while the routine runs, so a spent budget is renewed here.
    if (ctx.budget <= 0) ps2::rebase_clock(ctx, kGuestCallSlice);
    ee_dispatch(ctx, 0, 0);
  }

  k.handler_stack.pop_back();
  // Read before the saved context comes back, which overwrites v0.
  const u32 result = reg32(ctx, kV0);
  ps2::ee_context_from_thread(ctx, saved);
  ctx.cop0[kStatus] = status;
  // Goes back to the outer value rather than false, so the end of a nested call does not open
  // delivery inside the handler around it.
  k.in_handler = nested;
  return result;
}

}  // namespace ps2::kernel
