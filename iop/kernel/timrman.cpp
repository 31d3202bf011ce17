/*
 * Keeps the guest's hardware timers as records whose count is not ticked but worked out from the
 * IOP clock and a base time per timer. Arming a timer schedules one event for its compare value;
 * when that event arrives, iop_timer_event raises the interrupt or calls the guest handler, then
 * may arm the timer again. Events already scheduled are not withdrawn. Instead each carries the
 * timer's generation, and one whose generation no longer matches is ignored, so code that stops or
 * changes a timer must move the generation on.
 */
#include "iop/kernel/timrman.h"

#include <algorithm>

#include "iop/bus.h"
#include "iop/clock.h"
#include "iop/cpu.h"
#include "iop/guest_call.h"
#include "iop/hle.h"
#include "iop/kernel/kernel.h"
#include "iop/kernel/threadman.h"
#include "iop/threads.h"

using ps2::iop::Cpu;
using ps2::iop::kA0;
using ps2::iop::kA1;
using ps2::iop::kA2;
using ps2::iop::kA3;
using ps2::iop::kV0;

namespace {

std::map<u32, IopHardTimer> g_timers;
std::map<u32, u64> g_bases;
u32 g_next_id = 1;

// Creates a default record for an id not yet in the table, so the exports using it have no error
// path. Use find where a lookup must not add one.
IopHardTimer& timer(u32 id) { return g_timers[id]; }

IopHardTimer* find(u32 id) {
  auto it = g_timers.find(id);
  return it == g_timers.end() ? nullptr : &it->second;
}

}  // namespace

std::map<u32, IopHardTimer>& iop_timers() { return g_timers; }
std::map<u32, u64>& iop_timer_bases() { return g_bases; }
u32& iop_next_timer_id() { return g_next_id; }

u64 iop_timer_unit(const IopHardTimer& t) {
  // Line counting overrides the prescale. Otherwise a prescale of 0, which SetupHardTimer can
  // store, counts as 1, because the unit is also a divisor in GetTimerCounter.
  if (t.source & 4) return kIopHblankCycles;
  return std::max<u64>(t.prescale, 1);
}

void iop_timer_arm(u32 id) {
  IopHardTimer& t = timer(id);
  // Moved on before the test below, so that older events go stale even when no new one is
  // scheduled.
  ++t.generation;
  if (!t.running || (t.handler == 0 && !t.interrupt_enabled) || t.compare == 0) return;
  // Counted from now, not from the timer's base: compare 100 with prescale 8 falls due 800 cycles
  // ahead.
  const u64 when = iop_now() + u64{t.compare} * iop_timer_unit(t);
  // The event arguments are 32 bits wide, so the generation travels as a low and a high half,
  // joined again in iop_timer_event.
  iop_schedule_event(when, IopEventArgs{kIopEventTimer, id, static_cast<u32>(t.generation),
                                        static_cast<u32>(t.generation >> 32), 0});
}

void iop_timer_event(const IopEventArgs& args) {
  const u32 id = args.a;
  const u64 generation = u64{args.b} | (u64{args.c} << 32);
  // Still the compare this event was armed for?
  const auto live = [&]() -> IopHardTimer* {
    IopHardTimer* t = find(id);
    return t && t->running && t->generation == generation ? t : nullptr;
  };
  IopHardTimer* t = live();
  if (!t) return;
  // Interrupt mode comes first: a handler set on such a timer is not called here.
  if (t->interrupt_enabled) {
    t->status |= 0x800;
    iop_intc_raise(kIopLineHardTimer);
    // Looked up afresh, so that a timer stopped or re-armed during the raise is left alone.
    t = live();
    if (!t) return;
    // Without this mode bit the timer fires once and stops; with it the same compare value is used
    // again.
    if (!(t->mode & 0x40)) {
      t->running = 0;
      return;
    }
  } else {
    // Without a handler it keeps running but nothing counts the next compare.
    if (t->handler == 0) return;
    const u32 next = iop_call_guest(t->handler, t->argument, 0, 0, 0);
    // The handler may have freed, stopped or re-armed the timer itself.
    t = live();
    if (!t) return;
    // The handler's return value steers the timer: 0 stops it, and any other value is the next
    // compare, counted from the time of re-arming.
    if (next == 0) {
      t->running = 0;
      return;
    }
    t->compare = next;
  }
  iop_timer_arm(id);
}

namespace ps2::iop::kernel {

void install_timrman() {
  hle_set_library_version("timrman", 0x101);
  def("timrman", 4, "AllocHardTimer", [](Cpu& c) {
    const u32 id = g_next_id++;
    IopHardTimer& t = timer(id);
    t.source = c.gpr[kA0];
    t.prescale = c.gpr[kA2] ? c.gpr[kA2] : 1;
    c.gpr[kV0] = id;
  });
  def("timrman", 5, "ReferHardTimer", [](Cpu& c) { c.gpr[kV0] = 1; });
  def("timrman", 6, "FreeHardTimer", [](Cpu& c) { c.gpr[kV0] = 0; });
  def("timrman", 7, "SetTimerMode", [](Cpu& c) {
    const u32 id = c.gpr[kA0];
    IopHardTimer& t = timer(id);
    t.mode = c.gpr[kA1];
    // Either of the two mode bits turns on both running and the interrupt; with neither set, both
    // go off.
    t.running = t.interrupt_enabled = (t.mode & 0x30) != 0;
    g_bases[id] = iop_now();
    if (t.running) {
      iop_timer_arm(id);
    } else {
      // iop_timer_arm moves the generation on by itself, so only the stopping branch has to do it
      // here.
      ++t.generation;
    }
    c.gpr[kV0] = 0;
  });
  def("timrman", 8, "GetTimerStatus", [](Cpu& c) {
    IopHardTimer& t = timer(c.gpr[kA0]);
    c.gpr[kV0] = t.status | t.mode;
    // Reading clears the status but not the mode, so a second read shows the mode bits alone until
    // the next interrupt.
    t.status = 0;
  });
  def("timrman", 9, "SetTimerCounter", [](Cpu& c) {
    if (const IopHardTimer* t = find(c.gpr[kA0])) {
      const u64 now = iop_now();
      // The base is set back so that the count reads a1: at clock 1000 with unit 8, a count of 50
      // gives base 600, and (1000 - 600) / 8 is 50. The min keeps the base from going below 0.
      g_bases[c.gpr[kA0]] = now - std::min(u64{c.gpr[kA1]} * iop_timer_unit(*t), now);
    }
    c.gpr[kV0] = 0;
  });
  def("timrman", 10, "GetTimerCounter", [](Cpu& c) {
    const IopHardTimer* t = find(c.gpr[kA0]);
    if (!t) {
      c.gpr[kV0] = 0;
      return;
    }
    const u64 now = iop_now();
    // A timer without a base yet gets the current clock as one, so its first read is 0 and later
    // reads count from there.
    const u64 base = g_bases.try_emplace(c.gpr[kA0], now).first->second;
    c.gpr[kV0] = static_cast<u32>((now - std::min(base, now)) / iop_timer_unit(*t));
  });
  def("timrman", 11, "SetTimerCompare", [](Cpu& c) {
    IopHardTimer& t = timer(c.gpr[kA0]);
    t.compare = c.gpr[kA1];
    if (t.running && t.interrupt_enabled) iop_timer_arm(c.gpr[kA0]);
    c.gpr[kV0] = 0;
  });
  def("timrman", 16, "GetHardTimerIntrCode", [](Cpu& c) { c.gpr[kV0] = kIopLineHardTimer; });
  def("timrman", 20, "SetTimerHandler", [](Cpu& c) {
    IopHardTimer& t = timer(c.gpr[kA0]);
    t.compare = c.gpr[kA1];
    t.handler = c.gpr[kA2];
    t.argument = c.gpr[kA3];
    // A running timer is armed again at once, as its pending event was scheduled for the old
    // compare value.
    if (t.running) iop_timer_arm(c.gpr[kA0]);
    c.gpr[kV0] = 0;
  });
  def("timrman", 22, "SetupHardTimer", [](Cpu& c) {
    IopHardTimer& t = timer(c.gpr[kA0]);
    t.source = c.gpr[kA1];
    t.prescale = c.gpr[kA3];
    c.gpr[kV0] = 0;
  });
  def("timrman", 23, "StartHardTimer", [](Cpu& c) {
    IopHardTimer& t = timer(c.gpr[kA0]);
    t.running = 1;
    g_bases[c.gpr[kA0]] = iop_now();
    iop_timer_arm(c.gpr[kA0]);
    c.gpr[kV0] = 0;
  });
  def("timrman", 24, "StopHardTimer", [](Cpu& c) {
    IopHardTimer& t = timer(c.gpr[kA0]);
    t.running = 0;
    // Makes the pending event stale, so that it cannot fire if the timer is started again before
    // it falls due.
    ++t.generation;
    c.gpr[kV0] = 0;
  });
}

}  // namespace ps2::iop::kernel
